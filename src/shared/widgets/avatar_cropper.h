#pragma once

// The picture under a round crop window: the user drags the picture and zooms it (wheel, pinch,
// + and -) until the circle frames the face; crop() cuts the square around the circle from the
// full-resolution picture, on a worker thread, and hands back PNG bytes.

#include <QImage>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class AvatarCropper : public QWidget {
    Q_OBJECT
public:
    // The crop window starts as this share of the shorter side of the picture as shown.
    static constexpr double kInitialAreaShare = 0.8;
    // A wheel notch zooms by this step.
    static constexpr double kWheelZoomStep = 0.05;
    static constexpr double kMaxZoom = 8.0;

    explicit AvatarCropper(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    // The square of the picture (in its own pixels) inside the crop window.
    QRectF cropRect() const;
    // The crop window in widget coordinates.
    QRectF cropWindow() const;
    double zoom() const { return m_zoom; }

    // Moves the picture by a widget-space offset and zooms around a widget point.
    void panBy(const QPointF &delta);
    void zoomBy(double factor, const QPointF &around);

    // The square around the crop window as PNG bytes (rectangular: the circle is only drawn); an
    // error text when there is no picture or it cannot be encoded.
    struct Result {
        QByteArray png;
        QString error;
    };
    QCoro::Task<Result> crop() const;
    static Result cropNow(const QImage &image, const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Scale from picture pixels to widget pixels at zoom 1: the picture fits the widget.
    double baseScale() const;
    double scale() const { return baseScale() * m_zoom; }
    // Keeps the crop window inside the picture.
    void clampOffset();
    void fitInitially();

    QImage m_image;
    QImage m_preview;
    // The point of the picture (in its own pixels) under the crop window's centre.
    QPointF m_focus;
    double m_zoom = 1.0;
    std::optional<QPointF> m_dragFrom;
};

} // namespace nimbrel
