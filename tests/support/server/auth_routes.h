#pragma once

#include "support/server/route_table.h"

#include <chrono>

namespace nimbrel::server {

class Backend;

// The sign-in calls beyond password login and registration: the user-name check of the
// registration screen, QR sign-in sessions and the two agreement texts.
//
// A QR session lives kQrSessionLifetime from its creation. It is scanned and then confirmed or
// cancelled by one signed-in user (the first who scans it); only that user may confirm or cancel
// it. The token of a confirmed session is handed out once, to the first status request after the
// confirmation; the session counts as expired from then on.
namespace auth_routes {

inline constexpr std::chrono::seconds kQrSessionLifetime{180};

void install(RouteTable &routes, Backend &backend);

} // namespace auth_routes
} // namespace nimbrel::server
