/*
 * Runs one voice or video call at a time, from ringing to reset. Server frames, user actions,
 * timers and engine events all feed one published state, and most handlers first test that state,
 * so late or repeated signals fall through. Coroutines look again at the service and its disposed
 * flag after a wait, because either may have changed. An ending call leaves the channel before
 * resetState() clears its record in a later event loop pass; a generation number keeps that
 * delayed reset off a newer call.
 */
#include "core/services/call_service.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/wake_lock.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/api_path.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/api/websocket_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"

#include <QMetaObject>
#include <QWidget>

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kCallServiceArea = u"CallService";

// Engine error codes that end the call: refused, join rejected, leave rejected, connection lost,
// banned by the server. Every other code only sets the message.
constexpr std::array kFatalEngineErrors{5, 17, 18, 112, 123};

// A voice call publishes the microphone and subscribes to sound only; a video call adds the camera
// and the peer's picture. Both join as broadcaster, since both sides send.
RtcChannelOptions channelOptions(CallType type)
{
    const bool video = type == CallType::Video;
    return {.publishCameraTrack = video,
            .publishMicrophoneTrack = true,
            .autoSubscribeAudio = true,
            .autoSubscribeVideo = video,
            .clientRoleType = RtcClientRole::Broadcaster};
}

CallFailure engineFailure(const RtcResult &result)
{
    return {.kind = CallFailure::Kind::Engine, .code = result.code, .text = result.message};
}

CallFailure otherFailure(QString text)
{
    return {.kind = CallFailure::Kind::Other, .code = 0, .text = std::move(text)};
}

