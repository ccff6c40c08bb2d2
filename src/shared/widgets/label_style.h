#pragma once

#include "core/theme/text_style.h"

#include <QColor>

class QLabel;

namespace nimbrel {

// Gives a label a font of `pixelSize` and `weight` and draws its text in `color`.
void styleLabel(QLabel *label, int pixelSize, int weight, const QColor &color);
// The same with the size and weight of a text role of the theme (the label keeps its own letter
// spacing and line height): styleLabel(title, theme.text(TextRole::TitleLarge), theme.textColor).
void styleLabel(QLabel *label, const TextStyle &role, const QColor &color);

} // namespace nimbrel
