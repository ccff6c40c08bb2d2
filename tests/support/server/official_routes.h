#pragma once

#include "support/server/route_table.h"

namespace nimbrel::server {

class Backend;

// POST "/user-settings/sync-official-contacts": makes every official account of the settings
// ("official_users") a contact of the caller and answers how many were added ({"added": n}).
namespace official_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace official_routes
} // namespace nimbrel::server
