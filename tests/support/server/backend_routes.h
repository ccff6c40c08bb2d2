#pragma once

#include "support/server/route_table.h"

#include <core/utils/json.h>

#include <optional>

namespace nimbrel::server {

class Backend;

// Adds every API call the backend implements to the route table. This is the one list of the
// implemented calls: a new call goes here.
void installBackendRoutes(RouteTable &routes, Backend &backend);

// The request's JSON object body; an absent body counts as an empty object, any other body as none.
std::optional<Json> bodyOf(const RouteTable::Call &call);

} // namespace nimbrel::server
