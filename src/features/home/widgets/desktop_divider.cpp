/*
 * Paints a thin line and turns horizontal drags on it into relative movement signals. A wider
 * sibling widget, the grip, catches presses beside the line, and an event filter feeds them to the
 * line's own mouse handlers, so both share one drag state. The grip has to follow each move,
 * resize, show and hide of the line.
 */
#include "features/home/widgets/desktop_divider.h"

#include "core/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace nimbrel {

DesktopDivider::DesktopDivider(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopDivider"));
    setFixedWidth(1);
    setCursor(Qt::SplitHCursor);
    // The grip belongs to the parent because a child of the line would be clipped to its single
    // pixel. Without a parent only the line itself takes drags.
    if (parent) {
        m_grip = new QWidget(parent);
        m_grip->setObjectName(QStringLiteral("desktopDividerGrip"));
        m_grip->setCursor(Qt::SplitHCursor);
        m_grip->installEventFilter(this);
        m_grip->hide();
    }
}

QRect DesktopDivider::gripGeometry() const
{
    // A line at x 300 gets a grip 7 px wide, covering 297 to 303.
    return geometry().adjusted(-kGripReach, 0, kGripReach, 0);
}

void DesktopDivider::placeGrip()
{
    if (!m_grip) {
        return;
    }
    m_grip->setGeometry(gripGeometry());
    m_grip->setVisible(isVisible());
    // Neighbouring siblings would otherwise cover the grip's outer pixels.
    m_grip->raise();
}

void DesktopDivider::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeGrip();
}

void DesktopDivider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGrip();
}

void DesktopDivider::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeGrip();
}

void DesktopDivider::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_grip) {
        m_grip->hide();
    }
}

bool DesktopDivider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grip) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppTheme::current().divider);
}

void DesktopDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Global coordinates stay comparable when the line moves under the pointer, and they are the
    // same for events from the grip and from the line.
    m_lastX = event->globalPosition().x();
}

void DesktopDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        return;
    }
    const double x = event->globalPosition().x();
    const double dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0) {
        Q_EMIT dragged(dx);
    }
}

void DesktopDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = false;
    Q_EMIT dragFinished();
}

} // namespace nimbrel
