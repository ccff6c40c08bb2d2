#include "core/utils/image_downscale.h"

#include <algorithm>
#include <cmath>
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

// A source row as premultiplied channels in float, read from the formats decoders give.
void readRow(const QImage &image, int y, std::vector<float> &out)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const bool opaque = image.format() == QImage::Format_RGB32;
    const bool straight = image.format() == QImage::Format_ARGB32;
    for (int x = 0; x < image.width(); ++x) {
        QRgb p = pixels[x];
        if (opaque) {
            p |= 0xff000000u;
        } else if (straight) {
            p = qPremultiply(p);
        }
        float *o = &out[std::size_t(x) * 4];
        o[0] = float(qAlpha(p));
        o[1] = float(qRed(p));
        o[2] = float(qGreen(p));
        o[3] = float(qBlue(p));
    }
}

quint32 channel(float value)
{
    return quint32(std::clamp(int(value + 0.5f), 0, 255));
}

} // namespace

QImage downscaledToWidth(const QImage &image, int width)
{
    if (image.isNull()) {
        return image;
    }
    QImage source = image;
    const QImage::Format format = source.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        // Rare for decoded photos (grey, indexed, 16-bit pictures); small ones convert cheaply.
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    width = std::max(1, width);
    if (source.width() <= width) {
        if (source.format() == QImage::Format_RGB32) {
            // Opaque pixels are the same bits in both formats.
            source.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
            return source;
        }
        return source.format() == QImage::Format_ARGB32_Premultiplied
                   ? source
                   : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const int height =
        std::max(1, int(std::lround(double(source.height()) * double(width) / double(source.width()))));
    const std::vector<Footprint> columns = footprints(source.width(), width);
    const std::vector<Footprint> rows = footprints(source.height(), height);

    // Across first: every source row shrunk to the new width.
    std::vector<float> shrunk(std::size_t(width) * 4 * std::size_t(source.height()));
    std::vector<float> row(std::size_t(source.width()) * 4);
    for (int y = 0; y < source.height(); ++y) {
        readRow(source, y, row);
        float *out = &shrunk[std::size_t(y) * std::size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            const Footprint &f = columns[std::size_t(x)];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t i = 0; i < f.weights.size(); ++i) {
                const float *in = &row[std::size_t(f.first + int(i)) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += in[c] * f.weights[i];
                }
            }
            std::copy(sum, sum + 4, out + std::size_t(x) * 4);
        }
    }

    // Then down the columns.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return result;
    }
    std::vector<float> sum(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Footprint &f = rows[std::size_t(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t i = 0; i < f.weights.size(); ++i) {
            const float *in = &shrunk[std::size_t(f.first + int(i)) * std::size_t(width) * 4];
            const float weight = f.weights[i];
            for (std::size_t k = 0; k < sum.size(); ++k) {
                sum[k] += in[k] * weight;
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
