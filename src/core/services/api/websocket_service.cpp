/*
 * Keeps one socket to the server alive across failed handshakes, lost links, resumes and network
 * changes. connect() runs a single attempt at a time through doConnect(); a failure or loss goes
 * to scheduleReconnect(), which waits by the schedule and, once that is exhausted, leaves retries
 * to a periodic monitor. forceReconnect() serves links that look open but no longer answer.
 * Outgoing frames pass through send(), which queues all but pings and pongs while there is no
 * connection, and incoming ones go to the registry. Coroutines here check a life guard after
 * waiting, because the service can be destroyed meanwhile.
 */
#include "core/services/api/websocket_service.h"

#include "core/platform/platform_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QSet>
#include <QWebSocket>

#include <algorithm>
#include <exception>

using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr QStringView kWebsocketServiceLogArea = u"WS";
constexpr QStringView kProviderLogArea = u"WS Provider";
// How long a closing connection may wait for the server's close frame before it is dropped.
constexpr auto kCloseGrace = 5s;
constexpr QStringView kPing = u"ping";
constexpr QStringView kPong = u"pong";
constexpr auto kTimeoutError = "WebSocket connection timeout";
// The largest incoming frame and message; a longer one closes the link (close code 1009) unread,
// and the link reconnects. Server events are small; this leaves room for the largest of them.
constexpr qint64 kMaxIncomingBytes = 8 * 1024 * 1024;
// How the WebSocket library reports a handshake answered with HTTP 401 (it has no accessor for the
// status): "...: Unhandled http status code: 401 (Unauthorized).".
constexpr QStringView kUnauthorizedHandshake = u"status code: 401";

QString defaultDeviceType()
{
    if (auto *device = platformService<DeviceInfoService>()) {
        const QString type = device->platform();
        if (!type.isEmpty()) {
            return type;
        }
    }
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

ConnectivityService *websocketServiceConnectivity()
{
    return platformService<ConnectivityService>();
}

QString timeoutError()
{
    return QString::fromLatin1(kTimeoutError);
}

} // namespace

WebSocketService::WebSocketService(Options options, QObject *parent)
    : m_options(std::move(options))
{
    setParent(parent);
    if (m_options.deviceType.isEmpty()) {
        m_options.deviceType = defaultDeviceType();
    }
    m_heartbeatTimer.setSingleShot(false);
    m_reconnectMonitor.setSingleShot(false);
    QObject::connect(&m_heartbeatTimer, &Timer::timeout, this, &WebSocketService::heartbeatTick);
    QObject::connect(&m_reconnectMonitor, &Timer::timeout, this, &WebSocketService::reconnectMonitorTick);
    QObject::connect(&m_pongTimeoutTimer, &Timer::timeout, this, &WebSocketService::pongTimeout);
    QObject::connect(&m_reconnectTimer, &Timer::timeout, this, [this] {
        if (!m_disposed && m_followsSession) {
            spawn(kWebsocketServiceLogArea, connect());
        }
    });

    // The handles are kept so that dispose() can cut these two sources while the object itself
    // still exists.
    m_lifecycleConnection = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                             &WebSocketService::didChangeAppLifecycleState);
    if (auto *monitor = websocketServiceConnectivity()) {
        m_connectivityConnection = QObject::connect(monitor, &ConnectivityService::onlineChanged, this,
                                                    &WebSocketService::onNetworkChanged);
    }
}

WebSocketService::~WebSocketService()
{
    dispose();
}

// --- connecting --------------------------------------------------------------------------------

std::optional<QString> WebSocketService::sessionToken() const
{
    // An empty token counts as none, so the callers have one case to test and no connection is
    // tried with a blank token.
    std::optional<QString> token = m_options.currentToken ? m_options.currentToken() : std::nullopt;
    if (token && token->isEmpty()) {
        token.reset();
    }
    return token;
}

