/*
 * Keeps friend requests in one list, in the order they were sent, and serves the contact routes
 * that send, list, read and answer them. A request starts as pending and is answered once, either
 * by its receiver's decision or by the receiver asking the sender in return. Both ways of
 * accepting go through befriend(), which updates the contact book and notifies the two users. The
 * list position matters: the newest request is at the back, and add() relies on that after storing
 * one.
 */
#include "support/server/friend_request_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/contact_book.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

// Counted up before use, so the first request gets 701.
constexpr qint64 kFirstRequestId = 700;

ServerReply friendRequestRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

QString friendRequestRoutesIsoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The user named by a uuid or a numeric id.
const Backend::User *friendRequestRoutesUserNamed(const Backend &backend, const QString &named)
{
    // The uuid lookup comes first; the walk over all users happens only when it finds nothing.
    if (const Backend::User *user = backend.user(named)) {
        return user;
    }
    for (const Backend::User *user : backend.users()) {
        if (user->id == named) {
            return user;
        }
    }
    return nullptr;
}

} // namespace

FriendRequestDesk &FriendRequestDesk::of(Backend &backend)
{
    // The name must be the one set in the constructor, or each call would make another desk with
    // an empty list.
    if (auto *desk =
            backend.findChild<FriendRequestDesk *>(u"friendRequestDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new FriendRequestDesk(backend);
}

FriendRequestDesk::FriendRequestDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
    , m_lastId(kFirstRequestId)
{
    setObjectName(u"friendRequestDesk"_s);
}

// Stores the request without any checks and without notifying anyone. add() makes sure beforehand
// that no pending request exists between the two.
qint64 FriendRequestDesk::ask(const QString &from, const QString &to, const QString &message,
                              const QDateTime &at)
{
    m_requests.push_back({.id = ++m_lastId, .from = from, .to = to, .message = message, .createdAt = at});
    return m_lastId;
}

int FriendRequestDesk::unreadOf(const QString &uuid) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(), [&uuid](const Request &r) {
        // An answered request no longer counts even if it was never marked read. With three
        // requests to a user, one accepted and one read, the result is 1.
        return r.to == uuid && r.status == Pending && !r.read;
    }));
}

// Looks in one direction only, so add() asks twice with the users swapped. The pointer leads into
// the request list and must not be used after a request is added or removed.
FriendRequestDesk::Request *FriendRequestDesk::pendingBetween(const QString &from, const QString &to)
{
    for (Request &r : m_requests) {
        if (r.from == from && r.to == to && r.status == Pending) {
            return &r;
        }
    }
    return nullptr;
}

Json FriendRequestDesk::entryFor(const Request &request, const QString &viewer) const
{
    // The same request reads differently for its two sides: the sender sees the receiver's profile
    // and "out", the receiver sees the sender's and "in".
    const bool outgoing = request.from == viewer;
    const Backend::User *other = m_backend.user(outgoing ? request.to : request.from);
    Json entry = Json::object();
    entry["id"] = request.id;
    // When the other user no longer resolves, the entry stays in the list with an empty id, 0 as
    // the number and no profile fields.
    entry["user_id"] = other ? other->uuid : QString();
    entry["user_num_id"] = other ? other->id.toLongLong() : 0;
    entry["direction"] = outgoing ? "out" : "in";
    if (other) {
        const Json user = m_backend.userJson(*other);
        for (const char *key : {"nickname", "username", "avatar", "emoji_avatar", "nickname_color"}) {
            entry[key] = user.at(key);
        }
    }
    entry["message"] = request.message;
    entry["status"] = request.status;
    entry["created_at"] = friendRequestRoutesIsoUtc(request.createdAt);
    return entry;
}

ServerReply FriendRequestDesk::list(const QString &caller) const
{
    Json list = Json::array();
    // Walked backwards to put the newest first. Answered requests are listed too, while the unread
    // count covers only pending ones sent to the caller.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->from == caller || it->to == caller) {
            list.push_back(entryFor(*it, caller));
        }
    }
    return ServerReply::ok({{"list", list}, {"unread", unreadOf(caller)}});
}

ServerReply FriendRequestDesk::unread(const QString &caller) const
{
    return ServerReply::ok({{"unread", unreadOf(caller)}});
}

ServerReply FriendRequestDesk::markRead(const QString &caller)
{
    for (Request &r : m_requests) {
        // Requests the caller sent are left alone, since the flag belongs to the receiver.
        if (r.to == caller) {
            r.read = true;
        }
    }
    return ServerReply::ok();
}

// Callers set the request's status first. The contact book is updated before the pushes, so a
// client that reloads its contacts on either event finds the new friend. The sender's event names
// the receiver, whereas the receiver's carries no data.
void FriendRequestDesk::befriend(const Request &request)
{
    m_backend.contacts().befriend(request.from, request.to);
    const Backend::User *receiver = m_backend.user(request.to);
    m_backend.push({request.from}, u"friend_accepted"_s,
                   {{"request_id", request.id},
                    {"user_id", request.to},
                    {"nickname", receiver ? receiver->nickname : QString()}});
    m_backend.push({request.to}, u"contacts_changed"_s, Json::object());
}

