/*
 * Plays one video per controller and turns the player's signals into awaitable results.
 * initialize() sets the source and waits on m_loaded, which the status and error handlers settle
 * through finishLoading(). seekTo() waits on m_seek, which completeSeek() settles when the
 * position arrives, a newer seek starts, a time limit ends or the controller is destroyed. The
 * changed() signal tells listeners to read the getters again, and createView() supplies the widget
 * that the picture goes to.
 */
#include "linux_video_player.h"

#include <core/utils/clock.h>
#include <core/utils/pending_result.h>

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

#include <chrono>
#include <cstdlib>
#include <optional>

using namespace std::chrono_literals;

namespace nimbrel::host {
namespace {

// A seek that the backend never confirms (some do not report a position while paused) ends here.
constexpr auto kSeekTimeout = 2s;

class MultimediaVideoController final : public VideoController {
public:
    explicit MultimediaVideoController(const QUrl &source)
        : m_source(source)
    {
        m_player.setAudioOutput(&m_audio);
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            Q_EMIT changed();
            // A position less than 50 ms from the target counts as arrived: for target 10000,
            // 10049 ends the seek and 10050 does not.
            if (m_seek && std::llabs(position - m_seekTarget) < 50) {
                completeSeek();
            }
        });
        connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoController::changed);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &VideoController::changed);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferedMedia:
            case QMediaPlayer::BufferingMedia:
                finishLoading(true);
                break;
            case QMediaPlayer::InvalidMedia:
                // The text is set before the result is released, so a resumed initialize() caller
                // finds error() filled.
                m_error = m_player.errorString().isEmpty() ? QStringLiteral("the video cannot be played")
                                                           : m_player.errorString();
                finishLoading(false);
                break;
            default:
                break;
            }
            Q_EMIT changed();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) {
                    m_error = text.isEmpty() ? QStringLiteral("the video cannot be played") : text;
                    finishLoading(false);
                });
        connect(&m_player, &QMediaPlayer::metaDataChanged, this, &VideoController::changed);
    }

    ~MultimediaVideoController() override
    {
        m_player.stop();
        // Callers still awaiting initialize() or seekTo() are released here; they would otherwise
        // stay suspended.
        finishLoading(false);
        completeSeek();
    }

    QCoro::Task<bool> initialize() override
    {
        // The source is set once; later calls wait for the same result.
        if (!m_started) {
            m_started = true;
            m_player.setSource(m_source);
        }
        PendingResult<bool> loaded = m_loaded;
        co_return co_await loaded;
    }

    bool isInitialized() const override { return m_initialized; }
    QString error() const override { return m_error; }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return std::max<qint64>(0, m_player.duration()); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    bool isBuffering() const override
    {
        return m_player.mediaStatus() == QMediaPlayer::BufferingMedia ||
               m_player.mediaStatus() == QMediaPlayer::StalledMedia;
    }
    // The resolution from the metadata wins over the view's size hint. 1920 by 1080 gives about
    // 1.78, and 0.0 means that neither is known.
    double aspectRatio() const override
    {
        const QSize size = m_view ? m_view->sizeHint() : QSize();
        const QVariant resolution = m_player.metaData().value(QMediaMetaData::Resolution);
        const QSize video = resolution.isValid() ? resolution.toSize() : size;
        return video.height() > 0 ? double(video.width()) / double(video.height()) : 0.0;
    }

    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }

    QCoro::Task<> seekTo(qint64 positionMs) override
    {
        // A seek still under way is ended first, so its caller is not left waiting when m_seek is
        // replaced.
        completeSeek();
        // With a length of 60000, 75000 becomes 60000; while the length is unknown duration() is
        // 0, and so is the target.
        const qint64 target = std::clamp<qint64>(positionMs, 0, std::max<qint64>(0, duration()));
        m_seekTarget = target;
        m_seek = PendingResult<bool>();
        PendingResult<bool> done = *m_seek;
        const QPointer<MultimediaVideoController> self(this);
        Timer::singleShot(kSeekTimeout, this, [self] {
            if (self) {
                self->completeSeek();
            }
        });
        // m_seek is in place before the player moves, since positionChanged may arrive during this
        // call. The check after it covers a seek to the present position, for which no signal
        // comes.
        m_player.setPosition(target);
        if (std::llabs(m_player.position() - target) < 50) {
            completeSeek();
        }
        co_await done;
    }

    QWidget *createView(QWidget *parent) override
    {
        // m_view turns null when its parent deletes the widget, and the next call then makes a new
        // one. Otherwise the existing view is returned and the parent argument is ignored.
        if (!m_view) {
            m_view = new QVideoWidget(parent);
            m_view->setAspectRatioMode(Qt::KeepAspectRatio);
            m_player.setVideoOutput(m_view);
        }
        return m_view;
    }

private:
    // The first outcome stands: an error after loading changes m_error but not m_initialized.
    void finishLoading(bool ok)
    {
        if (m_loaded.isCompleted()) {
            return;
        }
        m_initialized = ok;
        m_loaded.complete(ok);
    }

    void completeSeek()
    {
        if (m_seek) {
            // m_seek is emptied before complete(), so code resumed by it can start another seek
            // without that one being cleared.
            PendingResult<bool> seek = *std::exchange(m_seek, std::nullopt);
            seek.complete(true);
        }
    }

    QUrl m_source;
    // The output outlives the player that plays into it.
    QAudioOutput m_audio;
    QMediaPlayer m_player;
    QPointer<QVideoWidget> m_view;
    bool m_started = false;
    bool m_initialized = false;
    QString m_error;
    PendingResult<bool> m_loaded;
    std::optional<PendingResult<bool>> m_seek;
    qint64 m_seekTarget = 0;
};

} // namespace

std::unique_ptr<VideoController> LinuxVideoPlayer::open(const QUrl &source)
{
    return std::make_unique<MultimediaVideoController>(source);
}

} // namespace nimbrel::host
