/*
 * Checks how the media address stored in a message turns into the place a view reads from: a file
 * on disk, an address on the server, or nothing. Many checks are tables, where a _data slot builds
 * the rows and the slot of the same name fetches one row and compares it with the function's
 * answer. The rows share one message helper and one fixed server origin, which has to be in the
 * environment before addresses are resolved. The file checks write into a temporary folder shared
 * by the whole run, and the order of their steps matters because answers are remembered. The last
 * tables cover quote texts, quote thumbnails and the room kept beside a caption.
 */
#include "support/fake_platform.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <features/chat/utils/album_local_overrides.h>
#include <features/messages/widgets/album_bubble/file_presence.h>
#include <features/messages/widgets/album_bubble/media_caption.h>
#include <features/messages/widgets/message_bubble/image_viewer_request.h>
#include <features/messages/widgets/message_bubble/media_address.h>
#include <features/messages/widgets/reply_preview/reply_preview.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// QTest::addColumn and QFETCH carry values by meta type, so the type has to be declared, at global
// scope, before a table can have a column of it.
Q_DECLARE_METATYPE(nimbrel::MediaSource)

namespace {

// Expected server addresses are built from this constant, and initTestCase() exports the same
// value, so both sides of a comparison move together when it changes.
const QString kOrigin = u"http://api.test:8080"_s;
// A file of someone else's home: never read for a message from another user.
const QString kPeerPath = u"/home/peer/Pictures/secret.jpg"_s;

using Opt = std::optional<QString>;

MediaSource net(const QString &url)
{
    return MediaSource::network(url);
}

MediaSource file(const QString &path)
{
    return MediaSource::localFile(path);
}

// An image message; `own` messages are the user's, `confirmed` ones have a sequence number.
MessageItem mediaAddressPicture(Opt mediaUrl, Opt localPath = std::nullopt, bool own = false,
                                bool confirmed = true)
{
    // The defaults give a confirmed message from someone else. An "own echo" is the pair own =
    // true and confirmed = false, which gives isMe with seq 0; the tables below depend on that
    // pair to tell a path on this computer from a path on the server.
    return MessageItem({.id = u"m1"_s,
                        .senderName = u"Bob"_s,
                        .type = MessageItemType::Image,
                        .mediaUrl = std::move(mediaUrl),
                        .localPath = std::move(localPath),
                        .isMe = own,
                        .createdAt = QDateTime::currentDateTime(),
                        .seq = confirmed ? 7 : 0});
}

// Creates missing parent folders first, so callers can name nested paths such as album/one.jpg. An
// existing file is truncated and rewritten. A file that cannot be opened gives an empty string
// instead of the path.
QString mediaAddressWriteFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The bytes reach the disk when `out` is closed by its destructor on return, so the caller can
    // check the file at once.
    out.write(bytes);
    return path;
}

} // namespace

// Where each media view reads a message's pictures from, the remembered file checks, and the quote
// texts and thumbnails.
class TestMediaAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs the private slots in the order they are declared, with this one before all of
    // them. A slot whose name ends in _data is not a test itself: it fills the table for the slot
    // without the suffix.
    void initTestCase();
    void imagePicture_data();
    void imagePicture();
    void imagePictureUsesExistingLocalCopy();
    void viewer_data();
    void viewer();
    void otherRows_data();
    void otherRows();
    void videoThumbnail_data();
    void videoThumbnail();
    void albumPictures();
    void appFolders_data();
    void appFolders();
    void fileFoundOnceStaysFound();
    void undecodableFileCountsAsMissingUntilRewritten();
    void previewText_data();
    void previewText();
    void quoteThumbnail_data();
    void quoteThumbnail();
    void captionKeepsRoomForTheTime_data();
    void captionKeepsRoomForTheTime();

private:
    // The media checks look for the application's private folders on the platform.
    nimbrel::test::FakePlatform m_platform;
    // One folder for all the tests in the class, removed with the object. Each test needs a file
    // name of its own here, since the existence check remembers paths from one test to the next.
    QTemporaryDir m_dir;
};

void TestMediaAddress::initTestCase()
{
    // Set before any table is built, because the rows and the functions under test must agree on
    // the origin.
    qputenv("NIMBREL_API_HOST", kOrigin.toUtf8());
    QVERIFY(m_dir.isValid());
}

