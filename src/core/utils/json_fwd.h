#pragma once

// The JSON type's declaration for headers that only name it (in parameters, return types and
// pointers); files that build, read or write values include "core/utils/json.h".

#include <nlohmann/json_fwd.hpp>

namespace nimbrel {

using Json = nlohmann::ordered_json;
class JsonReader;

} // namespace nimbrel