// A field of "data" that must be text when present.
std::optional<QString> callServiceTextField(const Json &data, const char *key)
{
    const auto it = data.find(key);
    // Missing, null and mistyped values all give none, so each caller decides whether that means a
    // default, such as an empty token, or a refusal.
    if (it == data.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<QString>();
}

// Takes JSON integers only: 12 is accepted, while 12.0 and the text "12" count as absent.
std::optional<qint64> integerField(const Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

// The returned pointer reaches into the frame, so it may be used only while the frame lives. The
// handlers here read what they need before they return and pass on copies.
const Json *dataOf(const Json &frame)
{
    const auto it = frame.find("data");
    return it != frame.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

QString callTypeWireName(CallType type)
{
    return type == CallType::Video ? u"video"_s : u"voice"_s;
}

CallType callTypeFromWire(const QString &text)
{
    // Anything but the exact text "video", an unknown kind included, becomes a voice call, which
    // leaves the camera off.
    return text == u"video"_s ? CallType::Video : CallType::Voice;
}

QString callStateName(CallState state)
{
    switch (state) {
    case CallState::Idle:
        return u"idle"_s;
    case CallState::Outgoing:
        return u"outgoing"_s;
    case CallState::Incoming:
        return u"incoming"_s;
    case CallState::Connecting:
        return u"connecting"_s;
    case CallState::Connected:
        return u"connected"_s;
    }
    return u"unknown"_s;
}

CallInfo CallInfo::connected(const QDateTime &at, int uid) const
{
    CallInfo next = *this;
    next.connectTime = at;
    next.remoteUid = uid;
    return next;
}

CallServiceState CallServiceState::copyWith(const Change &change) const
{
    CallServiceState next = *this;
    next.state = change.state.value_or(state);
    // An absent call record means "keep the present one", so a change can replace the record but
    // not remove it. Only the fresh state that resetState() sets does that.
    if (change.callInfo) {
        next.callInfo = change.callInfo;
    }
    next.isMuted = change.isMuted.value_or(isMuted);
    next.isVideoEnabled = change.isVideoEnabled.value_or(isVideoEnabled);
    next.isRemoteVideoEnabled = change.isRemoteVideoEnabled.value_or(isRemoteVideoEnabled);
    next.isMinimized = change.isMinimized.value_or(isMinimized);
    // Unlike the other fields, the message is taken as it is: a change that names none clears the
    // last one. Muting after an error, for example, also removes the error text.
    next.errorMessage = change.errorMessage;
    return next;
}

// Picks the text shown to the user. Timeouts and known engine codes have their own wording, and an
// unknown code is put into the message; other failures are judged by words in their text.
QString classifyCallFailure(const CallFailure &failure, const QString &action)
{
    switch (failure.kind) {
    case CallFailure::Kind::Timeout:
        return nimbrel::tr(u"sv_action_timeout"_s, {{u"action"_s, action}});
    case CallFailure::Kind::Engine:
        switch (failure.code) {
        case RtcEngine::kJoinRejected:
            return nimbrel::tr(u"sv_join_channel_rejected"_s);
        case RtcEngine::kNotInitialized:
            return nimbrel::tr(u"sv_rtc_not_initialized"_s);
        case RtcEngine::kNoDevice:
            return nimbrel::tr(u"sv_macos_allow_camera_mic"_s);
        case RtcEngine::kTokenRefused:
            return nimbrel::tr(u"sv_token_expired_recall"_s);
        default:
            return nimbrel::tr(u"sv_action_failed_code"_s,
                               {{u"action"_s, action}, {u"code"_s, failure.code}});
        }
    case CallFailure::Kind::Other:
        break;
    }
    const QString lower = failure.text.toLower();
    // The text was lowered first, so "Socket closed" and "Connection lost" both lead to the
    // network message; "The call record is incomplete" matches none of the words and gets the
    // general one.
    if (lower.contains(u"socket"_s) || lower.contains(u"network"_s) || lower.contains(u"connection"_s)) {
        return nimbrel::tr(u"sv_network_failed_retry"_s);
    }
    return nimbrel::tr(u"sv_action_failed_retry_later"_s, {{u"action"_s, action}});
}

// --- lifecycle -----------------------------------------------------------------------------------

CallService::CallService(ApiClient &api, WebSocketService &webSocket)
    : m_api(&api)
    , m_webSocket(&webSocket)
    , m_ringTimer(new Timer(this))
    , m_incomingTimer(new Timer(this))
    , m_connectionTimer(new Timer(this))
{
    // Each timer passes the call id stored when it was started. The timeout handler compares it
    // with the current call, so a timer left from call 41 does nothing once call 42 is there.
    connect(m_ringTimer, &Timer::timeout, this, [this] { onRingTimeout(m_ringCallId); });
    connect(m_incomingTimer, &Timer::timeout, this, [this] { onIncomingTimeout(m_incomingCallId); });
    connect(m_connectionTimer, &Timer::timeout, this, [this] { onConnectionTimeout(m_connectionCallId); });
    // An exception while registering is logged and swallowed, so the service still gets built and
    // outgoing calls can be tried.
    try {
        setupWebSocketListeners();
    } catch (const std::exception &e) {
        log(kCallServiceArea, u"Init error: "_s + QString::fromUtf8(e.what()));
    }
}

CallService::~CallService()
{
    // The provider's dispose hook may have run this already; the second run returns at once. The
    // placeholder is deleted here because dispose() leaves it alone.
    dispose();
    delete m_placeholder;
}

void CallService::setupWebSocketListeners()
{
    // Dropping earlier registrations first keeps a repeated set-up from running every handler
    // twice per frame.
    removeWebSocketListeners();
    if (!m_webSocket) {
        return;
    }
    WSHandlerRegistry &registry = m_webSocket->registry();
    const QPointer<CallService> self(this);
    auto add = [&](const char *event, std::function<void(const Json &frame)> handler) {
        m_handlerIds.append(
            registry.registerHandler(QString::fromLatin1(event), [self, handler](const Json &frame) {
                // The registry dispatches from a copy of its list, so this may be called after the
                // handler was removed or the service destroyed. The inner handlers capture a bare
                // this and depend on this test running first.
                if (self && !self->m_disposed) {
                    handler(frame);
                }
            }));
    };
    add("incoming_call", [this](const Json &frame) {
        const Json *data = dataOf(frame);
        if (!data) {
            log(kCallServiceArea, u"ERROR: callData is null!"_s);
            return;
        }
        handleIncomingCall(*data);
    });
    add("call_accepted", [this](const Json &frame) {
        if (!frameNamesAnotherCall(frame)) {
            handleCallAccepted();
        }
    });
    add("call_rejected", [this](const Json &frame) {
        if (frameNamesAnotherCall(frame)) {
            log(kCallServiceArea, u"call_rejected for another call, dropped"_s);
            return;
        }
        const Json *data = dataOf(frame);
        // A rejection without a textual reason counts as "decline"; the reason ends up at
        // onCallEnded.
        handleCallRejected(
            (data ? callServiceTextField(*data, "reason") : std::nullopt).value_or(u"decline"_s));
    });
    add("call_ended", [this](const Json &frame) {
        if (frameNamesAnotherCall(frame)) {
            log(kCallServiceArea, u"call_ended for another call, dropped"_s);
            return;
        }
        const Json *data = dataOf(frame);
        // endCall() makes its own state tests, so a frame arriving when no call is in progress, or
        // when the call already waits for its reset, changes nothing.
        spawn(kCallServiceArea,
              endCall((data ? callServiceTextField(*data, "reason") : std::nullopt).value_or(u"hangup"_s)));
    });
    add("call_cancelled", [this](const Json &frame) {
        if (frameNamesAnotherCall(frame)) {
            log(kCallServiceArea, u"call_cancelled for another call, dropped"_s);
            return;
        }
        handleCallCancelled();
    });
    add("call_answered_elsewhere", [this](const Json &frame) {
        const Json *data = dataOf(frame);
        // The id goes along as an optional, because the handler itself compares it with the
        // ringing call.
        handleCallAnsweredElsewhere(data ? integerField(*data, "call_id") : std::nullopt);
    });
}

void CallService::removeWebSocketListeners()
{
    if (m_webSocket) {
        // With the socket service gone its registry is gone too, so the ids are then simply
        // forgotten.
        for (const QString &id : std::as_const(m_handlerIds)) {
            m_webSocket->registry().unregisterHandler(id);
        }
    }
    m_handlerIds.clear();
}

bool CallService::frameNamesAnotherCall(const Json &frame) const
{
    const Json *data = dataOf(frame);
    const std::optional<qint64> named = data ? integerField(*data, "call_id") : std::nullopt;
    const std::optional<CallInfo> &call = state().callInfo;
    // Only two known and different ids make it another call. With call 41 current, a frame naming
    // 42 gives true, while a frame without an id gives false and is taken as meant for the current
    // call.
    return named && call && *named != call->callId;
}

void CallService::dispose()
{
    if (m_disposed) {
        return;
    }
    if (state().isInProgress() && !m_resetPending) {
        // Must start before m_disposed is set, since endCall() returns at once on a disposed
        // service. QCoro tasks run up to their first suspension when called, so the end request is
        // issued here; when the reply comes the task sees the flag and stops, leaving the engine
        // to the code below.
        spawn(kCallServiceArea, endCall(u"service_disposed"_s));
    }
    m_disposed = true;
    removeWebSocketListeners();
    m_incomingTimer->stop();
    m_connectionTimer->stop();
    m_ringTimer->stop();
    if (m_engine) {
        if (m_eventHandler) {
            m_engine->unregisterEventHandler(m_eventHandler);
        }
        RtcEngine *engine = m_engine;
        // Taken out of the service's children, or the destructor would delete the engine while its
        // release is still running. From here the spawned task owns it and deletes it after the
        // release.
        engine->setParent(nullptr);
        m_engine = nullptr;
        // The engine is passed as a parameter because the coroutine outlives this lambda object:
        // parameters are copied into the coroutine's frame, captures are not.
        spawn(kCallServiceArea, [](QPointer<RtcEngine> owned) -> QCoro::Task<> {
            if (owned) {
                QCoro::Task<RtcResult> releasing = owned->release();
                co_await releasing;
            }
            if (owned) {
                owned->deleteLater();
            }
        }(engine));
    }
    m_eventHandler.reset();
    clearCachedViews();
    // Emptied so that a late signal cannot call into the objects that set these callbacks.
    onIncomingCall = {};
    onCallConnected = {};
    onCallEnded = {};
    releaseWakeLock();
}

void CallService::publish(const CallServiceState::Change &change)
{
    // Every partial change passes through here, so a coroutine that resumes after disposal cannot
    // alter the state.
    if (!m_disposed) {
        setState(state().copyWith(change));
    }
}

bool CallService::isEnabled() const
{
    // The server's switch alone is not enough: the engine cannot be initialised without an app id,
    // so an empty one counts as disabled.
    return m_configEnabled && m_appId && !m_appId->isEmpty();
}

// --- configuration -------------------------------------------------------------------------------

QCoro::Task<> CallService::loadConfig()
{
    if (!m_api) {
        co_return;
    }
    const QPointer<CallService> self(this);
    QCoro::Task<ApiResponse<Json>> loading = m_api->get(u"/call/config"_s);
    const ApiResponse<Json> reply = co_await loading;
    if (!self) {
        co_return;
    }
    // On a failed or misshapen reply the values of an earlier successful load stay in force.
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        log(kCallServiceArea,
            u"Loading the call configuration failed: "_s + reply.message.value_or(QString()));
        co_return;
    }
    const auto enabled = reply.data->find("enabled");
    // Only the boolean true enables calls; a missing member, the number 1 or the text "true"
    // leaves them off.
    m_configEnabled = enabled != reply.data->end() && enabled->is_boolean() && enabled->get<bool>();
    m_appId = callServiceTextField(*reply.data, "app_id");
    log(kCallServiceArea, m_configEnabled ? u"Calls are enabled"_s : u"Calls are disabled"_s);
}

QCoro::Task<> CallService::loadConfigIfNeeded()
{
    // Loads again whenever calls are not enabled, so an earlier failure or a "disabled" answer is
    // asked anew before each answer attempt.
    if (!isEnabled()) {
        QCoro::Task<> loading = loadConfig();
        co_await loading;
    }
}

QCoro::Task<bool> CallService::waitForWebSocket()
{
    const QPointer<CallService> self(this);
    // Polls instead of subscribing: it looks, pauses and looks again, at most kSocketChecks times.
    // The return line looks once more, so a link that came up during the last pause still counts.
    for (int check = 0; check < kSocketChecks; ++check) {
        if (!m_webSocket || m_webSocket->state() == WSConnectionState::Connected) {
            break;
        }
        QCoro::Task<> pausing = ownedDelay(kSocketCheckInterval, self);
        co_await pausing;
        if (!self || m_disposed) {
            co_return false;
        }
    }
    co_return m_webSocket && m_webSocket->state() == WSConnectionState::Connected;
}

// --- outgoing ------------------------------------------------------------------------------------

QCoro::Task<bool> CallService::startCall(std::optional<QString> avatar, QString name, QString peerId,
                                         CallType type)
{
    // Recorded before any check, so a request that is refused further down is in the list as well.
    m_requests.append({.avatar = avatar, .name = name, .peerId = peerId, .type = type});
    if (m_disposed || !m_api) {
        co_return false;
    }
    log(kCallServiceArea, type == CallType::Video ? u"Starting a video call"_s : u"Starting a voice call"_s);
    const QPointer<CallService> self(this);
    // A new call always fetches the configuration afresh, unlike the answering path, which is
    // content with one that already enables calls.
    QCoro::Task<> loading = loadConfig();
    co_await loading;
    if (!self || m_disposed) {
        co_return false;
    }
    if (!isEnabled()) {
        publish({.errorMessage = nimbrel::tr(u"sv_rtc_not_enabled_configure"_s)});
        co_return false;
    }
    // Tested after the load, so a call that began ringing during that wait is noticed.
    if (state().isInProgress()) {
        publish({.errorMessage = nimbrel::tr(u"sv_already_in_call"_s)});
        co_return false;
    }
    if (!m_webSocket || m_webSocket->state() != WSConnectionState::Connected) {
        QCoro::Task<bool> waiting = waitForWebSocket();
        const bool connected = co_await waiting;
        if (!self || m_disposed) {
            co_return false;
        }
        if (!connected) {
            publish({.errorMessage = nimbrel::tr(u"sv_network_disconnected_retry"_s)});
            co_return false;
        }
    }
    // The desktop's operating system asks for the microphone and camera itself.

    std::optional<qint64> createdCallId;
    // An empty Failure means success. The steps below fill it, so that a failed engine start, an
    // incomplete record and a refused join share one clean-up at the end.
    Failure failure;
    {
        QCoro::Task<Failure> starting = initEngine();
        failure = co_await starting;
        if (!self || m_disposed) {
            co_return false;
        }
    }
    if (!failure) {
        const Json body{{"target_user_id", peerId}, {"call_type", callTypeWireName(type)}};
        QCoro::Task<ApiResponse<Json>> creating = m_api->post(u"/call/create"_s, body);
        const ApiResponse<Json> reply = co_await creating;
        if (!self || m_disposed) {
            co_return false;
        }
        if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
            // The server made no call, so there is nothing to delete or leave: its own message is
            // shown and the engine that was started stays for the next try.
            publish({.errorMessage = reply.message});
            co_return false;
        }
        const std::optional<qint64> callId = integerField(*reply.data, "call_id");
        const std::optional<QString> channel = callServiceTextField(*reply.data, "channel_name");
        const QString token = callServiceTextField(*reply.data, "token").value_or(QString());
        // A call cannot be joined or ended without its id and channel. A missing token is let
        // through as empty text and left to the engine to judge.
        if (!callId || !channel) {
            failure = otherFailure(u"The call record is incomplete"_s);
        } else {
            // Noted as soon as the server has a call, so that a failure from here on deletes it
            // there and the peer's side does not go on with it.
            createdCallId = callId;
            const CallInfo call{.callId = *callId,
                                .channelName = *channel,
                                .isOutgoing = true,
                                .callerId = peerId,
                                .callerName = name,
                                .avatar = avatar,
                                .callType = type,
                                .startTime = clock().now()};
            // A reset still queued from the previous call compares generations; raising the number
            // here keeps it from wiping the state published next.
            ++m_callGeneration;
            m_resetPending = false;
            publish(
                {.state = CallState::Outgoing, .callInfo = call, .isVideoEnabled = type == CallType::Video});
            m_ringCallId = *callId;
            // Started before the preview and the join, so the time these take counts towards the
            // ringing time.
            m_ringTimer->start(kOutgoingRingTimeout);
            if (type == CallType::Video) {
                // Awaited, so the preview is up or has failed before the join begins. A failing
                // camera does not stop the call; at most it sets the message.
                QCoro::Task<> previewing = startPreview(true);
                co_await previewing;
                if (!self || m_disposed) {
                    co_return false;
                }
            }
            QCoro::Task<Failure> joining = joinChannel(token, *channel, type);
            failure = co_await joining;
            if (!self || m_disposed) {
                co_return false;
            }
            if (!failure) {
                takeWakeLock();
                // Success means only that the join was taken. The state goes on to Connected in
                // onUserJoined(), once the peer is in the channel.
                co_return true;
            }
        }
    }

    // Every way here has set the failure: each success above has already returned.
    log(kCallServiceArea, u"Starting the call failed: "_s + failure->text);
    // The user's text is made before the clean-up, whose own errors are logged and do not replace
    // the cause.
    const QString message = classifyCallFailure(*failure, nimbrel::tr(u"sv_action_start_call"_s));
    m_ringTimer->stop();
    if (createdCallId) {
        const std::optional<QString> path = apiPath(u"/call/%1"_s, {QString::number(*createdCallId)});
        if (path) {
            QCoro::Task<ApiResponse<Json>> deleting = m_api->del(*path);
            co_await deleting;
            if (!self) {
                co_return false;
            }
        }
    }
    // Leaving also releases an engine that started but never joined. Idle is published only
    // afterwards, so another call is not let in while the old engine is being taken down.
    QCoro::Task<> leaving = leaveChannel();
    co_await leaving;
    if (self && !m_disposed) {
        publish({.state = CallState::Idle, .errorMessage = message});
    }
    co_return false;
}

QCoro::Task<> CallService::startPreview(bool reportCamera)
{
    const QPointer<RtcEngine> engine = m_engine;
    if (!engine) {
        co_return;
    }
    const QPointer<CallService> self(this);
    QCoro::Task<RtcResult> enabling = engine->enableVideo();
    RtcResult result = co_await enabling;
    // The preview starts only if video could be enabled, and the engine is tested again because it
    // may have been deleted during the wait. The first result that is not ok is the one logged.
    if (result.ok() && engine) {
        QCoro::Task<RtcResult> previewing = engine->startPreview();
        result = co_await previewing;
    }
    if (!self || result.ok()) {
        co_return;
    }
    log(kCallServiceArea, u"The camera preview failed: %1 %2"_s.arg(result.code).arg(result.message));
    // Only the outgoing path asks for this message; when answering, a missing camera is just
    // logged and the call goes on with sound.
    if (reportCamera && result.code == RtcEngine::kNoDevice) {
        publish({.errorMessage = nimbrel::tr(u"sv_macos_allow_camera"_s)});
    }
}

QCoro::Task<CallService::Failure> CallService::joinChannel(QString token, QString channelName, CallType type)
{
    const QPointer<RtcEngine> engine = m_engine;
    // Reported as an ordinary engine failure, so the callers need no separate case for an engine
    // that went away between its start and the join.
    if (!engine) {
        co_return CallFailure{.kind = CallFailure::Kind::Engine,
                              .code = RtcEngine::kNotInitialized,
                              .text = u"No engine to join with"_s};
    }
    QCoro::Task<RtcResult> joining = engine->joinChannel(token, channelName, 0, channelOptions(type));
    const RtcResult result = co_await joining;
    if (!result.ok()) {
        co_return engineFailure(result);
    }
    // The desktop has no audio route of its own to choose.
    co_return std::nullopt;
}

// --- incoming ------------------------------------------------------------------------------------

void CallService::handleIncomingCall(const Json &data)
{
    if (m_disposed) {
        return;
    }
    const std::optional<qint64> callId = integerField(data, "call_id");
    const CallServiceState &now = state();
    if (now.isInProgress()) {
        // The same ringing call may be announced twice. Without this case the repeat would be
        // refused as busy and so reject the very call that is ringing: with 41 ringing, another 41
        // is ignored while 42 is refused.
        if (callId && now.state == CallState::Incoming && now.callInfo && now.callInfo->callId == *callId) {
            log(kCallServiceArea, u"The ringing call was announced again; ignored"_s);
            return;
        }
        log(kCallServiceArea, u"Busy: an incoming call is refused"_s);
        // Without an id the server cannot be told which call to refuse, so such a frame is only
        // dropped.
        if (callId) {
            spawn(kCallServiceArea, rejectQuietly(*callId, u"busy"_s));
        }
        return;
    }
    const std::optional<QString> channel = callServiceTextField(data, "channel_name");
    const std::optional<QString> callerId = callServiceTextField(data, "caller_id");
    const std::optional<QString> callerName = callServiceTextField(data, "caller_name");
    const auto avatarIt = data.find("caller_avatar");
    // No avatar and a null avatar are fine, but one of another type, such as a number, spoils the
    // whole announcement. The call type is treated more mildly: missing or mistyped, it means
    // voice.
    const bool avatarBad = avatarIt != data.end() && !avatarIt->is_null() && !avatarIt->is_string();
    const auto typeIt = data.find("call_type");
    if (!callId || !channel || !callerId || !callerName || avatarBad) {
        log(kCallServiceArea, u"ERROR: an incoming call with missing or mistyped fields is not taken"_s);
        return;
    }
    const std::optional<QString> avatar = callServiceTextField(data, "caller_avatar");
    const CallType type = typeIt != data.end() && typeIt->is_string()
                              ? callTypeFromWire(typeIt->get<QString>())
                              : CallType::Voice;
    const CallInfo call{.callId = *callId,
                        .channelName = *channel,
                        .isOutgoing = false,
                        .callerId = *callerId,
                        .callerName = *callerName,
                        .avatar = avatar && !avatar->isEmpty()
                                      ? std::optional<QString>(ApiConfig::getMediaUrl(*avatar))
                                      : std::nullopt,
                        .callType = type,
                        .startTime = clock().now()};
    // As for an outgoing call, this disarms a reset still queued from the call before.
    ++m_callGeneration;
    m_resetPending = false;
    publish({.state = CallState::Incoming, .callInfo = call, .isVideoEnabled = type == CallType::Video});
    m_incomingCallId = *callId;
    m_incomingTimer->start(kIncomingCallTimeout);
    // Loads the configuration and starts the engine while it rings, which shortens the wait after
    // the user answers.
    spawn(kCallServiceArea, preloadForIncoming());
    // Called last, when the state is published and the timer runs, so a callback that answers or
    // rejects right away finds the call in its Incoming state.
    if (onIncomingCall) {
        onIncomingCall(call);
    }
}

QCoro::Task<> CallService::preloadForIncoming()
{
    // One warm-up at a time. resetState() lowers the flag too, so that a call ending during a slow
    // warm-up does not block the next call's.
    if (m_preloading) {
        co_return;
    }
    m_preloading = true;
    const QPointer<CallService> self(this);
    QCoro::Task<> loading = loadConfigIfNeeded();
    co_await loading;
    if (!self || m_disposed) {
        co_return;
    }
    if (isEnabled() && !m_engine) {
        QCoro::Task<Failure> starting = initEngine();
        const Failure failure = co_await starting;
        if (!self) {
            co_return;
        }
        // Nothing is shown to the user, who has not answered yet; the real outcome is decided in
        // acceptCall().
        if (failure) {
            log(kCallServiceArea, u"Warming up the engine failed (not fatal): "_s + failure->text);
        }
    }
    m_preloading = false;
}

bool CallService::isCallCancelledDuringAccept(qint64 callId) const
{
    const CallServiceState &now = state();
    // Run after waits while answering call 41: Idle means it was cancelled, and Connecting with
    // call 42 means another took its place. Connecting with 41 goes on, and so does Connected, as
    // the peer may have joined already.
    return now.state == CallState::Idle ||
           (now.state == CallState::Connecting && (!now.callInfo || now.callInfo->callId != callId));
}

// Claims the ringing call, then tells the server while the engine starts, and joins once both have
// succeeded. The state is checked again between the steps because the caller may hang up at any of
// them. True means the join was taken, not that the peer is heard.
QCoro::Task<bool> CallService::acceptCall()
{
    if (m_accepting) {
        log(kCallServiceArea, u"An answer is already under way"_s);
        co_return false;
    }
    if (m_disposed) {
        co_return false;
    }
    if (state().state != CallState::Incoming || !state().callInfo) {
        publish({.errorMessage = nimbrel::tr(u"sv_invalid_call_state"_s)});
        co_return false;
    }
    m_accepting = true;
    m_incomingTimer->stop();
    // A copy, because the published state may be reset or replaced during the waits below.
    const CallInfo call = *state().callInfo;
    // Published before the first wait: from now on the ring timeout, rejectCall() and an "answered
    // elsewhere" frame find the call no longer Incoming and leave it alone.
    publish({.state = CallState::Connecting});

    const QPointer<CallService> self(this);
    const bool engineNeeded = !m_engine;
    // The desktop's operating system asks for the microphone itself: no permission to wait for.
    if (!isEnabled()) {
        QCoro::Task<> loading = loadConfigIfNeeded();
        co_await loading;
        if (!self || m_disposed) {
            co_return false;
        }
    }
    if (isCallCancelledDuringAccept(call.callId)) {
        m_accepting = false;
        co_return false;
    }
    // Still off after the load, so there is no app id to start an engine with, or the server has
    // switched calls off.
    if (!isEnabled()) {
        publish({.state = CallState::Idle, .errorMessage = nimbrel::tr(u"sv_rtc_not_enabled"_s)});
        m_accepting = false;
        co_return false;
    }

    // The engine starts while the server takes the answer.
    std::optional<QCoro::Task<Failure>> starting;
    if (engineNeeded) {
        // A QCoro task starts running when it is called, so the engine start overlaps the request
        // below instead of following it. Its outcome is collected after the reply.
        starting.emplace(initEngine());
    }
    QCoro::Task<ApiResponse<Json>> accepting = m_api->post(u"/call/accept"_s, Json{{"call_id", call.callId}});
    const ApiResponse<Json> reply = co_await accepting;
    if (!self || m_disposed) {
        if (starting) {
            spawn(kCallServiceArea, std::move(*starting));
        }
        co_return false;
    }
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        const QString message = reply.message.value_or(QString());
        // These words in the server's message mean that the caller has given up, which gets its
        // own text; any other refusal is shown as the server worded it.
        if (message.contains(u"cancelled"_s) || message.contains(u"not found"_s)) {
            publish({.state = CallState::Idle, .errorMessage = nimbrel::tr(u"sv_peer_cancelled_call"_s)});
        } else {
            publish({.state = CallState::Idle, .errorMessage = reply.message});
        }
        m_accepting = false;
        if (starting) {
            spawn(kCallServiceArea, std::move(*starting)); // finishes by itself; nothing waits on its outcome
        }
        co_return false;
    }

    Failure failure;
    if (starting) {
        failure = co_await *starting;
        if (!self || m_disposed) {
            co_return false;
        }
    }
    // The caller may have cancelled while the engine was starting. The engine is taken down again
    // and no state is published, since whoever ended the call has set it.
    if (!failure && isCallCancelledDuringAccept(call.callId)) {
        QCoro::Task<> leaving = leaveChannel();
        co_await leaving;
        if (self) {
            m_accepting = false;
        }
        co_return false;
    }
    if (!failure) {
        const QString token = callServiceTextField(*reply.data, "token").value_or(QString());
        m_connectionCallId = call.callId;
        // Covers the join and the wait for the peer alike. onUserJoined() stops it when the peer
        // arrives, and leaveChannel() when the call is given up.
        m_connectionTimer->start(kConnectionTimeout);
        if (call.callType == CallType::Video) {
            // Not awaited, unlike in startCall(): the join goes on beside it, so a slow camera
            // does not delay the sound.
            spawn(kCallServiceArea, startPreview(false));
        }
        QCoro::Task<Failure> joining = joinChannel(token, call.channelName, call.callType);
        failure = co_await joining;
        if (!self || m_disposed) {
            co_return false;
        }
        if (!failure) {
            takeWakeLock();
            m_accepting = false;
            co_return true;
        }
    }

    log(kCallServiceArea, u"Answering failed: "_s + failure->text);
    const QString message = classifyCallFailure(*failure, nimbrel::tr(u"answer"_s));
    if (state().callInfo) {
        // The server has already taken the answer, so it must be told that this side could not
        // follow it up; otherwise the caller would wait for the connection timeout.
        QCoro::Task<> rejecting = rejectQuietly(state().callInfo->callId, u"accept_failed"_s);
        co_await rejecting;
        if (!self) {
            co_return false;
        }
    }
    QCoro::Task<> leaving = leaveChannel();
    co_await leaving;
    if (!self) {
        co_return false;
    }
    m_accepting = false;
    if (!m_disposed) {
        publish({.state = CallState::Idle, .errorMessage = message});
    }
    co_return false;
}

