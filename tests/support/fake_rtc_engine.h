#pragma once

#include <core/platform/rtc_engine.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace nimbrel::test {

// An engine that moves no media: it records every call it was asked, answers each with the result
// the test set for that operation (success by default), and lets the test fire the engine's events.
class FakeRtcEngine final : public RtcEngine {
    Q_OBJECT
public:
    FakeRtcEngine();
    ~FakeRtcEngine() override;

    QCoro::Task<RtcResult> initialize(QString appId, RtcChannelProfile profile) override;
    QCoro::Task<RtcResult> enableAudio() override;
    QCoro::Task<RtcResult> enableVideo() override;
    QCoro::Task<RtcResult> disableVideo() override;
    QCoro::Task<RtcResult> startPreview() override;
    QCoro::Task<RtcResult> stopPreview() override;
    QCoro::Task<RtcResult> joinChannel(QString token, QString channelId, int uid,
                                       RtcChannelOptions options) override;
    QCoro::Task<RtcResult> leaveChannel() override;
    QCoro::Task<RtcResult> muteLocalAudioStream(bool muted) override;
    QCoro::Task<RtcResult> muteLocalVideoStream(bool muted) override;
    QCoro::Task<RtcResult> renewToken(QString token) override;
    QCoro::Task<RtcResult> release() override;
    QWidget *createVideoView(const RtcVideoCanvas &canvas) override;

    // The events, delivered queued as a real engine's are.
    void fireJoinChannelSuccess(const QString &channel, int uid) { emitJoinChannelSuccess(channel, uid); }
    void fireUserJoined(int uid) { emitUserJoined(uid); }
    void fireUserOffline(int uid, int reason = 0) { emitUserOffline(uid, reason); }
    void fireConnectionStateChanged(RtcConnectionState s, int reason = 0)
    {
        emitConnectionStateChanged(s, reason);
    }
    void fireRemoteVideoStateChanged(int uid, RtcRemoteVideoState s) { emitRemoteVideoStateChanged(uid, s); }
    void fireError(int code, const QString &message) { emitError(code, message); }
    void fireTokenPrivilegeWillExpire(const QString &token) { emitTokenPrivilegeWillExpire(token); }
    void fireRequestToken() { emitRequestToken(); }

    // Operation name ("initialize", "joinChannel", ...) -> the result it answers.
    QHash<QString, RtcResult> results;
    // Every operation asked, in order ("muteLocalAudioStream(true)", "joinChannel", ...).
    QStringList calls;
    QString appId;
    QString joinedToken;
    QString joinedChannel;
    RtcChannelOptions joinedOptions;
    QStringList renewedTokens;
    QList<RtcVideoCanvas> views;
    // Also receives every entry of `calls` (kept by the service, so it outlives the engine).
    QStringList *journal = nullptr;

private:
    RtcResult answer(const QString &operation, const QString &entry);
};

// Makes FakeRtcEngines and keeps track of them.
class FakeRtcEngineService final : public RtcEngineService {
    Q_OBJECT
public:
    FakeRtcEngineService()
        : RtcEngineService(Component::RtcEngine)
    {
    }

    std::unique_ptr<RtcEngine> createEngine() override;

    // What every new engine answers, per operation.
    QHash<QString, RtcResult> results;
    QList<QPointer<FakeRtcEngine>> engines;
    int created = 0;
    // Every operation asked of any engine, in order.
    QStringList calls;

    // The newest engine still alive, or null.
    FakeRtcEngine *last() const { return engines.isEmpty() ? nullptr : engines.last().data(); }
};

} // namespace nimbrel::test
