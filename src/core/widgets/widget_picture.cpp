/*
 * Renders a widget into a transparent pixmap sized in device pixels; leaving DrawWindowBackground
 * out of the flags keeps the ground clear.
 */
#include "core/widgets/widget_picture.h"

#include <QWidget>

namespace nimbrel {

QPixmap widgetPicture(QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap picture(widget->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace nimbrel
