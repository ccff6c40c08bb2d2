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