// The rows separate three outcomes: a full address is kept, a path or a relative name is put under
// the origin, and an absent or empty address gives no picture. The later rows settle when a path
// that looks like a home folder is read from disk.
void TestMediaAddress::imagePicture_data()
{
    QTest::addColumn<MessageItem>("item");
    QTest::addColumn<MediaSource>("source");

    QTest::newRow("https") << mediaAddressPicture(u"https://cdn.example.org/a.jpg"_s)
                           << net(u"https://cdn.example.org/a.jpg"_s);
    QTest::newRow("loopback http stays")
        << mediaAddressPicture(u"http://127.0.0.1:9/a.jpg"_s) << net(u"http://127.0.0.1:9/a.jpg"_s);
    QTest::newRow("/uploads") << mediaAddressPicture(u"/uploads/a.jpg"_s)
                              << net(kOrigin + u"/uploads/a.jpg"_s);
    // A relative name gains the missing slash, so uploads/a.jpg and /uploads/a.jpg end at the same
    // address.
    QTest::newRow("relative") << mediaAddressPicture(u"uploads/a.jpg"_s)
                              << net(kOrigin + u"/uploads/a.jpg"_s);
    QTest::newRow("empty") << mediaAddressPicture(u""_s) << MediaSource::none();
    QTest::newRow("none") << mediaAddressPicture(std::nullopt) << MediaSource::none();
    // Nothing in the path tells whose home it is. The message does: this one is not the user's
    // own, so the path is sent to the server and the disk is left alone.
    QTest::newRow("a peer's /home path is a server path")
        << mediaAddressPicture(kPeerPath) << net(kOrigin + kPeerPath);
    QTest::newRow("a peer's /Users path is a server path")
        << mediaAddressPicture(u"/Users/me/Pictures/a.jpg"_s) << net(kOrigin + u"/Users/me/Pictures/a.jpg"_s);
    // No test creates this file. An unconfirmed message of the user's own is enough for its path
    // to count as local.
    QTest::newRow("own echo under /home is read from disk")
        << mediaAddressPicture(u"/home/me/Pictures/a.jpg"_s, std::nullopt, true, false)
        << file(u"/home/me/Pictures/a.jpg"_s);
    // The same path and sender as the row above, but with a sequence number: once confirmed, the
    // address belongs to the server.
    QTest::newRow("own confirmed message: a server path")
        << mediaAddressPicture(u"/home/me/Pictures/a.jpg"_s, std::nullopt, true, true)
        << net(kOrigin + u"/home/me/Pictures/a.jpg"_s);
    // The address and the local path are equal here, which makes the path local even for a
    // confirmed message from someone else.
    QTest::newRow("the message's own local path")
        << mediaAddressPicture(u"/home/me/a.jpg"_s, u"/home/me/a.jpg"_s) << file(u"/home/me/a.jpg"_s);
    // Here the two differ, so the local copy would have to exist. It does not, and the picture
    // comes from the server address.
    QTest::newRow("missing local copy falls back")
        << mediaAddressPicture(u"/uploads/b.jpg"_s, u"/nowhere/b.jpg"_s)
        << net(kOrigin + u"/uploads/b.jpg"_s);
    // Equal address and local path do not help when the path begins with /uploads, which stays a
    // server path.
    QTest::newRow("a local path under /uploads is not local")
        << mediaAddressPicture(u"/uploads/b.jpg"_s, u"/uploads/b.jpg"_s)
        << net(kOrigin + u"/uploads/b.jpg"_s);
}

void TestMediaAddress::imagePicture()
{
    QFETCH(MessageItem, item);
    QTEST(imagePictureSource(item), "source");
}

// The counterpart of the "missing local copy" row: the file is really written, so it wins over the
// /uploads address.
void TestMediaAddress::imagePictureUsesExistingLocalCopy()
{
    const QString path = mediaAddressWriteFile(m_dir.filePath(u"sent.jpg"_s));
    QCOMPARE(imagePictureSource(mediaAddressPicture(u"/uploads/sent.jpg"_s, path)), file(path));
}