// A call that finds an attempt in progress waits for it and returns, whatever its outcome. The
// task carries no result, and a std::exception from the attempt becomes a scheduled reconnect, so
// callers learn from the state how it went.
QCoro::Task<> WebSocketService::connect()
{
    if (m_disposed) {
        co_return;
    }
    log(kWebsocketServiceLogArea,
        QStringLiteral("connect() called, current state: ") + wsConnectionStateName(state()));
    if (m_pendingConnect) {
        log(kWebsocketServiceLogArea, QStringLiteral("Connection in progress, waiting..."));
        const PendingResult<bool> running = *m_pendingConnect;
        co_await running;
        co_return;
    }
    if (state() == WSConnectionState::Connected) {
        log(kWebsocketServiceLogArea, QStringLiteral("Already connected"));
        co_return;
    }

    const auto alive = lifeGuard(this);
    // Connecting undoes an earlier disconnect(): from here on a lost link is reopened again.
    m_followsSession = true;
    m_manualDisconnect = false;
    PendingResult<bool> attempt;
    m_pendingConnect = attempt;
    setState(WSConnectionState::Connecting);
    try {
        auto doConnectTask = doConnect();
        co_await doConnectTask;
    } catch (const std::exception &e) {
        if (alive) {
            log(kWebsocketServiceLogArea, QStringLiteral("Connection error: ") + QString::fromUtf8(e.what()));
            discardSocket();
            setState(WSConnectionState::Disconnected);
            scheduleReconnect();
        }
    }
    // The marker goes before the waiters are released, so a waiter that calls connect() again
    // starts a new attempt instead of finding this one. Completing is done even when the service
    // is gone, since others may still wait on the result.
    if (alive && m_pendingConnect == attempt) {
        m_pendingConnect.reset();
    }
    attempt.complete(true);
}

// Ends in one of three ways: connected, failed with a retry or session check arranged, or stopped
// without a retry because there is no usable token or the socket was taken away. Ordinary failures
// are handled here; connect() catches what throws.
QCoro::Task<> WebSocketService::doConnect()
{
    const auto alive = lifeGuard(this);
    const std::optional<QString> token = sessionToken();
    if (!token) {
        log(kWebsocketServiceLogArea, QStringLiteral("No session token, not connecting"));
        setState(WSConnectionState::Disconnected);
        co_return;
    }
    // The token is non-empty here, so an unset m_refusedToken does not match. A renewed token
    // differs and gets through.
    if (token == m_refusedToken) {
        log(kWebsocketServiceLogArea,
            QStringLiteral("The server refuses this session, not connecting until it changes"));
        setState(WSConnectionState::Disconnected);
        co_return;
    }
    const QUrl url = connectionUrl(*token);
    // The query holds the token, so it is cut from the logged address.
    log(kWebsocketServiceLogArea,
        QStringLiteral("Connecting to: ") + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
    m_socket = socket;
    // Success, error, early close, timeout and discardSocket() all complete this one result, and
    // the first decides. An empty text means connected; anything else is the reason of the
    // failure.
    PendingResult<QString> handshake;
    m_handshake = handshake;
    QObject::connect(socket, &QWebSocket::connected, this,
                     [handshake]() mutable { handshake.complete(QString()); });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [handshake, socket](auto) mutable { handshake.complete(socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [handshake, socket]() mutable {
        // A close without an error text needs words of its own, as an empty text would read as
        // success.
        handshake.complete(socket->errorString().isEmpty() ? QStringLiteral("connection closed")
                                                           : socket->errorString());
    });
    Timer timeout;
    QObject::connect(&timeout, &Timer::timeout, this,
                     [handshake]() mutable { handshake.complete(timeoutError()); });
    timeout.start(kHandshakeTimeout);
    socket->open(url);

    const QString failure = co_await handshake;
    timeout.stop();
    // The order matters: first whether the service still exists, then whether this socket is still
    // the current one, and after that members may change.
    if (!alive) {
        co_return;
    }
    if (m_socket != socket) {
        // Closed by disconnect() or a forced reconnect while the handshake ran: they decide what
        // happens next.
        co_return;
    }
    // Cleared before discardSocket(), which would otherwise complete the handshake a second time.
    m_handshake.reset();
    if (!failure.isEmpty()) {
        if (failure == timeoutError()) {
            log(kWebsocketServiceLogArea, QStringLiteral("Connection timeout: ") + failure);
        } else {
            log(kWebsocketServiceLogArea, QStringLiteral("Connection error: ") + failure);
        }
        discardSocket();
        setState(WSConnectionState::Disconnected);
        if (failure.contains(kUnauthorizedHandshake)) {
            // Awaited inside the running attempt, so connect() calls made during the session check
            // wait for it instead of opening another socket.
            auto refused = handshakeRefused(*token);
            co_await refused;
            co_return;
        }
        scheduleReconnect();
        co_return;
    }

    // The handshake's own listeners give way to the connection's.
    QObject::disconnect(socket, nullptr, this, nullptr);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketService::onTextFrame);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray &) {
        log(kWebsocketServiceLogArea, QStringLiteral("Parse error: binary frame"));
    });
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     &WebSocketService::onSocketError);
    QObject::connect(socket, &QWebSocket::disconnected, this, &WebSocketService::onSocketClosed);

    // The state comes first because send() and flushQueue() write to the socket in this state and
    // queue in the others.
    setState(WSConnectionState::Connected);
    // A working link starts the retry series afresh, and clearing the confirmed token allows one
    // new session check should the same token be refused later.
    m_schedule.reset();
    m_confirmedToken.reset();
    // Connecting counts as a pong. An older time left from the previous link could make the first
    // heartbeat declare this one stale.
    m_lastPongMs = clock().monotonicMs();
    // connect() may have been called while a retry was still waiting; that retry is no longer
    // wanted.
    m_reconnectTimer.stop();
    startPing();
    log(kWebsocketServiceLogArea, QStringLiteral("Connected successfully"));

    flushQueue();
    if (!m_subscribed.isEmpty()) {
        log(kWebsocketServiceLogArea, QStringLiteral("Re-subscribing to %1 chats").arg(m_subscribed.size()));
        sendSubscribe(m_subscribed);
    }
    m_registry.dispatchReconnected();
}

