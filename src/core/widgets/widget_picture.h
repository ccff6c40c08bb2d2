#pragma once

// A widget's own drawing, its children included, on a clear ground at the widget's pixel ratio:
// what grab() gives without the window background it brings along (a round avatar keeps its corners
// clear). Works for a hidden widget too.
//
//   m_picture = widgetPicture(avatar);
//   painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));

#include <QPixmap>

class QWidget;

namespace nimbrel {

QPixmap widgetPicture(QWidget *widget);

} // namespace nimbrel
