/*
 * Paints a soft black silhouette of an outline and keeps the blurred picture for the next paint
 * with the same key. paintShadow builds the key and looks in one process-wide cache; on a miss
 * makeShadow rasterises the outline, blurs its alpha channel and scales it by the opacity. The
 * result is drawn first and then handed to the cache. Cache and counter are plain shared state
 * without a lock.
 */
#include "features/chat/widgets/message_bubble/bubble_shadow.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// Kilobytes of blurred pictures kept.
constexpr int kShadowCacheKiB = 8 * 1024;
// Box blurs run several times in a row come close to a Gaussian curve, and each keeps a running
// sum, so a larger radius costs hardly more per pixel.
constexpr int kBoxBlurPasses = 3;

struct Shadow {
    QImage image;
    QPointF topLeft; // where the picture goes relative to the outline's origin, in logical pixels
};

QCache<QString, Shadow> &cache()
{
    // The limit is in KiB because paintShadow gives each picture's size in KiB as its cost; past
    // the limit the least recently used pictures are dropped.
    static QCache<QString, Shadow> shadows(kShadowCacheKiB);
    return shadows;
}

qint64 g_blurs = 0;

// One box-blur pass of the alpha channel along rows (horizontal) or columns.
void boxBlurPass(std::vector<int> &alpha, int width, int height, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // Results wait here until the line is done, since the running sum still needs the old values
    // behind the current pixel.
    std::vector<int> line(std::size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> int & {
            return horizontal ? alpha[std::size_t(l * width + i)] : alpha[std::size_t(i * width + l)];
        };
        // Sum of the window around pixel 0; places outside the line count as transparent.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? at(i) : 0;
        }
        for (int i = 0; i < length; ++i) {
            // The divisor stays the full window at the edges too. With radius 1 the alphas 0, 255,
            // 0 have the sum 255 at all three places and become 85, 85, 85.
            line[std::size_t(i)] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? at(out) : 0;
            sum += (in < length) ? at(in) : 0;
        }
        for (int i = 0; i < length; ++i) {
            at(i) = line[std::size_t(i)];
        }
    }
}

Shadow makeShadow(const QPainterPath &outline, const ShadowSpec &spec, qreal dpr)
{
    // Room for the blur to fade out. Blur 3 at ratio 1 gives a margin of 7, while three passes of
    // radius 2 spread 6 pixels.
    const int margin = int(std::ceil(spec.blur * 2)) + 1;
    const QRectF bounds = outline.boundingRect().translated(spec.offset);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // Moves the corner of the enlarged area to pixel 0,0 and shifts the outline by the
        // shadow's offset.
        p.translate(-area.topLeft() + spec.offset);
        p.fillPath(outline, Qt::black);
    }
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<int> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            alpha[std::size_t(y * width + x)] = qAlpha(row[x]);
        }
    }
    // At least 1, so that a tiny blur still softens the edge.
    const int radius = std::max(1, int(std::lround(spec.blur * dpr / 2)));
    for (int pass = 0; pass < kBoxBlurPasses; ++pass) {
        boxBlurPass(alpha, width, height, radius, true);
        boxBlurPass(alpha, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = int(std::lround(alpha[std::size_t(y * width + x)] * spec.opacity));
            // Black has zero colour channels, so the value is valid premultiplied data at any
            // alpha.
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    // Set only now: a painter on an image that already has a ratio scales by it, which would
    // double the explicit scale above.
    mask.setDevicePixelRatio(dpr);
    ++g_blurs;
    return {mask, area.topLeft()};
}

} // namespace

void paintShadow(QPainter &painter, QPointF origin, const QPainterPath &outline, const ShadowSpec &spec,
                 const QString &shapeKey)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds = outline.boundingRect();
    const QString key = u"%1|%2x%3|%4|%5,%6,%7"_s.arg(shapeKey)
                            .arg(bounds.width(), 0, 'f', 2)
                            .arg(bounds.height(), 0, 'f', 2)
                            .arg(dpr)
                            .arg(spec.opacity)
                            .arg(spec.blur)
                            .arg(spec.offset.y());
    if (const Shadow *shadow = cache().object(key)) {
        painter.drawImage(origin + shadow->topLeft, shadow->image);
        return;
    }
    // The picture is made for the outline at 0,0 and placed back where the outline lies.
    Shadow made = makeShadow(outline.translated(-bounds.topLeft()), spec, dpr);
    made.topLeft += bounds.topLeft();
    painter.drawImage(origin + made.topLeft, made.image);
    // At least 1, so that pictures below one KiB count towards the limit as well.
    const int cost = std::max(1, int(made.image.sizeInBytes() / 1024));
    // The cache owns the object from here and may delete it at once if it is too costly, which is
    // why the drawing comes first.
    cache().insert(key, new Shadow(std::move(made)), cost);
}

qint64 shadowBlurCount()
{
    return g_blurs;
}

} // namespace nimbrel
