#pragma once

#include "support/server/route_table.h"

namespace nimbrel::server {

class Backend;

// What a group's owner and admins do to the group and its members: dissolve it (DELETE
// "/chat/:id", the owner; "chat_dissolved"), make a member an admin or an ordinary member again
// (PUT "/chat/:id/members/:uid/role" with {"role": 1 or 0}, the owner; "member_role_changed"), take
// and give back a member's right to speak (POST "/chat/:id/mute" with {"user_id", "duration"} in
// minutes, 0 for no end, and "/chat/:id/unmute"; "member_mute_status_changed"), remove a member
// (DELETE "/chat/:id/members/:uid"; "member_removed") and add users (POST "/chat/:id/members" with
// {"user_ids"}; "new_chat" to the added, "chat_update" to the others). Admins act on members below
// them only. A caller without the role is refused with 403 and a message.
namespace group_admin_routes {
void install(RouteTable &routes, Backend &backend);
}

} // namespace nimbrel::server
