#pragma once

// One parsed Lottie animation (an animated sticker file), shared by every view that shows it:
//
//   QString error;
//   std::shared_ptr<LottieAnimation> animation = LottieAnimation::decode(fileBytes, &error);
//   if (animation) { QImage frame = animation->render(animation->frameCount() / 2, QSize(240, 240)); }
//
// decode() takes the file as stored: gzip-compressed (told by its magic bytes) or plain JSON. Sticker
// files come from other users, so both the file and the JSON it holds are capped (kMaxJsonBytes);
// a larger one fails like a damaged file. decode() and render() are pure and may run on any thread;
// render() calls on one animation take turns.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace rlottie {
class Animation;
}

namespace nimbrel {

class LottieAnimation {
public:
    // The largest sticker file read, and the largest JSON text a compressed file may inflate to.
    static constexpr qsizetype kMaxJsonBytes = 4 * 1024 * 1024;

    ~LottieAnimation();
    LottieAnimation(const LottieAnimation &) = delete;
    LottieAnimation &operator=(const LottieAnimation &) = delete;

    // None (and the reason in `error`) for fewer than 2 bytes, bad gzip data, too much data, or JSON
    // that is not a Lottie animation.
    static std::shared_ptr<LottieAnimation> decode(const QByteArray &bytes, QString *error = nullptr);

    // Gzip's magic bytes 0x1F 0x8B.
    static bool isGzip(const QByteArray &bytes);
    // The inflated bytes; none when the data is not gzip, is damaged or inflates beyond `limit`.
    static std::optional<QByteArray> gunzip(const QByteArray &bytes, qsizetype limit = kMaxJsonBytes);

    // A number of its own, never reused within the process (keys the shared frame cache).
    quint64 serial() const { return m_serial; }
    int frameCount() const { return m_frameCount; }
    double frameRate() const { return m_frameRate; }
    std::chrono::milliseconds duration() const { return m_duration; }
    // The frame at a position from 0 to 1 of the animation.
    int frameAt(double position) const;

    // The frame drawn into a transparent picture of `pixels`, fitted inside (premultiplied ARGB).
    QImage render(int frame, QSize pixels) const;

private:
    explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation);

    std::unique_ptr<rlottie::Animation> m_animation;
    quint64 m_serial;
    int m_frameCount = 1;
    double m_frameRate = 30;
    std::chrono::milliseconds m_duration{0};
    mutable QMutex m_renderLock; // the renderer keeps per-animation state while it draws
};

} // namespace nimbrel