// Opening the viewer has rules of its own for missing addresses, and it takes a plain string with
// a flag for local files where the bubble takes a MediaSource.
void TestMediaAddress::viewer_data()
{
    QTest::addColumn<MessageItem>("item");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("localMode");

    QTest::newRow("no address: does not open")
        << mediaAddressPicture(std::nullopt) << false << QString() << false;
    // Absent and empty differ here: an absent address opens nothing, while an empty one resolves
    // to the origin with a slash. For the picture in the bubble both mean none.
    QTest::newRow("empty: the origin") << mediaAddressPicture(u""_s) << true << kOrigin + u"/"_s << false;
    QTest::newRow("/uploads") << mediaAddressPicture(u"/uploads/a.jpg"_s) << true
                              << kOrigin + u"/uploads/a.jpg"_s << false;
    QTest::newRow("own echo: local mode")
        << mediaAddressPicture(u"/home/me/a.jpg"_s, std::nullopt, true, false) << true << u"/home/me/a.jpg"_s
        << true;
    QTest::newRow("a peer's path: network")
        << mediaAddressPicture(kPeerPath) << true << kOrigin + kPeerPath << false;
}

void TestMediaAddress::viewer()
{
    QFETCH(MessageItem, item);
    QFETCH(bool, opens);
    const std::optional<ImageViewerRequest> request = imageViewerRequestFor(item);
    QCOMPARE(request.has_value(), opens);
    // The remaining columns have a meaning only for rows that open; the others stop at the
    // has_value() check.
    if (request) {
        QTEST(request->address, "address");
        QTEST(request->localMode, "localMode");
        // The title comes from the sender's name that the message helper sets. The subtitle is
        // checked only for being there, as the helper stamps messages with the current time.
        QCOMPARE(request->title, std::optional<QString>(u"Bob"_s));
        QVERIFY(!request->subtitle.isEmpty());
    }
}

// One stored value goes through three functions. They agree on ordinary addresses and part ways on
// empty, absent and loopback ones, which the last three rows pin down.
void TestMediaAddress::otherRows_data()
{
    QTest::addColumn<Opt>("value");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<Opt>("download");
    QTest::addColumn<Opt>("video");

    QTest::newRow("https") << Opt(u"https://cdn.example.org/v.m4a"_s) << u"https://cdn.example.org/v.m4a"_s
                           << Opt(u"https://cdn.example.org/v.m4a"_s)
                           << Opt(u"https://cdn.example.org/v.m4a"_s);
    QTest::newRow("/uploads") << Opt(u"/uploads/v.m4a"_s) << kOrigin + u"/uploads/v.m4a"_s
                              << Opt(kOrigin + u"/uploads/v.m4a"_s) << Opt(kOrigin + u"/uploads/v.m4a"_s);
    QTest::newRow("other /") << Opt(u"/files/v.m4a"_s) << kOrigin + u"/files/v.m4a"_s
                             << Opt(kOrigin + u"/files/v.m4a"_s) << Opt(kOrigin + u"/files/v.m4a"_s);
    QTest::newRow("relative") << Opt(u"files/v.m4a"_s) << kOrigin + u"/files/v.m4a"_s
                              << Opt(kOrigin + u"/files/v.m4a"_s) << Opt(kOrigin + u"/files/v.m4a"_s);
    // Empty becomes the origin with a slash for voice and download, but no address at all for
    // video.
    QTest::newRow("empty") << Opt(u""_s) << kOrigin + u"/"_s << Opt(kOrigin + u"/"_s) << Opt();
    // Voice returns a plain string, so even an absent value gives the origin. Download keeps
    // absent as absent.
    QTest::newRow("none") << Opt() << kOrigin + u"/"_s << Opt() << Opt();
    // Only video replaces the loopback host and port with the origin; the path and the query ?x=1
    // survive the move.
    QTest::newRow("loopback video moves to the origin")
        << Opt(u"http://localhost:3000/uploads/v.mp4?x=1"_s) << u"http://localhost:3000/uploads/v.mp4?x=1"_s
        << Opt(u"http://localhost:3000/uploads/v.mp4?x=1"_s) << Opt(kOrigin + u"/uploads/v.mp4?x=1"_s);
}

void TestMediaAddress::otherRows()
{
    QFETCH(Opt, value);
    QTEST(voicePlaybackUrl(value), "voice");
    QTEST(fileDownloadUrl(value), "download");
    QTEST(videoPlaybackUrl(value), "video");
}