// Only tells the server and logs a refusal; the state is left to the caller. That lets it serve
// for a second call refused as busy, which must not disturb the one in progress.
QCoro::Task<> CallService::rejectQuietly(qint64 callId, QString reason)
{
    if (!m_api) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> rejecting =
        m_api->post(u"/call/reject"_s, Json{{"call_id", callId}, {"reason", reason}});
    const ApiResponse<Json> reply = co_await rejecting;
    if (!reply.isSuccess()) {
        log(kCallServiceArea, u"Rejecting the call failed: "_s + reply.message.value_or(QString()));
    }
}

QCoro::Task<> CallService::rejectCall(QString reason)
{
    if (m_disposed || state().state != CallState::Incoming || !state().callInfo) {
        co_return;
    }
    // Copied before the wait, since the record may be gone when the request returns.
    const qint64 callId = state().callInfo->callId;
    // Stopped before the request, so that the ring timeout cannot send a second rejection while
    // this one is under way.
    m_incomingTimer->stop();
    cancelCallNotification();
    const QPointer<CallService> self(this);
    QCoro::Task<> rejecting = rejectQuietly(callId, reason);
    co_await rejecting;
    if (self && !m_disposed) {
        // The engine a warm-up started stays for the next call.
        resetState();
    }
}

QCoro::Task<> CallService::cancelCall()
{
    if (m_disposed || state().state != CallState::Outgoing || !state().callInfo || !m_api) {
        co_return;
    }
    const QPointer<CallService> self(this);
    // Deleting the call on the server ends it for the peer. If that fails, or no path can be
    // built, this side still leaves the channel and resets.
    if (const std::optional<QString> path =
            apiPath(u"/call/%1"_s, {QString::number(state().callInfo->callId)})) {
        QCoro::Task<ApiResponse<Json>> deleting = m_api->del(*path);
        const ApiResponse<Json> reply = co_await deleting;
        if (!self) {
            co_return;
        }
        if (!reply.isSuccess()) {
            log(kCallServiceArea, u"Cancelling the call failed: "_s + reply.message.value_or(QString()));
        }
    }
    if (m_disposed) {
        co_return;
    }
    QCoro::Task<> leaving = leaveChannel();
    co_await leaving;
    if (self && !m_disposed) {
        resetState();
    }
}

