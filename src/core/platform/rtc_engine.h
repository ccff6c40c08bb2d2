#pragma once

// The real-time voice and video engine of calls. The component makes engines; one engine serves one
// call's media channel from its creation to its release:
//
//   auto *rtc = platform().find<RtcEngineService>();          // none: calls cannot start
//   std::unique_ptr<RtcEngine> engine = rtc->createEngine();
//   RtcResult ok = co_await engine->initialize(appId, RtcChannelProfile::Communication);
//   auto handler = std::make_shared<RtcEventHandler>();
//   handler->onUserJoined = [this](int uid) { ... };
//   engine->registerEventHandler(handler);
//   co_await engine->enableAudio();
//   ok = co_await engine->joinChannel(token, channelName, 0, options);   // ok.code names a refusal
//   QWidget *peer = engine->createVideoView({.uid = peerUid, .channelId = channelName});
//   ...
//   co_await engine->leaveChannel(); co_await engine->stopPreview(); co_await engine->release();
//
// Events reach the registered handlers on the GUI thread, queued (never inside the call that caused
// them), each logged under "[Rtc]". Failures are codes: kNotInitialized before initialize(),
// kJoinRejected for a second join, kTokenRefused for a token the channel does not take,
// kNoDevice when no camera or microphone can be opened.

#include "core/platform/native_service.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace nimbrel {

struct RtcResult {
    int code = 0; // 0: success
    QString message;

    bool ok() const { return code == 0; }
    static RtcResult failure(int code, QString message) { return {code, std::move(message)}; }
};

enum class RtcChannelProfile { Communication };
enum class RtcClientRole { Broadcaster, Audience };
enum class RtcConnectionState { Disconnected, Connecting, Connected, Reconnecting, Failed };
enum class RtcRemoteVideoState { Stopped, Starting, Decoding, Frozen, Failed };

struct RtcChannelOptions {
    bool publishCameraTrack = false;
    bool publishMicrophoneTrack = true;
    bool autoSubscribeAudio = true;
    bool autoSubscribeVideo = false;
    RtcClientRole clientRoleType = RtcClientRole::Broadcaster;
    bool operator==(const RtcChannelOptions &) const = default;
};

// What a video view shows: this side's camera (uid 0) or a peer of a channel.
struct RtcVideoCanvas {
    int uid = 0;
    QString channelId;
    bool operator==(const RtcVideoCanvas &) const = default;
};

// The engine's eight events; a callback left empty is not called.
struct RtcEventHandler {
    std::function<void(const QString &channelId, int uid)> onJoinChannelSuccess;
    std::function<void(int uid)> onUserJoined;
    std::function<void(int uid, int reason)> onUserOffline;
    std::function<void(RtcConnectionState state, int reason)> onConnectionStateChanged;
    std::function<void(int uid, RtcRemoteVideoState state)> onRemoteVideoStateChanged;
    std::function<void(int code, const QString &message)> onError;
    std::function<void(const QString &token)> onTokenPrivilegeWillExpire;
    std::function<void()> onRequestToken;
};

class RtcEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoDevice = -2;
    static constexpr int kNotInitialized = -7;
    static constexpr int kJoinRejected = -17;
    static constexpr int kTokenRefused = 110;

    using QObject::QObject;
    ~RtcEngine() override;

    virtual QCoro::Task<RtcResult> initialize(QString appId, RtcChannelProfile profile) = 0;
    virtual QCoro::Task<RtcResult> enableAudio() = 0;
    virtual QCoro::Task<RtcResult> enableVideo() = 0;
    virtual QCoro::Task<RtcResult> disableVideo() = 0;
    virtual QCoro::Task<RtcResult> startPreview() = 0;
    virtual QCoro::Task<RtcResult> stopPreview() = 0;
    // Under way once it answers success; onJoinChannelSuccess follows when the channel took it.
    virtual QCoro::Task<RtcResult> joinChannel(QString token, QString channelId, int uid,
                                               RtcChannelOptions options) = 0;
    virtual QCoro::Task<RtcResult> leaveChannel() = 0;
    virtual QCoro::Task<RtcResult> muteLocalAudioStream(bool muted) = 0;
    virtual QCoro::Task<RtcResult> muteLocalVideoStream(bool muted) = 0;
    virtual QCoro::Task<RtcResult> renewToken(QString token) = 0;
    virtual QCoro::Task<RtcResult> release() = 0;
    // A new widget showing the canvas's video; the caller owns it.
    virtual QWidget *createVideoView(const RtcVideoCanvas &canvas) = 0;

    void registerEventHandler(std::shared_ptr<RtcEventHandler> handler);
    void unregisterEventHandler(const std::shared_ptr<RtcEventHandler> &handler);
    int eventHandlerCount() const { return int(m_handlers.size()); }

protected:
    // Queue an event to every handler registered when it is delivered (safe from any thread).
    void emitJoinChannelSuccess(const QString &channelId, int uid);
    void emitUserJoined(int uid);
    void emitUserOffline(int uid, int reason);
    void emitConnectionStateChanged(RtcConnectionState state, int reason);
    void emitRemoteVideoStateChanged(int uid, RtcRemoteVideoState state);
    void emitError(int code, const QString &message);
    void emitTokenPrivilegeWillExpire(const QString &token);
    void emitRequestToken();

private:
    void deliver(const QString &what, std::function<void(const RtcEventHandler &)> call);

    QList<std::shared_ptr<RtcEventHandler>> m_handlers;
};

class RtcEngineService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::RtcEngine;
    using NativeService::NativeService;

    virtual std::unique_ptr<RtcEngine> createEngine() = 0;
};

} // namespace nimbrel
