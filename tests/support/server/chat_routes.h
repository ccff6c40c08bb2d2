#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

namespace nimbrel::server {

class Backend;

// The conversation calls beyond the list, the details and the history: creating conversations,
// the per-user pin, mute, unread and hide switches, joining and leaving, members, search inside a
// conversation and the shared-media lists. Creating, editing and leaving push their events to the
// members (chat_events.h). Each answers as the real server does for the cases a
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
// Admins change a group's or channel's name, description, handle and permissions.
ServerReply updateChat(Backend &backend, const Call &call);
// Whether the caller may speak: an admin may have muted the caller for a while or for good.
ServerReply muteStatus(Backend &backend, const Call &call);
// Joining a conversation that needs approval files a request the admins review here.
ServerReply joinRequests(Backend &backend, const Call &call);
ServerReply reviewJoinRequest(Backend &backend, const Call &call);

// Message calls on a "chat_id" and "msg_id" body. Each change is pushed to the members' sessions as
// "message_edited", "message_revoked", "reaction", "message_pinned" or "message_unpinned".
ServerReply editMessage(Backend &backend, const Call &call);
ServerReply deleteMessage(Backend &backend, const Call &call);
ServerReply revokeMessage(Backend &backend, const Call &call);
ServerReply forwardMessage(Backend &backend, const Call &call);
ServerReply addReaction(Backend &backend, const Call &call);
ServerReply removeReaction(Backend &backend, const Call &call);
ServerReply pinMessage(Backend &backend, const Call &call);
ServerReply unpinMessage(Backend &backend, const Call &call);
ServerReply unpinAllMessages(Backend &backend, const Call &call);
// The pinned messages, newest first.
ServerReply pinnedMessages(Backend &backend, const Call &call);
ServerReply mediaCounts(Backend &backend, const Call &call);
ServerReply media(Backend &backend, const Call &call);

} // namespace chat_routes
} // namespace nimbrel::server
