/*
 * Tells chat members about changes to a chat and handles requests to join it. The push functions
 * only send events and leave the chat as it is. A join request is added by requestToJoin, listed
 * by pendingRequests and taken out by review, all working on the chat's own joinRequests. None of
 * them checks who is asking, so the caller must have settled the user's rights first.
 */
#include "support/server/chat_events.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <algorithm>

namespace nimbrel::server::chat_events {
namespace {

// An empty userId leaves no member out, which is how pushChatUpdate reaches the whole chat.
QStringList membersBut(const Backend::Chat &chat, const QString &userId)
{
    QStringList ids;
    for (const Backend::Member &member : chat.members) {
        if (member.userId != userId) {
            ids << member.userId;
        }
    }
    return ids;
}

} // namespace

void pushNewChat(Backend &backend, const Backend::Chat &chat, const QString &creatorId)
{
    for (const QString &memberId : membersBut(chat, creatorId)) {
        // Built once per member, because the name and avatar are those this member sees. Both keys
        // must be present: seen is const, so operator[] cannot add a missing one.
        const Json seen = backend.chatJson(chat, memberId);
        backend.push({memberId}, QStringLiteral("new_chat"),
                     {{"message",
                       {{"id", chat.uuid},
                        {"type", int(chat.type)},
                        {"name", seen["name"]},
                        {"avatar", seen["avatar"]}}}});
    }
}

void pushChatUpdate(Backend &backend, const Backend::Chat &chat)
{
    backend.push(membersBut(chat, QString()), QStringLiteral("chat_update"), {{"chat_id", chat.uuid}});
}

// Works whether or not the leaver is still in the chat's members, since the list for the second
// event leaves that user out anyway.
void pushLeft(Backend &backend, const Backend::Chat &chat, const QString &leaverId)
{
    backend.push({leaverId}, QStringLiteral("chat_left"), {{"chat_id", chat.uuid}});
    const Backend::User *leaver = backend.user(leaverId);
    backend.push(membersBut(chat, leaverId), QStringLiteral("member_removed"),
                 {{"chat_id", chat.uuid}, {"user_id", leaver ? leaver->id : QString()}});
}

ServerReply requestToJoin(Backend &backend, Backend::Chat &chat, const QString &userId)
{
    const auto pending = std::find_if(chat.joinRequests.begin(), chat.joinRequests.end(),
                                      [&](const Backend::JoinRequest &r) { return r.userId == userId; });
    // A user has at most one waiting request. Asking again adds nothing and does not notify the
    // admins a second time, but gets the same reply.
    if (pending == chat.joinRequests.end()) {
        chat.joinRequests.push_back(
            {QStringLiteral("jr-%1-%2").arg(chat.id).arg(++chat.lastJoinRequest), userId, clock().now()});
        const Backend::User *user = backend.user(userId);
        QStringList admins;
        for (const Backend::Member &member : chat.members) {
            // Relies on the order of the Role values: Admin and whatever ranks above it are told.
            if (member.role >= Backend::Role::Admin) {
                admins << member.userId;
            }
        }
        backend.push(admins, QStringLiteral("join_request"),
                     {{"chat_id", chat.uuid},
                      {"chat_name", chat.name},
                      {"chat_type", int(chat.type)},
                      {"user_id", userId},
                      {"nickname", user ? user->nickname : QString()}});
    }
    return ServerReply::ok({{"requires_approval", true},
                            {"message", QStringLiteral("Your request waits for an admin's approval")}});
}

// A request whose user is no longer found stays in the list with empty name fields, so it can
// still be reviewed by its id.
ServerReply pendingRequests(const Backend &backend, const Backend::Chat &chat)
{
    Json list = Json::array();
    for (const Backend::JoinRequest &request : chat.joinRequests) {
        const Backend::User *user = backend.user(request.userId);
        list.push_back({{"id", request.id},
                        {"user_id", request.userId},
                        {"nickname", user ? user->nickname : QString()},
                        {"username", user ? user->username : QString()},
                        {"avatar", user ? user->avatar : QString()},
                        {"created_at", formatIsoTime(request.createdAt.toUTC())}});
    }
    // Counted before the list is moved into the reply, as a moved-from list no longer has its
    // size.
    const qint64 total = qint64(list.size());
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}});
}

ServerReply review(Backend &backend, Backend::Chat &chat, const QString &requestId, bool approve)
{
    const auto request = std::find_if(chat.joinRequests.begin(), chat.joinRequests.end(),
                                      [&](const Backend::JoinRequest &r) { return r.id == requestId; });
    if (request == chat.joinRequests.end()) {
        return ServerReply::failure(404, 404, QStringLiteral("No such join request"));
    }
    // Copied first, because erase invalidates the iterator. The request goes whether approved or
    // not, so a second review of the same id gets a 404.
    const QString userId = request->userId;
    chat.joinRequests.erase(request);
    // The user may have become a member some other way while waiting. Approval then adds no second
    // entry but is still announced to the user.
    if (approve && !chat.member(userId)) {
        chat.members.push_back(Backend::Member{userId, Backend::Role::Member});
    }
    backend.push({userId}, approve ? QStringLiteral("join_approved") : QStringLiteral("join_rejected"),
                 {{"chat_id", chat.uuid}, {"name", chat.name}});
    return ServerReply::ok();
}

} // namespace nimbrel::server::chat_events
