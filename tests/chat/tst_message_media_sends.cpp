/*
 * Drives the message list's send calls from end to end and checks each one in three places: the
 * item the list shows, the requests the local server recorded and the rows in storage. A test that
 * has to see the local copy begins the send with start(), reads mine() while the send is under way
 * and then settles on the returned flag; the others use send(), which waits for the end. Replies
 * are scripted with server overrides, which must be in place before the send begins. Names with a
 * time in them can be predicted because they come from the session's clock.
 */
#include "support/conversation_session.h"
#include "support/fake_video_thumbnailer.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/chat/utils/album_content.h>
#include <features/chat/utils/album_local_overrides.h>
#include <features/real_name/providers/real_name_gate.h>
#include <features/real_name/providers/real_name_provider.h>
#include <features/stickers/models/sticker.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::AlbumInputItem;
using nimbrel::Json;
using nimbrel::MessageItem;
using nimbrel::MessageItemType;
using nimbrel::MessageListNotifier;
using nimbrel::MessageStatus;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

// The user's own pictures, videos, voice notes, files, stickers and albums against the local
// server: what is uploaded under which name, the message that names the uploads, and the local copy
// from its first showing to sent or failed.
class TestMessageMediaSends : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so no
    // row sees another row's messages, recorded requests or files. A slot ending in _data supplies
    // the rows for the slot of the same name without that ending.
    void init();
    void cleanup();
    void singleSends_data();
    void singleSends();
    void fileNames_data();
    void fileNames();
    void mimeTypes_data();
    void mimeTypes();
    void missingFiles_data();
    void missingFiles();
    void gateClosedStopsEverySend();
    void posterFailures_data();
    void posterFailures();
    void voiceReplyWithoutSize();
    void stickers();
    void oneItemAlbums_data();
    void oneItemAlbums();
    void albumLeavesOutFailedUploads();
    void albumWithNothingUploadedIsNeverStored();

private:
    MessageListNotifier &list() { return m_s->list(); }
    nimbrel::test::TestServer &server() { return m_s->server(); }
    // The default content is 11 bytes long, which is where each "size" of 11 in the expected
    // messages comes from.
    QString makeFile(const QString &name, const QByteArray &bytes = "media bytes");
    // Sends and waits for the send to end.
    bool send(QCoro::Task<> task) { return m_s->finish(std::move(task)); }
    // The kind is the last part of the upload path. A video's poster is uploaded as an image, so
    // uploadsTo("image") also finds posters when a video was sent.
    QList<ServerRequest> uploadsTo(const QString &kind)
    {
        return server()->requestsTo("POST", u"/upload/"_s + kind);
    }
    // Needs at least one message to have reached the server with a JSON body, since last() may not
    // be called on an empty list. Tests that expect no message count the requests instead.
    Json lastMessageBody() { return *server()->requestsTo("POST", u"/message/send"_s).last().json; }
    // The user's own item at the head of the list (the markers of flushFrames are bob's).
    MessageItem mine();
    // Read it as the time of the send only while the clock has not been moved since.
    QString stamp() const { return QString::number(m_s->clock().nowMs()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::test::FakeVideoThumbnailer> m_thumbnails;
    std::unique_ptr<nimbrel::test::ConversationSession> m_s;
    // The sink writes into this list through the captured this pointer, so the list is declared
    // before m_sink and outlives it when the members are destroyed.
    QStringList m_log;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
};

void TestMessageMediaSends::init()
{
    m_log.clear();
    // The sink goes in first so that lines logged while the session starts up are caught too.
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_dir = std::make_unique<QTemporaryDir>();
    m_thumbnails = std::make_unique<nimbrel::test::FakeVideoThumbnailer>();
    m_s = std::make_unique<nimbrel::test::ConversationSession>();
    QVERIFY(m_s->isReady());
    // Puts the application's directories inside the temporary one, so whatever is written there
    // goes away with m_dir in cleanup().
    nimbrel::platform().setDirectories(nimbrel::AppDirectories::under(m_dir->filePath(u"app"_s)));
}

void TestMessageMediaSends::cleanup()
{
    // A gate that a test closed is opened again here. It has to happen before the session is
    // reset, because the container that holds both providers belongs to the session's account.
    if (m_s->account().container().read(nimbrel::realNameGateProvider).blocked()) {
        m_s->account().container().read(nimbrel::realNameProvider).reset();
    }
    // The session goes first, while the thumbnailer, the directory and the log sink it may still
    // use are alive. The sink goes last and so hears the lines of the shutdown as well.
    m_s.reset();
    m_thumbnails.reset();
    m_dir.reset();
    m_sink.reset();
}

// WriteOnly truncates, so a second call with the same name replaces the content. The file is
// closed when the function returns, so the bytes are on disk before the caller passes the path on.
QString TestMessageMediaSends::makeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return path;
}

