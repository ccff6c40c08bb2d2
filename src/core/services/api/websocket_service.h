#pragma once

// The one WebSocket between the client and the server. It opens the link when a user is signed in
// and closes it when the user leaves, keeps it alive with a heartbeat, re-opens it with a growing
// delay after failures, when the network comes back and when the application returns to the
// foreground, numbers every frame the client sends, holds frames back (at most 100) while the link
// is down, and subscribes again to every conversation it was asked to follow after each new
// connection. Incoming frames go to the handler registry.
//
//   WebSocketService &ws = ref.read(webSocketServiceProvider);
//   ws.subscribeChats({chatId});
//   ws.sendTyping(chatId, true);
//   auto closing = ws.disconnect(WebSocketService::ClearToken::Yes);   // sign-out
//   co_await closing;
//
// The session token is never held here: every attempt reads it from the REST client, its one
// owner. A handshake the server refuses with HTTP 401 makes the link ask the client to confirm
// the session once (which renews the token or ends the session) before it tries again; a token
// refused again after that is not tried any more.
//
// Every timer runs on the clock facility; no failure of the link reaches a caller.

#include "core/platform/app_lifecycle.h"
#include "core/services/api/reconnect_schedule.h"
#include "core/services/api/ws_connection_state.h"
#include "core/services/api/ws_handler_registry.h"
#include "core/services/api/ws_message.h"
#include "core/state/notifier.h"
#include "core/utils/clock.h"
#include "core/utils/pending_result.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QWebSocket;

namespace nimbrel {

class WebSocketService : public Notifier<WSConnectionState> {
    Q_OBJECT
public:
    static constexpr auto kHandshakeTimeout = std::chrono::seconds{15};
    static constexpr auto kHeartbeatInterval = std::chrono::seconds{30};
    static constexpr auto kBackgroundHeartbeatInterval = std::chrono::seconds{15};
    static constexpr auto kPongTimeout = std::chrono::seconds{10};
    static constexpr int kMaxMissedPongs = 3;
    static constexpr int kSendQueueLimit = 100;
    // Whole seconds since the last pong after which the heartbeat, or a return to the foreground,
    // takes the link for dead.
    static constexpr qint64 kPongStaleSeconds = 60;
    static constexpr qint64 kResumeStaleSeconds = 120;

    struct Options {
        // The WebSocket address without its query ("wss://host/api/v1/ws").
        std::function<QString()> address;
        // The session token in effect, read from the REST client at every connection attempt, so a
        // renewed token is used on the next one; none or empty: no attempt is made.
        std::function<std::optional<QString>()> currentToken;
        // Asks the REST client to confirm the session (GET "/user/me"): it renews the token, or
        // ends the session through its expiry path. Called after a handshake refused with 401.
        std::function<QCoro::Task<>()> confirmSession;
        // The "device_type" query value; the running platform's when empty.
        QString deviceType;
    };

    enum class ClearToken : bool { No = false, Yes = true };

    explicit WebSocketService(Options options, QObject *parent = nullptr);
    ~WebSocketService() override;

    // Opens the link for the signed-in session and keeps it open from then on; completes when this
    // attempt, or the one already running, ends.
    QCoro::Task<> connect();
    // Closes the link without reconnecting. With ClearToken::Yes (sign-out) it also forgets
    // everything of the session: that there is one, the send queue, the subscriptions and the frame
    // numbering.
    QCoro::Task<> disconnect(ClearToken clearToken = ClearToken::No);
    // Numbers the frame and writes it when connected (true); otherwise queues it (pings excepted)
    // and answers false.
    bool send(const QString &type, std::optional<Json> data = std::nullopt);
    bool send(const WSMessage &message) { return send(message.type, message.data); }
    // Remembers the conversations (sent again after every connection) and subscribes to these.
    void subscribeChats(const QStringList &chatIds);
    void sendTyping(const QString &chatId, bool typing);
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Ends the service for good: timers stop, the link closes, the registry empties.
    void dispose();

    WSHandlerRegistry &registry() { return m_registry; }

    bool isDisposed() const { return m_disposed; }
    // Whether the link serves a session (it reconnects after losses, on resume and network return).
    bool followsSession() const { return m_followsSession; }
    int queuedCount() const { return int(m_sendQueue.size()); }
    const QList<WSMessage> &sendQueue() const { return m_sendQueue; }
    const QStringList &subscribedChats() const { return m_subscribed; }
    int reconnectAttempts() const { return m_schedule.attempts(); }
    int missedPongs() const { return m_missedPongs; }
    bool isNetworkAvailable() const { return m_networkAvailable; }

    // What the link does when the sign-in state moves: connect on reaching "authenticated",
    // disconnect (still following the session) on leaving it. `status` is only for the log.
    struct SignInView {
        QString status;
        bool authenticated = false;
    };
    void startFromSignIn(const SignInView &initial);
    void followSignIn(const std::optional<SignInView> &previous, const SignInView &next);

private:
    void sendSubscribe(const QStringList &chatIds);
    QCoro::Task<> doConnect();
    QCoro::Task<> handshakeRefused(QString token);
    std::optional<QString> sessionToken() const;
    QCoro::Task<> forceReconnect();
    void scheduleReconnect();
    void startReconnectMonitor();
    void startPing();
    void startBackgroundPing();
    void sendPingWithTimeout();
    void checkAndReconnect();
    void onNetworkChanged(bool available);
    void onTextFrame(const QString &text);
    void onSocketError();
    void onSocketClosed();
    void heartbeatTick();
    void reconnectMonitorTick();
    void pongTimeout();
    bool writeFrame(const WSMessage &frame);
    void enqueue(const WSMessage &frame);
    void flushQueue();
    void discardSocket();
    void loseConnection();
    void stopAllTimers();
    QUrl connectionUrl(const QString &token) const;
    qint64 secondsSinceLastPong() const;

    Options m_options;
    WSHandlerRegistry m_registry;
    QPointer<QWebSocket> m_socket;
    Timer m_heartbeatTimer; // the foreground or the background heartbeat: one slot for both
    bool m_backgroundHeartbeat = false;
    Timer m_reconnectTimer;
    Timer m_pongTimeoutTimer;
    Timer m_reconnectMonitor;
    ReconnectSchedule m_schedule;
    qint64 m_frameCounter = 0;
    bool m_awaitingPong = false;
    std::optional<qint64> m_lastPongMs; // monotonic
    int m_missedPongs = 0;
    bool m_manualDisconnect = false;
    bool m_followsSession = false;
    // For comparison only (never sent or logged): the token the REST client confirmed after a
    // refused handshake, and a token refused again after that, which is not tried any more.
    std::optional<QString> m_confirmedToken;
    std::optional<QString> m_refusedToken;
    std::optional<PendingResult<bool>> m_pendingConnect;
    // Completes the running handshake early when the link is closed meanwhile.
    std::optional<PendingResult<QString>> m_handshake;
    bool m_disposed = false;
    bool m_networkAvailable = true;
    QList<WSMessage> m_sendQueue;
    QStringList m_subscribed;
    QMetaObject::Connection m_connectivityConnection;
    QMetaObject::Connection m_lifecycleConnection;
};

} // namespace nimbrel
