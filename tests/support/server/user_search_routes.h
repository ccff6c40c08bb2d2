#pragma once

#include "support/server/route_table.h"

namespace nimbrel::server {

class Backend;

// The search for people, public groups and public channels: GET "/user/search-all" with "keyword"
// (matched case-insensitively inside the name or the user name; blanks around it are ignored) and
// "type" ("all", "user", "group" or "channel"). Each item carries its "id" as text: a user's uuid,
// a conversation's id. The caller is never among the users found.
namespace user_search_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace user_search_routes
} // namespace nimbrel::server