MessageItem TestMessageMediaSends::mine()
{
    // The search runs from the head, so of several own items the first in the list wins. With no
    // own item the result is an empty MessageItem, which must not be dereferenced; callers use it
    // only where a copy has to be showing.
    const auto it = std::find_if(list().state().cbegin(), list().state().cend(),
                                 [](const MessageItem &item) { return item->isMe; });
    return it == list().state().cend() ? MessageItem() : *it;
}

// --- one file -------------------------------------------------------------------------------------

void TestMessageMediaSends::singleSends_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<QString>>("caption");
    QTest::addColumn<QString>("partName"); // {ms}: the clock's milliseconds
    QTest::addColumn<qint64>("type");
    QTest::addColumn<Json>("content"); // the message's content, "url" and "thumbnail" left out

    const std::optional<QString> none;
    // The caption is trimmed, and the extension is lowered for both the upload name and the type:
    // "Beach.PNG" goes up as image_{ms}.png with image/png. The rest of the picked name is not
    // used.
    QTest::newRow("picture")
        << u"image"_s << u"Beach.PNG"_s << std::optional<QString>(u"  sunny  "_s) << u"image_{ms}.png"_s
        << qint64(2)
        << Json{{"text", "sunny"},
                {"media", {{"width", 640}, {"height", 480}, {"size", 11}, {"mime_type", "image/png"}}}};
    // A caption that is empty after trimming leaves the "text" key out altogether instead of
    // sending an empty string.
    QTest::newRow("picture with a caption of spaces")
        << u"image"_s << u"shot.jpeg"_s << std::optional<QString>(u"   "_s) << u"image_{ms}.jpeg"_s
        << qint64(2)
        << Json{{"media", {{"width", 640}, {"height", 480}, {"size", 11}, {"mime_type", "image/jpeg"}}}};
    QTest::newRow("video") << u"video"_s << u"clip.mov"_s << std::optional<QString>(u"look"_s)
                           << u"video_{ms}.mov"_s << qint64(3)
                           << Json{{"text", "look"},
                                   {"media",
                                    {{"width", 1280},
                                     {"height", 720},
                                     {"duration", 4200},
                                     {"size", 11},
                                     {"mime_type", "video/quicktime"}}}};
    // An extension the shared type table does not know still gets a video type, built from the
    // lowered extension: "MKV" becomes video/mkv, not application/octet-stream.
    QTest::newRow("video of another kind")
        << u"video"_s << u"clip.MKV"_s << none << u"video_{ms}.mkv"_s << qint64(3)
        << Json{{"media",
                 {{"width", 1280},
                  {"height", 720},
                  {"duration", 4200},
                  {"size", 11},
                  {"mime_type", "video/mkv"}}}};
    // A voice note is named .m4a whatever the recorded file is called, here rec.aac, and its
    // content carries no mime type.
    QTest::newRow("voice note") << u"voice"_s << u"rec.aac"_s << none << u"voice_{ms}.m4a"_s << qint64(4)
                                << Json{{"voice", {{"duration", 5300}, {"size", 11}}}};
    // The name and the type both come from the display name given to the call. The name on disk,
    // notes.bin, shows up nowhere in the request.
    QTest::newRow("file")
        << u"file"_s << u"notes.bin"_s << none << u"Q3 report.PPTX"_s << qint64(5)
        << Json{{"file",
                 {{"name", "Q3 report.PPTX"}, {"size", 11}, {"mime_type", "application/vnd.ms-powerpoint"}}}};
}

