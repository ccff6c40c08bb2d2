#pragma once

namespace nimbrel {

// The phase of the sign-in state: not yet restored, restoring (a stored sign-in whose user is not
// loaded yet), signed in, signed out.
enum class AuthStatus { Initial, Loading, Authenticated, Unauthenticated };

} // namespace nimbrel