QCoro::Task<> CallService::endCall(QString reason)
{
    // A call whose reset waits for the next frame is over already: it is not ended twice.
    if (m_disposed || !state().isInProgress() || m_resetPending) {
        co_return;
    }
    // The notification goes before the request, so it does not linger while the server is slow to
    // reply.
    cancelCallNotification();
    const std::optional<CallInfo> call = state().callInfo;
    const QPointer<CallService> self(this);
    if (call && m_api) {
        // Seconds since the peer joined: connected at 12:00:00 and ended at 12:01:05 gives 65. A
        // call that never connected has no connect time and reports 0.
        const qint64 duration = call->connectTime ? call->connectTime->secsTo(clock().now()) : 0;
        QCoro::Task<ApiResponse<Json>> ending = m_api->post(
            u"/call/end"_s, Json{{"call_id", call->callId}, {"reason", reason}, {"duration", duration}});
        const ApiResponse<Json> reply = co_await ending;
        if (!self) {
            co_return;
        }
        if (!reply.isSuccess()) {
            log(kCallServiceArea, u"Ending the call failed: "_s + reply.message.value_or(QString()));
        }
    }
    if (m_disposed) {
        co_return;
    }
    // A failed request was only logged, so the engine is left in either case and the call ends
    // here even without the network.
    QCoro::Task<> leaving = leaveChannel();
    co_await leaving;
    if (!self || m_disposed) {
        co_return;
    }
    if (onCallEnded) {
        // Called before the reset, so the callback can still read the record of the ended call
        // from the state.
        onCallEnded(reason);
    }
    resetState();
}

