#pragma once

// Limits of the JSON layer (json.h). parseJson() refuses a text that nests arrays and objects
// deeper than kMaxJsonDepth, checked in one pass before any value is built: records nest a few
// levels, and the limit keeps every later copy or destruction of a value (both recursive in the
// JSON library) far from the end of the stack.

namespace nimbrel {

inline constexpr int kMaxJsonDepth = 64;

} // namespace nimbrel
