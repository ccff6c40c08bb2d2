/*
 * Stores a generated video clip, its poster and a set of drawn pictures as backend files, then
 * adds four messages to an existing conversation that refer to them by URL. Files are stored first
 * because the message content carries the URLs that storing returns. Both single-video messages
 * and the second album share one stored clip and poster. Message times come from a counter that
 * moves on one minute per message, so the order of the calls is the order in the conversation.
 */
#include "support/server/media_demo.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/demo_video.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

namespace {

constexpr qint64 kMediaDemoVideo = 3;
constexpr qint64 kMediaDemoAlbum = 20;
// Just after the bubble tour of the same conversation.
constexpr int kMediaDemoStartMinutesAgo = 2860;

// One picture of an album: a landscape in its own colours with its number in the corner.
QByteArray albumPicture(int index, int width, int height)
{
    // The key has to name everything that changes the drawing: index, width and height. Leave one
    // out and two different pictures would share a cached PNG.
    return memoisedPng(u"album/%1/%2x%3"_s.arg(index).arg(width).arg(height), [&] {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Hues live in 0 to 1, so sums wrap with fmod: index 8 gives 0.56 + 0.5 = 1.06, which
        // becomes 0.06.
        const double hue = std::fmod(0.07 * index + 0.5, 1.0);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromHsvF(hue, 0.45, 0.95));
        sky.setColorAt(1, QColor::fromHsvF(std::fmod(hue + 0.1, 1.0), 0.6, 0.75));
        p.fillRect(image.rect(), sky);
        QPainterPath hill;
        hill.moveTo(0, height * 0.8);
        hill.cubicTo(width * 0.3, height * (0.45 + 0.03 * (index % 4)), width * 0.6, height * 0.9, width,
                     height * 0.6);
        hill.lineTo(width, height);
        hill.lineTo(0, height);
        p.fillPath(hill, QColor::fromHsvF(std::fmod(hue + 0.35, 1.0), 0.5, 0.45));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(std::max(16, height / 8));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(width * 0.05, height * 0.04, width * 0.9, height * 0.3),
                   Qt::AlignLeft | Qt::AlignTop, QString::number(index + 1));
        // Painting has to finish before the image is handed back.
        p.end();
        return image;
    });
}

Json mediaEntry(const QString &url, int width, int height, qint64 size, const char *mime)
{
    return Json{{"url", url}, {"width", width}, {"height", height}, {"size", size}, {"mime_type", mime}};
}

} // namespace

void seedMediaDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &chatId)
{
    const QDateTime now = clock().now();
    int minute = 0;
    // Each call returns a time one minute later than the call before: 2860 minutes ago, then 2859,
    // 2858 and 2857. Call it once per message.
    const auto at = [&] { return now.addSecs(-qint64(kMediaDemoStartMinutesAgo - minute++) * 60); };

    const DemoVideo clip = makeDemoVideo();
    const QString videoUrl = backend.storeFile(u"video"_s, u"ridge.avi"_s, clip.avi, "video/x-msvideo");
    const QString posterUrl =
        backend.storeFile(u"image"_s, u"ridge-poster.png"_s, pngBytes(clip.firstFrame), "image/png");
    const auto video = [&](const char *caption) {
        Json media = mediaEntry(videoUrl, clip.width, clip.height, clip.avi.size(), "video/x-msvideo");
        media["thumbnail"] = posterUrl;
        media["duration"] = clip.durationMs;
        return Json{{"media", media}, {"text", QString::fromUtf8(caption)}};
    };
    backend.addMessage(chatId, ids.value(u"carol"_s), kMediaDemoVideo, video(""), at());
    backend.addMessage(chatId, ids.value(u"alice"_s), kMediaDemoVideo,
                       video("Sunrise from the ridge, six seconds of it"), at());

    // `first` offsets the picture index, so the second album, starting at 5, continues the
    // numbering of the first instead of repeating its pictures and file names.
    const auto album = [&](int count, int first, const char *caption, bool withVideo) {
        Json medias = Json::array();
        for (int i = 0; i < count; ++i) {
            // The fifth item becomes the video and its picture index is skipped: with first = 5,
            // index 9 is not drawn, leaving eleven pictures and one video in the album of twelve.
            if (withVideo && i == 4) {
                Json media =
                    mediaEntry(videoUrl, clip.width, clip.height, clip.avi.size(), "video/x-msvideo");
                media["thumbnail"] = posterUrl;
                media["duration"] = clip.durationMs;
                medias.push_back(media);
                continue;
            }
            // Every third item, starting with the second, is portrait (600 x 800) and the others
            // are landscape (900 x 600), so an album mixes shapes.
            const int w = i % 3 == 1 ? 600 : 900;
            const int h = i % 3 == 1 ? 800 : 600;
            const QByteArray png = albumPicture(first + i, w, h);
            const QString url =
                backend.storeFile(u"image"_s, u"album-%1.png"_s.arg(first + i), png, "image/png");
            medias.push_back(mediaEntry(url, w, h, png.size(), "image/png"));
        }
        Json content{{"medias", medias}};
        content["text"] = QString::fromUtf8(caption);
        return content;
    };
    backend.addMessage(chatId, ids.value(u"mei"_s), kMediaDemoAlbum,
                       album(5, 0, "Weekend hike: five from the top", false), at());
    backend.addMessage(chatId, ids.value(u"bob"_s), kMediaDemoAlbum, album(12, 5, "", true), at());
}

} // namespace nimbrel::server
