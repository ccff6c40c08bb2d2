#pragma once

#include <QByteArray>
#include <QImage>

namespace nimbrel::server {

// A short clip the demo server makes itself: a ball crossing a sky of changing colour with a running
// clock, as Motion-JPEG frames in an AVI file (played by the common GStreamer plugins).
struct DemoVideo {
    QByteArray avi;
    QImage firstFrame;
    // The first frame without the running clock: a cover that reads as no length or time.
    QImage poster;
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
};

DemoVideo makeDemoVideo(int width = 320, int height = 180, int seconds = 6, int framesPerSecond = 10);

} // namespace nimbrel::server
