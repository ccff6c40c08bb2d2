#pragma once

#include <core/platform/rtc_engine.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QWebSocket;
typedef struct _GstElement GstElement;

namespace nimbrel::host {

// The latest picture of one video, handed from the media threads to the views on the GUI thread.
class RtcVideoFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QImage &frame() const { return m_frame; }
    void setFrame(QImage frame);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QImage m_frame;
};

// The answer a join waits for: the room took it, refused it, or there is no room.
class RtcJoinWait : public QObject {
    Q_OBJECT
public:
    void answer(RtcResult result);
    bool answered = false;
    RtcResult result;

Q_SIGNALS:
    void done();
};

// A view of a feed: the picture scaled to fit, centred on black; black alone while there is none.
class RtcVideoView : public QWidget {
    Q_OBJECT
public:
    explicit RtcVideoView(RtcVideoFeed *feed, QWidget *parent = nullptr);
    QImage currentFrame() const { return m_feed ? m_feed->frame() : QImage(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<RtcVideoFeed> m_feed;
};

// The engine of one call on GStreamer: Opus and VP8 through a webrtcbin whose ICE runs on libnice
// with this machine's addresses and loopback, and no STUN or TURN server.
//
// The channel is a room on the API host (ws[s]://API host/api/v1/rtc/ + the app id) that numbers
// its members and passes session descriptions and candidates between them; the token travels in
// the first frame. The member that joins second makes the offer. An app id that is not a plain
// name, or names no room the server has, leaves the engine in its channel alone: the peer never
// comes and the call ends by its own timeout.
//
// Sources: the microphone (PulseAudio) and the first camera (Video4Linux), or, when the
// environment sets NIMBREL_RTC_TEST_MEDIA, a tone clicking once a second and a moving test
// picture. The peer's sound goes to PulseAudio, or nowhere when no sound server runs.
class GstRtcEngine final : public RtcEngine {
    Q_OBJECT
public:
    static constexpr int kFailed = 1; // the media pipeline could not be built or started
    static constexpr int kReasonLost = 14;
    static constexpr int kReasonRefused = 8;
    static constexpr auto kTestMediaVariable = "NIMBREL_RTC_TEST_MEDIA";

    // What went through the engine, for tests and measurements; times are monotonic
    // milliseconds (mediaClockMs()), 0 when it has not happened.
    struct Stats {
        qint64 audioPacketsSent = 0;
        qint64 audioPacketsReceived = 0;
        qint64 videoFramesReceived = 0;
        qint64 peerConnectedAt = 0;
        qint64 firstRemoteFrameAt = 0;
        QList<qint64> clicksSent;  // test tone only
        QList<qint64> clicksHeard; // test tone only
    };

    GstRtcEngine();
    ~GstRtcEngine() override;

    static qint64 mediaClockMs();
    static bool testMedia();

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

    Stats stats() const;
    int localUid() const { return m_localUid; }
    int peerUid() const { return m_peerUid; }

    struct Media; // the pipeline and what its threads share with this object

private:
    enum class Join { None, Joining, Joined };

    RtcResult buildPipeline();
    void teardownPipeline();
    void openRoom();
    void onRoomText(const QString &text);
    void onRoomClosed();
    void answerJoin(RtcResult result);
    void sendRoom(const QByteArray &frame);
    void sendSignal(const QByteArray &data);
    void onSignal(int from, const QByteArray &data);
    void maybeOffer();
    void onPeerState(int state);
    void onRemoteFrame();
    void onPipelineError(const QString &message);
    void applyValves();
    bool publishingVideo() const;

    bool m_initialized = false;
    bool m_audioEnabled = false;
    bool m_videoEnabled = false;
    bool m_previewing = false;
    bool m_audioMuted = false;
    bool m_videoMuted = false;
    QString m_roomUrl; // empty: no room, the channel is joined alone
    Join m_join = Join::None;
    QString m_token;
    QString m_channel;
    RtcChannelOptions m_options;
    int m_localUid = 0;
    int m_peerUid = 0;
    bool m_peerVideo = false;
    bool m_offerer = false;
    bool m_offerSent = false;
    bool m_negotiationReady = false;
    bool m_peerAnnounced = false;
    bool m_remoteDecoding = false;
    QWebSocket *m_room = nullptr;
    std::shared_ptr<RtcJoinWait> m_joinWait;
    std::unique_ptr<Media> m_media;
    RtcVideoFeed *m_localFeed = nullptr;
    RtcVideoFeed *m_remoteFeed = nullptr;
};

class GstRtcEngineService final : public RtcEngineService {
    Q_OBJECT
public:
    GstRtcEngineService()
        : RtcEngineService(Component::RtcEngine)
    {
    }

    std::unique_ptr<RtcEngine> createEngine() override { return std::make_unique<GstRtcEngine>(); }
};

} // namespace nimbrel::host
