#pragma once

#include "support/server/call_room.h"
#include "support/server/local_server.h"
#include "support/server/route_table.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

namespace nimbrel::server {

class Backend;

// The server's side of one-to-one calls: it places calls, tells the other party through the
// WebSocket ("incoming_call", "call_accepted", "call_rejected", "call_cancelled", "call_ended",
// "call_answered_elsewhere"; every "data" carries "call_id"), hands each party a channel token and,
// when a call is over, posts its record into the pair's conversation as the caller's call message
// ("语音通话 通话时长 03:12", "视频通话 对方已拒绝", "语音通话 已取消", "未接来电").
//
//   CallDesk &calls = CallDesk::of(server.backend());
//   calls.setEnabled(false);                       // "/call/config" answers disabled
//   const CallDesk::Call *call = calls.call(id);   // its state and tokens
class CallDesk : public QObject {
    Q_OBJECT
public:
    enum class State { Ringing, Accepted, Rejected, Cancelled, Ended };

    struct Call {
        qint64 id = 0;
        QString channelName;
        QString callerId;
        QString calleeId;
        QString type; // "voice" or "video"
        State state = State::Ringing;
        QHash<QString, QString> tokens;        // user -> channel token
        QHash<QString, QDateTime> tokenIssued; // user -> when the token was handed out
        QDateTime createdAt;
    };

    static CallDesk &of(Backend &backend);

    // Also opens the calls' media room on the server, at kRoomPath + the app id.
    void setServer(LocalServer *server);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The engine's app id handed out by "/call/config"; it names the room.
    void setAppId(const QString &appId);
    QString appId() const { return m_appId; }
    // How long a channel token opens the call's channel.
    void setTokenLifetime(Millis lifetime) { m_tokenLifetime = lifetime; }
    CallRoom *room() const { return m_room; }
    static constexpr QStringView kRoomPath = u"/api/v1/rtc/";
    const Call *call(qint64 id) const;
    qint64 lastCallId() const { return m_nextId - 1; }

    ServerReply config() const;
    ServerReply create(const QString &userId, const Json &body);
    ServerReply accept(const QString &userId, const QString &sessionToken, const Json &body);
    ServerReply reject(const QString &userId, const Json &body);
    ServerReply cancel(const QString &userId, const QString &callId);
    ServerReply end(const QString &userId, const Json &body);
    ServerReply token(const QString &userId, const QString &callId);

    // Call records as a finished call leaves them, for demo conversations.
    static QString recordText(const QString &type, State end, const QString &reason, qint64 durationSeconds);

private:
    explicit CallDesk(Backend &backend);
    Call *participantCall(const QString &userId, qint64 id);
    QString newToken() const;
    void issueToken(Call &call, const QString &userId);
    std::optional<CallRoom::Grant> grant(const QString &channel, const QString &token) const;
    void openRoom();
    void postRecord(const Call &call, const QString &reason, qint64 durationSeconds);
    void push(const QString &userId, const QString &type, const Json &data);

    Backend &m_backend;
    QPointer<LocalServer> m_server;
    QHash<qint64, Call> m_calls;
    qint64 m_nextId = 1;
    bool m_enabled = true;
    QString m_appId = QStringLiteral("nimbrel-local-rtc");
    QString m_roomPath;
    Millis m_tokenLifetime{24 * 3600 * 1000};
    QPointer<CallRoom> m_room;
};

namespace call_routes {

void install(RouteTable &routes, Backend &backend);
// Call records in a one-to-one conversation of the demo (alice's with bob), older than its newest
// messages.
void addDemo(Backend &backend, const QString &chatId, const QString &alice, const QString &bob);

} // namespace call_routes
} // namespace nimbrel::server
