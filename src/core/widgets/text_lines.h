#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace nimbrel {

// Up to `maxLines` lines of `text` wrapped within `width`, the last one cut with an ellipsis; for
// rows that paint their texts themselves.
//
//   for (const QString &line : wrapTextLines(summary, font, textWidth, 3)) { ... }
QStringList wrapTextLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace nimbrel
