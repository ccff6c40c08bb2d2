/*
 * Draws stickers in code, either as Lottie JSON or as PNG pictures, and can pack bytes as gzip.
 * For an animation, small helpers build the JSON nodes, lottieStickerJson puts a face group and a
 * body group in one layer, and the layer's transform carries the motion. The shapes are laid out
 * around (0, 0) and the transform moves them to the middle of the canvas. Sizes are fractions of
 * the side, so the art scales with it.
 */
#include "support/server/sticker_art.h"

#include "support/server/avatar_art.h"

#include <core/utils/json.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

// 15 is zlib's largest window (32 KB); the added 16 asks for a gzip header and trailer instead of
// zlib's own.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
constexpr double kFrameRate = 30;
constexpr int kMoods = 6;

// A Lottie property with one fixed value: "a" 0 marks it as not animated.
Json stickerArtStill(const Json &value)
{
    return {{"a", 0}, {"k", value}};
}

// Two keyframes there and back: value `from` at 0, `to` at half, `from` again at the end.
Json thereAndBack(const Json &from, const Json &to, int frames)
{
    // The handles flatten the curve at both ends of a step, so the movement slows down before it
    // turns back instead of jerking.
    const Json ease = {{"i", {{"x", {0.5}}, {"y", {1}}}}, {"o", {{"x", {0.5}}, {"y", {0}}}}};
    Json first = {{"t", 0}, {"s", from}, {"e", to}};
    // Half the length in whole frames: 30 of 60, and also 30 of 61.
    Json second = {{"t", frames / 2}, {"s", to}, {"e", from}};
    // The last keyframe gets no easing because no step follows it.
    first.update(ease);
    second.update(ease);
    return {{"a", 1}, {"k", {first, second, {{"t", frames}, {"s", from}}}}};
}

// Channels run from 0 to 1. Alpha is fixed at 1, so a see-through colour comes out solid.
Json colourOf(const QColor &c)
{
    return {c.redF(), c.greenF(), c.blueF(), 1};
}

Json transform()
{
    return {{"ty", "tr"},
            {"p", stickerArtStill({0, 0})},
            {"a", stickerArtStill({0, 0})},
            {"s", stickerArtStill({100, 100})},
            {"r", stickerArtStill(0)},
            {"o", stickerArtStill(100)},
            {"sk", stickerArtStill(0)},
            {"sa", stickerArtStill(0)}};
}

// Appends the transform that closes a Lottie group, so callers pass just the shapes and their
// fill. The items are taken by value, which leaves the caller's list as it was.
Json stickerArtGroup(Json items)
{
    items.push_back(transform());
    return {{"ty", "gr"}, {"it", std::move(items)}};
}

Json fill(const QColor &c)
{
    return {{"ty", "fl"}, {"c", stickerArtStill(colourOf(c))}, {"o", stickerArtStill(100)}};
}

Json ellipse(double x, double y, double w, double h)
{
    return {{"ty", "el"}, {"p", stickerArtStill({x, y})}, {"s", stickerArtStill({w, h})}};
}

Json body(StickerShape shape, double side)
{
    // Half the body's width: about 164 for a side of 512, so the circle and the square are about
    // 328 wide.
    const double r = side * 0.32;
    switch (shape) {
    case StickerShape::Square:
        return {{"ty", "rc"},
                {"p", stickerArtStill({0, 0})},
                {"s", stickerArtStill({2 * r, 2 * r})},
                {"r", stickerArtStill(r * 0.35)}};
    case StickerShape::Star:
        return {{"ty", "sr"},
                {"sy", 1},
                {"pt", stickerArtStill(5)},
                {"p", stickerArtStill({0, 0})},
                {"r", stickerArtStill(0)},
                {"or", stickerArtStill(r * 1.1)},
                {"ir", stickerArtStill(r * 0.55)},
                {"os", stickerArtStill(0)},
                {"is", stickerArtStill(0)}};
    case StickerShape::Heart: {
        // Two lobes and a point, as one path.
        const Json vertices = {{0, r * 0.9}, {-r, -r * 0.1}, {0, -r * 0.55}, {r, -r * 0.1}};
        // Tangents are offsets from their own vertex, so the three lists must keep the same length
        // and order. Vertex 0 is the point at the bottom and vertex 2 the dip between the lobes.
        const Json in = {{r * 0.5, r * 0.3}, {0, r * 0.6}, {-r * 0.4, -r * 0.5}, {0, -r * 0.6}};
        const Json out = {{-r * 0.5, -r * 0.3}, {0, -r * 0.6}, {r * 0.4, -r * 0.5}, {0, r * 0.6}};
        const Json path = {{"c", true}, {"v", vertices}, {"i", in}, {"o", out}};
        return {{"ty", "sh"}, {"ks", stickerArtStill(path)}};
    }
    case StickerShape::Circle:
        break;
    }
    return ellipse(0, 0, 2 * r, 2 * r);
}