void CallService::handleCallAccepted()
{
    // The peer may be in the channel before this frame arrives. onUserJoined() has then made the
    // state Connected, and this test keeps the frame from turning it back to Connecting.
    if (m_disposed || state().state != CallState::Outgoing || !state().callInfo) {
        return;
    }
    // From here the limit for connecting replaces the limit for ringing; both are checked against
    // the same call id.
    m_ringTimer->stop();
    publish({.state = CallState::Connecting});
    m_connectionCallId = state().callInfo->callId;
    m_connectionTimer->start(kConnectionTimeout);
}

void CallService::handleCallRejected(const QString &reason)
{
    if (m_disposed) {
        return;
    }
    const QPointer<CallService> self(this);
    // The server already knows the outcome, so nothing is sent to it: the task leaves, reports and
    // resets. Its inputs are parameters because captures would die with the lambda object while
    // the coroutine is suspended.
    spawn(kCallServiceArea, [](QPointer<CallService> service, QString why) -> QCoro::Task<> {
        QCoro::Task<> leaving = service->leaveChannel();
        co_await leaving;
        if (!service || service->m_disposed) {
            co_return;
        }
        if (service->onCallEnded) {
            service->onCallEnded(why);
        }
        service->resetState();
    }(self, reason));
}

void CallService::handleCallCancelled()
{
    if (m_disposed) {
        return;
    }
    m_incomingTimer->stop();
    m_connectionTimer->stop();
    // Shares the rejection's path; only the reason given to onCallEnded differs.
    handleCallRejected(u"cancelled"_s);
}