void TestMessageMediaSends::singleSends()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(std::optional<QString>, caption);
    QFETCH(QString, partName);
    QFETCH(qint64, type);
    QFETCH(Json, content);

    const QString path = makeFile(file);
    // start() instead of send(), because the local copy has to be looked at before the upload is
    // answered.
    std::shared_ptr<bool> done;
    if (kind == u"image") {
        done = m_s->start(list().sendImageMessage(path, 640, 480, caption));
    } else if (kind == u"video") {
        done = m_s->start(list().sendVideoMessage(path, {1280, 720, 4200, caption}));
    } else if (kind == u"voice") {
        done = m_s->start(list().sendVoiceMessage(path, 5300));
    } else {
        done = m_s->start(list().sendFileMessage(path, u"Q3 report.PPTX"_s));
    }
    // The local copy shows at once.
    const MessageItem echo = mine();
    QCOMPARE(echo->status, MessageStatus::Sending);
    QCOMPARE(echo->senderName, u"我"_s);
    // Voice notes and files have no caption, so their copy has empty content. For the others a
    // caption of three spaces is expected as an empty string, just like no caption at all.
    QCOMPARE(echo->content,
             kind == u"image" || kind == u"video" ? caption.value_or(QString()).trimmed() : QString());
    QCOMPARE(echo->mediaUrl, std::optional<QString>(path));
    QVERIFY(m_s->settle([&] { return *done; }));

    const QList<ServerRequest> uploads = uploadsTo(kind);
    QCOMPARE(uploads.size(), 1);
    const nimbrel::server::MultipartPart *part = uploads.first().part(u"file"_s);
    QVERIFY(part);
    // The stamp is taken after the send has ended and still has to match exactly, which holds
    // because the clock stands still during the send.
    QCOMPARE(part->fileName, QString(partName).replace(u"{ms}"_s, stamp()));
    QCOMPARE(part->data, QByteArray("media bytes"));
    // Only voice uploads carry the duration as a form field of its own. A video's duration travels
    // in the message alone. A part that is not there reads as an empty string here.
    const nimbrel::server::MultipartPart *duration = uploads.first().part(u"duration"_s);
    QCOMPARE(duration ? duration->text() : QString(), kind == u"voice" ? u"5300"_s : QString());

    Json body = lastMessageBody();
    QCOMPARE(body.at("type"), type);
    // The copy's id doubles as the client_msg_id, and that is how the sent message is matched to
    // the copy already in the list.
    QCOMPARE(nimbrel::test::jsonText(body, "client_msg_id"), echo->id);
    QVERIFY(!body.contains("reply_to"));
    // A copy to be cut down: the url and the thumbnail are chosen by the server, so they are
    // checked separately and erased before the rest is compared with the row's content.
    Json sent = body.at("content");
    // The content has one holder object, "media" for pictures and videos, "voice" or "file" for
    // the other two.
    const char *holder = sent.contains("media") ? "media" : sent.contains("voice") ? "voice" : "file";
    const QString url = nimbrel::test::jsonText(sent.at(holder), "url");
    QVERIFY2(url.startsWith(u"/uploads/"_s + kind + u'/'), qPrintable(url));
    sent.at(holder).erase("url");
    std::optional<QString> thumbnailUrl;
    if (sent.at(holder).contains("thumbnail")) {
        thumbnailUrl = nimbrel::test::jsonText(sent.at(holder), "thumbnail");
        sent.at(holder).erase("thumbnail");
    }
    QCOMPARE(sent, content);

    const MessageItem done_ = mine();
    QCOMPARE(done_->status, MessageStatus::Sent);
    // Once sent, the item takes the server's id and keeps the old local id as clientMsgId. Its
    // media url moves from the picked path to the uploaded one.
    QCOMPARE(done_->clientMsgId, std::optional<QString>(echo->id));
    QCOMPARE(done_->id, m_s->serverChat().messages.back().msgId);
    QCOMPARE(done_->mediaUrl, std::optional<QString>(url));
    if (kind == u"video") {
        // The poster: made before the copy showed, uploaded after the video.
        QCOMPARE(m_thumbnails->requests.size(), 1);
        QCOMPARE(m_thumbnails->requests.first().maxWidth, 320);
        QCOMPARE(m_thumbnails->requests.first().quality, 75);
        QCOMPARE(m_thumbnails->requests.first().time, nimbrel::Millis(0));
        QCOMPARE(uploadsTo(u"image"_s).size(), 1);
        QCOMPARE(uploadsTo(u"image"_s).first().part(u"file"_s)->fileName, u"thumb_%1.jpg"_s.arg(stamp()));
        QVERIFY(thumbnailUrl && thumbnailUrl->startsWith(u"/uploads/image/"_s));
        QCOMPARE(done_->thumbnail, thumbnailUrl);
    } else {
        QVERIFY(!thumbnailUrl);
    }
    // Exactly one row, under the server's id: the local copy must not stay behind in storage as a
    // second message. The row is waited for, so the check does not depend on the write being
    // finished when the send ends.
    QVERIFY(m_s->settle([&] {
        const auto rows = m_s->storedRows();
        return rows.size() == 1 && rows.first().id == done_->id &&
               rows.first().status == nimbrel::storage::MsgStatus::Sent;
    }));
}

