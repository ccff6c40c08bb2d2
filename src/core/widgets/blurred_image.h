#pragma once

// A Gaussian-like blur of a picture, for frosted backdrops (menus over a picture of the window). It
// is computed at a quarter of the picture's size with three box passes, then scaled back up, so a
// whole window blurs in a few milliseconds.
//
//   const QImage frosted = blurredImage(window->grab().toImage(), 25);

#include <QImage>

namespace nimbrel {

QImage blurredImage(const QImage &source, double sigma);

} // namespace nimbrel
