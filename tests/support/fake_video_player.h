#pragma once

#include <core/platform/gallery_saver.h>
#include <core/platform/video_player.h>
#include <core/utils/pending_result.h>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <deque>

namespace nimbrel::test {

// A video that plays nothing: the test says when loading ends, where the position is and whether it
// buffers; calls from the page are recorded.
class FakeVideoController final : public VideoController {
    Q_OBJECT
public:
    explicit FakeVideoController(QUrl source);
    ~FakeVideoController() override;

    QCoro::Task<bool> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    QString error() const override { return m_error; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isBuffering() const override { return m_buffering; }
    double aspectRatio() const override { return m_aspect; }
    void play() override;
    void pause() override;
    QCoro::Task<> seekTo(qint64 positionMs) override;
    QWidget *createView(QWidget *parent) override;

    // Ends loading: playable with this length (and picture shape), or not playable.
    void finishLoading(qint64 durationMs, double aspect = 16.0 / 9.0);
    void failLoading(const QString &error);
    // What the backend reports next.
    void report(qint64 positionMs, std::optional<qint64> durationMs = std::nullopt);
    void setBuffering(bool buffering);

    QUrl source;
    QList<qint64> seeks; // every seek asked for, in order
    int plays = 0;
    int pauses = 0;

private:
    PendingResult<bool> m_loaded;
    bool m_initialized = false;
    QString m_error;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_buffering = false;
    double m_aspect = 0;
};

// Opens fake controllers and keeps track of them.
class FakeVideoPlayer final : public VideoPlayerService {
    Q_OBJECT
public:
    FakeVideoPlayer()
        : VideoPlayerService(Component::VideoPlayer)
    {
    }

    std::unique_ptr<VideoController> open(const QUrl &source) override;

    // The controller opened last (null once its page is gone).
    FakeVideoController *last() const { return m_last; }
    QList<QUrl> opened;
    // Loading ends at once with this length (ms) when set.
    std::optional<qint64> autoLoadDuration;

private:
    QPointer<FakeVideoController> m_last;
};

// The gallery without a gallery: records what it was given and answers as told.
class FakeGallerySaver final : public GallerySaverService {
    Q_OBJECT
public:
    FakeGallerySaver()
        : GallerySaverService(Component::GallerySaver)
    {
    }

    bool hasAccess() const override { return access; }
    QCoro::Task<bool> requestAccess() override;
    QCoro::Task<bool> saveImage(QString path) override;
    QCoro::Task<bool> saveVideo(QString path) override;

    bool access = true;
    bool grantOnRequest = true;
    int accessRequests = 0;
    // Answers of the next saves (true when the queue is empty).
    std::deque<bool> answers;
    QStringList images;
    QStringList videos;
    // Size of each file when it was handed over (it may be removed afterwards).
    QList<qint64> sizes;

private:
    bool nextAnswer();
};

} // namespace nimbrel::test