void TestMessageMediaSends::fileNames_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("partName");
    QTest::addColumn<QString>("mimeType");

    // The case of the shown name is kept, and only the type lookup works on the lowered extension.
    QTest::newRow("an upper-case extension")
        << u"Slides.PPTX"_s << u"Slides.PPTX"_s << u"application/vnd.ms-powerpoint"_s;
    QTest::newRow("no dot") << u"README"_s << u"README"_s << u"application/octet-stream"_s;
    // Only the separators go, the dots stay: "../../etc/passwd.pdf" loses its three slashes and
    // becomes "....etcpasswd.pdf". The extension survives, so the type is still application/pdf.
    QTest::newRow("path separators are left out")
        << u"../../etc/passwd.pdf"_s << u"....etcpasswd.pdf"_s << u"application/pdf"_s;
    QTest::newRow("backslashes too") << u"..\\..\\boot.ini"_s << u"....boot.ini"_s
                                     << u"application/octet-stream"_s;
    // Carriage return and line feed would end a header line inside the multipart body, so they are
    // dropped from the part's name. The colon, the space and the quote are kept.
    QTest::newRow("control characters are left out")
        << u"a\r\nContent-Type: x\".zip"_s << u"aContent-Type: x\".zip"_s << u"application/zip"_s;
    // A name made up of separators alone would leave an empty part name, so "file" takes its
    // place.
    QTest::newRow("nothing left") << u"//"_s << u"file"_s << u"application/octet-stream"_s;
}

void TestMessageMediaSends::fileNames()
{
    QFETCH(QString, displayName);
    QFETCH(QString, partName);
    QFETCH(QString, mimeType);

    QVERIFY(send(list().sendFileMessage(makeFile(u"picked.bin"_s), displayName)));
    QCOMPARE(uploadsTo(u"file"_s).size(), 1);
    QCOMPARE(uploadsTo(u"file"_s).first().part(u"file"_s)->fileName, partName);
    // The message keeps the name the user sees.
    const Json file = lastMessageBody().at("content").at("file");
    // The cleaning applies to the upload's part name alone; the message and the list item both
    // carry the display name unchanged.
    QCOMPARE(nimbrel::test::jsonText(file, "name"), displayName);
    QCOMPARE(nimbrel::test::jsonText(file, "mime_type"), mimeType);
    QCOMPARE(mine()->fileName, std::optional<QString>(displayName));
    QCOMPARE(mine()->status, MessageStatus::Sent);
}