void CallService::handleCallAnsweredElsewhere(std::optional<qint64> callId)
{
    // Only a ringing call is dropped. Once this device has answered, the state is Connecting and
    // the frame no longer applies.
    if (m_disposed || state().state != CallState::Incoming || !state().callInfo) {
        return;
    }
    // With call 41 ringing, a frame for 42 is ignored; 41 or no id at all ends the ringing.
    if (callId && *callId != state().callInfo->callId) {
        return;
    }
    m_incomingTimer->stop();
    // No channel was joined, so there is none to leave: a warmed-up engine stays for the next
    // call. onCallEnded is not called here.
    resetState();
}

// Works in two stages: timers, flags and the wake lock are dealt with at once, while the published
// state is cleared by a queued call.
void CallService::resetState()
{
    m_incomingTimer->stop();
    m_ringTimer->stop();
    m_accepting = false;
    m_preloading = false;
    releaseWakeLock();
    if (m_disposed) {
        return;
    }
    // If the ended call was generation 7 and a new one begins before the queued call runs, the
    // number is 8 by then and the reset leaves the new call alone.
    const quint64 generation = m_callGeneration;
    // Marks the call as over while its record is still published, so endCall() and dispose() do
    // not report its end to the server again.
    m_resetPending = true;
    const QPointer<CallService> self(this);
    // After the next frame, so screens still see the record of the call that ended; a call that
    // began meanwhile keeps its state.
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (self && !self->m_disposed && self->m_callGeneration == generation) {
                self->m_resetPending = false;
                // A whole new state instead of publish(), because copyWith() keeps the old call
                // record when a change has none.
                self->setState(CallServiceState{});
            }
        },
        Qt::QueuedConnection);
}

// --- timeouts ------------------------------------------------------------------------------------

void CallService::onRingTimeout(qint64 callId)
{
    const CallServiceState &now = state();
    if (m_disposed || now.state != CallState::Outgoing || !now.callInfo || now.callInfo->callId != callId) {
        return;
    }
    // Published without a state, so the call remains Outgoing, which cancelCall() requires in
    // order to act.
    publish({.errorMessage = nimbrel::tr(u"sv_no_answer"_s)});
    spawn(kCallServiceArea, cancelCall());
}

void CallService::onIncomingTimeout(qint64 callId)
{
    const CallServiceState &now = state();
    if (m_disposed || now.state != CallState::Incoming || !now.callInfo || now.callInfo->callId != callId) {
        return;
    }
    // Takes the user's own way of rejecting, which stops the timer, removes the notification and
    // informs the server.
    spawn(kCallServiceArea, rejectCall(u"timeout"_s));
}

void CallService::onConnectionTimeout(qint64 callId)
{
    const CallServiceState &now = state();
    if (m_disposed || (now.state != CallState::Connecting && now.state != CallState::Outgoing) ||
        !now.callInfo || now.callInfo->callId != callId) {
        return;
    }
    publish({.errorMessage = nimbrel::tr(u"sv_connect_timeout_peer_offline"_s)});
    // The server is told as well, so that the peer does not stay in a call this side has given up.
    spawn(kCallServiceArea, endCall(u"connection_timeout"_s));
}

// --- engine --------------------------------------------------------------------------------------

QCoro::Task<CallService::Failure> CallService::initEngine()
{
    // A start under way is joined before the engine it records counts as ready.
    if (m_pendingStart) {
        // Both the warm-up and the answer may ask for the engine. The later one waits on the first
        // one's result instead of creating a second engine, and gets the same success or failure.
        const PendingResult<Failure> pending = *m_pendingStart;
        co_return co_await pending;
    }
    if (m_engine) {
        co_return std::nullopt;
    }
    const PendingResult<Failure> pending;
    m_pendingStart = pending;
    // The start runs in a task of its own, so it does not depend on the coroutine that asked
    // first.
    spawn(kCallServiceArea, [](QPointer<CallService> self, PendingResult<Failure> result) -> QCoro::Task<> {
        QCoro::Task<Failure> doing = self->doInitEngine();
        const Failure failure = co_await doing;
        // Cleared before the waiters are told, so that one of them calling initEngine() again
        // looks at the engine itself and not at a finished start. The comparison leaves a newer
        // start's entry in place.
        if (self && self->m_pendingStart && *self->m_pendingStart == result) {
            self->m_pendingStart.reset();
        }
        result.complete(failure);
    }(QPointer<CallService>(this), pending));
    co_return co_await pending;
}

