/*
 * Draws soft shadows from small blurred pictures of an outline. A picture is looked up by a key;
 * on a miss the outline is filled into a mask, its alpha blurred, and the result cached. A box no
 * larger than the blurred one gets the picture as it is, and a larger one gets it in nine pieces,
 * with corners unscaled and the middle stretched. The cache and the blur counter are shared by all
 * calls without a lock, so calls must stay on one thread.
 */
#include "features/messages/widgets/message_bubble/bubble_shadow.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// Kilobytes of blurred pictures kept.
constexpr int kShadowCacheKiB = 8 * 1024;
// Repeated box blurs come close to a Gaussian, without the hard ramps of a single pass.
constexpr int kBoxBlurPasses = 3;
// The largest box blurred: bigger bubbles stretch its straight middle.
constexpr double kStretchSide = 80;

struct Shadow {
    QImage image;
    QPointF topLeft; // where the picture goes relative to the outline's origin, in logical pixels
};

// The cache owns its pictures, and an insert may delete older ones, so a pointer from it must not
// be held across an insert.
QCache<QString, Shadow> &bubbleShadowCache()
{
    static QCache<QString, Shadow> shadows(kShadowCacheKiB);
    return shadows;
}

qint64 g_blurs = 0;

// One box-blur pass of the alpha channel along rows (horizontal) or columns.
void bubbleShadowBoxBlurPass(std::vector<int> &alpha, int width, int height, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // Pixels past the ends count as zero but the divisor stays the full window, so alpha fades out
    // towards the picture's edges.
    const int window = 2 * radius + 1;
    // Results are collected here first, because the running sum still has to subtract unblurred
    // values behind the current pixel.
    std::vector<int> line(std::size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> int & {
            return horizontal ? alpha[std::size_t(l * width + i)] : alpha[std::size_t(i * width + l)];
        };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? at(i) : 0;
        }
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = sum / window;
            // Slides the window on by one, so the cost does not grow with the radius. With radius
            // 2 at i = 4, pixel 2 leaves and pixel 7 enters, giving 3 to 7 for the next pixel.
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
    // Room for the fade: a blur of 3 gives 7 px. At pixel ratio 1 its box radius is 2, and three
    // passes spread 6 px, which fits.
    const int margin = int(std::ceil(spec.blur * 2)) + 1;
    const QRectF bounds = outline.boundingRect().translated(spec.offset);
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // This block ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // Puts the area's corner at pixel 0,0 and shifts the outline by the shadow's offset.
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
    // At least 1, so a tiny blur still softens the edge.
    const int radius = std::max(1, int(std::lround(spec.blur * dpr / 2)));
    for (int pass = 0; pass < kBoxBlurPasses; ++pass) {
        bubbleShadowBoxBlurPass(alpha, width, height, radius, true);
        bubbleShadowBoxBlurPass(alpha, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = int(std::lround(alpha[std::size_t(y * width + x)] * spec.opacity));
            // Black has zero colour channels at any alpha, so the value is valid as premultiplied.
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    // Set only now: the painter above scaled by the ratio itself and would otherwise have scaled
    // twice.
    mask.setDevicePixelRatio(dpr);
    ++g_blurs;
    return {mask, area.topLeft()};
}

// Cuts a stretched middle piece down to the part outside the box (and a pixel inside it, under the
// fill's soft edge); the centre piece goes entirely. Corner pieces stay whole.
void trimToOutside(int row, int column, const QRectF &box, QRectF &target, QRectF &source)
{
    constexpr double kUnderEdge = 1;
    if (row == 1 && column == 1) {
        // The caller skips a piece with an empty target.
        target = QRectF();
    } else if (column == 1 && row == 0) {
        // Edge strips are not stretched in this direction, so target and source lose the same
        // length and the fade keeps its scale.
        const double keep = std::min(target.height(), box.top() + kUnderEdge - target.top());
        target.setHeight(keep);
        source.setHeight(keep);
    } else if (column == 1 && row == 2) {
        const double cut = std::max(0.0, box.bottom() - kUnderEdge - target.top());
        target.setTop(target.top() + cut);
        source.setTop(source.top() + cut);
    } else if (row == 1 && column == 0) {
        const double keep = std::min(target.width(), box.left() + kUnderEdge - target.left());
        target.setWidth(keep);
        source.setWidth(keep);
    } else if (row == 1 && column == 2) {
        const double cut = std::max(0.0, box.right() - kUnderEdge - target.left());
        target.setLeft(target.left() + cut);
        source.setLeft(source.left() + cut);
    }
}

} // namespace

void paintShadow(QPainter &painter, const QRectF &box, const OutlineOf &outlineOf, const ShadowSpec &spec,
                 const QString &shapeKey, ShadowFill fill)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The blurred box: the bubble's size up to the side where its edges are straight for sure.
    const QSizeF blurred(std::min(box.width(), kStretchSide), std::min(box.height(), kStretchSide));
    // Sizes are written with two decimals, so those that round to the same hundredth share a
    // picture.
    const QString key = u"%1|%2x%3|%4|%5,%6,%7"_s.arg(shapeKey)
                            .arg(blurred.width(), 0, 'f', 2)
                            .arg(blurred.height(), 0, 'f', 2)
                            .arg(dpr)
                            .arg(spec.opacity)
                            .arg(spec.blur)
                            .arg(spec.offset.y());
    const Shadow *shadow = bubbleShadowCache().object(key);
    std::optional<Shadow> uncached;
    if (!shadow) {
        const QPainterPath outline = outlineOf(blurred);
        const QRectF bounds = outline.boundingRect();
        // An outline may start left of its box, as a mirrored tail does. It is blurred from 0,0
        // and its own corner added back, so the picture still lands in place.
        Shadow made = makeShadow(outline.translated(-bounds.topLeft()), spec, dpr);
        made.topLeft += bounds.topLeft();
        // Cost is in KiB like the cache's limit, and at least 1 so that small pictures count too.
        const int cost = std::max(1, int(made.image.sizeInBytes() / 1024));
        auto *stored = new Shadow(made);
        // QCache takes ownership and, when the cost exceeds its whole limit, deletes the object at
        // once and returns false. The local copy is then drawn instead.
        if (bubbleShadowCache().insert(key, stored, cost)) {
            shadow = stored;
        } else {
            uncached = std::move(made);
            shadow = &*uncached;
        }
    }
    const QPointF origin = box.topLeft() + shadow->topLeft;
    // A 200 x 40 box is blurred as 80 x 40, leaving 120 px to stretch across and none down.
    const double extraX = box.width() - blurred.width();
    const double extraY = box.height() - blurred.height();
    if (extraX <= 0 && extraY <= 0) {
        painter.drawImage(origin, shadow->image);
        return;
    }
    // Cut the picture through the middle of the blurred box; the one-pixel middle row and column
    // are the straight edges, stretched over the extra width and height.
    const QSizeF picture = shadow->image.deviceIndependentSize();
    // The picture starts left of the box, so its negative corner is the margin: with a corner at
    // -7 and a width of 80, the cut is at 47.
    const double cutX = -shadow->topLeft.x() + blurred.width() / 2;
    const double cutY = -shadow->topLeft.y() + blurred.height() / 2;
    const double slice = 1 / dpr;
    const double xs[] = {0, cutX, cutX + slice, picture.width()};
    const double ys[] = {0, cutY, cutY + slice, picture.height()};
    double targetY = origin.y();
    for (int row = 0; row < 3; ++row) {
        const double sourceHeight = ys[row + 1] - ys[row];
        // The middle row is one device pixel high and grows by the missing height only; the outer
        // rows keep theirs.
        const double targetHeight = row == 1 ? std::max(0.0, extraY) + slice : sourceHeight;
        double targetX = origin.x();
        for (int column = 0; column < 3; ++column) {
            const double sourceWidth = xs[column + 1] - xs[column];
            const double targetWidth = column == 1 ? std::max(0.0, extraX) + slice : sourceWidth;
            QRectF target(targetX, targetY, targetWidth, targetHeight);
            QRectF source(xs[column], ys[row], sourceWidth, sourceHeight);
            if (fill == ShadowFill::Covered) {
                // Under an opaque fill only what shows beyond the box's straight edges is drawn.
                trimToOutside(row, column, box, target, source);
            }
            if (target.width() > 0 && target.height() > 0 && source.width() > 0 && source.height() > 0) {
                // The source rectangle is in the image's own pixels, hence the scaling by the
                // ratio.
                painter.drawImage(
                    target, shadow->image,
                    QRectF(source.x() * dpr, source.y() * dpr, source.width() * dpr, source.height() * dpr));
            }
            // Advances by the untrimmed width, so trimming one piece does not move the next.
            targetX += targetWidth;
        }
        targetY += targetHeight;
    }
}

qint64 shadowBlurCount()
{
    return g_blurs;
}

} // namespace nimbrel