void TestMessageMediaSends::mimeTypes_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("mimeType");

    const std::pair<const char *, const char *> table[] = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"heic", "image/heic"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.ms-excel"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.ms-powerpoint"},
        {"zip", "application/zip"},
        {"rar", "application/x-rar-compressed"},
        {"txt", "application/octet-stream"},
        {"PNG", "application/octet-stream"}, // the callers lower the extension first
        {"", "application/octet-stream"},
    };
    // The lookup matches exact lower-case extensions and gives application/octet-stream for
    // anything else, the empty string included. The empty extension needs a row title of its own,
    // since the title is otherwise the extension itself.
    for (const auto &[ext, type] : table) {
        QTest::addRow("%s", *ext ? ext : "(empty)") << QString::fromLatin1(ext) << QString::fromLatin1(type);
    }
}

void TestMessageMediaSends::mimeTypes()
{
    QFETCH(QString, ext);
    QFETCH(QString, mimeType);
    QCOMPARE(MessageListNotifier::mimeTypeForExtension(ext), mimeType);
}

// --- failures -------------------------------------------------------------------------------------

void TestMessageMediaSends::missingFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("picture") << u"image"_s;
    QTest::newRow("video") << u"video"_s;
    QTest::newRow("voice note") << u"voice"_s;
    QTest::newRow("file") << u"file"_s;
}

void TestMessageMediaSends::missingFiles()
{
    QFETCH(QString, kind);

    // The path is never created. A missing file has to be noticed before any request goes out, and
    // the failed copy stays both in the list and in storage, so it is still there as Failed later.
    const QString gone = m_dir->filePath(u"gone.mp4"_s);
    if (kind == u"image") {
        QVERIFY(send(list().sendImageMessage(gone, std::nullopt, std::nullopt)));
    } else if (kind == u"video") {
        QVERIFY(send(list().sendVideoMessage(gone)));
    } else if (kind == u"voice") {
        QVERIFY(send(list().sendVoiceMessage(gone, 1000)));
    } else {
        QVERIFY(send(list().sendFileMessage(gone, u"gone.mp4"_s)));
    }
    QCOMPARE(list().state().size(), 1);
    QCOMPARE(mine()->status, MessageStatus::Failed);
    if (kind == u"file") {
        // The size of a file that cannot be found is given as 0, not left unset.
        QCOMPARE(mine()->mediaSize, std::optional<qint64>(0));
    }
    QCOMPARE(m_s->requests("POST", u"/upload/"_s + kind), 0);
    QCOMPARE(m_s->requests("POST", u"/message/send"_s), 0);
    QVERIFY(m_s->settle([&] {
        const auto rows = m_s->storedRows();
        return rows.size() == 1 && rows.first().status == nimbrel::storage::MsgStatus::Failed;
    }));
}

void TestMessageMediaSends::gateClosedStopsEverySend()
{
    const QString picture = makeFile(u"a.png"_s);
    // Closes the gate for the whole account; cleanup() opens it again. Each call below must still
    // run to its end, just without doing anything.
    m_s->account().container().read(nimbrel::realNameGateProvider).markRequired();
    QVERIFY(send(list().sendImageMessage(picture, 1, 1)));
    QVERIFY(send(list().sendVideoMessage(makeFile(u"v.mp4"_s))));
    QVERIFY(send(list().sendVoiceMessage(makeFile(u"r.m4a"_s), 1000)));
    QVERIFY(send(list().sendFileMessage(picture, u"a.png"_s)));
    QVERIFY(send(list().sendStickerMessage(nimbrel::Sticker{.id = 1, .packId = 2, .url = u"/s.webp"_s})));
    // Two items, because an album of one is sent as a plain picture or video and would not take
    // the album path.
    QVERIFY(send(list().sendMediaAlbumMessage({{picture}, {picture}}, std::nullopt)));
    QVERIFY(list().state().isEmpty());
    QVERIFY(m_thumbnails->requests.isEmpty());
    // The only traffic allowed is the loading of the list, so the total must equal the number of
    // those requests. An upload or a message of whatever kind would make the total larger.
    QCOMPARE(server()->requests().size(), server()->requestsTo("GET", u"/message/list"_s).size());
}

void TestMessageMediaSends::posterFailures_data()
{
    QTest::addColumn<bool>("makingFails");
    QTest::addColumn<bool>("uploadFails");
    QTest::newRow("no poster can be made") << true << false;
    QTest::newRow("the poster cannot be uploaded") << false << true;
}