ServerReply FriendRequestDesk::decide(const QString &caller, const QString &requestId, bool accept)
{
    bool numeric = false;
    const qint64 id = requestId.toLongLong(&numeric);
    // An id that is not a number matches nothing and ends in the same 404 as an unknown one.
    const auto it = std::find_if(m_requests.begin(), m_requests.end(),
                                 [&](const Request &r) { return numeric && r.id == id && r.to == caller; });
    // Only its receiver may decide a request; to anyone else it does not exist.
    if (it == m_requests.end()) {
        return ServerReply::failure(404, 404, u"No such friend request"_s);
    }
    // Keeps an answer final: accepting request 701 and then rejecting it gives 409 and leaves the
    // friendship as it is.
    if (it->status != Pending) {
        return ServerReply::failure(409, 409, u"This request has already been handled"_s);
    }
    it->status = accept ? Accepted : Rejected;
    it->read = true;
    if (accept) {
        befriend(*it);
    } else {
        m_backend.push({it->from}, u"friend_rejected"_s, {{"request_id", it->id}, {"user_id", caller}});
    }
    return ServerReply::ok();
}

// The checks run from the cheapest answer to a new request: bad input, unknown user, oneself,
// already friends, a request from the other side, and only then one of the caller's own. Adding an
// existing friend succeeds without changing anything.
ServerReply FriendRequestDesk::add(const QString &caller, const Json &body)
{
    JsonReader r(body);
    const QString named = r.idText("user_id");
    const QString message = r.string("message");
    const QString remark = r.string("remark");
    if (!r.ok() || named.isEmpty()) {
        return friendRequestRoutesBadRequest(r.ok() ? u"\"user_id\" is required"_s : r.error());
    }
    const Backend::User *other = friendRequestRoutesUserNamed(m_backend, named);
    if (!other) {
        return ServerReply::failure(404, 404, u"No such user"_s);
    }
    if (other->uuid == caller) {
        return friendRequestRoutesBadRequest(u"You cannot add yourself"_s);
    }
    if (m_backend.contacts().areFriends(caller, other->uuid)) {
        return ServerReply::ok({{"status", "added"}});
    }
    // They asked first: this is their answer.
    if (Request *theirs = pendingBetween(other->uuid, caller)) {
        // The caller's message and remark are not used here, because no new request is stored.
        theirs->status = Accepted;
        theirs->read = true;
        befriend(*theirs);
        return ServerReply::ok({{"status", "added"}});
    }
    // Only a pending request is reused. After a rejection nothing is found here, and asking again
    // makes a new request with a new id.
    Request *mine = pendingBetween(caller, other->uuid);
    if (mine) {
        // Asking again brings the request back to the top of the other's list, unread.
        Request again = *mine;
        // The copy above is needed because erasing invalidates the pointer; its distance from the
        // start of the list gives the index to erase. The id survives the move, so a client that
        // still shows the earlier request can answer it.
        m_requests.erase(m_requests.begin() + (mine - m_requests.data()));
        again.message = message;
        again.remark = remark;
        again.read = false;
        again.createdAt = clock().now();
        m_requests.push_back(again);
    } else {
        ask(caller, other->uuid, message, clock().now());
        // ask() takes no remark, so it is set on the request just stored at the back.
        m_requests.back().remark = remark;
    }
    // Both branches leave the request at the back. The reference holds as long as nothing is added
    // to or removed from the list.
    const Request &sent = m_requests.back();
    const Backend::User *me = m_backend.user(caller);
    m_backend.push({other->uuid}, u"friend_request"_s,
                   {{"request_id", sent.id},
                    {"user_id", caller},
                    {"nickname", me ? me->nickname : QString()},
                    {"avatar", me ? me->avatar : QString()},
                    {"message", sent.message},
                    {"unread", unreadOf(other->uuid)}});
    return ServerReply::ok({{"status", "requested"}, {"request_id", sent.id}});
}

namespace friend_request_routes {

void install(RouteTable &routes, Backend &backend)
{
    using Access = RouteTable::Access;
    using Call = RouteTable::Call;
    // The handlers hold this pointer, so the backend has to live as long as the routes.
    Backend *b = &backend;
    routes.add("GET", u"/contact/requests"_s, Access::SignedIn,
               [b](const Call &call) { return FriendRequestDesk::of(*b).list(call.userId); });
    routes.add("GET", u"/contact/requests/unread"_s, Access::SignedIn,
               [b](const Call &call) { return FriendRequestDesk::of(*b).unread(call.userId); });
    routes.add("POST", u"/contact/requests/read"_s, Access::SignedIn,
               [b](const Call &call) { return FriendRequestDesk::of(*b).markRead(call.userId); });
    // Registers the two answers with one handler body; the flag is captured by value because the
    // loop variable is gone when a request arrives.
    for (const bool accept : {true, false}) {
        routes.add("POST", accept ? u"/contact/requests/:id/accept"_s : u"/contact/requests/:id/reject"_s,
                   Access::SignedIn, [b, accept](const Call &call) {
                       return FriendRequestDesk::of(*b).decide(call.userId, call.param(u"id"_s), accept);
                   });
    }
    routes.add("POST", u"/contact/add"_s, Access::SignedIn, [b](const Call &call) {
        // Without a usable body the desk is not called and the reply is a 400.
        const std::optional<Json> body = bodyOf(call);
        return body ? FriendRequestDesk::of(*b).add(call.userId, *body)
                    : friendRequestRoutesBadRequest(u"The body must be a JSON object"_s);
    });
}

} // namespace friend_request_routes
} // namespace nimbrel::server
