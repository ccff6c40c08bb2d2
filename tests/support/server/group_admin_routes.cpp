/*
 * Handles the requests that change a group or channel and its members. Each handler first gets the
 * chat and the caller's membership from `acting`, then checks the caller's role and the input,
 * changes the chat held by the backend, and last pushes an event to the users concerned. A failed
 * check returns its reply before anything is changed or pushed. Such replies travel as the
 * ServerReply side of a variant, which the handler passes on unchanged.
 */
#include "support/server/group_admin_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/chat_events.h"
#include "support/server/server_reply.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

namespace nimbrel::server::group_admin_routes {

namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;
using Role = Backend::Role;

// The two values the body's "role" may take. setRole maps them to a Role rather than casting the
// number, so no other value can reach a member.
constexpr qint64 kMakeAdmin = 1;
constexpr qint64 kMakeMember = 0;
constexpr qint64 kSecondsPerMinute = 60;

ServerReply groupAdminRoutesNoSuchChat()
{
    return ServerReply::failure(404, 404, QStringLiteral("No such conversation"));
}

ServerReply forbidden(const QString &message)
{
    return ServerReply::failure(403, 403, message);
}

ServerReply groupAdminRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

// Both pointers lead to the backend's own data, so handlers change the chat directly through them.
// `me` belongs to the chat's member list and must not be used once that list has grown or shrunk.
struct Acting {
    Backend::Chat *chat = nullptr;
    Backend::Member *me = nullptr;
};

// The group or channel of the path and the caller's membership; a reply when there is none.
std::variant<Acting, ServerReply> acting(Backend &backend, const Call &call)
{
    Backend::Chat *chat = backend.findChat(call.param(QStringLiteral("id")));
    // A dissolved chat stays in the backend with its flag set, but from here on it is answered
    // exactly like one that does not exist.
    if (!chat || chat->dissolved) {
        return groupAdminRoutesNoSuchChat();
    }
    if (chat->type == Backend::ChatType::Private) {
        return groupAdminRoutesBadRequest(
            QStringLiteral("A one-to-one conversation has no members to manage"));
    }
    // Membership is checked last, so an outsider gets 403 for a group that exists, but 404 for a
    // missing one and 400 for a one-to-one chat.
    Backend::Member *me = chat->member(call.userId);
    if (!me) {
        return forbidden(QStringLiteral("You are not a member of this conversation"));
    }
    return Acting{chat, me};
}

// An admin manages members below admin; the owner everyone but itself.
bool manages(const Backend::Member &me, const Backend::Member &target)
{
    // Comes first because the owner would otherwise pass the role test below and could remove or
    // mute itself.
    if (me.userId == target.userId) {
        return false;
    }
    // Relies on Role being ordered with ordinary members below Admin. An admin therefore manages
    // an ordinary member, but neither another admin nor the owner.
    return me.role == Role::Creator || (me.role == Role::Admin && target.role < Role::Admin);
}

// Gives a copy of the ids, so the list stays as it was when the chat's members change later;
// removeMember depends on that.
QStringList memberIds(const Backend::Chat &chat)
{
    QStringList ids;
    for (const Backend::Member &member : chat.members) {
        ids << member.userId;
    }
    return ids;
}

void groupAdminRoutesPushToMembers(Backend &backend, const Backend::Chat &chat, const QString &type,
                                   const Json &fields)
{
    backend.push(memberIds(chat), type, fields);
}

ServerReply dissolve(Backend &backend, const Call &call)
{
    auto found = acting(backend, call);
    if (auto *reply = std::get_if<ServerReply>(&found)) {
        return *reply;
    }
    auto [chat, me] = std::get<Acting>(found);
    if (me->role != Role::Creator) {
        return forbidden(QStringLiteral("Only the owner can disband this conversation"));
    }
    // Only the flag changes. The member list stays whole, so the push below still reaches
    // everyone, the owner included.
    chat->dissolved = true;
    groupAdminRoutesPushToMembers(backend, *chat, QStringLiteral("chat_dissolved"),
                                  {{"chat_id", chat->uuid}});
    return ServerReply::ok();
}

ServerReply setRole(Backend &backend, const Call &call)
{
    auto found = acting(backend, call);
    if (auto *reply = std::get_if<ServerReply>(&found)) {
        return *reply;
    }
    auto [chat, me] = std::get<Acting>(found);
    if (me->role != Role::Creator) {
        return forbidden(QStringLiteral("Only the owner can change roles"));
    }
    // A missing body is read as an empty object. The role then falls back to -1, which is neither
    // allowed value, and the reply is 400.
    const Json body = bodyOf(call).value_or(Json::object());
    JsonReader r(body);
    const qint64 role = r.integer("role", -1);
    if (!r.ok() || (role != kMakeAdmin && role != kMakeMember)) {
        return groupAdminRoutesBadRequest(QStringLiteral("\"role\" must be 1 (admin) or 0 (member)"));
    }
    Backend::Member *target = chat->member(call.param(QStringLiteral("uid")));
    if (!target) {
        return ServerReply::failure(404, 404, QStringLiteral("No such member"));
    }
    // Only the owner gets this far, so this also stops the owner from demoting itself and leaving
    // the group without one.
    if (target->role == Role::Creator) {
        return forbidden(QStringLiteral("The owner's role cannot be changed"));
    }
    target->role = role == kMakeAdmin ? Role::Admin : Role::Member;
    groupAdminRoutesPushToMembers(
        backend, *chat, QStringLiteral("member_role_changed"),
        {{"chat_id", chat->uuid}, {"user_id", target->userId}, {"role", int(target->role)}});
    return ServerReply::ok();
}

// The member named by the body's "user_id", which the caller must manage.
std::variant<Backend::Member *, ServerReply> managedTarget(Backend::Chat &chat, const Backend::Member &me,
                                                           const QString &userId)
{
    // The role is tested before the lookup, so an ordinary member gets 403 even for a user id that
    // is not in the chat.
    if (me.role < Role::Admin) {
        return forbidden(QStringLiteral("Only admins can do this"));
    }
    Backend::Member *target = chat.member(userId);
    if (!target) {
        return ServerReply::failure(404, 404, QStringLiteral("No such member"));
    }
    if (!manages(me, *target)) {
        return forbidden(QStringLiteral("You cannot do this to that member"));
    }
    return target;
}

// Shared body of mute and unmute, which differ only in the flag they set and in whether "duration"
// is read.
ServerReply changeMute(Backend &backend, const Call &call, bool mute)
{
    auto found = acting(backend, call);
    if (auto *reply = std::get_if<ServerReply>(&found)) {
        return *reply;
    }
    auto [chat, me] = std::get<Acting>(found);
    const Json body = bodyOf(call).value_or(Json::object());
    JsonReader r(body);
    const QString userId = r.string("user_id");
    // When unmuting, "duration" is not read at all, so whatever it holds cannot fail the request.
    const qint64 minutes = mute ? r.integer("duration", 0) : 0;
    if (!r.ok() || userId.isEmpty() || minutes < 0) {
        return groupAdminRoutesBadRequest(
            QStringLiteral("\"user_id\" and a duration of 0 or more minutes are required"));
    }
    auto target = managedTarget(*chat, *me, userId);
    if (auto *reply = std::get_if<ServerReply>(&target)) {
        return *reply;
    }
    Backend::Member *member = std::get<Backend::Member *>(target);
    member->speechMuted = mute;
    // Any earlier end time is cleared first. Muting with 0 after a 10-minute mute thus leaves no
    // end, and unmuting leaves no stale time behind.
    member->speechMutedUntil = std::nullopt;
    if (mute && minutes > 0) {
        // The request counts in minutes and the clock in seconds: a duration of 10 ends the mute
        // 600 seconds from now.
        member->speechMutedUntil = clock().now().addSecs(minutes * kSecondsPerMinute);
    }
    groupAdminRoutesPushToMembers(backend, *chat, QStringLiteral("member_mute_status_changed"),
                                  {{"chat_id", chat->uuid}, {"user_id", member->userId}, {"is_muted", mute}});
    return ServerReply::ok();
}

ServerReply mute(Backend &backend, const Call &call)
{
    return changeMute(backend, call, true);
}

ServerReply unmute(Backend &backend, const Call &call)
{
    return changeMute(backend, call, false);
}

// Removes a member whom the caller manages. Since nobody manages itself, this is not a way to
// leave the chat.
ServerReply removeMember(Backend &backend, const Call &call)
{
    auto found = acting(backend, call);
    if (auto *reply = std::get_if<ServerReply>(&found)) {
        return *reply;
    }
    auto [chat, me] = std::get<Acting>(found);
    auto target = managedTarget(*chat, *me, call.param(QStringLiteral("uid")));
    if (auto *reply = std::get_if<ServerReply>(&target)) {
        return *reply;
    }
    // The id is copied and the recipients are listed before the erase: afterwards the target
    // pointer is no longer valid and the removed user would be missing from the list.
    const QString removed = std::get<Backend::Member *>(target)->userId;
    const QStringList told = memberIds(*chat);
    std::erase_if(chat->members, [&](const Backend::Member &m) { return m.userId == removed; });
    // Keeps each user in removedUsers once, even when someone is added and removed repeatedly;
    // addMembers takes the user out again.
    if (!chat->removedUsers.contains(removed)) {
        chat->removedUsers << removed;
    }
    // The event names the removed user by the numeric id; the removed user hears it too.
    const Backend::User *user = backend.user(removed);
    backend.push(told, QStringLiteral("member_removed"),
                 {{"chat_id", chat->uuid}, {"user_id", user ? user->id : QString()}});
    return ServerReply::ok();
}

// Checks the whole list before changing anything, so one bad entry or unknown user means that
// nobody is added.
ServerReply addMembers(Backend &backend, const Call &call)
{
    auto found = acting(backend, call);
    if (auto *reply = std::get_if<ServerReply>(&found)) {
        return *reply;
    }
    auto [chat, me] = std::get<Acting>(found);
    // Ordinary members may add people too when the chat's canAddMembers is set; admins and the
    // owner do not need it.
    if (me->role < Role::Admin && !chat->canAddMembers) {
        return forbidden(QStringLiteral("Only admins can add members"));
    }
    const std::optional<Json> body = bodyOf(call);
    // `ids` points into `body`, which therefore has to stay alive until the loop below is done.
    const Json *ids = body && body->contains("user_ids") ? &(*body)["user_ids"] : nullptr;
    if (!ids || !ids->is_array() || ids->empty()) {
        return groupAdminRoutesBadRequest(QStringLiteral("\"user_ids\" must list the users to add"));
    }
    QStringList added;
    for (const Json &id : *ids) {
        if (!id.is_string()) {
            return groupAdminRoutesBadRequest(QStringLiteral("\"user_ids\" must hold user ids"));
        }
        const QString uuid = QString::fromStdString(id.get<std::string>());
        if (!backend.user(uuid)) {
            return ServerReply::failure(404, 404, QStringLiteral("No such user"));
        }
        // Current members and repeated ids are skipped without an error. If x is new and y already
        // belongs, [x, x, y] adds only x and the reply says 1.
        if (!chat->member(uuid) && !added.contains(uuid)) {
            added << uuid;
        }
    }
    // Everyone is added before the first push, so each chatJson below is built from the complete
    // member list.
    for (const QString &uuid : added) {
        chat->members.push_back(Backend::Member{uuid, Role::Member});
        chat->removedUsers.removeAll(uuid);
    }
    for (const QString &uuid : added) {
        // Name and avatar are taken from the chat as this user sees it, which is why the event is
        // built for each user separately.
        const Json seen = backend.chatJson(*chat, uuid);
        backend.push({uuid}, QStringLiteral("new_chat"),
                     {{"message",
                       {{"id", chat->uuid},
                        {"type", int(chat->type)},
                        {"name", seen["name"]},
                        {"avatar", seen["avatar"]}}}});
    }
    // The added users have had "new_chat", so they are taken out here. The caller stays in and
    // gets "chat_update" too, even when nobody new was added.
    QStringList others = memberIds(*chat);
    for (const QString &uuid : added) {
        others.removeAll(uuid);
    }
    backend.push(others, QStringLiteral("chat_update"), {{"chat_id", chat->uuid}});
    return ServerReply::ok({{"added", added.size()}});
}

} // namespace

void install(RouteTable &routes, Backend &backend)
{
    // The handlers keep this pointer for as long as the routes exist, so the backend must outlive
    // the route table.
    Backend *b = &backend;
    // Turns a plain function that takes the backend and the call into the one-argument handler
    // that the route table stores.
    const auto bind = [b](ServerReply (*handler)(Backend &, const Call &)) {
        return [b, handler](const Call &call) { return handler(*b, call); };
    };
    routes.add("DELETE", QStringLiteral("/chat/:id"), Access::SignedIn, bind(dissolve));
    routes.add("PUT", QStringLiteral("/chat/:id/members/:uid/role"), Access::SignedIn, bind(setRole));
    routes.add("POST", QStringLiteral("/chat/:id/mute"), Access::SignedIn, bind(mute));
    routes.add("POST", QStringLiteral("/chat/:id/unmute"), Access::SignedIn, bind(unmute));
    routes.add("DELETE", QStringLiteral("/chat/:id/members/:uid"), Access::SignedIn, bind(removeMember));
    routes.add("POST", QStringLiteral("/chat/:id/members"), Access::SignedIn, bind(addMembers));
}

} // namespace nimbrel::server::group_admin_routes
