#pragma once

// The full-screen player of a conversation's videos. It plays the local copy when there is one,
// else the media file cache's copy, else the address over the network while the cache fetches the
// file in the background for the next time. A click shows or hides the controls (back, title,
// more; back 15 s, play/pause, forward 15 s; the progress bar); a fast swipe to the right closes it:
//
//   openVideoPlayer(this, {.videoUrl = url, .localPath = item->localPath, .thumbnail = poster,
//                          .title = sender, .subtitle = mediaSubtitle(item->createdAt)});
//
// The player covers the whole window while it is open; the window itself keeps its state.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "features/messages/widgets/message_bubble/media_source.h"
#include "features/messages/widgets/message_bubble/media_viewer_math.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QSlider;

namespace nimbrel {

class AnimationController;
class GlassIconButton;
class GlassPanel;
class GlassTitle;
class ProgressSpinner;
class VideoController;

struct VideoPlayerRequest {
    QString videoUrl;                 // absolute address (the media address rules applied)
    std::optional<QString> localPath; // a copy on this computer, when there may be one
    MediaSource thumbnail;            // the still shown until the video plays
    std::optional<QString> title;     // the sender's name
    QString subtitle;                 // mediaSubtitle(createdAt)
};

class VideoPlayerPage : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerPage(VideoPlayerRequest request, QWidget *parent = nullptr);
    ~VideoPlayerPage() override;

    const VideoPlayerRequest &request() const { return m_request; }
    // Where the video is played from (decided when the page opens).
    const QUrl &source() const { return m_source; }
    bool isInitialized() const { return m_initialized; }
    bool controlsShown() const { return m_controlsShown; }
    bool isSaving() const { return m_saving; }
    // What the screen shows of the video, and how often that was redrawn.
    const PlayerReport &shown() const { return m_shown; }
    int rebuildCount() const { return m_rebuilds; }
    QString elapsedText() const;
    QString remainingText() const;
    // The slider: its range end and value.
    qint64 sliderMaximum() const;
    qint64 sliderValue() const;
    GlassTitle *titlePill() const { return m_title; }

    void toggleControls();
    void togglePlayPause();
    void seekBy(qint64 seconds);
    // The slider held and moved to `position`, then let go.
    void beginSliderDrag();
    void moveSlider(qint64 position);
    void endSliderDrag();
    // A horizontal swipe released at this speed (pixels per second, right positive).
    void fling(double speed);
    // The "save to gallery" entry of the more menu.
    QCoro::Task<> saveVideo();
    void showMenu();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> initializeVideo();
    QCoro::Task<> loadCover();
    void onControllerTick();
    void refresh();
    void placeChildren();
    void closePlayer();

    VideoPlayerRequest m_request;
    QUrl m_source;
    std::unique_ptr<VideoController> m_controller;
    bool m_disposed = false;
    QWidget *m_view = nullptr;
    QImage m_cover;
    bool m_initialized = false;
    bool m_controlsShown = true;
    bool m_dragging = false;
    bool m_saving = false;
    PlayerReport m_shown;
    int m_rebuilds = 0;

    AnimationController *m_shade;
    QWidget *m_shadeLayer;
    ProgressSpinner *m_spinner;
    QWidget *m_topBar;
    GlassIconButton *m_back;
    GlassIconButton *m_more;
    GlassTitle *m_title = nullptr;
    QWidget *m_center;
    GlassIconButton *m_seekBack;
    GlassIconButton *m_playPause;
    GlassIconButton *m_seekForward;
    GlassPanel *m_bottomBar;
    QLabel *m_elapsed;
    QSlider *m_slider;
    QLabel *m_remaining;

    bool m_pressed = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    qint64 m_lastMs = 0;
    double m_speedX = 0;
};

// Shows the player over the whole window of `context`.
void openVideoPlayer(QWidget *context, const VideoPlayerRequest &request);

} // namespace nimbrel
