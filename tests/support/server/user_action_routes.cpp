/*
 * Answers the signed-in POST routes by which a caller blocks a user, clears a conversation's
 * history or files a report. Each handler checks its whole input first and changes state only
 * after the last check, so a refused request leaves nothing behind. Blocks go to the backend's
 * BlockList, reports to its ReportDesk, and clearing only marks messages inside the chat. The desk
 * is a QObject child of the backend, found again by object name, so it keeps its reports as long
 * as the backend lives.
 */
#include "support/server/user_action_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/user_profile_routes.h"

#include <core/utils/json.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

ReportDesk &ReportDesk::of(Backend &backend)
{
    if (auto *desk = backend.findChild<ReportDesk *>(u"reportDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    // The constructor makes the backend the parent, which deletes the desk later; the caller gets
    // a reference it must not delete.
    return *new ReportDesk(backend);
}

ReportDesk::ReportDesk(Backend &backend)
    : QObject(&backend)
{
    // of() searches by this name. Without it every call would make a new, empty desk.
    setObjectName(u"reportDesk"_s);
}

namespace user_action_routes {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

ServerReply userActionRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

ServerReply block(Backend &backend, const Call &call)
{
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return userActionRoutesBadRequest(u"The body must be a JSON object"_s);
    }
    JsonReader r(*body);
    const QString target = r.idText("user_id");
    if (!r.ok() || target.isEmpty()) {
        return userActionRoutesBadRequest(u"\"user_id\" is required"_s);
    }
    const Backend::User *user = user_profile_routes::userNamed(backend, target);
    if (!user) {
        return ServerReply::failure(404, 404, u"User not found"_s);
    }
    // Compared after the lookup, so callers who send their own numeric id instead of their uuid
    // are caught as well. The block list likewise gets the uuid, whichever form was sent.
    if (user->uuid == call.userId) {
        return userActionRoutesBadRequest(u"You cannot block yourself"_s);
    }
    BlockList::of(backend).block(call.userId, user->uuid);
    return ServerReply::ok();
}

ServerReply clearHistory(Backend &backend, const Call &call)
{
    // Someone who is not a member gets the same answer as for an unknown chat.
    Backend::Chat *chat = backend.findChat(call.param(u"id"_s));
    if (!chat || !chat->member(call.userId)) {
        return ServerReply::failure(404, 404, u"Chat not found"_s);
    }
    // Only messages present now are marked, so later ones stay visible to the caller. Clearing
    // twice adds no second mark.
    for (Backend::Message &message : chat->messages) {
        if (!message.hiddenFor.contains(call.userId)) {
            message.hiddenFor << call.userId;
        }
    }
    return ServerReply::ok();
}

ServerReply report(Backend &backend, const Call &call)
{
    static const QSet<QString> reasons = {u"spam"_s,       u"fake"_s,      u"violence"_s, u"porn"_s,
                                          u"harassment"_s, u"copyright"_s, u"other"_s};
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return userActionRoutesBadRequest(u"The body must be a JSON object"_s);
    }
    // All four fields are read before the single ok() check below.
    JsonReader r(*body);
    ReportDesk::Report entry{.reporter = call.userId,
                             .targetId = r.idText("target_id"),
                             .targetType = r.string("target_type"),
                             .reason = r.string("reason"),
                             .description = r.string("description")};
    if (!r.ok() || entry.targetId.isEmpty()) {
        return userActionRoutesBadRequest(u"\"target_id\" is required"_s);
    }
    if (entry.targetType != u"user"_s && entry.targetType != u"group"_s && entry.targetType != u"channel"_s) {
        return userActionRoutesBadRequest(u"Unknown target type"_s);
    }
    if (!reasons.contains(entry.reason)) {
        return userActionRoutesBadRequest(u"Unknown reason"_s);
    }
    // A reported conversation is one that exists.
    if (entry.targetType != u"user"_s) {
        // A dissolved chat may still be found, but counts as gone here. User targets skip this
        // lookup.
        const Backend::Chat *chat = backend.findChat(entry.targetId);
        if (!chat || chat->dissolved) {
            return ServerReply::failure(404, 404, u"No such conversation"_s);
        }
    }
    ReportDesk::of(backend).add(std::move(entry));
    return ServerReply::ok();
}

} // namespace

void install(RouteTable &routes, Backend &backend)
{
    // The handlers keep this pointer, so the backend must outlive the route table.
    Backend *b = &backend;
    routes.add("POST", u"/user/blocked"_s, Access::SignedIn,
               [b](const Call &call) { return block(*b, call); });
    // DELETE "/user/blocked/:userId" (unblocking) is the account routes'.
    routes.add("POST", u"/chat/:id/clear"_s, Access::SignedIn,
               [b](const Call &call) { return clearHistory(*b, call); });
    routes.add("POST", u"/report"_s, Access::SignedIn, [b](const Call &call) { return report(*b, call); });
}

} // namespace user_action_routes

} // namespace nimbrel::server