Json layerTransform(StickerMotion motion, double side, int frames)
{
    const double centre = side / 2;
    Json ks = {{"o", stickerArtStill(100)},
               {"r", stickerArtStill(0)},
               {"p", stickerArtStill({centre, centre, 0})},
               {"a", stickerArtStill({0, 0, 0})},
               {"s", stickerArtStill({100, 100, 100})}};
    switch (motion) {
    case StickerMotion::Spin:
        // Straight handles keep the speed even, and 360 degrees looks the same as 0, so the loop
        // shows no jump or pause.
        ks["r"] = {{"a", 1},
                   {"k",
                    {{{"t", 0},
                      {"s", {0}},
                      {"e", {360}},
                      {"i", {{"x", {1}}, {"y", {1}}}},
                      {"o", {{"x", {0}}, {"y", {0}}}}},
                     {{"t", frames}, {"s", {360}}}}}};
        break;
    case StickerMotion::Pulse:
        ks["s"] = thereAndBack({100, 100, 100}, {118, 118, 100}, frames);
        break;
    case StickerMotion::Bounce:
        // Y grows downwards: with a side of 512 the sticker starts at 286.72, rises to 204.8 at
        // half time and comes back.
        ks["p"] = thereAndBack({centre, centre + side * 0.06, 0}, {centre, centre - side * 0.1, 0}, frames);
        break;
    }
    return ks;
}

} // namespace

QByteArray lottieStickerJson(StickerShape shape, StickerMotion motion, const QColor &colour, int frames,
                             int side)
{
    const double s = side;
    const QColor ink(0x33, 0x2b, 0x2b);
    const Json face = stickerArtGroup({ellipse(-s * 0.09, -s * 0.05, s * 0.06, s * 0.08),
                                       ellipse(s * 0.09, -s * 0.05, s * 0.06, s * 0.08), fill(ink)});
    const Json shapeGroup = stickerArtGroup({body(shape, s), fill(colour)});
    // The face stands before the body because Lottie paints the first group on top; swapped, the
    // body would hide the eyes.
    const Json layer = {{"ddd", 0}, {"ind", 1},
                        {"ty", 4},  {"nm", "sticker"},
                        {"sr", 1},  {"ks", layerTransform(motion, s, frames)},
                        {"ao", 0},  {"shapes", {face, shapeGroup}},
                        {"ip", 0},  {"op", frames},
                        {"st", 0},  {"bm", 0}};
    // Has the same end frame as the layer, so the sticker shows to the end: 60 frames at 30 a
    // second last 2 seconds.
    const Json animation = {{"v", "5.5.2"},     {"fr", kFrameRate}, {"ip", 0},
                            {"op", frames},     {"w", side},        {"h", side},
                            {"nm", "sticker"},  {"ddd", 0},         {"assets", Json::array()},
                            {"layers", {layer}}};
    return dumpJson(animation);
}

QByteArray gzipBytes(const QByteArray &bytes)
{
    // Must be zeroed before the init call, which then uses zlib's own allocator.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives the largest possible output, so one deflate call with Z_FINISH can do the
    // whole job.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    // The cast only suits zlib's field type; deflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // An empty array means failure. It can't be mistaken for a result, since even empty input
    // gives a gzip header and trailer.
    return status == Z_STREAM_END ? out : QByteArray();
}

QByteArray paintStickerPng(const QColor &colour, int mood, int side)
{
    // Names everything the painting depends on, so a new input must be added here too. The mood
    // goes in as given: 1 and 7 have different keys but the same face.
    const QString key = u"sticker/%1/%2/%3"_s.arg(colour.name(QColor::HexArgb)).arg(mood).arg(side);
    return memoisedPng(key, [&] {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = side;
        const QRectF blob(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
        p.setPen(QPen(colour.darker(130), s * 0.02));
        p.setBrush(colour);
        p.drawRoundedRect(blob, s * 0.3, s * 0.3);

        const QColor ink(0x33, 0x2b, 0x2b);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const double eyeY = s * 0.42;
        // Brings any mood into 0 to 5, negative ones too: 7 becomes 1 and -1 becomes 5.
        const int m = ((mood % kMoods) + kMoods) % kMoods;
        if (m == 3) { // winking
            p.drawEllipse(QPointF(s * 0.38, eyeY), s * 0.04, s * 0.055);
            p.setPen(QPen(ink, s * 0.025, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.57, eyeY), QPointF(s * 0.67, eyeY));
        } else {
            p.drawEllipse(QPointF(s * 0.38, eyeY), s * 0.04, s * 0.055);
            p.drawEllipse(QPointF(s * 0.62, eyeY), s * 0.04, s * 0.055);
        }
        QPen mouthPen(ink, s * 0.03, Qt::SolidLine, Qt::RoundCap);
        p.setPen(mouthPen);
        p.setBrush(Qt::NoBrush);
        const QRectF mouth(s * 0.36, s * 0.5, s * 0.28, s * 0.18);
        switch (m) {
        case 1: // sad
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. 30 to
            // 150 degrees is the top of the oval, a frown; the smile below runs from 200 to 340,
            // along the bottom.
            p.drawArc(mouth.translated(0, s * 0.1), 30 * 16, 120 * 16);
            break;
        case 2: // surprised
            p.setBrush(ink);
            p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.05, s * 0.065);
            break;
        case 4: // flat
            p.drawLine(QPointF(s * 0.4, s * 0.62), QPointF(s * 0.6, s * 0.62));
            break;
        case 5: // laughing
            p.setBrush(QColor(0xd9, 0x4a, 0x4a));
            // The lower half of the oval, closed by a straight line on top: an open mouth.
            p.drawChord(mouth, 180 * 16, 180 * 16);
            break;
        default: // smiling
            p.drawArc(mouth, 200 * 16, 140 * 16);
            break;
        }
        // The painter is still alive at the return, so it has to let go of the image first.
        p.end();
        return image;
    });
}

} // namespace nimbrel::server
