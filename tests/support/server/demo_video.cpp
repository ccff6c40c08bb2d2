/*
 * Paints a clip frame by frame, compresses each frame to JPEG and wraps the result in an AVI
 * container held in memory. The frame chunks and their index are collected first, because the
 * headers written after them need the largest frame size. Finished clips stay in a process-wide
 * table behind a mutex, so a later request with the same four numbers gets a copy from there.
 */
#include "support/server/demo_video.h"

#include <core/utils/little_endian.h>

#include <QBuffer>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

namespace {

// A chunk: four-character code, little-endian size, the data and a pad byte to an even length.
QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    QByteArray out(fourcc, 4);
    appendLe32(out, quint32(data.size()));
    out += data;
    // The size field holds the length without the pad byte: 5 data bytes give a size of 5 but take
    // 4 + 4 + 5 + 1 = 14 bytes.
    if (data.size() % 2 != 0) {
        out.append('\0');
    }
    return out;
}

QByteArray list(const char *type, const QByteArray &content)
{
    return chunk("LIST", QByteArray(type, 4) + content);
}

enum class Clock { Shown, Left };

QImage frame(int index, int frames, int width, int height, double fps, Clock clock = Clock::Shown)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Runs from 0 at the first frame to 1 at the last: with 60 frames, index 59 gives 59 / 59. The
    // lower bound of 1 keeps a one-frame clip from dividing by zero.
    const double t = double(index) / double(std::max(1, frames - 1));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsvF(0.55 + 0.1 * t, 0.6, 0.9));
    sky.setColorAt(1, QColor::fromHsvF(0.08 + 0.05 * t, 0.7, 0.95));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 90, 60));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(0, height * 0.75, width, height * 0.25));
    const double x = width * (0.1 + 0.8 * t);
    // Half a sine wave lifts the ball: at height 180 its centre is at 126 at both ends of the clip
    // and at 45 in the middle.
    const double y = height * 0.7 - std::sin(t * 3.14159) * height * 0.45;
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(x, y), height * 0.09, height * 0.09);
    if (clock == Clock::Left) {
        return image;
    }
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(std::max(10, height / 9));
    font.setBold(true);
    p.setFont(font);
    // The rate is a double here, so the division keeps its fraction until lround: frame 37 at 10
    // frames per second gives 37 tenths, shown as 0:03.7.
    const int tenths = int(std::lround(index * 10 / fps));
    p.drawText(QRectF(8, height * 0.78, width - 16, height * 0.2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Nimbrel  0:%1.%2").arg(tenths / 10, 2, 10, QLatin1Char('0')).arg(tenths % 10));
    return image;
}

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// The frame rate must not be 0, since the header divides by it. With 0 seconds the loop does not
// run and both images stay null.
DemoVideo drawDemoVideo(int width, int height, int seconds, int framesPerSecond)
{
    const int frames = seconds * framesPerSecond;
    DemoVideo video;
    video.width = width;
    video.height = height;
    video.durationMs = qint64(seconds) * 1000;

    QByteArray movi("movi", 4);
    QByteArray index;
    quint32 largest = 0;
    for (int i = 0; i < frames; ++i) {
        const QImage image = frame(i, frames, width, height, framesPerSecond);
        if (i == 0) {
            video.firstFrame = image;
            video.poster = frame(0, frames, width, height, framesPerSecond, Clock::Left);
        }
        const QByteArray data = jpeg(image);
        largest = std::max(largest, quint32(data.size()));
        // Index offsets count from the "movi" code.
        index.append("00dc", 4);
        appendLe32(index, 0x10); // a key frame
        // Taken before the frame is appended, so it is where the frame's chunk will start. The
        // first entry says 4, just past the "movi" code; after a JPEG of 5001 bytes the next says
        // 4 + 8 + 5001 + 1 = 5014.
        appendLe32(index, quint32(movi.size()));
        appendLe32(index, quint32(data.size()));
        movi += chunk("00dc", data);
    }

    QByteArray avih;
    appendLe32(avih, quint32(1000000 / framesPerSecond)); // microseconds per frame
    appendLe32(avih, largest * quint32(framesPerSecond));
    appendLe32(avih, 0);
    appendLe32(avih, 0x10); // has an index
    appendLe32(avih, quint32(frames));
    appendLe32(avih, 0);
    appendLe32(avih, 1); // streams
    appendLe32(avih, largest);
    appendLe32(avih, quint32(width));
    appendLe32(avih, quint32(height));
    for (int i = 0; i < 4; ++i) {
        appendLe32(avih, 0);
    }

    QByteArray strh("vidsMJPG", 8);
    appendLe32(strh, 0);
    appendLe16(strh, 0);
    appendLe16(strh, 0);
    appendLe32(strh, 0);
    appendLe32(strh, 1);                        // scale
    appendLe32(strh, quint32(framesPerSecond)); // rate
    appendLe32(strh, 0);
    appendLe32(strh, quint32(frames));
    appendLe32(strh, largest);
    appendLe32(strh, 0xFFFFFFFF);
    appendLe32(strh, 0);
    appendLe16(strh, 0);
    appendLe16(strh, 0);
    appendLe16(strh, quint16(width));
    appendLe16(strh, quint16(height));

    QByteArray strf;
    // The length of this header itself: 4 + 4 + 4 + 2 + 2 + 4 + 4 and four more zero fields of 4
    // make 40.
    appendLe32(strf, 40);
    appendLe32(strf, quint32(width));
    appendLe32(strf, quint32(height));
    appendLe16(strf, 1);
    appendLe16(strf, 24);
    strf.append("MJPG", 4);
    appendLe32(strf, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i) {
        appendLe32(strf, 0);
    }

    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    // The frame data already begins with its "movi" code, so it goes through chunk(); list() would
    // need the code left out.
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + chunk("LIST", movi) + chunk("idx1", index);
    video.avi = QByteArray("RIFF", 4);
    // Counts from the "AVI " code on, without the 8 bytes of "RIFF" and this field.
    appendLe32(video.avi, quint32(body.size()));
    video.avi += body;
    return video;
}

} // namespace

DemoVideo makeDemoVideo(int width, int height, int seconds, int framesPerSecond)
{
    // Drawn and encoded once per process for each size: every demo start asks for the same clips.
    static QMutex mutex;
    static QHash<QString, DemoVideo> made;
    const QString key = u"%1x%2/%3s/%4fps"_s.arg(width).arg(height).arg(seconds).arg(framesPerSecond);
    {
        const QMutexLocker lock(&mutex);
        const auto found = made.constFind(key);
        if (found != made.constEnd()) {
            return *found;
        }
    }
    // Drawn with the mutex released, so callers after other clips need not wait. If two callers
    // draw the same clip at once, the second insert replaces the first with an equal one.
    DemoVideo video = drawDemoVideo(width, height, seconds, framesPerSecond);
    const QMutexLocker lock(&mutex);
    made.insert(key, video);
    return video;
}

} // namespace nimbrel::server
