/*
 * Fills a channel with a fixed set of posts dated relative to the current time. Plain posts are
 * stored as text messages; posts with a banner get a painted PNG, stored as a file first so that
 * the message can carry its URL. The table order is the storing order, so it has to run from
 * oldest to newest.
 */
#include "support/server/announcement_history.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace nimbrel::server {
namespace {

constexpr qint64 kAnnouncementHistoryMessageTypeText = 1;
constexpr qint64 kAnnouncementHistoryMessageTypeImage = 2;
constexpr int kBannerWidth = 960;
constexpr int kBannerHeight = 480;

// A picture of a post: a banner with a title, or none.
struct Banner {
    const char *title = nullptr;
    QColor from;
    QColor to;
};

// A post needs text, a banner title or both; an empty text without a banner would be stored as an
// empty text message.
struct Post {
    int minutesAgo;
    const char *text; // "" for a picture alone
    Banner banner;
};

// Keep minutesAgo falling from entry to entry: 10000 is almost seven days ago, 20 is the newest.
const Post kPosts[] = {
    {10000, "Welcome to Nimbrel News! Release notes land here.", {}},
    {8650,
     "Meet the new conversation list: pinned chats stay on top, and unread counts follow you across "
     "devices.",
     {"New conversation list", QColor(0x42, 0xa5, 0xf5), QColor(0x1a, 0x23, 0x7e)}},
    {7200,
     "Maintenance tonight from 02:00 to 02:30 UTC. Messages sent meanwhile are delivered afterwards.",
     {}},
    {5000, "Tip: press Ctrl+K to search your conversations.", {}},
    {4320, "", {"Stickers are here", QColor(0xff, 0xb7, 0x4d), QColor(0xe6, 0x4a, 0x19)}},
    {2890,
     "Channels can now be public: share the link and anyone can follow along. Owners decide who may "
     "post.",
     {}},
    {1520,
     "Dark theme, take two: softer contrast and better colours for pictures at night.",
     {"Dark theme", QColor(0x37, 0x47, 0x4f), QColor(0x10, 0x14, 0x18)}},
    {1450, "Thank you for the feedback on yesterday's survey. We read every answer.", {}},
    {300,
     "Version 1.0 is out: faster start-up and a new dark theme.",
     {"Nimbrel 1.0", QColor(0x66, 0xbb, 0x6a), QColor(0x00, 0x69, 0x5c)}},
    {95, "Tip: right-click a conversation to pin it, mute it or mark it read.", {}},
    {20, "Voice notes now show their length before you play them.", {}},
};

QByteArray paintBanner(const Banner &banner)
{
    // A new QImage has undefined pixels; the gradient below covers all of them.
    QImage image(kBannerWidth, kBannerHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Runs from the top left corner to the bottom right one.
    QLinearGradient fill(0, 0, kBannerWidth, kBannerHeight);
    fill.setColorAt(0, banner.from);
    fill.setColorAt(1, banner.to);
    p.fillRect(image.rect(), fill);
    // A few soft circles behind the title.
    p.setPen(Qt::NoPen);
    // An alpha of 28 out of 255 leaves the white at about 11 percent.
    p.setBrush(QColor(255, 255, 255, 28));
    // The centre is near (787, 96) with a radius of 180, so the circle is cut off at the top edge.
    p.drawEllipse(QPointF(kBannerWidth * 0.82, kBannerHeight * 0.2), 180, 180);
    p.drawEllipse(QPointF(kBannerWidth * 0.1, kBannerHeight * 0.95), 140, 140);
    QFont font;
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    // Margins of 48 pixels leave 864 for the title, which wraps when it is wider.
    p.drawText(image.rect().adjusted(48, 0, -48, 0), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromUtf8(banner.title));
    // Finish painting before the image is encoded.
    p.end();
    return pngBytes(image);
}

} // namespace

void seedAnnouncements(Backend &backend, const QString &channelId, const QString &authorId)
{
    // Read once, so the gaps between posts are exactly those of the table.
    const QDateTime now = clock().now();
    for (const Post &post : kPosts) {
        // For example, 300 minutes become 18000 seconds, five hours before now.
        const QDateTime at = now.addSecs(-qint64(post.minutesAgo) * 60);
        const QString text = QString::fromUtf8(post.text);
        if (!post.banner.title) {
            backend.storeHistory(channelId, authorId, kAnnouncementHistoryMessageTypeText,
                                 Json{{"text", text}}, at);
            continue;
        }
        const QByteArray png = paintBanner(post.banner);
        // The message content below needs this URL, so the file is stored first.
        const QString url =
            backend.storeFile(QStringLiteral("image"), QStringLiteral("announcement.png"), png, "image/png");
        // Width and height repeat the painted size, and size is the length of the encoded PNG in
        // bytes.
        Json content = {{"media",
                         {{"url", url},
                          {"width", kBannerWidth},
                          {"height", kBannerHeight},
                          {"size", png.size()},
                          {"mime_type", "image/png"}}}};
        // A picture alone has no "text" key at all, rather than an empty one.
        if (!text.isEmpty()) {
            content["text"] = text;
        }
        backend.storeHistory(channelId, authorId, kAnnouncementHistoryMessageTypeImage, content, at);
    }
}

} // namespace nimbrel::server