void TestMessageMediaSends::posterFailures()
{
    QFETCH(bool, makingFails);
    QFETCH(bool, uploadFails);

    if (makingFails) {
        m_thumbnails->failure = u"no frame came"_s;
    }
    if (uploadFails) {
        // Only the image path fails. The video goes to /upload/video and is still accepted, so the
        // poster is the single thing lost.
        server()->override("POST", u"/upload/image"_s, ServerReply::failure(500, 500, u"disk full"_s));
    }
    const auto done = m_s->start(list().sendVideoMessage(makeFile(u"clip.mp4"_s), {.duration = 900}));
    // Read before the send ends: a poster that could be made is already on the local copy, one
    // that could not is absent.
    const std::optional<QString> localPoster = mine()->thumbnail;
    QCOMPARE(bool(localPoster), !makingFails);
    QVERIFY(m_s->settle([&] { return *done; }));

    // The video goes out all the same, without a poster.
    QVERIFY(!lastMessageBody().at("content").at("media").contains("thumbnail"));
    QCOMPARE(mine()->status, MessageStatus::Sent);
    // When only the upload failed, the sent item keeps the poster made on this device, although
    // the message to the server names none.
    QCOMPARE(mine()->thumbnail, localPoster);
    QCOMPARE(m_log.contains(u"[Message] Failed to generate video thumbnail: no frame came"_s), makingFails);
}

void TestMessageMediaSends::voiceReplyWithoutSize()
{
    // The reply leaves out the size. The message then says 0 and does not fall back on the 11
    // bytes of the local file, while the duration comes from the call and not from the server.
    server()->override("POST", u"/upload/voice"_s, ServerReply::ok({{"url", "/uploads/voice/v.m4a"}}));
    QVERIFY(send(list().sendVoiceMessage(makeFile(u"r.m4a"_s), 2500)));
    QCOMPARE(lastMessageBody().at("content"),
             (Json{{"voice", {{"url", "/uploads/voice/v.m4a"}, {"duration", 2500}, {"size", 0}}}}));
    QCOMPARE(mine()->status, MessageStatus::Sent);
    QCOMPARE(mine()->mediaSize, std::optional<qint64>(0));
}

void TestMessageMediaSends::stickers()
{
    const nimbrel::Sticker sticker{
        .id = 7, .packId = 3, .emoji = u"😀"_s, .url = u"/uploads/stickers/7.webp"_s, .format = u"webp"_s};
    // A sticker already has its url on the server, so nothing is uploaded and the send is a single
    // message request.
    const auto done =
        m_s->start(list().sendStickerMessage(sticker, nimbrel::ReplyInfo{u"m1"_s, u"Bob"_s, u"hi"_s}));
    QCOMPARE(mine()->content, u"😀"_s); // no name: its emoji
    QCOMPARE(mine()->type, MessageItemType::Sticker);
    QVERIFY(m_s->settle([&] { return *done; }));
    const Json body = lastMessageBody();
    QCOMPARE(body.at("type"), 8);
    // Both ids go out as strings although the model holds numbers, and an empty name is sent as ""
    // and not left out.
    QCOMPARE(body.at("content"), (Json{{"sticker",
                                        {{"pack_id", "3"},
                                         {"sticker_id", "7"},
                                         {"url", "/uploads/stickers/7.webp"},
                                         {"emoji", "😀"},
                                         {"name", ""},
                                         {"format", "webp"}}}}));
    // The reply was built without a sender id, and the key is still sent, with an empty value.
    QCOMPARE(body.at("reply_to"),
             (Json{{"msg_id", "m1"}, {"sender_id", ""}, {"sender_name", "Bob"}, {"content", "hi"}}));
    QCOMPARE(mine()->status, MessageStatus::Sent);
    QCOMPARE(mine()->mediaUrl, std::optional<QString>(u"/uploads/stickers/7.webp"_s));
    QCOMPARE(m_s->requests("POST", u"/upload/image"_s), 0);
}