// Thumbnails follow the same ownership rule as pictures: the user's own message with seq 0 may
// name a file on disk, and any other path is taken as one on the server.
void TestMediaAddress::videoThumbnail_data()
{
    QTest::addColumn<Opt>("thumbnail");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<MediaSource>("source");

    QTest::newRow("none") << Opt() << false << true << MediaSource::none();
    QTest::newRow("https") << Opt(u"https://cdn/x.jpg"_s) << false << true << net(u"https://cdn/x.jpg"_s);
    QTest::newRow("/uploads/") << Opt(u"/uploads/t.jpg"_s) << false << true
                               << net(kOrigin + u"/uploads/t.jpg"_s);
    QTest::newRow("a peer's /var path")
        << Opt(u"/var/mobile/t.jpg"_s) << false << true << net(kOrigin + u"/var/mobile/t.jpg"_s);
    QTest::newRow("a peer's /home path") << Opt(kPeerPath) << false << true << net(kOrigin + kPeerPath);
    // Own but confirmed: a /tmp path that looks local is still resolved against the origin.
    QTest::newRow("own confirmed /tmp path")
        << Opt(u"/tmp/t.jpg"_s) << true << true << net(kOrigin + u"/tmp/t.jpg"_s);
    QTest::newRow("own echo") << Opt(u"/home/me/.cache/t.jpg"_s) << true << false
                              << file(u"/home/me/.cache/t.jpg"_s);
}

void TestMediaAddress::videoThumbnail()
{
    QFETCH(Opt, thumbnail);
    QFETCH(bool, own);
    QFETCH(bool, confirmed);
    const MessageItem item(
        {.type = MessageItemType::Video, .thumbnail = thumbnail, .isMe = own, .seq = confirmed ? 3 : 0});
    QTEST(videoThumbnailSource(item), "source");
}

// An album item is looked up among the overrides first. An override counts only if its file
// exists; otherwise the item's address is resolved by the rules for the message it belongs to.
void TestMediaAddress::albumPictures()
{
    AlbumLocalOverrides overrides;
    const QString local = mediaAddressWriteFile(m_dir.filePath(u"album/one.jpg"_s));
    overrides.insert(u"/uploads/one.jpg"_s, local);
    // This file is deliberately not written, so the lookup finds an override and still has to fall
    // back to the server.
    overrides.insert(u"/uploads/gone.jpg"_s, m_dir.filePath(u"album/gone.jpg"_s));
    const MessageItem peer = mediaAddressPicture(u""_s);
    QCOMPARE(albumPictureSource(u"/uploads/one.jpg"_s, peer, overrides), file(local));
    QCOMPARE(albumPictureSource(u"/uploads/gone.jpg"_s, peer, overrides),
             net(kOrigin + u"/uploads/gone.jpg"_s));
    QCOMPARE(albumPictureSource(kPeerPath, peer, overrides), net(kOrigin + kPeerPath));
    QCOMPARE(albumPictureSource(u"b.jpg"_s, peer, overrides), net(kOrigin + u"/b.jpg"_s));
    QCOMPARE(albumPictureSource(QString(), peer, overrides), MediaSource::none());
    // The same overrides with an unconfirmed message of the user's own: a home path without an
    // override is now read from disk.
    const MessageItem echo = mediaAddressPicture(u""_s, std::nullopt, true, false);
    QCOMPARE(albumPictureSource(u"/home/me/a.jpg"_s, echo, overrides), file(u"/home/me/a.jpg"_s));
}

// The rows are built from the real writable locations, so they hold whatever the folders are
// called on the machine running them.
void TestMediaAddress::appFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QTest::newRow("data folder") << data + u"/media_cache/a.jpg"_s << true;
    QTest::newRow("cache folder") << cache + u"/chat_image_cache_v1/a.jpg"_s << true;
    // This path starts with the data folder as text but leads outside it, so the ".." parts have
    // to be resolved before the comparison.
    QTest::newRow("climbing out with ..") << data + u"/../../../etc/passwd"_s << false;
    // Comparing bare text would accept this one as well; the match has to end at a folder
    // separator.
    QTest::newRow("a sibling with the same prefix") << data + u"-evil/a.jpg"_s << false;
    QTest::newRow("the folder itself") << data << false;
    QTest::newRow("relative") << u"media_cache/a.jpg"_s << false;
}

void TestMediaAddress::appFolders()
{
    QFETCH(QString, path);
    QTEST(isInsideAppFolders(path), "inside");
    const bool inside = isInsideAppFolders(path);
    // What lies inside the application's own folders is read from disk for any message.
    QCOMPARE(imagePictureSource(mediaAddressPicture(path)).isLocal(), inside && path.startsWith(u'/'));
}

