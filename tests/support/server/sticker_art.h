#pragma once

#include <QByteArray>
#include <QColor>

namespace nimbrel::server {

// The demo stickers the server serves, drawn here so it ships no sticker files: small Lottie
// animations written as JSON (a shape with a face that turns, pulses or bounces) and still faces
// painted as PNG pictures.
enum class StickerShape { Circle, Square, Star, Heart };
enum class StickerMotion { Spin, Pulse, Bounce };

QByteArray lottieStickerJson(StickerShape shape, StickerMotion motion, const QColor &colour, int frames = 60,
                             int side = 512);
// The bytes in gzip's format (as animated sticker files are normally stored).
QByteArray gzipBytes(const QByteArray &bytes);
// A still face (512 x 512, transparent): `mood` 0 to 5 picks the expression.
QByteArray paintStickerPng(const QColor &colour, int mood, int side = 512);

} // namespace nimbrel::server
