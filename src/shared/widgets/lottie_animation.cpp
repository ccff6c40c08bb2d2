/*
 * Turns sticker bytes into a parsed rlottie animation and draws single frames of it. decode()
 * checks the size, inflates gzip data, parses the JSON and hands the result to the private
 * constructor, which fixes the frame count, rate and duration once. After that the renderer is the
 * only state that changes, and render() guards it with a lock.
 */
#include "shared/widgets/lottie_animation.h"

#include <rlottie.h>
#include <zlib.h>

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace nimbrel {
namespace {

constexpr int kGzipWindowBits = 15 + 16; // a gzip header, not a raw zlib stream
constexpr qsizetype kInflateChunk = 64 * 1024;
constexpr int kMinFileBytes = 2;
constexpr double kDefaultFrameRate = 30;

// Atomic because decode() may run on several threads at once; fetch_add returns the old value, so
// the first serial is 1.
std::atomic<quint64> nextSerial{0};

void setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

} // namespace

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation)
    : m_animation(std::move(animation))
    , m_serial(nextSerial.fetch_add(1) + 1)
{
    // At least one frame keeps the upper bound in frameAt() and render() from going below 0.
    m_frameCount = int(std::max<size_t>(1, m_animation->totalFrame()));
    const double rate = m_animation->frameRate();
    // The rate divides in the next step, so zero, negative, infinite or NaN rates fall back to the
    // default.
    m_frameRate = rate > 0 && std::isfinite(rate) ? rate : kDefaultFrameRate;
    // 90 frames at 60 per second give 1000 * 90 / 60 = 1500 ms.
    m_duration = std::chrono::milliseconds(qint64(std::llround(1000.0 * m_frameCount / m_frameRate)));
}

LottieAnimation::~LottieAnimation() = default;

bool LottieAnimation::isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B;
}

// Inflates in chunks into a growing buffer, so memory follows the data actually produced and stops
// growing near the limit, however large the input would become.
std::optional<QByteArray> LottieAnimation::gunzip(const QByteArray &bytes, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= limit) {
            break;
        }
        const qsizetype before = out.size();
        const qsizetype room = std::min(kInflateChunk, limit + 1 - before);
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Trims the chunk to what was written: with 65536 bytes before, 65536 of room and 60000
        // left over, the size becomes 71072.
        out.resize(before + room - qsizetype(stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break; // truncated input
        }
    }
    inflateEnd(&stream);
    // Success needs the end of the stream to have been reached. Truncated input, damaged data and
    // a stop at the limit leave another status, and their partial output is dropped.
    if (status != Z_STREAM_END || out.size() > limit) {
        return std::nullopt;
    }
    return out;
}

std::shared_ptr<LottieAnimation> LottieAnimation::decode(const QByteArray &bytes, QString *error)
{
    if (bytes.size() < kMinFileBytes) {
        setError(error, QStringLiteral("no file"));
        return nullptr;
    }
    if (bytes.size() > kMaxJsonBytes) {
        setError(error, QStringLiteral("file larger than %1 bytes").arg(kMaxJsonBytes));
        return nullptr;
    }
    QByteArray json = bytes;
    if (isGzip(bytes)) {
        std::optional<QByteArray> inflated = gunzip(bytes);
        if (!inflated) {
            setError(error,
                     QStringLiteral("bad gzip data, or more than %1 bytes inflated").arg(kMaxJsonBytes));
            return nullptr;
        }
        json = std::move(*inflated);
    }
    // The renderer's own model cache stays out of it: parsed animations are cached by address here.
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
    if (!animation || animation->totalFrame() == 0) {
        setError(error, QStringLiteral("not a Lottie animation"));
        return nullptr;
    }
    return std::shared_ptr<LottieAnimation>(new LottieAnimation(std::move(animation)));
}

int LottieAnimation::frameAt(double position) const
{
    const double clamped = std::clamp(position, 0.0, 1.0);
    // Position 1 would land one past the end: with 90 frames, 0.5 gives frame 45, while 1.0 gives
    // 90 and is held at 89.
    return std::min(m_frameCount - 1, int(clamped * m_frameCount));
}

QImage LottieAnimation::render(int frame, QSize pixels) const
{
    if (pixels.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the areas the animation leaves uncovered must be
    // transparent.
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(pixels.width()),
                             size_t(pixels.height()), size_t(image.bytesPerLine()));
    const QMutexLocker lock(&m_renderLock);
    // The clamp comes before the cast, since a negative frame would turn into a huge size_t. The
    // last argument keeps the aspect ratio.
    m_animation->renderSync(size_t(std::clamp(frame, 0, m_frameCount - 1)), surface, true);
    return image;
}

} // namespace nimbrel
