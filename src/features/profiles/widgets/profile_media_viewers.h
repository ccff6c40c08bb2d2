#pragma once

// The two full-window viewers the shared-media screens open for one item: ProfileImageViewer shows
// a picture (wheel, pinch and double click zoom it from fitting the window up to three times the
// zoom that covers it; a click closes it; a vertical drag moves, shrinks and fades it and closes it
// past 100 px), ProfileVideoViewer plays a video with a centre button, a slider and the times:
//
//   openProfileMediaViewer(this, item);   // a video (message type 3) or a picture
//
// Both show over the window on a fading route over black at 87 %.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/clock.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;

namespace nimbrel {

class ProgressSpinner;
class VideoController;

namespace wire {
struct ChatMediaItem;
}

// The picture dragged `offset` pixels up or down: its scale and the opacity of the black behind it.
struct ProfileDragLook {
    double scale = 1;
    double backgroundOpacity = 1;
};
ProfileDragLook profileDragLook(double offset);
// A drag released at `offset` closes the viewer.
bool profileDragCloses(double offset);

// The 36 px dark translucent circle with a white cross that closes a viewer.
class ViewerCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ViewerCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ProfileImageViewer : public QWidget {
    Q_OBJECT
public:
    enum class LoadState { Loading, Ready, Failed };
    Q_ENUM(LoadState)

    explicit ProfileImageViewer(QString url, QWidget *parent = nullptr);
    ~ProfileImageViewer() override;

    const QString &url() const { return m_url; }
    LoadState loadState() const { return m_state; }
    double dragOffset() const { return m_offset; }
    double dragScale() const { return profileDragLook(m_offset).scale; }
    double backgroundOpacity() const { return profileDragLook(m_offset).backgroundOpacity; }
    // Device-independent pixels of the window per pixel of the picture, and its bounds.
    double zoom() const { return m_zoom; }
    double minZoom() const;
    double maxZoom() const;
    // The zoom at which the picture fits the window uncropped (where it opens).
    double fitZoom() const;
    // How far below fitting the picture may be zoomed out (1: not below fitting).
    void setSmallestScale(double scale) { m_smallestScale = scale; }
    // The round close button at the top left; a viewer placing its own hides it.
    void setCloseButtonShown(bool shown);
    QRectF pictureRect() const;

    // The steps a vertical drag takes (also for tests).
    void dragBy(double dy);
    void endDrag();
    void zoomBy(double factor, QPointF anchor);
    // A double click: back to fitting when zoomed in, else in to covering the window.
    void toggleZoom(QPointF anchor);

Q_SIGNALS:
    void closeRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCoro::Task<> load();
    void closeViewer();
    void clampPan();
    bool isZoomedIn() const;

    QString m_url;
    LoadState m_state = LoadState::Loading;
    QImage m_image;
    double m_zoom = 0; // 0 until the picture and the size are known
    QPointF m_pan;
    double m_offset = 0;
    double m_smallestScale = 1;
    ViewerCloseButton *m_close;
    ProgressSpinner *m_spinner;

    bool m_pressed = false;
    bool m_moved = false;
    bool m_dragging = false;
    bool m_panning = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    Clock::Handle m_pendingClick = 0;
};

class ProfileVideoViewer : public QWidget {
    Q_OBJECT
public:
    explicit ProfileVideoViewer(QString url, QWidget *parent = nullptr);
    ~ProfileVideoViewer() override;

    const QString &url() const { return m_url; }
    bool isInitialized() const { return m_initialized; }
    bool controlsShown() const { return m_controlsShown; }
    QString positionText() const;
    QString durationText() const;
    QSlider *slider() const { return m_slider; }

    void toggleControls();
    void togglePlayPause();
    // The slider moved to `value` (milliseconds): the video seeks there.
    void seekTo(double value);

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> initialize();
    void refresh();
    void place();
    void closeViewer();

    QString m_url;
    std::unique_ptr<VideoController> m_controller;
    QWidget *m_view = nullptr;
    bool m_initialized = false;
    bool m_controlsShown = true;
    ProgressSpinner *m_spinner;
    ViewerCloseButton *m_close;
    QAbstractButton *m_playPause;
    QWidget *m_bar;
    QLabel *m_position;
    QSlider *m_slider;
    QLabel *m_duration;
};

// Opens the video viewer for a video (message type 3) and the picture viewer for anything else,
// over the window of `context`; nothing without an address of the item's media.
void openProfileMediaViewer(QWidget *context, const wire::ChatMediaItem &item);

} // namespace nimbrel
