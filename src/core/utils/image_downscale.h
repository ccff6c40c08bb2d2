#pragma once

// Shrinks a picture by averaging the area each new pixel covers, entirely on the calling thread.
// Meant for worker threads that decode pictures: QImage's own smooth scaling and format conversion
// hand large pictures to the application's shared thread pool, whose threads also draw the window,
// so a worker using them would compete with the interface for every frame.
//
//   QImage small = downscaledToWidth(std::move(decoded), 560);   // premultiplied ARGB, 560 wide
//
// Handing over the only copy lets an opaque picture that needs no shrinking be returned as it is.

#include <QImage>

namespace nimbrel {

// `image` at `width` pixels wide (at least 1), its height scaled alike (at least 1 pixel), in
// Format_ARGB32_Premultiplied. A picture no wider than `width` keeps its size. A null image stays null.
QImage downscaledToWidth(QImage image, int width);

} // namespace nimbrel
