#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

namespace nimbrel::server {

class Backend;

// The conversation calls beyond the list, the details and the history: creating conversations,
// the per-user pin, mute, unread and hide switches, joining and leaving, members, search inside a
// conversation and the shared-media lists. Each answers as the real server does for the cases a
// user trying the client meets; installBackendRoutes lists them.
namespace chat_routes {

using Call = RouteTable::Call;

ServerReply createChat(Backend &backend, const Call &call);
ServerReply togglePin(Backend &backend, const Call &call);
ServerReply toggleMute(Backend &backend, const Call &call);
ServerReply toggleUnread(Backend &backend, const Call &call);
ServerReply hide(Backend &backend, const Call &call);
ServerReply join(Backend &backend, const Call &call);
ServerReply leave(Backend &backend, const Call &call);
// A bare list of every member, or one page of them ({"list", "total", "has_more"}) when the query
// names a "page"; "keyword" filters by nickname or username.
ServerReply members(Backend &backend, const Call &call);
ServerReply search(Backend &backend, const Call &call);
// Nothing can be pinned on this server yet: always an empty list.
ServerReply pinnedMessages(Backend &backend, const Call &call);
ServerReply mediaCounts(Backend &backend, const Call &call);
ServerReply media(Backend &backend, const Call &call);

} // namespace chat_routes
} // namespace nimbrel::server
