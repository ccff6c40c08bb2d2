/*
 * Fills demo chats with pictures, videos, files, links and voice notes, generating the media
 * instead of loading it from disk. A helper bound to one chat stores each file with the backend,
 * puts the URL it gets back into the message content and adds the message to the chat's history.
 * It also keeps a running time, so the order of the calls is the order of the conversation. One
 * seeder creates its own group, the other writes into a chat that the caller names.
 */
#include "support/server/profile_media_demo.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/demo_video.h"

#include <core/services/voice_record_service.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

namespace {

constexpr qint64 kProfileMediaDemoText = 1;
constexpr qint64 kProfileMediaDemoImage = 2;
constexpr qint64 kProfileMediaDemoVideo = 3;
constexpr qint64 kProfileMediaDemoVoice = 4;
constexpr qint64 kProfileMediaDemoFile = 5;
constexpr int kGroupMedia = 45;
constexpr int kVideoEvery = 7; // every seventh item of the group's grid is a video
// A short, small clip: it is made at every start of the server.
constexpr int kClipWidth = 240;
constexpr int kClipHeight = 136;
constexpr int kClipSeconds = 4;
// The group's items start this many minutes ago, one a minute.
constexpr int kGroupStartMinutesAgo = 4000;

// A numbered tile in its own colours.
QByteArray galleryPicture(int index, int width, int height)
{
    // The key holds all that the drawing depends on: index, width and height. A new input to the
    // picture has to go into the key too, or different pictures would share one entry.
    return memoisedPng(u"gallery/%1/%2x%3"_s.arg(index).arg(width).arg(height), [&] {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        // The hue moves by 0.13 per index and wraps at 1, so neighbours differ clearly. Index 3
        // gives 0.39, and index 10 gives 1.3, which becomes 0.3.
        const double hue = std::fmod(0.13 * index, 1.0);
        p.fillRect(image.rect(), QColor::fromHsvF(hue, 0.35, 0.92));
        p.setPen(Qt::NoPen);
        // Half a turn round the colour wheel gives the disc the hue opposite the background: 0.39
        // becomes 0.89, and 0.7 becomes 0.2.
        p.setBrush(QColor::fromHsvF(std::fmod(hue + 0.5, 1.0), 0.55, 0.7));
        p.drawEllipse(QPointF(width * 0.7, height * 0.35), width * 0.18, width * 0.18);
        p.setBrush(QColor::fromHsvF(hue, 0.6, 0.5));
        p.drawRect(QRectF(0, height * 0.72, width, height * 0.28));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(height / 5);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(width * 0.06, height * 0.05, width, height * 0.3), Qt::AlignLeft | Qt::AlignTop,
                   u"#%1"_s.arg(index + 1));
        // Painting ends before the image is returned, so no painter is still active on it when it
        // is handed over.
        p.end();
        return image;
    });
}

// Writes messages into one chat as if they had been sent a minute apart. It keeps the time of the
// next message, the clip once made and the count of voice notes, so one object should write the
// whole conversation. It refers to the backend without owning it, and the backend must outlive it.
class Sender {
public:
    Sender(Backend &backend, QString chatId, QDateTime from)
        : m_backend(backend)
        , m_chatId(std::move(chatId))
        , m_at(std::move(from))
    {
    }

    void send(const QString &sender, qint64 type, const Json &content)
    {
        // The message takes the current time and only then does the time move on, so the first one
        // is stamped exactly with the constructor's `from`.
        m_backend.storeHistory(m_chatId, sender, type, content, m_at);
        m_at = m_at.addSecs(60);
    }

    void picture(const QString &sender, int index)
    {
        // One index in three is upright, so that the grid mixes shapes: 1, 4 and 7 are 360 by 480,
        // while 0, 2 and 3 are 480 by 320.
        const int w = index % 3 == 1 ? 360 : 480;
        const int h = index % 3 == 1 ? 480 : 320;
        const QByteArray png = galleryPicture(index, w, h);
        const QString url =
            m_backend.storeFile(u"image"_s, u"gallery-%1.png"_s.arg(index + 1), png, "image/png");
        send(sender, kProfileMediaDemoImage,
             Json{{"media", Json{{"url", url},
                                 {"width", w},
                                 {"height", h},
                                 {"size", png.size()},
                                 {"mime_type", "image/png"}}}});
    }

    void video(const QString &sender)
    {
        // The clip and its poster are made and stored on the first video only. Later videos of
        // this object are new messages that point to the same two URLs.
        if (m_videoUrl.isEmpty()) {
            m_clip = makeDemoVideo(kClipWidth, kClipHeight, kClipSeconds);
            m_videoUrl =
                m_backend.storeFile(u"video"_s, u"gallery-clip.avi"_s, m_clip.avi, "video/x-msvideo");
            m_posterUrl = m_backend.storeFile(u"image"_s, u"gallery-clip.png"_s, pngBytes(m_clip.firstFrame),
                                              "image/png");
        }
        send(sender, kProfileMediaDemoVideo,
             Json{{"media", Json{{"url", m_videoUrl},
                                 {"thumbnail", m_posterUrl},
                                 {"width", m_clip.width},
                                 {"height", m_clip.height},
                                 {"duration", m_clip.durationMs},
                                 {"size", m_clip.avi.size()},
                                 {"mime_type", "video/x-msvideo"}}}});
    }