QUrl WebSocketService::connectionUrl(const QString &token) const
{
    // The address must not hold a query, as one is appended with its own question mark. For the
    // device type linux and the token a+b&c it is ?device_type=linux&token=a%2Bb%26c; unencoded,
    // the & would end the token early.
    const QString address = m_options.address ? m_options.address() : QString();
    // The token may hold any character; encoded, it reaches the server as it was given.
    const QString query = QStringLiteral("?device_type=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(m_options.deviceType)) +
                          QStringLiteral("&token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    return QUrl(address + query, QUrl::StrictMode);
}

// A refusal with 401 counts as one more failed attempt. Before the next one the REST client
// confirms the session once: it renews the token, or ends the session (the sign-out then closes
// the link). A token refused again after its session was confirmed is not tried any more.
QCoro::Task<> WebSocketService::handshakeRefused(QString token)
{
    const auto alive = lifeGuard(this);
    // Without a confirmSession callback the first refusal is final. With one: token A is refused,
    // the check renews it to B, B is stored as confirmed and tried; if B is refused too, it
    // becomes the refused token and doConnect() stops at it.
    if (m_confirmedToken == token || !m_options.confirmSession) {
        log(kWebsocketServiceLogArea,
            QStringLiteral("Handshake refused again for a confirmed session, waiting for a new one"));
        m_refusedToken = token;
        co_return;
    }
    log(kWebsocketServiceLogArea, QStringLiteral("Handshake refused (401), confirming the session"));
    auto confirming = m_options.confirmSession();
    co_await confirming;
    // While the check ran, a sign-out, a disconnect() or the end of the service may have settled
    // the matter, and a retry would undo it.
    if (!alive || m_disposed || m_manualDisconnect || !m_followsSession) {
        co_return;
    }
    m_confirmedToken = sessionToken();
    if (!m_confirmedToken) {
        log(kWebsocketServiceLogArea, QStringLiteral("The session ended, not reconnecting"));
        co_return;
    }
    scheduleReconnect();
}

void WebSocketService::scheduleReconnect()
{
    if (m_disposed) {
        return;
    }
    // The schedule is used up: the state becomes Disconnected, which is what the monitor looks
    // for, and its periodic ticks take over.
    if (m_schedule.exhausted()) {
        log(kWebsocketServiceLogArea,
            QStringLiteral("Max reconnect attempts reached, will retry when app resumes"));
        setState(WSConnectionState::Disconnected);
        startReconnectMonitor();
        return;
    }
    if (!m_followsSession) {
        return;
    }
    // This state also keeps the monitor away while a retry is waiting, as its tick acts on
    // Disconnected.
    setState(WSConnectionState::Reconnecting);
    const std::chrono::seconds delay = *m_schedule.next();
    log(kWebsocketServiceLogArea,
        QStringLiteral("Reconnecting in %1s (attempt %2)").arg(delay.count()).arg(m_schedule.attempts()));
    m_reconnectTimer.start(delay);
}

void WebSocketService::startReconnectMonitor()
{
    m_reconnectMonitor.start(ReconnectSchedule::kMonitorInterval);
}

void WebSocketService::reconnectMonitorTick()
{
    if (m_disposed || state() == WSConnectionState::Connected) {
        m_reconnectMonitor.stop();
        return;
    }
    // A tick that finds the link down restarts the whole series: after the reset, the retries run
    // from the first delay again if this attempt fails.
    if (m_followsSession && state() == WSConnectionState::Disconnected) {
        log(kWebsocketServiceLogArea, QStringLiteral("Reconnect monitor: attempting reconnect..."));
        m_schedule.reset();
        spawn(kWebsocketServiceLogArea, connect());
    }
}

// Closes and reopens without waiting for the link to notice its own failure. disconnect() also
// stops a waiting retry, and connect() later clears the manual flag it sets. The session, queued
// frames and subscriptions are kept.
QCoro::Task<> WebSocketService::forceReconnect()
{
    if (m_disposed) {
        co_return;
    }
    const auto alive = lifeGuard(this);
    auto disconnectTask = disconnect(ClearToken::No);
    co_await disconnectTask;
    if (!alive) {
        co_return;
    }
    m_schedule.reset();
    if (m_followsSession) {
        spawn(kWebsocketServiceLogArea, connect());
    }
}

// --- heartbeat ---------------------------------------------------------------------------------

void WebSocketService::startPing()
{
    m_backgroundHeartbeat = false;
    m_heartbeatTimer.start(kHeartbeatInterval);
}

void WebSocketService::startBackgroundPing()
{
    m_backgroundHeartbeat = true;
    m_heartbeatTimer.start(kBackgroundHeartbeatInterval);
}

// Whole seconds, rounded down: 1999 ms gives 1. The monotonic clock keeps changes of the system
// time out of it. With no pong time yet the answer is 0, meaning not stale.
qint64 WebSocketService::secondsSinceLastPong() const
{
    return m_lastPongMs ? (clock().monotonicMs() - *m_lastPongMs) / 1000 : 0;
}

void WebSocketService::heartbeatTick()
{
    if (m_disposed) {
        m_heartbeatTimer.stop();
        return;
    }
    if (state() != WSConnectionState::Connected) {
        return;
    }
    // In the background pings are sent but the age of the last pong is not judged;
    // checkAndReconnect() does that on resume. An age equal to the limit still passes.
    if (!m_backgroundHeartbeat && m_lastPongMs && secondsSinceLastPong() > kPongStaleSeconds) {
        log(kWebsocketServiceLogArea, QStringLiteral("Pong timeout detected, forcing reconnect"));
        spawn(kWebsocketServiceLogArea, forceReconnect());
        return;
    }
    send(kPing.toString());
}

// Probes a link that claims to be open after a resume. The timer starts whether or not the ping
// could be written.
void WebSocketService::sendPingWithTimeout()
{
    if (m_disposed) {
        return;
    }
    m_awaitingPong = true;
    send(kPing.toString());
    m_pongTimeoutTimer.start(kPongTimeout);
}

void WebSocketService::pongTimeout()
{
    if (m_disposed || !m_awaitingPong) {
        return;
    }
    // Misses add up over several probes, because a timeout below the limit sends no new ping; any
    // pong, a heartbeat's included, sets the count back to 0.
    ++m_missedPongs;
    log(kWebsocketServiceLogArea,
        QStringLiteral("Pong timeout (count: %1/%2)").arg(m_missedPongs).arg(kMaxMissedPongs));
    if (m_missedPongs >= kMaxMissedPongs) {
        log(kWebsocketServiceLogArea, QStringLiteral("Too many pong timeouts, reconnecting..."));
        m_missedPongs = 0;
        spawn(kWebsocketServiceLogArea, forceReconnect());
    }
}

// --- lifecycle and network ---------------------------------------------------------------------

void WebSocketService::didChangeAppLifecycleState(AppLifecycleState lifecycle)
{
    log(kWebsocketServiceLogArea,
        QStringLiteral("App lifecycle changed: ") + appLifecycleStateName(lifecycle));
    if (m_disposed) {
        return;
    }
    if (lifecycle == AppLifecycleState::Resumed) {
        if (state() == WSConnectionState::Connected) {
            startPing();
        }
        checkAndReconnect();
    } else if (lifecycle == AppLifecycleState::Paused) {
        startBackgroundPing();
    }
}

void WebSocketService::checkAndReconnect()
{
    if (!m_followsSession) {
        return;
    }
    // Tested before the state, so an old pong time forces a fresh connection even while a retry is
    // waiting.
    if (m_lastPongMs && secondsSinceLastPong() > kResumeStaleSeconds) {
        log(kWebsocketServiceLogArea, QStringLiteral("Connection seems stale, reconnecting..."));
        spawn(kWebsocketServiceLogArea, forceReconnect());
        return;
    }
    switch (state()) {
    case WSConnectionState::Disconnected:
        log(kWebsocketServiceLogArea, QStringLiteral("Reconnecting after resume..."));
        m_schedule.reset();
        spawn(kWebsocketServiceLogArea, connect());
        break;
    case WSConnectionState::Connected:
        sendPingWithTimeout();
        break;
    case WSConnectionState::Connecting:
    case WSConnectionState::Reconnecting:
        break;
    }
}

void WebSocketService::onNetworkChanged(bool available)
{
    const bool was = m_networkAvailable;
    m_networkAvailable = available;
    log(kWebsocketServiceLogArea, QStringLiteral("Network status changed: %1 (was: %2)")
                                      .arg(available ? u"true" : u"false", was ? u"true" : u"false"));
    // Acts on the change from offline to online alone. A loss is merely recorded, and a link that
    // still claims to be connected is replaced as well, since it may belong to the network that
    // went away.
    if (m_disposed || was || !available || !m_followsSession) {
        return;
    }
    log(kWebsocketServiceLogArea, QStringLiteral("Network restored, attempting reconnect..."));
    m_schedule.reset();
    spawn(kWebsocketServiceLogArea, forceReconnect());
}

// --- frames ------------------------------------------------------------------------------------

void WebSocketService::onTextFrame(const QString &text)
{
    QString error;
    const std::optional<Json> frame = WSMessage::decodeFrame(text, &error);
    if (!frame) {
        log(kWebsocketServiceLogArea, QStringLiteral("Parse error: ") + error);
        return;
    }
    // A handler may destroy the service during dispatch, so the guard is taken before and tested
    // after.
    const auto alive = lifeGuard(this);
    m_registry.dispatch(*frame);
    if (!alive) {
        return;
    }
    JsonReader reader(*frame);
    // A pong settles both checks: the time serves the heartbeat and the resume test, the count and
    // the timer serve the probe.
    if (reader.string("type") == kPong) {
        m_awaitingPong = false;
        m_lastPongMs = clock().monotonicMs();
        m_missedPongs = 0;
        m_pongTimeoutTimer.stop();
    }
}

// True means the frame was handed to the socket now. False covers frames that were queued, dropped
// or refused, so a caller that repeats the send on false may have the frame go out twice.
bool WebSocketService::send(const QString &type, std::optional<Json> data)
{
    if (m_disposed) {
        return false;
    }
    // The number is given at creation, so a queued frame keeps it, and a dropped ping leaves a gap
    // in the sequence.
    const WSMessage frame{type, ++m_frameCounter, std::move(data)};
    if (state() == WSConnectionState::Connected) {
        return writeFrame(frame);
    }
    if (type != kPing && type != kPong) {
        enqueue(frame);
    }
    return false;
}

bool WebSocketService::writeFrame(const WSMessage &frame)
{
    const QString text = frame.toJsonString();
    QString error = QStringLiteral("not connected");
    // The socket may report its failure, and be discarded, while it writes.
    const QPointer<QWebSocket> socket = m_socket;
    if (socket && socket->isValid()) {
        // sendTextMessage() reports bytes, hence the comparison with the UTF-8 size: é is one
        // character but two bytes.
        const qint64 expected = text.toUtf8().size();
        if (socket->sendTextMessage(text) == expected) {
            return true;
        }
        error = socket ? socket->errorString() : QStringLiteral("connection lost");
    }
    log(kWebsocketServiceLogArea, QStringLiteral("Send error: ") + error);
    // Pings are never held back: the next heartbeat sends a fresh one.
    if (frame.type != kPing && frame.type != kPong) {
        enqueue(frame);
    }
    return false;
}

void WebSocketService::enqueue(const WSMessage &frame)
{
    // When the queue is full, the newest frame is dropped and those already waiting keep their
    // order.
    if (m_sendQueue.size() >= kSendQueueLimit) {
        log(kWebsocketServiceLogArea, QStringLiteral("Queue full, dropping: ") + frame.type);
        return;
    }
    m_sendQueue.append(frame);
    log(kWebsocketServiceLogArea,
        QStringLiteral("Queued message: %1 (queue: %2)").arg(frame.type).arg(m_sendQueue.size()));
}

void WebSocketService::flushQueue()
{
    if (m_sendQueue.isEmpty()) {
        return;
    }
    log(kWebsocketServiceLogArea, QStringLiteral("Flushing %1 queued messages").arg(m_sendQueue.size()));
    // The queue is emptied first, because a failing writeFrame() puts its frame back into it. With
    // A, B, C waiting and the link lost while writing B, writeFrame() queues B, the next round
    // queues C, and the order holds.
    const QList<WSMessage> frames = std::exchange(m_sendQueue, {});
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (state() != WSConnectionState::Connected) {
            for (qsizetype rest = i; rest < frames.size(); ++rest) {
                enqueue(frames[rest]);
            }
            return;
        }
        writeFrame(frames[i]);
    }
}

void WebSocketService::subscribeChats(const QStringList &chatIds)
{
    // Every list load passes all its rows: only ids new to the set are sent, and a load that adds
    // none sends nothing (each connection sends the whole set anyway).
    QSet<QString> known(m_subscribed.cbegin(), m_subscribed.cend());
    QStringList added;
    for (const QString &id : chatIds) {
        // Inserting at once also removes repeats within one call: with b known, the list b, c, c
        // sends c once.
        if (!known.contains(id)) {
            known.insert(id);
            added.append(id);
        }
    }
    if (added.isEmpty()) {
        return;
    }
    // Remembered even when the send fails, so the next connection subscribes to them.
    m_subscribed.append(added);
    sendSubscribe(added);
}

void WebSocketService::sendSubscribe(const QStringList &chatIds)
{
    Json data = Json::object();
    data["chat_ids"] = chatIds;
    send(QStringLiteral("subscribe"), std::move(data));
}

void WebSocketService::sendTyping(const QString &chatId, bool typing)
{
    Json data = Json::object();
    data["chat_id"] = chatId;
    data["action"] = typing ? "start" : "stop";
    send(QStringLiteral("typing"), std::move(data));
}

// --- closing -----------------------------------------------------------------------------------

void WebSocketService::onSocketError()
{
    log(kWebsocketServiceLogArea,
        QStringLiteral("Error: ") + (m_socket ? m_socket->errorString() : QString()));
    loseConnection();
}

void WebSocketService::onSocketClosed()
{
    log(kWebsocketServiceLogArea, QStringLiteral("Connection closed"));
    loseConnection();
}

void WebSocketService::loseConnection()
{
    // A failing socket reports an error and then its end; one loss schedules one reconnect.
    discardSocket();
    setState(WSConnectionState::Disconnected);
    m_heartbeatTimer.stop();
    m_pongTimeoutTimer.stop();
    // After a disconnect() its caller decides what follows, so no retry is set here.
    if (!m_manualDisconnect) {
        scheduleReconnect();
    }
}

void WebSocketService::discardSocket()
{
    QWebSocket *socket = m_socket;
    // The member is cleared and the listeners are removed before closing, so the close cannot come
    // back as a lost connection.
    m_socket = nullptr;
    if (socket) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (QCoreApplication::closingDown()) {
            // The application object is going: no event loop will run the close's grace period or
            // a deferred deletion, and no timer can start.
            socket->abort();
            delete socket;
        } else if (socket->state() == QAbstractSocket::ConnectedState) {
            // An open link gets a proper close: the socket is deleted once it has disconnected, or
            // aborted and deleted when the grace period ends first.
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            Timer::singleShot(kCloseGrace, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->close();
        } else {
            // There is no open link to close in order. Deletion is deferred because this can run
            // inside one of the socket's own signals.
            socket->abort();
            socket->deleteLater();
        }
    }
    // A handshake still waiting ends now; its attempt sees the socket gone and stops.
    if (m_handshake) {
        PendingResult<QString> handshake = *std::exchange(m_handshake, std::nullopt);
        handshake.complete(QStringLiteral("connection closed"));
    }
}

void WebSocketService::stopAllTimers()
{
    m_heartbeatTimer.stop();
    m_reconnectTimer.stop();
    m_pongTimeoutTimer.stop();
    m_reconnectMonitor.stop();
}

// Has no waiting point, and QCoro tasks start at once, so the work is done when the call returns;
// dispose() relies on that. Yes also forgets the session with its queue, subscriptions and frame
// numbers, while No keeps them for a later connect().
QCoro::Task<> WebSocketService::disconnect(ClearToken clearToken)
{
    m_manualDisconnect = true;
    stopAllTimers();
    discardSocket();
    if (clearToken == ClearToken::Yes) {
        m_followsSession = false;
        m_confirmedToken.reset();
        m_refusedToken.reset();
        m_sendQueue.clear();
        m_subscribed.clear();
        m_frameCounter = 0;
    }
    if (!m_disposed) {
        setState(WSConnectionState::Disconnected);
    }
    log(kWebsocketServiceLogArea, QStringLiteral("Disconnected (manual)"));
    co_return;
}

void WebSocketService::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first: it makes the teardown run once, keeps disconnect() from changing the state and
    // turns later send() and connect() calls into no-ops.
    m_disposed = true;
    log(kWebsocketServiceLogArea, QStringLiteral("Disposing WebSocket service"));
    QObject::disconnect(m_lifecycleConnection);
    QObject::disconnect(m_connectivityConnection);
    stopAllTimers();
    spawn(kWebsocketServiceLogArea, disconnect(ClearToken::No));
    m_registry.clear();
    m_sendQueue.clear();
}

