#pragma once

// The contacts screens size their texts in pixels, as their designs give them:
//
//   p.setFont(pixelFont(font(), 13, QFont::Medium));

#include <QFont>

namespace nimbrel {

// `base` at `pixels` pixels and `weight`.
QFont pixelFont(const QFont &base, int pixels, int weight = QFont::Normal);

} // namespace nimbrel
