/*
 * Keeps one-to-one calls in memory as a small state machine: a call starts Ringing, may become
 * Accepted, and finishes as Rejected, Cancelled or Ended. The HTTP routes reach it through
 * CallDesk::of; a handler that moves a call finds it, checks the user's part in it, sets the state
 * and then pushes to the other party. A finishing handler also calls postRecord, which words the
 * record from the state, so the state must be set first. The media room checks tokens through
 * grant, which reads the same calls, so a finished call or a replaced token counts from the next
 * check on.
 */
#include "support/server/call_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/local_server.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QRandomGenerator>
#include <QWebSocket>

namespace nimbrel::server {
namespace {

// Shared by postRecord and addDemo, so that live and demo call records are stored as the same kind
// of message.
constexpr qint64 kCallMessageType = 11;

ServerReply callRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

ServerReply callRoutesNotFound()
{
    return ServerReply::failure(404, 404, QStringLiteral("call not found"));
}

// Takes "call_id" only as a JSON integer: 7 gives 7, while "7", 7.5 or a missing key gives none,
// which the handlers turn into a 400.
std::optional<qint64> callIdOf(const Json &body)
{
    const auto it = body.find("call_id");
    if (it == body.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

// Pads to at least two digits and cuts nothing: 5 gives "05", 125 gives "125".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The one-to-one conversation of two users, made when they have none.
QString privateChatOf(Backend &backend, const QString &a, const QString &b)
{
    for (const Backend::Chat *chat : backend.chatsOf(a)) {
        // The type is checked as well as the membership, so a group that both users share is not
        // taken for their own conversation.
        if (chat->type == Backend::ChatType::Private && chat->member(b)) {
            return chat->uuid;
        }
    }
    return backend.addPrivateChat(a, b);
}

} // namespace

CallDesk::CallDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    // of() finds the desk by this name. Without it each lookup would make another desk, with no
    // calls in it.
    setObjectName(QStringLiteral("callDesk"));
}

CallDesk &CallDesk::of(Backend &backend)
{
    if (auto *desk = backend.findChild<CallDesk *>(QStringLiteral("callDesk"), Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    // The constructor makes the backend the parent, so the backend deletes the desk.
    return *new CallDesk(backend);
}

const CallDesk::Call *CallDesk::call(qint64 id) const
{
    const auto it = m_calls.constFind(id);
    return it == m_calls.constEnd() ? nullptr : &*it;
}

// Gives a call only to its caller or callee. A stranger gets null just as for an unknown id, so
// both end in the same 404. The pointer leads into m_calls and must not be kept across an insert,
// which may move the entries.
CallDesk::Call *CallDesk::participantCall(const QString &userId, qint64 id)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end() || (it->callerId != userId && it->calleeId != userId)) {
        return nullptr;
    }
    return &*it;
}

void CallDesk::setServer(LocalServer *server)
{
    m_server = server;
    openRoom();
}

void CallDesk::setAppId(const QString &appId)
{
    m_appId = appId;
    openRoom();
}

// Runs again whenever the server or the app id is set, in either order. The room is made once and
// stays; only its path moves, so app id "a1" puts it at "/api/v1/rtc/a1". Without a server or an
// app id the room exists but no path is registered for it.
void CallDesk::openRoom()
{
    if (!m_room) {
        m_room = new CallRoom(
            [this](const QString &channel, const QString &token) { return grant(channel, token); }, this);
    }
    if (!m_server) {
        return;
    }
    // m_roomPath holds the path registered last. Its handler is replaced by null first, or the
    // former app id would go on leading to the room.
    if (!m_roomPath.isEmpty()) {
        m_server->setWebSocketHandler(m_roomPath, nullptr);
        m_roomPath.clear();
    }
    if (m_appId.isEmpty()) {
        return;
    }
    m_roomPath = kRoomPath.toString() + m_appId;
    // The server holds the handler, not the desk, so the handler watches the room through a
    // QPointer. If the room is gone, the socket is destroyed with the argument.
    QPointer<CallRoom> room = m_room;
    m_server->setWebSocketHandler(m_roomPath, [room](std::unique_ptr<QWebSocket> socket) {
        if (room) {
            room->accept(std::move(socket));
        }
    });
}

// Finds the user by the token's value, since the room knows only the channel and the token.
// Channel names come from unique call ids, so the first call that matches decides and the search
// stops there. A call that is neither ringing nor accepted opens for no one, even with a token
// that has time left.
std::optional<CallRoom::Grant> CallDesk::grant(const QString &channel, const QString &token) const
{
    if (token.isEmpty()) {
        return std::nullopt;
    }
    for (const Call &call : m_calls) {
        if (call.channelName != channel) {
            continue;
        }
        if (call.state != State::Ringing && call.state != State::Accepted) {
            return std::nullopt;
        }
        for (auto it = call.tokens.cbegin(); it != call.tokens.cend(); ++it) {
            if (it.value() == token) {
                // The end is worked out at each check from the time of issue, so a changed
                // lifetime also applies to tokens already handed out. A token issued at 10:00 with
                // a lifetime of one minute is refused from 10:01:00 on, that moment included.
                const QDateTime expires = call.tokenIssued.value(it.key()).addMSecs(m_tokenLifetime.count());
                if (expires <= clock().now()) {
                    return std::nullopt;
                }
                return CallRoom::Grant{it.key(), expires};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Each user has one token per call: a new one overwrites the old, which grant then no longer
// finds. Token and issue time must be written together, because grant reads both under the same
// user.
void CallDesk::issueToken(Call &call, const QString &userId)
{
    call.tokens.insert(userId, newToken());
    call.tokenIssued.insert(userId, clock().now());
}

// Two 64-bit random numbers, each padded to 16 hex digits, make every token "rtc-" and 32 digits
// long.
QString CallDesk::newToken() const
{
    return QStringLiteral("rtc-%1%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// Wraps the fields in "data", the shape of the call events. "new_message" has no such wrapper, so
// postRecord goes to the backend directly.
void CallDesk::push(const QString &userId, const QString &type, const Json &data)
{
    m_backend.push({userId}, type, Json{{"data", data}});
}

ServerReply CallDesk::config() const
{
    return ServerReply::ok({{"enabled", m_enabled}, {"app_id", m_appId}});
}

// Checks in a fixed order: a malformed body gets 400, then disabled calls 403, then an unknown
// user or a call to oneself 404. No id is used up before all of them pass. The reply carries the
// caller's token; the callee's is issued on accepting or on asking "/call/token".
ServerReply CallDesk::create(const QString &userId, const Json &body)
{
    JsonReader r(body);
    const QString target = r.string("target_user_id");
    const QString type = r.string("call_type", QStringLiteral("voice"));
    if (!r.ok() || target.isEmpty() || (type != u"voice" && type != u"video")) {
        return callRoutesBadRequest(
            QStringLiteral("\"target_user_id\" and a \"call_type\" of voice or video are needed"));
    }
    if (!m_enabled) {
        return ServerReply::failure(403, 403, QStringLiteral("calls are not enabled"));
    }
    const Backend::User *callee = m_backend.user(target);
    const Backend::User *caller = m_backend.user(userId);
    if (!callee || !caller || target == userId) {
        return ServerReply::failure(404, 404, QStringLiteral("user not found"));
    }
    Call call;
    call.id = m_nextId++;
    call.channelName = QStringLiteral("call_%1").arg(call.id);
    call.callerId = userId;
    call.calleeId = target;
    call.type = type;
    call.createdAt = clock().now();
    // Must come before the insert, which stores a copy: a token issued afterwards would be missing
    // from m_calls, and grant would refuse the caller.
    issueToken(call, userId);
    m_calls.insert(call.id, call);
    push(target, QStringLiteral("incoming_call"),
         {{"call_id", call.id},
          {"channel_name", call.channelName},
          {"caller_id", userId},
          {"caller_name", caller->nickname.isEmpty() ? caller->username : caller->nickname},
          {"caller_avatar", caller->avatar.isEmpty() ? Json(nullptr) : Json(caller->avatar)},
          {"call_type", type}});
    return ServerReply::ok(
        {{"call_id", call.id}, {"channel_name", call.channelName}, {"token", call.tokens.value(userId)}});
}

// Only the callee can accept, and only while the call rings. When two of the callee's devices
// answer, the first moves the call to Accepted and the second gets a 409. A cancelled call has its
// own message, so the client can tell it from one already answered.
ServerReply CallDesk::accept(const QString &userId, const QString &sessionToken, const Json &body)
{
    const std::optional<qint64> id = callIdOf(body);
    if (!id) {
        return callRoutesBadRequest(QStringLiteral("\"call_id\" must be an integer"));
    }
    Call *call = participantCall(userId, *id);
    if (!call || call->calleeId != userId) {
        return callRoutesNotFound();
    }
    if (call->state == State::Cancelled) {
        return ServerReply::failure(409, 409, QStringLiteral("call cancelled"));
    }
    if (call->state != State::Ringing) {
        return ServerReply::failure(409, 409, QStringLiteral("call not found or already answered"));
    }
    call->state = State::Accepted;
    issueToken(*call, userId);
    push(call->callerId, QStringLiteral("call_accepted"), {{"call_id", call->id}});
    if (m_server) {
        for (WsSession *session : m_server->openSessions()) {
            // The callee's other sessions are told to stop ringing. The session token tells them
            // from the one that answered, as all of them share the user id.
            if (session->userId() == userId && session->token() != sessionToken) {
                session->push(QStringLiteral("call_answered_elsewhere"),
                              Json{{"data", {{"call_id", call->id}}}});
            }
        }
    }
    return ServerReply::ok({{"token", call->tokens.value(userId)}});
}

ServerReply CallDesk::reject(const QString &userId, const Json &body)
{
    const std::optional<qint64> id = callIdOf(body);
    if (!id) {
        return callRoutesBadRequest(QStringLiteral("\"call_id\" must be an integer"));
    }
    Call *call = participantCall(userId, *id);
    if (!call || call->calleeId != userId) {
        return callRoutesNotFound();
    }
    const QString reason = JsonReader(body).string("reason", QStringLiteral("decline"));
    // A ringing call can be rejected for whatever reason, an accepted one only with
    // "accept_failed", when the callee answered but could not go through with it. Otherwise the
    // reply is ok and nothing changes, so a repeated reject posts no second record.
    if (call->state != State::Ringing && !(call->state == State::Accepted && reason == u"accept_failed")) {
        return ServerReply::ok();
    }
    call->state = State::Rejected;
    push(call->callerId, QStringLiteral("call_rejected"), {{"call_id", call->id}, {"reason", reason}});
    postRecord(*call, reason, 0);
    return ServerReply::ok();
}

// The id comes from the path as text; "abc" fails to convert and gets the same 404 as an unknown
// call. Only the caller can cancel, and a call that no longer rings is left as it is, with an ok.
ServerReply CallDesk::cancel(const QString &userId, const QString &callId)
{
    bool ok = false;
    const qint64 id = callId.toLongLong(&ok);
    Call *call = ok ? participantCall(userId, id) : nullptr;
    if (!call || call->callerId != userId) {
        return callRoutesNotFound();
    }
    if (call->state != State::Ringing) {
        return ServerReply::ok();
    }
    call->state = State::Cancelled;
    push(call->calleeId, QStringLiteral("call_cancelled"), {{"call_id", call->id}});
    postRecord(*call, QStringLiteral("cancelled"), 0);
    return ServerReply::ok();
}

// Either party can end a call. The duration is the client's own figure, with negative values
// raised to 0. Both parties may report the same end, but only the first report changes the state,
// pushes and posts a record.
ServerReply CallDesk::end(const QString &userId, const Json &body)
{
    const std::optional<qint64> id = callIdOf(body);
    if (!id) {
        return callRoutesBadRequest(QStringLiteral("\"call_id\" must be an integer"));
    }
    Call *call = participantCall(userId, *id);
    if (!call) {
        return callRoutesNotFound();
    }
    if (call->state == State::Ended || call->state == State::Rejected || call->state == State::Cancelled) {
        return ServerReply::ok(); // the other side's echo of an end already recorded
    }
    JsonReader r(body);
    const QString reason = r.string("reason", QStringLiteral("hangup"));
    const qint64 duration = std::max<qint64>(0, r.integer("duration"));
    // Must be read before the state is overwritten. A call ended while still ringing is recorded
    // with duration 0, whatever the client sent, and so reads as cancelled.
    const bool answered = call->state == State::Accepted;
    call->state = State::Ended;
    const QString other = call->callerId == userId ? call->calleeId : call->callerId;
    push(other, QStringLiteral("call_ended"), {{"call_id", call->id}, {"reason", reason}});
    postRecord(*call, answered ? reason : QStringLiteral("cancelled"), answered ? duration : 0);
    return ServerReply::ok();
}

// Serves either party while the call rings or runs. The user's former token stops working at once,
// and the new one has a full lifetime from now.
ServerReply CallDesk::token(const QString &userId, const QString &callId)
{
    bool ok = false;
    const qint64 id = callId.toLongLong(&ok);
    Call *call = ok ? participantCall(userId, id) : nullptr;
    if (!call) {
        return callRoutesNotFound();
    }
    if (call->state != State::Ringing && call->state != State::Accepted) {
        return ServerReply::failure(409, 409, QStringLiteral("call is over"));
    }
    issueToken(*call, userId);
    return ServerReply::ok({{"token", call->tokens.value(userId)}});
}

// The reason matters only for Rejected, and the duration only for Ended, where 0 or less reads as
// cancelled. Minutes are not split into hours: 192 seconds give "03:12", 3725 give "62:05".
QString CallDesk::recordText(const QString &type, State end, const QString &reason, qint64 durationSeconds)
{
    const QString kind = type == u"video" ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
    switch (end) {
    case State::Rejected:
        if (reason == u"timeout") {
            return kind + QStringLiteral(" 未接来电");
        }
        if (reason == u"busy") {
            return kind + QStringLiteral(" 对方忙");
        }
        return kind + QStringLiteral(" 对方已拒绝");
    case State::Cancelled:
        return kind + QStringLiteral(" 已取消");
    case State::Ended:
        if (durationSeconds <= 0) {
            return kind + QStringLiteral(" 已取消");
        }
        return kind + QStringLiteral(" 通话时长 ") + twoDigits(durationSeconds / 60) + u':' +
               twoDigits(durationSeconds % 60);
    case State::Ringing:
    case State::Accepted:
        break;
    }
    return kind;
}

// Needs the call's final state, since a call still Ringing or Accepted would be worded with its
// kind alone. The caller is the sender even when the callee ended or rejected the call.
void CallDesk::postRecord(const Call &call, const QString &reason, qint64 durationSeconds)
{
    const QString chatId = privateChatOf(m_backend, call.callerId, call.calleeId);
    const QString text = recordText(call.type, call.state, reason, durationSeconds);
    const Backend::Result<Json> stored =
        m_backend.addMessage(chatId, call.callerId, kCallMessageType, Json{{"text", text}}, clock().now());
    // The result holds either the stored message or an error; on an error neither party is
    // notified. The caller is pushed to as well, because the server wrote this message and no
    // client sent it.
    if (const Json *message = std::get_if<Json>(&stored)) {
        m_backend.push({call.callerId, call.calleeId}, QStringLiteral("new_message"),
                       {{"chat_id", chatId}, {"message", *message}});
    }
}

namespace call_routes {

void install(RouteTable &routes, Backend &backend)
{
    using Access = RouteTable::Access;
    using Call = RouteTable::Call;
    Backend *b = &backend;
    // Adapts the handlers that take a user and a JSON body, answering 400 when there is no body to
    // pass on. The desk is looked up at each request, so only the backend must outlive the routes.
    const auto withBody = [b](ServerReply (CallDesk::*handler)(const QString &, const Json &)) {
        return [b, handler](const Call &call) {
            const std::optional<Json> body = bodyOf(call);
            return body ? (CallDesk::of(*b).*handler)(call.userId, *body)
                        : callRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
        };
    };
    routes.add("GET", QStringLiteral("/call/config"), Access::SignedIn,
               [b](const Call &) { return CallDesk::of(*b).config(); });
    routes.add("POST", QStringLiteral("/call/create"), Access::SignedIn, withBody(&CallDesk::create));
    // Not made with withBody, because accept also needs the bearer token to tell the answering
    // session from the others.
    routes.add("POST", QStringLiteral("/call/accept"), Access::SignedIn, [b](const Call &call) {
        const std::optional<Json> body = bodyOf(call);
        return body ? CallDesk::of(*b).accept(call.userId, call.request.bearerToken(), *body)
                    : callRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    });
    routes.add("POST", QStringLiteral("/call/reject"), Access::SignedIn, withBody(&CallDesk::reject));
    routes.add("POST", QStringLiteral("/call/end"), Access::SignedIn, withBody(&CallDesk::end));
    routes.add("GET", QStringLiteral("/call/token"), Access::SignedIn, [b](const Call &call) {
        return CallDesk::of(*b).token(call.userId, call.request.queryValue(QStringLiteral("call_id")));
    });
    routes.add("DELETE", QStringLiteral("/call/:id"), Access::SignedIn, [b](const Call &call) {
        return CallDesk::of(*b).cancel(call.userId, call.param(QStringLiteral("id")));
    });
}

// Writes the records straight into the chat, with no call in the desk and no push. The times run
// from oldest to newest: 1180 minutes ago is 19 hours 40 minutes before now. The two answered
// calls read "03:12" (192 s) and "12:34" (754 s).
void addDemo(Backend &backend, const QString &chatId, const QString &alice, const QString &bob)
{
    const QDateTime now = clock().now();
    struct Record {
        QString caller;
        QString type;
        CallDesk::State end;
        QString reason;
        qint64 duration;
        qint64 minutesAgo;
    };
    const Record records[] = {
        {alice, QStringLiteral("voice"), CallDesk::State::Ended, QStringLiteral("hangup"), 192, 1180},
        {bob, QStringLiteral("video"), CallDesk::State::Rejected, QStringLiteral("decline"), 0, 1170},
        {bob, QStringLiteral("voice"), CallDesk::State::Rejected, QStringLiteral("timeout"), 0, 1160},
        {alice, QStringLiteral("video"), CallDesk::State::Ended, QStringLiteral("hangup"), 754, 1150},
    };
    for (const Record &r : records) {
        backend.addMessage(chatId, r.caller, kCallMessageType,
                           Json{{"text", CallDesk::recordText(r.type, r.end, r.reason, r.duration)}},
                           now.addSecs(-r.minutesAgo * 60));
    }
}

} // namespace call_routes
} // namespace nimbrel::server