// A positive answer is remembered and a negative one is not. The steps run through it in order:
// missing, then written and found, then deleted and still reported as found.
void TestMediaAddress::fileFoundOnceStaysFound()
{
    QVERIFY(!fileExistsCached(QString()));
    const QString path = m_dir.filePath(u"later.jpg"_s);
    // Asked before the file exists, to show that this "no" does not stick when the file appears.
    QVERIFY(!fileExistsCached(path));
    mediaAddressWriteFile(path);
    QVERIFY(fileExistsCached(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(fileExistsCached(path));
}

// forgetUnreadableFile() overrules a remembered "yes" for a file that is on disk but holds no
// picture. The mark lasts until the file is written again.
void TestMediaAddress::undecodableFileCountsAsMissingUntilRewritten()
{
    const QString path = mediaAddressWriteFile(m_dir.filePath(u"broken.jpg"_s), "not a picture");
    QVERIFY(fileExistsCached(path));
    forgetUnreadableFile(path);
    QVERIFY(!fileExistsCached(path));
    // Asked twice on purpose: the first "no" must not clear the mark and let the second find the
    // file again.
    QVERIFY(!fileExistsCached(path));
    // The existing local copy is passed over in favour of the server address, the same fallback as
    // for a missing file.
    QCOMPARE(imagePictureSource(mediaAddressPicture(u"/uploads/broken.jpg"_s, path)),
             net(kOrigin + u"/uploads/broken.jpg"_s));
    // A new write of the file gives it another chance.
    QTest::qWait(20);
    // The new content differs from the old in length, 23 bytes against 13, as well as in time of
    // writing.
    mediaAddressWriteFile(path, "a longer body this time");
    QVERIFY(fileExistsCached(path));
}

// Expected texts go through the same translation lookup as the code under test, so the rows do not
// depend on the language. The nimbrel:: prefix is needed because a plain tr() inside a QObject
// class means QObject::tr().
void TestMediaAddress::previewText_data()
{
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<Opt>("fileName");
    QTest::addColumn<QString>("text");

    using T = MessageItemType;
    QTest::newRow("photo with caption") << T::Image << u" Look "_s << Opt() << u"Look"_s;
    // A caption of nothing but spaces counts as no caption, because the text is trimmed before it
    // is tested.
    QTest::newRow("photo without") << T::Image << u"  "_s << Opt() << nimbrel::tr(u"photo"_s);
    QTest::newRow("video without") << T::Video << QString() << Opt() << nimbrel::tr(u"video"_s);
    QTest::newRow("voice, always") << T::Voice << u"ignored"_s << Opt() << nimbrel::tr(u"cd_voice_message"_s);
    QTest::newRow("audio, always") << T::Audio << QString() << Opt() << nimbrel::tr(u"cd_voice_message"_s);
    QTest::newRow("file with a name") << T::File << u"x"_s << Opt(u"report.pdf"_s) << u"report.pdf"_s;
    // An empty file name falls back to the word for a file, not to the content "x".
    QTest::newRow("file, empty name") << T::File << u"x"_s << Opt(u""_s) << nimbrel::tr(u"file"_s);
    QTest::newRow("sticker name") << T::Sticker << u"Party"_s << Opt() << u"Party"_s;
    QTest::newRow("sticker without") << T::Sticker << QString() << Opt() << nimbrel::tr(u"sticker"_s);
    QTest::newRow("gif") << T::Gif << u"x"_s << Opt() << u"GIF"_s;
    QTest::newRow("location") << T::Location << u"x"_s << Opt() << nimbrel::tr(u"cd_location"_s);
    QTest::newRow("contact") << T::Contact << u"Mei"_s << Opt() << u"Mei"_s;
    QTest::newRow("contact without") << T::Contact << QString() << Opt() << nimbrel::tr(u"cd_contact_card"_s);
    QTest::newRow("album, always") << T::Album << u"{\"items\":[]}"_s << Opt() << nimbrel::tr(u"album"_s);
    QTest::newRow("text") << T::Text << u" hi "_s << Opt() << u"hi"_s;
    QTest::newRow("empty text") << T::Text << QString() << Opt() << nimbrel::tr(u"message"_s);
}

void TestMediaAddress::previewText()
{
    QFETCH(MessageItemType, type);
    QFETCH(QString, content);
    QFETCH(Opt, fileName);
    QTEST(ReplyPreview::previewText(type, content, fileName), "text");
}

// A quote can show a still picture or nothing. The rows decide, by message type, which field
// supplies it: the thumbnail for a video, the media address for a still sticker or a GIF.
void TestMediaAddress::quoteThumbnail_data()
{
    QTest::addColumn<MessageItem>("item");
    QTest::addColumn<MediaSource>("thumb");

    using T = MessageItemType;
    // The message is confirmed and no test creates the file, yet the local path is expected ahead
    // of the /uploads address.
    QTest::newRow("own photo: the local file first") << MessageItem({.type = T::Image,
                                                                     .mediaUrl = u"/uploads/p.jpg"_s,
                                                                     .localPath = u"/home/me/p.jpg"_s,
                                                                     .isMe = true,
                                                                     .seq = 4})
                                                     << file(u"/home/me/p.jpg"_s);
    QTest::newRow("video with a relative thumbnail")
        << MessageItem({.type = T::Video, .mediaUrl = u"/uploads/v.mp4"_s, .thumbnail = u"uploads/t.jpg"_s})
        << net(kOrigin + u"/uploads/t.jpg"_s);
    // The video's own address is not used as a picture, so without a thumbnail there is none.
    QTest::newRow("video without a thumbnail")
        << MessageItem({.type = T::Video, .mediaUrl = u"/uploads/v.mp4"_s}) << MediaSource::none();
    // The extension decides for stickers: .tgs gives no thumbnail, while .png in the next row
    // does.
    QTest::newRow("animated sticker: none")
        << MessageItem({.type = T::Sticker, .mediaUrl = u"/uploads/stickers/1/a.tgs"_s})
        << MediaSource::none();
    QTest::newRow("still sticker") << MessageItem(
                                          {.type = T::Sticker, .mediaUrl = u"/uploads/stickers/1/a.png"_s})
                                   << net(kOrigin + u"/uploads/stickers/1/a.png"_s);
    QTest::newRow("voice: none") << MessageItem({.type = T::Voice, .mediaUrl = u"/uploads/v.m4a"_s})
                                 << MediaSource::none();
    QTest::newRow("a peer's file:// thumbnail: none")
        << MessageItem({.type = T::Image, .thumbnail = u"file:///home/peer/x.jpg"_s}) << MediaSource::none();
    QTest::newRow("a peer's /Users path: on the server")
        << MessageItem({.type = T::Image, .mediaUrl = u"/Users/peer/x.jpg"_s})
        << net(kOrigin + u"/Users/peer/x.jpg"_s);
    QTest::newRow("https") << MessageItem({.type = T::Gif, .mediaUrl = u"https://cdn/x.gif"_s})
                           << net(u"https://cdn/x.gif"_s);
}

void TestMediaAddress::quoteThumbnail()
{
    QFETCH(MessageItem, item);
    QTEST(ReplyPreview::thumbForMessage(item), "thumb");
}

// The gaps add up from parts: 34 as a base, 20 more for a status and 36 more for the edited label.
// An own edited message therefore needs 34 + 20 + 36 = 90, and someone else's 34 + 36 = 70.
void TestMediaAddress::captionKeepsRoomForTheTime_data()
{
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<double>("gap");

    QTest::newRow("other's") << false << false << 34.0;
    QTest::newRow("own, with a status") << true << false << 54.0;
    QTest::newRow("own, edited") << true << true << 90.0;
    QTest::newRow("other's, edited") << false << true << 70.0;
}

void TestMediaAddress::captionKeepsRoomForTheTime()
{
    QFETCH(bool, status);
    QFETCH(bool, edited);
    QFETCH(double, gap);
    QCOMPARE(MediaCaption::trailingGap(status, edited), gap);
    // A caption that just fits without the room takes one more row with it.
    MediaCaption::Inputs in;
    // Status and edited label stay unset unless the row asks for them, so the caption reserves the
    // same gap as the direct call above.
    in.caption = u"ab"_s;
    in.time = u"10:00"_s;
    if (status) {
        in.status = MessageStatus::Read;
    }
    if (edited) {
        in.editedLabel = u"edited"_s;
    }
    MediaCaption caption(in);
    const double roomy = caption.heightForWidth(400);
    // The width follows the gap, so each row is equally tight: 20 + 34 + 5 = 59 for the first and
    // 20 + 90 + 5 = 115 for the third.
    const double tight = caption.heightForWidth(20 + gap + 5);
    QVERIFY2(tight > roomy, qPrintable(u"%1 vs %2"_s.arg(tight).arg(roomy)));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// after it, as the last line does.
NIMBREL_TEST_MAIN(TestMediaAddress)
#include "tst_media_address.moc"