QCoro::Task<CallService::Failure> CallService::doInitEngine()
{
    if (m_engine) {
        co_return std::nullopt;
    }
    if (!m_appId || m_appId->isEmpty()) {
        co_return otherFailure(u"App ID not configured"_s);
    }
    auto *service = platform().find<RtcEngineService>();
    if (!service) {
        co_return otherFailure(u"The call engine is not available"_s);
    }
    const QPointer<CallService> self(this);
    RtcEngine *engine = service->createEngine().release();
    // The service becomes the Qt parent and so the owner, replacing the unique pointer given up on
    // the line before.
    engine->setParent(this);
    // Recorded before it is initialised, so that dispose() and leaveChannel() can reach and
    // release it while it is still starting.
    m_engine = engine;
    QCoro::Task<RtcResult> initialising = engine->initialize(*m_appId, RtcChannelProfile::Communication);
    const RtcResult initialised = co_await initialising;
    if (!self) {
        co_return otherFailure(u"The call service has gone"_s);
    }
    if (!initialised.ok()) {
        // An engine that could not start is no use to the next call either.
        log(kCallServiceArea, u"The engine failed to initialise: %1"_s.arg(initialised.code));
        // During the wait leaveChannel() or dispose() may have detached this engine; a newer one
        // in its place must not be forgotten.
        if (m_engine == engine) {
            m_engine = nullptr;
            clearCachedViews();
        }
        QCoro::Task<RtcResult> releasing = engine->release();
        co_await releasing;
        engine->deleteLater();
        co_return engineFailure(initialised);
    }
    // Someone let go of this engine while it started. Registering events on it now would tie the
    // service to an engine that is being released.
    if (m_engine != engine || m_disposed) {
        co_return otherFailure(u"The engine was released while it started"_s);
    }
    // Attached only after a successful start. The service keeps the shared pointer because the
    // same handler must be named again to unregister it.
    m_eventHandler = makeEventHandler();
    engine->registerEventHandler(m_eventHandler);
    QCoro::Task<RtcResult> enabling = engine->enableAudio();
    const RtcResult audio = co_await enabling;
    if (!self) {
        co_return otherFailure(u"The call service has gone"_s);
    }
    if (!audio.ok()) {
        co_return engineFailure(audio);
    }
    co_return std::nullopt;
}

std::shared_ptr<RtcEventHandler> CallService::makeEventHandler()
{
    auto handler = std::make_shared<RtcEventHandler>();
    const QPointer<CallService> self(this);
    // The engine may deliver an event while the service is being disposed or after it has gone, so
    // the callbacks that act on the service ask this first.
    auto live = [self] { return self && !self->m_disposed; };
    // Every event is logged where the engine delivers it.
    handler->onJoinChannelSuccess = [](const QString &, int) {};
    handler->onUserJoined = [self, live](int uid) {
        if (live()) {
            self->onUserJoined(uid);
        }
    };
    handler->onUserOffline = [self, live](int uid, int) {
        if (live()) {
            self->onUserOffline(uid);
        }
    };
    handler->onConnectionStateChanged = [self, live](RtcConnectionState connection, int) {
        if (live()) {
            self->onConnectionStateChanged(connection);
        }
    };
    handler->onRemoteVideoStateChanged = [self, live](int, RtcRemoteVideoState video) {
        if (live()) {
            self->onRemoteVideoStateChanged(video);
        }
    };
    handler->onError = [self, live](int code, const QString &message) {
        if (live()) {
            self->onEngineError(code, message);
        }
    };
    handler->onTokenPrivilegeWillExpire = [self, live](const QString &) {
        if (live()) {
            spawn(kCallServiceArea, self->renewToken());
        }
    };
    // Both token events lead to the same renewal, whether the engine warns ahead or already needs
    // a token.
    handler->onRequestToken = [self, live] {
        if (live()) {
            spawn(kCallServiceArea, self->renewToken());
        }
    };
    return handler;
}

void CallService::onUserJoined(int uid)
{
    // Stopped before the state test: once the peer is in the channel, the limit for connecting has
    // served its purpose.
    m_connectionTimer->stop();
    const CallServiceState &now = state();
    // Outgoing is accepted too, because the engine may report the peer before the server's
    // "call_accepted" frame arrives.
    if ((now.state != CallState::Connecting && now.state != CallState::Outgoing) || !now.callInfo) {
        return;
    }
    m_ringTimer->stop();
    // The connect time set here is what endCall() later measures the duration from, and the uid is
    // what getRemoteView() needs to draw the peer.
    publish({.state = CallState::Connected,
             .callInfo = now.callInfo->connected(clock().now(), uid),
             .isRemoteVideoEnabled = true});
    if (onCallConnected) {
        onCallConnected();
    }
}

void CallService::onUserOffline(int)
{
    // A peer leaving before the call was Connected does not end it here; the timers and the
    // server's frames decide that case.
    if (state().state == CallState::Connected) {
        spawn(kCallServiceArea, endCall(u"remote_hangup"_s));
    }
}

void CallService::onConnectionStateChanged(RtcConnectionState connection)
{
    const CallState now = state().state;
    const bool broken =
        connection == RtcConnectionState::Disconnected || connection == RtcConnectionState::Failed;
    // While the call is still Outgoing a broken link is left to the ring timer and the server's
    // frames.
    if (broken && (now == CallState::Connected || now == CallState::Connecting)) {
        spawn(kCallServiceArea, endCall(u"network_error"_s));
    }
}

void CallService::onRemoteVideoStateChanged(RtcRemoteVideoState video)
{
    const CallState now = state().state;
    if (now == CallState::Connected || now == CallState::Connecting) {
        // The peer's picture counts as shown while it starts or decodes; in each other state it is
        // hidden.
        publish({.isRemoteVideoEnabled =
                     video == RtcRemoteVideoState::Decoding || video == RtcRemoteVideoState::Starting});
    }
}

void CallService::onEngineError(int code, const QString &message)
{
    if (!state().isInProgress()) {
        return;
    }
    publish({.errorMessage = message});
    // Code 17 is in the list and ends the call with the reason "error"; a code outside it only
    // leaves its message in the state.
    if (std::find(kFatalEngineErrors.begin(), kFatalEngineErrors.end(), code) != kFatalEngineErrors.end()) {
        spawn(kCallServiceArea, endCall(u"error"_s));
    }
}

QCoro::Task<> CallService::renewToken()
{
    if (m_disposed || !m_engine || !state().callInfo || !m_api) {
        co_return;
    }
    const QPointer<CallService> self(this);
    QCoro::Task<ApiResponse<Json>> fetching =
        m_api->get(u"/call/token"_s, {{u"call_id"_s, state().callInfo->callId}});
    const ApiResponse<Json> reply = co_await fetching;
    if (!self || m_disposed) {
        co_return;
    }
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        log(kCallServiceArea, u"Renewing the channel token failed: "_s + reply.message.value_or(QString()));
        co_return;
    }
    const QString token = callServiceTextField(*reply.data, "token").value_or(QString());
    // The engine is tested again because the call may have ended while the token was fetched.
    // Without a token nothing is changed and the present one stays in use.
    if (token.isEmpty() || !m_engine) {
        log(kCallServiceArea, u"The renewal gave no token; the call goes on"_s);
        co_return;
    }
    QCoro::Task<RtcResult> renewing = m_engine->renewToken(token);
    const RtcResult renewed = co_await renewing;
    if (!renewed.ok()) {
        log(kCallServiceArea, u"The engine refused the new token: %1"_s.arg(renewed.code));
    }
}

