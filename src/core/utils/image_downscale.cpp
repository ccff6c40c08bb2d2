#include "core/utils/image_downscale.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace nimbrel {

namespace {

// The source pixels one output pixel covers along an axis, and how much of each.
struct Footprint {
    int first = 0;
    std::vector<float> weights; // sum to 1
};

std::vector<Footprint> footprints(int from, int to)
{
    std::vector<Footprint> result(static_cast<std::size_t>(to));
    const double scale = double(from) / double(to);
    for (int out = 0; out < to; ++out) {
        const double begin = out * scale;
        const double end = std::min(double(from), (out + 1) * scale);
        Footprint &f = result[std::size_t(out)];
        f.first = std::min(from - 1, int(std::floor(begin)));
        const int last = std::clamp(int(std::ceil(end)) - 1, f.first, from - 1);
        for (int in = f.first; in <= last; ++in) {
            const double covered = std::min(end, in + 1.0) - std::max(begin, double(in));
            f.weights.push_back(float(std::max(0.0, covered) / (end - begin)));
        }
    }
    return result;
}

// A row of a premultiplied picture as channels in float.
void readRow(const QImage &image, int y, std::vector<float> &out)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = pixels[x];
        float *o = &out[std::size_t(x) * 4];
        o[0] = float(qAlpha(p));
        o[1] = float(qRed(p));
        o[2] = float(qGreen(p));
        o[3] = float(qBlue(p));
    }
}

// The picture in premultiplied ARGB, converted here for the formats decoders give.
QImage premultiplied(QImage image)
{
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    case QImage::Format_RGB32:
        // Opaque pixels (0xffRRGGBB) are the same bits in both formats.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        return image;
    case QImage::Format_ARGB32: {
        QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height() && !result.isNull(); ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
            std::transform(in, in + image.width(), out, [](QRgb p) { return qPremultiply(p); });
        }
        return result;
    }
    default:
        // Rare for photos (grey, indexed, 16-bit pictures).
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

// Half the size, every pixel the exact average of the four it stands for (an odd last row or
// column is left out).
QImage halved(const QImage &image)
{
    QImage result(image.width() / 2, image.height() / 2, QImage::Format_ARGB32_Premultiplied);
    constexpr quint32 kMask = 0x00ff00ff;
    constexpr quint32 kRound = 0x00020002;
    for (int y = 0; y < result.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(2 * y));
        const auto *b = reinterpret_cast<const QRgb *>(image.constScanLine(2 * y + 1));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const quint32 p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
            // Two channels at a time, each sum of four fitting in its 16 bits.
            const quint32 redBlue =
                (((p[0] & kMask) + (p[1] & kMask) + (p[2] & kMask) + (p[3] & kMask) + kRound) >> 2) & kMask;
            const quint32 alphaGreen = (((p[0] >> 8 & kMask) + (p[1] >> 8 & kMask) + (p[2] >> 8 & kMask) +
                                         (p[3] >> 8 & kMask) + kRound) >>
                                        2) &
                                       kMask;
            out[x] = (alphaGreen << 8) | redBlue;
        }
    }
    return result;
}

quint32 channel(float value)
{
    return quint32(std::clamp(int(value + 0.5f), 0, 255));
}

} // namespace

QImage downscaledToWidth(QImage image, int width)
{
    if (image.isNull()) {
        return image;
    }
    width = std::max(1, width);
    QImage source = premultiplied(std::move(image));
    if (source.width() <= width) {
        return source;
    }
    const int height =
        std::max(1, int(std::lround(double(source.height()) * double(width) / double(source.width()))));
    // Large reductions halve first, cheaply and exactly; the area average does the rest.
    while (source.width() >= 2 * width && source.height() >= 2 * height && source.height() >= 2) {
        source = halved(source);
    }
    const std::vector<Footprint> columns = footprints(source.width(), width);
    const std::vector<Footprint> rows = footprints(source.height(), height);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return result;
    }
    // Each output row sums the source rows it covers, each shrunk across to the new width first.
    // The rows are visited in order and a source row on the border of two output rows serves
    // both, so only one shrunk row is kept at a time.
    std::vector<float> row(std::size_t(source.width()) * 4);
    std::vector<float> shrunk(std::size_t(width) * 4);
    int shrunkRow = -1;
    const auto shrinkRow = [&](int y) {
        if (y == shrunkRow) {
            return;
        }
        readRow(source, y, row);
        for (int x = 0; x < width; ++x) {
            const Footprint &f = columns[std::size_t(x)];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t i = 0; i < f.weights.size(); ++i) {
                const float *in = &row[std::size_t(f.first + int(i)) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += in[c] * f.weights[i];
                }
            }
            std::copy(sum, sum + 4, shrunk.begin() + std::ptrdiff_t(x) * 4);
        }
        shrunkRow = y;
    };
    std::vector<float> sum(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Footprint &f = rows[std::size_t(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t i = 0; i < f.weights.size(); ++i) {
            shrinkRow(f.first + int(i));
            const float weight = f.weights[i];
            for (std::size_t k = 0; k < sum.size(); ++k) {
                sum[k] += shrunk[k] * weight;
            }
        }
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float *s = &sum[std::size_t(x) * 4];
            const quint32 alpha = channel(s[0]);
            // Rounding must never leave a colour channel above its alpha in premultiplied form.
            out[x] = (alpha << 24) | (std::min(channel(s[1]), alpha) << 16) |
                     (std::min(channel(s[2]), alpha) << 8) | std::min(channel(s[3]), alpha);
        }
    }
    return result;
}

} // namespace nimbrel