    void file(const QString &sender, const QString &name, qint64 size, const char *mime)
    {
        // The content is filler of exactly the stated size, so the size in the message agrees with
        // the stored bytes. The name and MIME type alone make it look like a real document.
        QByteArray bytes(size, 'x');
        const QString url = m_backend.storeFile(u"file"_s, name, bytes, mime);
        send(sender, kProfileMediaDemoFile,
             Json{{"file", Json{{"url", url}, {"name", name}, {"size", size}, {"mime_type", mime}}}});
    }

    void voice(const QString &sender, qint64 ms)
    {
        // Notes of equal length share their generated bytes, but the counter still gives each its
        // own file name, starting with "note-1.wav".
        const QByteArray wav =
            memoisedBytes(u"voice-note/%1"_s.arg(ms), [ms] { return generatedVoiceNote(ms); });
        const QString url =
            m_backend.storeFile(u"voice"_s, u"note-%1.wav"_s.arg(++m_voices), wav, "audio/wav");
        send(sender, kProfileMediaDemoVoice,
             Json{{"voice", Json{{"url", url}, {"duration", ms}, {"size", wav.size()}}}});
    }

    void say(const QString &sender, const char *text)
    {
        // The literals hold UTF-8, such as the "é" in "café", and must be decoded as such.
        send(sender, kProfileMediaDemoText, Json{{"text", QString::fromUtf8(text)}});
    }

private:
    Backend &m_backend;
    QString m_chatId;
    QDateTime m_at;
    DemoVideo m_clip;
    QString m_videoUrl;
    QString m_posterUrl;
    int m_voices = 0;
};

} // namespace

QString seedSharedMediaGroup(Backend &backend, const QHash<QString, QString> &ids)
{
    // A name that is not in `ids` yields an empty id here, with no error, so the map must hold all
    // four.
    const QString bob = ids.value(u"bob"_s);
    const QString alice = ids.value(u"alice"_s);
    const QString carol = ids.value(u"carol"_s);
    const QString mei = ids.value(u"mei"_s);
    Backend::NewChat gallery;
    gallery.type = Backend::ChatType::Group;
    gallery.name = u"Gallery Walk"_s;
    gallery.description = u"Everything we shot, read and recorded on the city walks."_s;
    gallery.ownerId = bob;
    gallery.memberIds = {alice, carol, mei};
    gallery.avatar = backend.storeFile(
        u"avatar"_s, u"gallery.png"_s,
        paintAvatarPng(u"GW"_s, QColor(0xa5, 0xd6, 0xa7), QColor(0x1b, 0x5e, 0x20)), "image/png");
    const QString chatId = backend.addChat(gallery);

    // 4000 minutes are 240000 seconds, so the chat opens 2 days, 18 hours and 40 minutes ago. The
    // 63 messages below take 62 minutes from first to last, so they all stay in the past. A much
    // longer list would need an earlier start.
    Sender s(backend, chatId, clock().now().addSecs(-qint64(kGroupStartMinutesAgo) * 60));
    const QStringList people = {bob, alice, carol, mei};
    s.say(bob, "Post everything from the walks here, the profile lists it all.");
    for (int i = 0; i < kGroupMedia; ++i) {
        const QString &who = people[i % people.size()];
        // With 45 items the videos fall on i = 6, 13, 20, 27, 34 and 41, which leaves 39 pictures.
        // A picture keeps its place in the grid as its number, so "#7" is skipped.
        if (i % kVideoEvery == kVideoEvery - 1) {
            s.video(who);
        } else {
            s.picture(who, i);
        }
    }
    s.file(carol, u"Walk schedule.pdf"_s, 182340, "application/pdf");
    s.file(bob, u"Route notes.docx"_s, 24310,
           "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    s.file(mei, u"Costs.xlsx"_s, 1536, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    s.file(alice, u"Slides.pptx"_s, 2 * 1024 * 1024,
           "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    s.file(carol, u"raw-shots.zip"_s, 1048576, "application/zip");
    s.file(bob, u"street-sounds.mp3"_s, 512000, "audio/mpeg");
    s.file(mei, u"timelapse.mov"_s, 3 * 1024 * 1024, "video/quicktime");
    s.file(alice, u"contact-sheet.jpg"_s, 84000, "image/jpeg");
    s.file(bob, u"README"_s, 900, "text/plain");
    s.say(alice, "Map of the old town: https://example.org/maps/old-town");
    s.say(carol, "Two good reads: https://example.org/light and http://example.com/street-photo, enjoy");
    s.say(mei, "Tickets https://example.org/tickets, museum https://example.org/museum?day=sat and "
               "the café https://example.com/cafe");
    s.say(bob, "Weather for Saturday: https://example.org/weather/saturday");
    s.voice(bob, 4200);
    s.voice(alice, 2600);
    s.voice(mei, 9800);
    s.say(carol, "See you all on Saturday at the clock tower");
    return chatId;
}

void seedSharedMediaPair(Backend &backend, const QString &chatId, const QString &userA, const QString &userB,
                         const QDateTime &from)
{
    Sender s(backend, chatId, from);
    // Indexes from 101 on keep these pictures apart from the group's, which use 0 to 44. Of the
    // three, only 103 is upright, since 103 % 3 is 1.
    s.picture(userB, 101);
    s.picture(userA, 102);
    s.video(userB);
    s.picture(userB, 103);
    s.file(userB, u"Changelog draft.pdf"_s, 48213, "application/pdf");
    s.file(userA, u"notes.txt"_s, 1536, "text/plain");
    s.say(userB, "Release checklist: https://example.org/release/checklist");
    s.say(userA, "And the dashboard https://example.org/ci and https://example.org/ci/history");
    s.voice(userB, 5200);
    s.voice(userA, 3100);
}

} // namespace nimbrel::server