// --- albums ---------------------------------------------------------------------------------------

void TestMessageMediaSends::oneItemAlbums_data()
{
    QTest::addColumn<bool>("isVideo");
    QTest::addColumn<qint64>("type");
    QTest::newRow("one video: a video message") << true << qint64(3);
    QTest::newRow("one picture: a picture message") << false << qint64(2);
}

void TestMessageMediaSends::oneItemAlbums()
{
    QFETCH(bool, isVideo);
    QFETCH(qint64, type);

    // The fields are path, video or not, width, height and duration. A list of one becomes an
    // ordinary message, so its type is 2 or 3 and not the album's 20, and the caption is trimmed
    // in the same way.
    const AlbumInputItem item{makeFile(isVideo ? u"v.mp4"_s : u"p.jpg"_s), isVideo, 10, 20,
                              isVideo ? 900 : 0};
    const auto done = m_s->start(list().sendMediaAlbumMessage({item}, u" trip "_s));
    QCOMPARE(mine()->type, isVideo ? MessageItemType::Video : MessageItemType::Image);
    QVERIFY(m_s->settle([&] { return *done; }));
    QCOMPARE(lastMessageBody().at("type"), type);
    QCOMPARE(nimbrel::test::jsonText(lastMessageBody().at("content"), "text"), u"trip"_s);
    QCOMPARE(list().state().size(), 1);
    QCOMPARE(mine()->status, MessageStatus::Sent);
    QCOMPARE(m_thumbnails->requests.size(), isVideo ? 1 : 0);
}

