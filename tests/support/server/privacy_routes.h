#pragma once

#include "support/server/route_table.h"

namespace nimbrel::server {

class Backend;

// Each account's privacy choices on the local server: GET "/user/privacy" gives them all, PUT takes
// any of them and refuses a value outside its choices (400) without changing anything.
//
//   "last_seen_visibility", "phone_visibility", "group_invite_permission": "所有人", "联系人", "无"
//   "auto_delete_account": "1 个月", "3 个月", "6 个月", "12 个月"
//   "friend_verification": true or false
namespace privacy_routes {
void install(RouteTable &routes, Backend &backend);
}

} // namespace nimbrel::server
