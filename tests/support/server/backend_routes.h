#pragma once

namespace nimbrel::server {

class Backend;
class RouteTable;

// Adds every API call the backend implements to the route table. This is the one list of the
// implemented calls: a new call goes here.
void installBackendRoutes(RouteTable &routes, Backend &backend);

} // namespace nimbrel::server
