#pragma once

// A moment's video played in place: while it loads, a 200 px box with its thumbnail (when given)
// and a spinner; when it cannot be played, a box with a video-off mark and "mo_video_load_failed";
// once ready, the video at its own aspect ratio with a centre play and pause button and a bar along
// the bottom (position, a slider that seeks as it moves, length), which a click shows or hides; the
// button stays while the video is paused. Nothing plays until the user asks; the player is released
// with the widget. Without a video player component it shows the failure box.
//
//   auto *player = new MomentVideoPlayer(moment.mediaUrls.first(), moment.videoThumbnail);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QSlider;

namespace nimbrel {

class MomentGlyphButton;
class MomentPicture;
class ProgressSpinner;
class VideoController;

class MomentVideoPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadingHeight = 200; // px
    static constexpr int kThumbnailDecode = 400;

    enum class State { Loading, Failed, Ready };
    Q_ENUM(State)

    MomentVideoPlayer(const QString &url, const std::optional<QString> &thumbnail, QWidget *parent = nullptr);
    ~MomentVideoPlayer() override;

    State state() const { return m_state; }
    bool controlsShown() const { return m_controlsShown; }
    bool isPlaying() const;
    MomentGlyphButton *playButton() const { return m_play; }
    MomentPicture *thumbnail() const { return m_thumbnail; }
    // The bottom bar: shown while ready with the controls shown.
    QWidget *controlBar() const { return m_bar; }
    QSlider *slider() const { return m_slider; }
    QString positionText() const;
    QString durationText() const;
    // Loading, the thumbnail could not be had: the video-off mark stands in under the spinner.
    bool thumbnailFailed() const;

    void togglePlay();
    void toggleControls();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> initialize();
    void setState(State state);
    void refresh();
    void place();

    State m_state = State::Loading;
    std::unique_ptr<VideoController> m_controller;
    QWidget *m_view = nullptr;
    MomentPicture *m_thumbnail = nullptr;
    ProgressSpinner *m_spinner;
    QLabel *m_failure;
    MomentGlyphButton *m_play;
    QWidget *m_bar;
    QLabel *m_position;
    QSlider *m_slider;
    QLabel *m_duration;
    bool m_controlsShown = true;
};

} // namespace nimbrel
