/*
 * Blurs a picture by shrinking it, running three rounds of a horizontal and a vertical box pass,
 * and scaling it back to the original size. Each pass keeps a running sum along a line, so its
 * cost per pixel does not grow with the radius.
 */
#include "core/widgets/blurred_image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbrel {
namespace {

// The blur is computed at this fraction of the picture's size.
constexpr double kBlurScale = 0.25;

// One box pass along rows or columns of a premultiplied ARGB32 image; three approximate a Gaussian.
void blurredImageBoxBlurPass(QImage &image, int radius, bool horizontal)
{
    if (radius < 1) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    const int outer = horizontal ? h : w;
    const int inner = horizontal ? w : h;
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    // The pass writes in place, so it reads from a copy of the line that still holds the unblurred
    // pixels.
    std::vector<QRgb> line(static_cast<size_t>(inner));
    for (int o = 0; o < outer; ++o) {
        const auto pixel = [&](int i) -> QRgb & {
            return horizontal ? bits[o * stride + i] : bits[i * stride + o];
        };
        for (int i = 0; i < inner; ++i) {
            line[size_t(i)] = pixel(i);
        }
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](QRgb c, int sign) {
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        // Positions beyond the ends repeat the border pixel, so the window always has its full
        // number of samples and edges do not fade.
        const auto at = [&](int i) { return line[size_t(std::clamp(i, 0, inner - 1))]; };
        for (int i = -radius; i <= radius; ++i) {
            add(at(i), 1);
        }
        const int span = 2 * radius + 1;
        for (int i = 0; i < inner; ++i) {
            pixel(i) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            // Slides the window one step: with radius 2 at i = 5 it covers 3 to 7, and dropping 3
            // and adding 8 makes it 4 to 8.
            add(at(i - radius), -1);
            add(at(i + radius + 1), 1);
        }
    }
}

} // namespace

QImage blurredImage(const QImage &source, double sigma)
{
    if (source.isNull() || sigma <= 0) {
        return source;
    }
    // A very thin picture would otherwise shrink to zero pixels along one side.
    const QSize small = (QSizeF(source.size()) * kBlurScale).toSize().expandedTo(QSize(1, 1));
    QImage image = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius give about the wanted sigma at the reduced scale.
    const double scaledSigma = sigma * kBlurScale;
    // Three boxes of width w have a combined variance of (w * w - 1) / 4, so w is about sqrt(4 *
    // sigma * sigma + 1). A sigma of 25 becomes 6.25, the root is 12.5, and half of it rounds to
    // radius 6, a box 13 wide.
    const int radius = std::max(1, int(std::lround(std::sqrt(4.0 * scaledSigma * scaledSigma + 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        blurredImageBoxBlurPass(image, radius, true);
        blurredImageBoxBlurPass(image, radius, false);
    }
    return image.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace nimbrel
