/*
 * Paints the demo pictures with QPainter and gives them back as PNG bytes. Each painter builds a
 * key from its inputs and passes a drawing callback to memoisedPng(), which encodes the image with
 * pngBytes() and keeps the result through memoisedBytes(). The callback runs only when the key
 * isn't in the table yet. That table is static and guarded by a mutex, so threads may share it.
 */
#include "support/server/avatar_art.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr double kInitialsScale = 0.38;
constexpr int kTextAlpha = 235;

} // namespace

QByteArray paintAvatarPng(const QString &initials, const QColor &from, const QColor &to, int size)
{
    // Whatever changes the pixels must be part of the key, or a different picture would come back
    // from the table. HexArgb keeps the alpha, so colours that differ only there get separate
    // entries.
    const QString key =
        u"avatar/%1/%2/%3/%4"_s.arg(initials, from.name(QColor::HexArgb), to.name(QColor::HexArgb)).arg(size);
    return memoisedPng(key, [&] {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient gradient(0, 0, size, size);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(image.rect(), gradient);

        QFont font;
        // The letters scale with the picture: at 256 pixels, 256 * 0.38 = 97.28 gives a font of 97
        // pixels.
        font.setPixelSize(int(size * kInitialsScale));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, kTextAlpha));
        p.drawText(image.rect(), Qt::AlignCenter, initials);
        p.end();
        return image;
    });
}

QByteArray paintLandscapePng(int width, int height)
{
    return memoisedPng(u"landscape/%1x%2"_s.arg(width).arg(height), [&] {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(0x4f, 0x8c, 0xd6));
        sky.setColorAt(1, QColor(0xf6, 0xc1, 0x8b));
        // A new QImage has undefined pixels, so this opaque fill of the whole rectangle has to
        // come first. The later shapes are painted over it from back to front.
        p.fillRect(image.rect(), sky);

        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xe8, 0xa3));
        p.drawEllipse(QPointF(width * 0.75, height * 0.3), height * 0.09, height * 0.09);

        QPainterPath far;
        far.moveTo(0, height * 0.7);
        far.lineTo(width * 0.3, height * 0.38);
        far.lineTo(width * 0.55, height * 0.62);
        far.lineTo(width * 0.8, height * 0.45);
        far.lineTo(width, height * 0.66);
        // The ridge is continued down to both bottom corners, which turns the line into an area
        // that the brush can fill.
        far.lineTo(width, height);
        far.lineTo(0, height);
        p.setBrush(QColor(0x5b, 0x6e, 0x8c));
        p.drawPath(far);

        QPainterPath near;
        near.moveTo(0, height * 0.85);
        near.cubicTo(width * 0.3, height * 0.7, width * 0.6, height * 0.95, width, height * 0.78);
        near.lineTo(width, height);
        near.lineTo(0, height);
        p.setBrush(QColor(0x3c, 0x7a, 0x4f));
        p.drawPath(near);
        p.end();
        return image;
    });
}

QByteArray pngBytes(const QImage &image)
{
    // The buffer writes straight into this array. A null image can't be saved and leaves it empty.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray memoisedBytes(const QString &key, const std::function<QByteArray()> &make)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    {
        const QMutexLocker lock(&mutex);
        const auto found = made.constFind(key);
        if (found != made.constEnd()) {
            // The copy is taken while the lock is still held; the array is implicitly shared, so
            // no bytes are duplicated.
            return *found;
        }
    }
    // Made outside the lock: two threads may both make a new key, and the bytes are the same.
    const QByteArray bytes = make();
    const QMutexLocker lock(&mutex);
    made.insert(key, bytes);
    return bytes;
}

QByteArray memoisedPng(const QString &key, const std::function<QImage()> &draw)
{
    // The prefix keeps pictures apart from other content that uses the same table under the same
    // key.
    return memoisedBytes(u"png:"_s + key, [&] { return pngBytes(draw()); });
}

} // namespace nimbrel::server
