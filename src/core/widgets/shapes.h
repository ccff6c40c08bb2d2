#pragma once

#include <QPainterPath>
#include <QRectF>

namespace nimbrel {

// A rectangle with rounded top corners and square bottom corners (sheets).
QPainterPath topRoundedRect(const QRectF &rect, double radius);

} // namespace nimbrel
