#pragma once

// The two full-screen picture viewers. ImagePreviewPage shows the picture of a message (a file on
// this computer or an address on the server) with the sender and the time in a floating top bar,
// and saves it to the user's pictures; LocalImagePreviewPage shows a downloaded picture file.
// Both zoom (wheel, double click), close on a click beside the picture, on Escape, or when the
// picture is dragged up or down far or fast enough:
//
//   openImageViewer(this, *imageViewerRequestFor(item));       // image_viewer_request.h
//   openLocalImageViewer(this, path, fileName);
//
// A drag is steered by the pointer; dragBy() and endDrag() are the same steps for tests.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/widgets/modal_route.h"
#include "features/messages/widgets/message_bubble/image_viewer_request.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace nimbrel {

class AnimationController;
class GlassIconButton;
class GlassTitle;

// A press on a viewer: where it started, whether it became a drag, and the vertical speed of the
// pointer's last movement (pixels per second, on the application clock).
struct ViewerPointer {
    bool pressed = false;
    bool moved = false;
    bool onPicture = false;
    QPointF start;
    QPointF last;
    qint64 lastMs = 0;
    double speed = 0;

    void press(QPointF pos, bool picture);
    // The movement since the last event; `moved` turns true once the pointer left a small slop.
    QPointF move(QPointF pos);
};

// Zoom of the viewers' picture area, between a smallest zoom and kViewerMaxZoom.
class ZoomablePicture {
public:
    explicit ZoomablePicture(double minZoom)
        : m_minZoom(minZoom)
    {
    }

    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // Zooms by `factor` around `anchor` (a point of the view, relative to its centre).
    void zoomBy(double factor, QPointF anchor);
    void toggle(QPointF anchor);
    void panBy(QPointF delta);
    void reset();
    bool isZoomedIn() const { return m_zoom > 1.0001; }

private:
    double m_minZoom;
    double m_zoom = 1;
    QPointF m_pan;
};

// What both picture viewers share: the zoom (wheel, double click), a drag that pans a zoomed
// picture or else moves it up or down to close the viewer, and a click beside the picture that
// closes it.
class PictureViewer : public QWidget {
    Q_OBJECT
public:
    const ZoomablePicture &zoom() const { return m_zoom; }
    virtual QRectF pictureRect() const = 0;

    // The drag steps the pointer takes.
    virtual void beginDrag() {}
    virtual void dragBy(double dy) = 0;
    // Closes the viewer or puts the picture back.
    virtual void endDrag(double speed) = 0;

Q_SIGNALS:
    void closeRequested();

protected:
    PictureViewer(double minZoom, QWidget *parent);

    void closeViewer();
    // Whether a press on the picture may drag it.
    virtual bool hasPicture() const { return true; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    ZoomablePicture m_zoom;

private:
    ViewerPointer m_pointer;
    bool m_dragStarted = false;
};

class ImagePreviewPage : public PictureViewer {
    Q_OBJECT
public:
    enum class LoadState { Loading, Ready, Failed };
    Q_ENUM(LoadState)

    explicit ImagePreviewPage(ImageViewerRequest request, QWidget *parent = nullptr);
    ~ImagePreviewPage() override;

    const ImageViewerRequest &request() const { return m_request; }
    LoadState loadState() const { return m_state; }
    double dragOffset() const { return m_offset; }
    double pictureScale() const;
    double backgroundOpacity() const;
    bool isDragging() const { return m_dragging; }
    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }
    GlassTitle *titlePill() const { return m_title; }
    QRectF pictureRect() const override;

    void beginDrag() override;
    void dragBy(double dy) override;
    // Closes the viewer or springs the picture back.
    void endDrag(double speed) override;

    // Saves the picture to the user's pictures (the "save to gallery" entry of the more menu).
    QCoro::Task<> saveImage();
    void showMoreMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void setDragging(bool dragging);
    void placeBar();

    ImageViewerRequest m_request;
    LoadState m_state = LoadState::Loading;
    QImage m_image;
    double m_offset = 0;
    bool m_dragging = false;
    bool m_saving = false;
    bool m_saved = false;
    AnimationController *m_return;
    double m_returnFrom = 0;
    AnimationController *m_barFade;
    QWidget *m_bar;
    QGraphicsOpacityEffect *m_barOpacity;
    GlassIconButton *m_back;
    GlassIconButton *m_more;
    GlassTitle *m_title = nullptr;
};

class LocalImagePreviewPage : public PictureViewer {
    Q_OBJECT
public:
    LocalImagePreviewPage(QString path, QString title, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    bool loadFailed() const { return m_failed; }
    double dragOffset() const { return m_offset; }
    double pictureScale() const;
    GlassTitle *titlePill() const { return m_title; }
    QRectF pictureRect() const override;

    void dragBy(double dy) override;
    // Closes the viewer or puts the picture back at once.
    void endDrag(double speed) override;
    // Hands the file to the user's pictures again (each call saves once more).
    QCoro::Task<> saveImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hasPicture() const override { return !m_failed; }

private:
    QString m_path;
    QImage m_image;
    bool m_failed = false;
    double m_offset = 0;
    QWidget *m_bar;
    GlassTitle *m_title;
};

// How the viewers and the player are shown: over the whole window, fading in over a barrier.
ModalOptions mediaViewerRouteOptions(QColor barrier);

// Shows the file viewer over the window of `context`; the title is the file's name (the word for a
// photo without one).
void openLocalImageViewer(QWidget *context, const QString &path, const QString &fileName);

} // namespace nimbrel
