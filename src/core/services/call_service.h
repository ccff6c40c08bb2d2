#pragma once

// One-to-one voice and video calls: the one call controller of the signed-in account. It holds the
// call state every call screen watches, speaks the call signalling with the server (REST under
// "/call" and the call events of the WebSocket), runs the ring, answer and connection timeouts on
// the clock, and drives the platform's RTC engine (RtcEngineService).
//
//   CallService &calls = container.read(callServiceProvider);
//   QCoro::Task<bool> starting = calls.startCall(avatar, name, peerId, CallType::Video);
//   if (!co_await starting) { showSnack(calls.errorMessage().value_or(tr(u"cd_start_call_failed"_s))); }
//
//   m_call = container.watch(callServiceProvider, [this] { rebuild(); });
//   if (m_call->state().state == CallState::Incoming) { ... m_call->acceptCall() ... }
//
// There is at most one call at a time. The service belongs to the account session: sign-out ends a
// call with "logout" and disposes the service; the next sign-in builds a fresh one, which rings for
// incoming calls at once (the root view's onIncomingCall is handed over by the session root).
//
// The engine is created when a call is placed, while a call rings (a warm-up) or when an answer
// needs it, and released by every leave of the media channel. Nothing of the app id or of a token
// is logged.

#include "core/platform/rtc_engine.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/json_fwd.h"
#include "core/utils/pending_result.h"

#include <QCoroTask>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace nimbrel {

class ApiClient;
class Timer;
class WebSocketService;

enum class CallType { Voice, Video };
enum class CallState { Idle, Outgoing, Incoming, Connecting, Connected };

// "voice" / "video" on the wire; any incoming text other than "video" is a voice call.
QString callTypeWireName(CallType type);
CallType callTypeFromWire(const QString &text);
QString callStateName(CallState state);

struct CallInfo {
    qint64 callId = 0;
    QString channelName;
    bool isOutgoing = false;
    QString callerId; // the other party
    QString callerName;
    std::optional<QString> avatar;
    CallType callType = CallType::Voice;
    QDateTime startTime;
    std::optional<QDateTime> connectTime; // when the peer joined the media channel
    std::optional<int> remoteUid;

    // The same call once the peer has joined.
    CallInfo connected(const QDateTime &at, int uid) const;
    bool operator==(const CallInfo &) const = default;
};

struct CallServiceState {
    CallState state = CallState::Idle;
    std::optional<CallInfo> callInfo;
    bool isMuted = false;
    bool isVideoEnabled = true;
    bool isRemoteVideoEnabled = true;
    bool isMinimized = false;
    std::optional<QString> errorMessage;

    // Fields to replace; every other one is kept, except the error message, which a copy never
    // carries over. The call record cannot be cleared by a copy (only the reset removes it).
    struct Change {
        std::optional<CallState> state;
        std::optional<CallInfo> callInfo;
        std::optional<bool> isMuted;
        std::optional<bool> isVideoEnabled;
        std::optional<bool> isRemoteVideoEnabled;
        std::optional<bool> isMinimized;
        std::optional<QString> errorMessage;
    };
    CallServiceState copyWith(const Change &change) const;

    bool isInProgress() const { return state != CallState::Idle; }
    bool operator==(const CallServiceState &) const = default;
};

// Why a start or an answer failed, before it is put into words.
struct CallFailure {
    enum class Kind { Timeout, Engine, Other };
    Kind kind = Kind::Other;
    int code = 0; // the engine's code
    QString text;
};

// The message of a failed start or answer; `action` names what failed ("Starting the call").
QString classifyCallFailure(const CallFailure &failure, const QString &action);

class CallService : public Notifier<CallServiceState> {
    Q_OBJECT
public:
    static constexpr auto kOutgoingRingTimeout = std::chrono::seconds{35};
    static constexpr auto kIncomingCallTimeout = std::chrono::seconds{30};
    static constexpr auto kConnectionTimeout = std::chrono::seconds{20};
    static constexpr int kSocketChecks = 15;
    static constexpr auto kSocketCheckInterval = std::chrono::milliseconds{200};

    struct Request {
        std::optional<QString> avatar;
        QString name;
        QString peerId;
        CallType type = CallType::Voice;
        bool operator==(const Request &) const = default;
    };

    CallService(ApiClient &api, WebSocketService &webSocket);
    ~CallService() override;