// --- sign-in -----------------------------------------------------------------------------------

void WebSocketService::startFromSignIn(const SignInView &initial)
{
    const bool hasToken = sessionToken().has_value();
    log(kProviderLogArea, QStringLiteral("Initial auth state: %1, token: %2")
                              .arg(initial.status, hasToken ? u"present" : u"none"));
    if (!initial.authenticated || !hasToken) {
        return;
    }
    // Queued so that the caller finishes first; Qt drops the call if the service is destroyed
    // before then. connect() reads the token again, so one that vanished in between opens no link.
    QMetaObject::invokeMethod(
        this,
        [this] {
            log(kProviderLogArea, QStringLiteral("Initial connect..."));
            spawn(kWebsocketServiceLogArea, connect());
        },
        Qt::QueuedConnection);
}

void WebSocketService::followSignIn(const std::optional<SignInView> &previous, const SignInView &next)
{
    log(kProviderLogArea, QStringLiteral("Auth state changed: %1 -> %2")
                              .arg(previous ? previous->status : QStringLiteral("none"), next.status));
    if (m_disposed) {
        return;
    }
    if (next.authenticated && sessionToken()) {
        // An open link is left alone even if the token changed, as the token is used at the
        // handshake. Reconnecting is not excluded: a sign-in change connects now rather than when
        // the timer ends.
        if (state() != WSConnectionState::Connected && state() != WSConnectionState::Connecting) {
            log(kProviderLogArea, QStringLiteral("Connecting due to auth change..."));
            spawn(kWebsocketServiceLogArea, connect());
        }
        return;
    }
    // Closes on the step from signed in to signed out. Being signed in without a token, or signed
    // out from the start, changes nothing.
    if (previous && previous->authenticated && !next.authenticated) {
        spawn(kWebsocketServiceLogArea, disconnect(ClearToken::No));
    }
}

} // namespace nimbrel