void TestMessageMediaSends::albumLeavesOutFailedUploads()
{
    const QString first = makeFile(u"one.PNG"_s);
    const QString video = makeFile(u"two.mov"_s);
    const QString third = makeFile(u"three.jpg"_s);
    server()->override("POST", u"/upload/video"_s, ServerReply::failure(413, 413, u"too large"_s));
    // The first picture's upload is held, so the album cannot finish while its echo is looked at.
    server()->override("POST", u"/upload/image"_s, ServerReply::hang(), 1);
    const QList<AlbumInputItem> items = {{first, false, 100, 50, std::nullopt},
                                         {video, true, 640, 360, 3000},
                                         {third, false, 80, 60, std::nullopt}};
    const auto done = m_s->start(list().sendMediaAlbumMessage(items, u"  Trip "_s));

    // The posters come first, then the album shows with the local files; it is not stored yet.
    QCOMPARE(m_thumbnails->requests.size(), 1);
    // Album posters are made larger and at higher quality than the poster of a single video, which
    // uses 320 and 75.
    QCOMPARE(m_thumbnails->requests.first().maxWidth, 400);
    QCOMPARE(m_thumbnails->requests.first().quality, 80);
    const MessageItem echo = mine();
    QCOMPARE(echo->type, MessageItemType::Album);
    // An album keeps its caption and items encoded in the item's content, so the content has to be
    // decoded before they can be compared.
    const std::optional<nimbrel::AlbumContent> local = nimbrel::AlbumContent::tryDecode(echo->content);
    QVERIFY(local);
    QCOMPARE(local->caption, std::optional<QString>(u"Trip"_s));
    QCOMPARE(local->items.size(), 3);
    QCOMPARE(local->items[1].url, video);
    QVERIFY(local->items[1].video && local->items[1].thumb);
    QCOMPARE(local->items[1].dur, std::optional<qint64>(3000));
    // Waits until the held upload has really arrived. Only then do the empty storage and the
    // unfinished send below describe an album in the middle of its uploads.
    QVERIFY(server().waitForHanging());
    QVERIFY(m_s->storedRows().isEmpty());
    QVERIFY(!*done);

    server()->releaseHanging();
    QVERIFY(m_s->settle([&] { return *done; }));
    const QList<ServerRequest> pictures = uploadsTo(u"image"_s);
    // The failed video does not stop the album: the picture after it is still uploaded.
    QCOMPARE(pictures.size(), 2);
    // Microsecond names, one apart even within one millisecond.
    const QString firstName = pictures[0].part(u"file"_s)->fileName;
    const QString thirdName = pictures[1].part(u"file"_s)->fileName;
    QVERIFY2(firstName.startsWith(u"image_"_s) && firstName.endsWith(u".png"_s), qPrintable(firstName));
    QVERIFY2(thirdName.endsWith(u".jpg"_s), qPrintable(thirdName));
    // Skips the six characters of "image_" and reads the 16 digits after it. Microseconds are
    // milliseconds times 1000, so a clock at 1700000000000 ms gives a name of at least
    // 1700000000000000.
    QVERIFY(firstName.mid(6, 16).toLongLong() >= m_s->clock().nowMs() * 1000);
    // The extensions differ anyway, so the third name has its ".jpg" swapped for ".png" to make
    // the comparison turn on the number alone.
    QVERIFY(firstName != thirdName.chopped(4) + u".png"_s);
    QCOMPARE(uploadsTo(u"video"_s).first().part(u"file"_s)->fileName.endsWith(u".mov"_s), true);

    const Json body = lastMessageBody();
    QCOMPARE(body.at("type"), 20);
    const Json &content = body.at("content");
    QCOMPARE(nimbrel::test::jsonText(content, "text"), u"Trip"_s);
    QCOMPARE(content.at("medias").size(), size_t(2));
    QCOMPARE(nimbrel::test::jsonText(content.at("medias")[0], "mime_type"), u"image/png"_s);
    // The width of 80 belongs to the third item, so the remaining pictures close up in their
    // original order with no gap where the video was.
    QCOMPARE(content.at("medias")[1].at("width"), 80);
    QVERIFY(!content.at("medias")[0].contains("thumbnail"));

    const MessageItem sent = mine();
    QCOMPARE(sent->status, MessageStatus::Sent);
    QCOMPARE(sent->clientMsgId, std::optional<QString>(echo->id));
    const std::optional<nimbrel::AlbumContent> album = nimbrel::AlbumContent::tryDecode(sent->content);
    QVERIFY(album);
    QCOMPARE(album->items.size(), 2);
    QCOMPARE(album->items[0].url, nimbrel::test::jsonText(content.at("medias")[0], "url"));
    // Both pictures show from the files the user picked.
    const nimbrel::AlbumLocalOverrides &overrides =
        m_s->account().container().read(nimbrel::albumLocalOverridesProvider);
    QCOMPARE(overrides.localPathFor(album->items[0].url), std::optional<QString>(first));
    QCOMPARE(overrides.localPathFor(album->items[1].url), std::optional<QString>(third));
    // The album gets its first row only now, after sending, and under the server's id.
    QVERIFY(m_s->settle([&] {
        const auto rows = m_s->storedRows();
        return rows.size() == 1 && rows.first().id == sent->id;
    }));
}

void TestMessageMediaSends::albumWithNothingUploadedIsNeverStored()
{
    server()->override("POST", u"/upload/image"_s, ServerReply::failure(500, 500, u"down"_s));
    server()->override("POST", u"/upload/video"_s, ServerReply::failure(500, 500, u"down"_s));
    // The first item relies on the default of not being a video; the second is marked as one, so
    // both upload paths are tried and both fail.
    const QList<AlbumInputItem> items = {{makeFile(u"a.jpg"_s)}, {makeFile(u"b.mp4"_s), true}};
    QVERIFY(send(list().sendMediaAlbumMessage(items, std::nullopt)));
    QCOMPARE(mine()->status, MessageStatus::Failed);
    QCOMPARE(m_s->requests("POST", u"/message/send"_s), 0);
    QVERIFY(m_s->flushFrames());
    // The marker is bob's message and arrives after the failed send, so once it is stored, an
    // album row would have been counted beside it. A failed single file differs: it does leave a
    // Failed row.
    QCOMPARE(m_s->storedRows().size(), 1); // the marker only
}

// Q_OBJECT is used in a source file here, so the generated moc code has to be included below,
// after the class is complete; without it the class's meta-object would be undefined at link time.
NIMBREL_TEST_MAIN(TestMessageMediaSends)
#include "tst_message_media_sends.moc"