    // True once the call is created on the server and the media channel joined; otherwise
    // errorMessage() says why, when the service knows.
    QCoro::Task<bool> startCall(std::optional<QString> avatar, QString name, QString peerId, CallType type);
    // True once the ringing call is answered and the channel joined.
    QCoro::Task<bool> acceptCall();
    QCoro::Task<> rejectCall(QString reason = QStringLiteral("decline"));
    QCoro::Task<> cancelCall();
    QCoro::Task<> endCall(QString reason = QStringLiteral("hangup"));

    // The call events, as the WebSocket hands them over.
    void handleIncomingCall(const Json &data);
    void handleCallAccepted();
    void handleCallRejected(const QString &reason);
    void handleCallCancelled();
    void handleCallAnsweredElsewhere(std::optional<qint64> callId);

    // Calls are configured on the server (enabled, with an app id).
    bool isEnabled() const;
    void toggleMute();
    void toggleVideo();
    void toggleMinimize();
    // This side's camera, the peer's video; an empty zero-size placeholder while there is none.
    // The service owns the views; the same view comes back while engine, peer and channel stay.
    QWidget *getLocalView();
    QWidget *getRemoteView();

    // Ends a call in progress ("service_disposed"), then stops everything; no state follows.
    void dispose();

    std::function<void(const CallInfo &)> onIncomingCall;
    std::function<void()> onCallConnected;
    std::function<void(const QString &reason)> onCallEnded;

    // Why the last operation failed, when the service knows (the state's message).
    const std::optional<QString> &errorMessage() const { return state().errorMessage; }
    // Every call asked for with startCall, in order.
    const QList<Request> &requests() const { return m_requests; }
    // The media engine of the present call, if any (for the call screens' diagnostics and tests).
    RtcEngine *engine() const { return m_engine; }

private:
    using Failure = std::optional<CallFailure>;

    void publish(const CallServiceState::Change &change);
    void setupWebSocketListeners();
    void removeWebSocketListeners();
    bool frameNamesAnotherCall(const Json &frame) const;
    QCoro::Task<> loadConfig();
    QCoro::Task<> loadConfigIfNeeded();
    QCoro::Task<bool> waitForWebSocket();
    QCoro::Task<Failure> initEngine();
    QCoro::Task<Failure> doInitEngine();
    std::shared_ptr<RtcEventHandler> makeEventHandler();
    QCoro::Task<> preloadForIncoming();
    QCoro::Task<> leaveChannel();
    QCoro::Task<> renewToken();
    QCoro::Task<Failure> joinChannel(QString token, QString channelName, CallType type);
    QCoro::Task<> startPreview(bool reportCamera);
    bool isCallCancelledDuringAccept(qint64 callId) const;
    void resetState();
    void takeWakeLock();
    void releaseWakeLock();
    void cancelCallNotification();
    void clearCachedViews();
    QWidget *placeholderView();
    QCoro::Task<> rejectQuietly(qint64 callId, QString reason);

    // Engine events.
    void onUserJoined(int uid);
    void onUserOffline(int uid);
    void onConnectionStateChanged(RtcConnectionState state);
    void onRemoteVideoStateChanged(RtcRemoteVideoState state);
    void onEngineError(int code, const QString &message);

    void onRingTimeout(qint64 callId);
    void onIncomingTimeout(qint64 callId);
    void onConnectionTimeout(qint64 callId);

    QPointer<ApiClient> m_api;
    QPointer<WebSocketService> m_webSocket;
    bool m_configEnabled = false;
    std::optional<QString> m_appId;
    QStringList m_handlerIds;
    bool m_disposed = false;
    bool m_accepting = false;
    bool m_preloading = false;
    Timer *m_ringTimer;
    Timer *m_incomingTimer;
    Timer *m_connectionTimer;
    qint64 m_ringCallId = 0;
    qint64 m_incomingCallId = 0;
    qint64 m_connectionCallId = 0;
    // Counts the calls published; a deferred reset publishes only while it is unchanged.
    quint64 m_callGeneration = 0;
    bool m_resetPending = false;

    QPointer<RtcEngine> m_engine;
    std::shared_ptr<RtcEventHandler> m_eventHandler;
    std::optional<PendingResult<Failure>> m_pendingStart;
    QPointer<QWidget> m_localView;
    QPointer<RtcEngine> m_localViewEngine;
    QPointer<QWidget> m_remoteView;
    QPointer<RtcEngine> m_remoteViewEngine;
    int m_remoteViewUid = 0;
    QString m_remoteViewChannel;
    QPointer<QWidget> m_placeholder;

    QList<Request> m_requests;
};

extern const Provider<CallService> callServiceProvider;

} // namespace nimbrel
