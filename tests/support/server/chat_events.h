#pragma once

#include "support/server/backend.h"
#include "support/server/server_reply.h"

namespace nimbrel::server {

// The events the conversation routes push to the members' sessions, and the requests to join a
// conversation that needs an admin's approval.
namespace chat_events {

// "new_chat" to every member but the creator, each with the name and avatar that member sees.
void pushNewChat(Backend &backend, const Backend::Chat &chat, const QString &creatorId);
// "chat_update" to every member.
void pushChatUpdate(Backend &backend, const Backend::Chat &chat);
// "chat_left" to the user who left and "member_removed" (with the leaver's numeric id) to the members
// that stay. Call it after the leaver was removed.
void pushLeft(Backend &backend, const Backend::Chat &chat, const QString &leaverId);

// Files the user's request (once) and tells the admins with "join_request"; the reply says that the
// request waits for approval.
ServerReply requestToJoin(Backend &backend, Backend::Chat &chat, const QString &userId);
// The pending requests as the review list gives them ({"list", "total"}).
ServerReply pendingRequests(const Backend &backend, const Backend::Chat &chat);
// Approves (the user becomes a member; "join_approved") or rejects ("join_rejected") a pending
// request and tells the user who asked.
ServerReply review(Backend &backend, Backend::Chat &chat, const QString &requestId, bool approve);

} // namespace chat_events
} // namespace nimbrel::server
