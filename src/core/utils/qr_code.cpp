/*
 * Turns text into a square grid of dark and light modules with libqrencode, and paints that grid
 * as a picture. encode fills m_size and m_modules together, row by row, or leaves both empty on
 * failure, which isNull reports. render reads the grid through isDark and leaves the object
 * unchanged, so one code can be drawn at several sizes.
 */
#include "core/utils/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace nimbrel {
namespace {

// The lowest bit of each byte libqrencode writes tells a dark module.
constexpr unsigned char kDarkBit = 0x01;

// Lets unique_ptr release the library's struct with QRcode_free, which also frees the data buffer
// inside it.
struct QrFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

QrCode QrCode::encode(const QString &text)
{
    QrCode out;
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        return out;
    }
    // Version 0: the smallest version that holds the data.
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_L));
    if (!code) {
        return out;
    }
    out.m_size = code->width;
    out.m_modules.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < out.m_modules.size(); ++i) {
        out.m_modules[i] = (code->data[i] & kDarkBit) != 0;
    }
    return out;
}

QImage QrCode::render(int side, const QColor &dark, int margin) const
{
    if (isNull() || side <= 0) {
        return {};
    }
    // Integer division keeps modules whole: side 200, margin 8 and 21 modules give 184 / 21 = 8
    // pixels each. The offset below is then (200 - 168) / 2 = 16, so the pixels left over widen
    // the white border.
    const int module = (side - 2 * margin) / m_size;
    if (module <= 0) {
        return {};
    }
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int offset = (side - module * m_size) / 2;
    const QRgb ink = dark.rgb();
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (!isDark(x, y)) {
                continue;
            }
            for (int py = 0; py < module; ++py) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(offset + y * module + py));
                for (int px = 0; px < module; ++px) {
                    line[offset + x * module + px] = ink;
                }
            }
        }
    }
    return image;
}

} // namespace nimbrel
