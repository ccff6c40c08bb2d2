/*
 * Displays a picture behind a fixed, centred crop window and lets the user drag and zoom the
 * picture under it. The state is m_zoom and m_focus, the point of the picture, in full-size
 * pixels, that lies at the window's centre. Mouse, wheel, keyboard and trackpad input all end in
 * panBy() or zoomBy(), which change that state, clamp it and repaint. crop() turns the same state
 * into a rectangle of the full picture and encodes it on a worker thread.
 */
#include "shared/widgets/avatar_cropper.h"

#include "shared/widgets/shared_colors.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

constexpr double kAvatarCropperWheelUnitsPerNotch = 120.0;
constexpr double kKeyZoomStep = 0.1;
constexpr int kPreviewMaxSide = 2048;

} // namespace

AvatarCropper::AvatarCropper(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarCropper"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void AvatarCropper::setImage(const QImage &image)
{
    m_image = image;
    // Drawing scales a smaller copy; cropping cuts the full picture.
    m_preview =
        std::max(image.width(), image.height()) > kPreviewMaxSide
            ? image.scaled(kPreviewMaxSide, kPreviewMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
    fitInitially();
    update();
}

void AvatarCropper::fitInitially()
{
    m_zoom = 1.0;
    m_focus = QPointF(m_image.width() / 2.0, m_image.height() / 2.0);
}

// The factor at which the whole picture just fits the widget: 4000 × 2000 in 800 × 600 gives
// min(0.2, 0.3) = 0.2. Without a picture or an area it is 1, which avoids dividing by zero.
double AvatarCropper::baseScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
}

// In widget coordinates. The size doesn't depend on m_zoom: zooming changes the picture under the
// window, not the window.
QRectF AvatarCropper::cropWindow() const
{
    if (m_image.isNull()) {
        return {};
    }
    const double side = kInitialAreaShare * std::min(m_image.width(), m_image.height()) * baseScale();
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

// The crop window expressed in picture pixels. A window 400 wide at a scale of 0.5 covers a square
// of 800 pixels around m_focus.
QRectF AvatarCropper::cropRect() const
{
    if (m_image.isNull()) {
        return {};
    }
    const double half = cropWindow().width() / 2.0 / scale();
    return QRectF(m_focus.x() - half, m_focus.y() - half, 2 * half, 2 * half);
}

// Keeps the crop square inside the picture. With a half side of 300 and a picture 1000 wide, the
// focus stays between 300 and 700. The zoom is clamped first because the half side depends on it.
void AvatarCropper::clampOffset()
{
    const double minZoom = kInitialAreaShare;
    m_zoom = std::clamp(m_zoom, minZoom, kMaxZoom);
    const double half = cropWindow().width() / 2.0 / scale();
    // std::clamp needs an upper bound no lower than the lower one; the inner max guarantees that
    // even if rounding makes the square slightly larger than the picture.
    m_focus.setX(std::clamp(m_focus.x(), half, std::max(half, m_image.width() - half)));
    m_focus.setY(std::clamp(m_focus.y(), half, std::max(half, m_image.height() - half)));
}

void AvatarCropper::panBy(const QPointF &delta)
{
    if (m_image.isNull()) {
        return;
    }
    // Dragging right brings in what lies to the left, hence the minus. Dividing by the scale turns
    // widget pixels into picture pixels.
    m_focus -= delta / scale();
    clampOffset();
    update();
}

void AvatarCropper::zoomBy(double factor, const QPointF &around)
{
    if (m_image.isNull() || factor <= 0) {
        return;
    }
    const QPointF centre = cropWindow().center();
    // Remembers the picture point under the cursor, then moves the focus so that it stays there.
    // If the scale goes from 0.5 to 1 with the cursor 100 pixels right of the centre, that point
    // is 200 picture pixels from the old focus and must be 100 from the new one, so the focus
    // moves right by 100. Near an edge clampOffset() may still shift it.
    const QPointF under = m_focus + (around - centre) / scale();
    m_zoom = std::clamp(m_zoom * factor, kInitialAreaShare, kMaxZoom);
    m_focus = under - (around - centre) / scale();
    clampOffset();
    update();
}

QCoro::Task<AvatarCropper::Result> AvatarCropper::crop() const
{
    // Everything the worker needs is copied before the wait, so later panning doesn't affect the
    // result.
    const QImage image = m_image;
    const QRectF area = cropRect();
    auto crop = [image, area] { return cropNow(image, area); };
    auto cropped = QtConcurrent::run(std::move(crop));
    co_return co_await cropped;
}

AvatarCropper::Result AvatarCropper::cropNow(const QImage &image, const QRectF &area)
{
    if (image.isNull()) {
        return {{}, QStringLiteral("no picture")};
    }
    // A square, whole pixels, inside the picture.
    const int side = std::max(1, int(std::lround(area.width())));
    // Position and side are rounded separately and can overshoot together: x = 700.5 and a side of
    // 299.5 become 701 and 300, one too many for a width of 1000, so x is pulled back to 700.
    const int x = std::clamp(int(std::lround(area.x())), 0, std::max(0, image.width() - side));
    const int y = std::clamp(int(std::lround(area.y())), 0, std::max(0, image.height() - side));
    const QImage square =
        image.copy(QRect(x, y, std::min(side, image.width()), std::min(side, image.height())));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (square.isNull() || !square.save(&buffer, "PNG")) {
        return {{}, QStringLiteral("cannot encode the cropped picture")};
    }
    return {png, {}};
}

void AvatarCropper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kCropStage));
    if (m_image.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF window = cropWindow();
    const double s = scale();
    const QPointF topLeft = window.center() - m_focus * s;
    p.drawImage(QRectF(topLeft, QSizeF(m_image.width() * s, m_image.height() * s)), m_preview);

    QPainterPath mask;
    // The ellipse lies inside the rectangle, so odd-even filling leaves it clear and darkens only
    // the surroundings. The circle is just a guide; the saved picture is the full square.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(rect()));
    mask.addEllipse(window);
    p.fillPath(mask, QColor::fromRgba(kCropMask));
}

void AvatarCropper::resizeEvent(QResizeEvent *)
{
    clampOffset();
}

void AvatarCropper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }
}

void AvatarCropper::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragFrom) {
        panBy(event->position() - *m_dragFrom);
        // Each move is measured from the previous one, so after pushing against an edge the
        // picture follows as soon as the drag turns back.
        m_dragFrom = event->position();
        event->accept();
    }
}

void AvatarCropper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        setCursor(Qt::OpenHandCursor);
        event->accept();
    }
}

void AvatarCropper::wheelEvent(QWheelEvent *event)
{
    // High-resolution wheels and trackpads send fractions of a notch: a delta of 60 counts as 0.5.
    const double notches = event->angleDelta().y() / kAvatarCropperWheelUnitsPerNotch;
    if (notches != 0) {
        zoomBy(1.0 + kWheelZoomStep * notches, event->position());
    }
    event->accept();
}

void AvatarCropper::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre = cropWindow().center();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1.0 + kKeyZoomStep, centre);
        break;
    case Qt::Key_Minus:
        // The reciprocal of the step in, so one press of each key returns to the same zoom unless
        // a limit was hit.
        zoomBy(1.0 / (1.0 + kKeyZoomStep), centre);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool AvatarCropper::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports the change in scale since its last event, so 0.05 means a factor
            // of 1.05.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace nimbrel