// Takes the engine out of the call and lets go of it; the call's state is left to the caller.
// Works without an engine too, and then only stops the timer, drops the views and releases the
// wake lock.
QCoro::Task<> CallService::leaveChannel()
{
    m_connectionTimer->stop();
    const QPointer<CallService> self(this);
    const QPointer<RtcEngine> engine = m_engine;
    if (engine && m_eventHandler) {
        // Detached before leaving, because leaving can itself raise events such as a closed
        // connection, which would start another endCall().
        engine->unregisterEventHandler(m_eventHandler);
        m_eventHandler.reset();
    }
    bool left = true;
    if (engine) {
        // The steps depend on their order: out of the channel, then the camera, and the engine's
        // release last. The first failure ends the sequence.
        for (auto step : {&RtcEngine::leaveChannel, &RtcEngine::stopPreview, &RtcEngine::release}) {
            // A wait in the previous step may have seen the engine deleted, so the guarded pointer
            // is tested before each call through it.
            if (!engine) {
                break;
            }
            QCoro::Task<RtcResult> stepping = (engine.data()->*step)();
            const RtcResult result = co_await stepping;
            if (!result.ok()) {
                log(kCallServiceArea, u"Leave channel error: %1 %2"_s.arg(result.code).arg(result.message));
                left = false;
                break;
            }
        }
    }
    if (!self) {
        co_return;
    }
    if (left) {
        // Only this engine is forgotten; if another was recorded during the waits, the service
        // keeps it.
        if (engine && m_engine == engine) {
            m_engine = nullptr;
        }
        if (engine) {
            // Takes effect when control is back in the event loop, so the views drawn by this
            // engine are cleared below before it is destroyed.
            engine->deleteLater();
        }
        clearCachedViews();
    }
    // Done even when a step failed, so that an unsuccessful leave does not keep the computer
    // awake.
    releaseWakeLock();
}

// --- media controls and views --------------------------------------------------------------------

void CallService::toggleMute()
{
    if (m_disposed) {
        return;
    }
    const bool muted = !state().isMuted;
    if (m_engine) {
        // The engine's answer is not awaited: the button follows the click at once, and without an
        // engine only the state changes.
        spawn(kCallServiceArea, m_engine->muteLocalAudioStream(muted));
    }
    publish({.isMuted = muted});
}

void CallService::toggleVideo()
{
    // A voice call cannot be turned into a video call here, as it was joined without camera and
    // picture subscription.
    if (m_disposed || !state().callInfo || state().callInfo->callType != CallType::Video) {
        return;
    }
    const bool on = !state().isVideoEnabled;
    if (m_engine) {
        // Switching on enables video before the preview that needs it; switching off goes the
        // other way round. The stream to the peer is muted to match: turning the camera off passes
        // true.
        if (on) {
            spawn(kCallServiceArea, m_engine->enableVideo());
            spawn(kCallServiceArea, m_engine->startPreview());
        } else {
            spawn(kCallServiceArea, m_engine->stopPreview());
            spawn(kCallServiceArea, m_engine->disableVideo());
        }
        spawn(kCallServiceArea, m_engine->muteLocalVideoStream(!on));
    }
    publish({.isVideoEnabled = on});
}

void CallService::toggleMinimize()
{
    publish({.isMinimized = !state().isMinimized});
}

// An empty widget of no size, made once and reused, so a screen has something to place before
// there is an engine or a peer.
QWidget *CallService::placeholderView()
{
    if (!m_placeholder) {
        m_placeholder = new QWidget;
        m_placeholder->setObjectName(u"callViewPlaceholder"_s);
        m_placeholder->setFixedSize(0, 0);
    }
    return m_placeholder;
}

QWidget *CallService::getLocalView()
{
    if (!m_engine) {
        return placeholderView();
    }
    // A view belongs to the engine that made it. A new engine therefore gets a new view and the
    // old one is deleted, so callers must ask again instead of keeping the pointer.
    if (m_localView && m_localViewEngine == m_engine) {
        return m_localView;
    }
    delete m_localView;
    m_localView = m_engine->createVideoView({.uid = 0, .channelId = {}});
    m_localViewEngine = m_engine;
    return m_localView;
}

QWidget *CallService::getRemoteView()
{
    const std::optional<CallInfo> &call = state().callInfo;
    // The peer's uid is known only after onUserJoined(), so until then the placeholder stands in.
    if (!m_engine || !call || !call->remoteUid) {
        return placeholderView();
    }
    const QString channel = call->channelName;
    // The view is reused only while engine, uid and channel are all the same: a peer who rejoins
    // under another uid gets a new view.
    if (m_remoteView && m_remoteViewEngine == m_engine && m_remoteViewUid == *call->remoteUid &&
        m_remoteViewChannel == channel) {
        return m_remoteView;
    }
    delete m_remoteView;
    m_remoteView = m_engine->createVideoView({.uid = *call->remoteUid, .channelId = channel});
    m_remoteViewEngine = m_engine;
    m_remoteViewUid = *call->remoteUid;
    m_remoteViewChannel = channel;
    return m_remoteView;
}

// Also resets what the views were made for, so that the next request cannot match a view of the
// previous call.
void CallService::clearCachedViews()
{
    delete m_localView;
    delete m_remoteView;
    m_localViewEngine = nullptr;
    m_remoteViewEngine = nullptr;
    m_remoteViewUid = 0;
    m_remoteViewChannel.clear();
}

// --- platform ------------------------------------------------------------------------------------

void CallService::takeWakeLock()
{
    // A platform without a wake lock is allowed; the call then simply runs without one.
    if (auto *lock = platform().find<WakeLock>()) {
        spawn(kCallServiceArea, lock->enable());
    }
}

// Reached from leaveChannel(), resetState() and dispose(), so one call may release more than once,
// also without having taken the lock.
void CallService::releaseWakeLock()
{
    if (auto *lock = platform().find<WakeLock>()) {
        spawn(kCallServiceArea, lock->disable());
    }
}

void CallService::cancelCallNotification()
{
    // The service is disposed with the container, after it stopped being the process's container:
    // a call ended by the shut-down has no notification service left to cancel with.
    if (hasProviderContainer()) {
        if (auto *notifications = providerContainer().find(desktopNotificationServiceProvider)) {
            spawn(kCallServiceArea, notifications->cancelCallNotification());
        }
    }
}

const Provider<CallService> callServiceProvider(
    [](Ref &ref) {
        // Watching the session ties the service to one account, so a call and its handlers do not
        // pass to the next.
        ref.watch(accountSessionProvider);
        auto service =
            std::make_unique<CallService>(ref.watch(apiClientProvider), ref.watch(webSocketServiceProvider));
        CallService *raw = service.get();
        // Runs the orderly shut-down as part of the provider's disposal; the destructor calls
        // dispose() too, which by then does nothing.
        ref.onDispose([raw] { raw->dispose(); });
        return service;
    },
    "callService");

} // namespace nimbrel
