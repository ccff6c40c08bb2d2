/*
 * Checks how a chat message and its parts are read from JSON and written back: what is accepted,
 * which defaults fill gaps, how values are converted and in what order keys come out. Reading
 * tests turn literal text into a Json value, pass it to a fromJson() and inspect the optional it
 * returns; writing tests compare dumped bytes. A slot ending in _data fills a table, and Qt Test
 * runs the slot of the same name once per row. The tests share a manual clock, which makes default
 * times comparable, and an API host set in the environment before the first test.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/services/api/api_config.h>
#include <core/services/api/models/message.h>
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using namespace nimbrel::wire;

namespace {

// The parse result is dereferenced without a check, so the text must be well-formed JSON. Input
// that should be rejected has to be valid JSON with the wrong shape.
Json messageJson(const char *text)
{
    return *nimbrel::parseJson(QByteArray(text));
}

// An empty result means the message was rejected, so callers verify it before they dereference it.
// The reason is dropped here; acceptsOrRejects() calls fromJson() directly because it also needs
// the error text.
std::optional<Message> readMessage(const char *text)
{
    return Message::fromJson(messageJson(text));
}

} // namespace

class TestMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsEveryField();
    void absentKeysTakeTheirDefaults();
    void nullCountsAsAbsent();
    void acceptsOrRejects_data();
    void acceptsOrRejects();
    void idsTakeTheTextOfAnyValue_data();
    void idsTakeTheTextOfAnyValue();
    void utcTimeIsTheSameInstant();
    void senderAvatar_data();
    void senderAvatar();
    void contentToleratesOnlyTheStickerKey_data();
    void contentToleratesOnlyTheStickerKey();
    void stickerIdsAreTexts();
    void readsAlbumInOrder();
    void writesKeysInOrder_data();
    void writesKeysInOrder();
    void contentSurvivesARoundTrip();
    void replyInfoSurvivesARoundTrip();

private:
    // Lives as long as the test object, so one clock covers every test. No test moves it, which is
    // why a time filled in during reading can later be compared for equality with m_clock.now().
    nimbrel::test::ScopedManualClock m_clock;
};

void TestMessage::initTestCase()
{
    // Qt Test runs this slot once, ahead of the tests. The senderAvatar() rows expect this host in
    // the resolved addresses, so the two must change together.
    qputenv(nimbrel::ApiConfig::kApiHostVariable, "https://api.example.com");
}

void TestMessage::readsEveryField()
{
    // The input mixes in a few special cases: id is a number but is expected as text, media has no
    // thumbnail, the second reaction has no time, and mentions has no matching check below.
    const std::optional<Message> m = readMessage(R"({
        "id": 991, "msg_id": "m-1", "client_msg_id": "c-1", "chat_id": "chat-9", "seq": 42,
        "sender_id": "u-7", "sender_name": "Ann", "sender_nickname_color": "bg:2,name:3",
        "sender_emoji_avatar": "🐱", "type": 2,
        "content": {"text": "look", "media": {"url": "/u/a.jpg", "width": 640, "height": 480,
                                              "size": 1234, "mime_type": "image/jpeg"}},
        "reply_to": {"msg_id": "m-0", "sender_id": "u-1", "sender_name": "Bo", "content": "hi"},
        "reactions": [{"emoji": "👍", "user_id": "u-1", "user_name": "Bo",
                       "created_at": "2026-01-15T08:00:00Z"},
                      {"emoji": "❤️", "user_id": "u-2", "user_name": "Cy"}],
        "status": 3, "is_revoked": true, "is_edited": true,
        "created_at": "2026-01-15T08:30:00Z", "edited_at": "2026-01-15T08:31:00Z",
        "mentions": ["u-1"]
    })");
    QVERIFY(m);
    QCOMPARE(m->id, u"991"_s);
    QCOMPARE(m->msgId, u"m-1"_s);
    QCOMPARE(m->clientMsgId, u"c-1"_s);
    QCOMPARE(m->chatId, u"chat-9"_s);
    QCOMPARE(m->seq, 42);
    QCOMPARE(m->senderId, u"u-7"_s);
    QCOMPARE(m->senderName, u"Ann"_s);
    QCOMPARE(m->senderNicknameColor, std::optional<QString>(u"bg:2,name:3"_s));
    QCOMPARE(m->senderEmojiAvatar, std::optional<QString>(u"🐱"_s));
    // Type code 2 must map to kImage; likewise status code 3 must map to kRead further down.
    QCOMPARE(m->type, WireMessageType::kImage);
    QCOMPARE(m->content.text, std::optional<QString>(u"look"_s));
    QVERIFY(m->content.media);
    QCOMPARE(m->content.media->width, std::optional<qint64>(640));
    // A missing optional key must give an empty optional, which differs from one holding an empty
    // string.
    QCOMPARE(m->content.media->thumbnail, std::optional<QString>());
    QCOMPARE(m->content.media->size, 1234);
    QVERIFY(m->replyTo);
    QCOMPARE(m->replyTo->senderName, u"Bo"_s);
    QCOMPARE(m->reactions.size(), 2);
    QCOMPARE(m->reactions[0].emoji, u"👍"_s);
    QCOMPARE(m->reactions[0].createdAt.toUTC(), QDateTime(QDate(2026, 1, 15), QTime(8, 0), Qt::UTC));
    QCOMPARE(m->reactions[1].userName, u"Cy"_s);
    // The second reaction has no created_at, so it takes the current time of the manual clock.
    QCOMPARE(m->reactions[1].createdAt, m_clock.now());
    QCOMPARE(m->status, WireMessageStatus::kRead);
    QVERIFY(m->isRevoked);
    QVERIFY(m->isEdited);
    QVERIFY(m->editedAt);
    QCOMPARE(m->editedAt->toUTC(), QDateTime(QDate(2026, 1, 15), QTime(8, 31), Qt::UTC));
}

void TestMessage::absentKeysTakeTheirDefaults()
{
    // No key is required: an empty object is a readable message made of defaults.
    const std::optional<Message> m = readMessage("{}");
    QVERIFY(m);
    QCOMPARE(m->type, WireMessageType::kText);
    QCOMPARE(m->status, WireMessageStatus::kSent);
    QCOMPARE(m->seq, 0);
    QCOMPARE(m->createdAt, m_clock.now());
    QVERIFY(m->id.isEmpty() && m->msgId.isEmpty() && m->clientMsgId.isEmpty() && m->chatId.isEmpty());
    QCOMPARE(m->senderAvatar, std::optional<QString>());
    // Content is a plain value that is merely empty when its key is missing, whereas the reply is
    // an optional that stays unset.
    QCOMPARE(m->content, MessageContent{});
    QCOMPARE(m->replyTo, std::optional<ReplyInfo>());
    QVERIFY(m->reactions.isEmpty());
    QVERIFY(!m->isRevoked && !m->isEdited);
    QCOMPARE(m->editedAt, std::optional<QDateTime>());
}

void TestMessage::nullCountsAsAbsent()
{
    // Covers keys of different kinds: texts, numbers, a flag, times, an object and a list.
    const std::optional<Message> fromNulls = readMessage(R"({
        "id": null, "msg_id": null, "seq": null, "type": null, "status": null, "sender_avatar": null,
        "content": null, "reply_to": null, "reactions": null, "is_revoked": null,
        "created_at": null, "edited_at": null
    })");
    QVERIFY(fromNulls);
    // Comparing with the message read from an empty object ties null to whatever the defaults are,
    // without listing them again. Both reads fill in created_at themselves, so this relies on the
    // clock standing still.
    QCOMPARE(*fromNulls, *readMessage("{}"));
}

// One value of the wrong kind rejects the whole message; no partly filled result is returned. The
// readable rows mark the exceptions: id takes a number, an unknown type code passes, and mentions
// and unknown keys are ignored whatever they hold.
void TestMessage::acceptsOrRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    QTest::newRow("numeric id") << QByteArray(R"({"id":123})") << true;
    // Unlike id, msg_id and chat_id must be JSON texts, so the same 123 that passes above fails
    // here.
    QTest::newRow("numeric msg_id") << QByteArray(R"({"msg_id":123})") << false;
    QTest::newRow("numeric chat_id") << QByteArray(R"({"chat_id":5})") << false;
    // The value is whole, but it is written with a decimal point and so does not count as an
    // integer.
    QTest::newRow("decimal seq") << QByteArray(R"({"seq":4.0})") << false;
    QTest::newRow("text type") << QByteArray(R"({"type":"1"})") << false;
    QTest::newRow("unknown type code") << QByteArray(R"({"type":6})") << true;
    QTest::newRow("number as flag") << QByteArray(R"({"is_revoked":1})") << false;
    QTest::newRow("bad time") << QByteArray(R"({"created_at":"yesterday"})") << false;
    // The text has the right form but names month 13, so the shape of a time is not enough.
    QTest::newRow("bad edit time") << QByteArray(R"({"edited_at":"2026-13-01T00:00:00Z"})") << false;
    QTest::newRow("content not object") << QByteArray(R"({"content":"hi"})") << false;
    QTest::newRow("reply not object") << QByteArray(R"({"reply_to":"m-1"})") << false;
    QTest::newRow("reply with numeric id") << QByteArray(R"({"reply_to":{"msg_id":7}})") << false;
    QTest::newRow("reactions not list") << QByteArray(R"({"reactions":{}})") << false;
    // The first element is fine and the second is not: a single bad element rejects the message
    // instead of being skipped.
    QTest::newRow("reaction not object") << QByteArray(R"({"reactions":[{"emoji":"x"},"y"]})") << false;
    QTest::newRow("mentions ignored") << QByteArray(R"({"mentions":[1,{}]})") << true;
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"extra":{"a":[1]}})") << true;
    QTest::newRow("not an object") << QByteArray(R"([{"id":1}])") << false;
    QTest::newRow("media text") << QByteArray(R"({"content":{"media":"a.jpg"}})") << false;
    QTest::newRow("album element not object")
        << QByteArray(R"({"content":{"medias":[{"url":"a"},1]}})") << false;
    QTest::newRow("album not list") << QByteArray(R"({"content":{"medias":{"url":"a"}}})") << false;
    QTest::newRow("voice duration decimal")
        << QByteArray(R"({"content":{"voice":{"duration":1.5}}})") << false;
    QTest::newRow("contact numeric user id")
        << QByteArray(R"({"content":{"contact":{"user_id":3}}})") << false;
    // A sticker that is not an object is tolerated, as contentToleratesOnlyTheStickerKey_data()
    // shows, but once it is an object its fields are checked, and a numeric url rejects the
    // message.
    QTest::newRow("bad field inside sticker object")
        << QByteArray(R"({"content":{"sticker":{"url":5}}})") << false;
}

void TestMessage::acceptsOrRejects()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);

    QString error;
    const std::optional<Message> m = Message::fromJson(*nimbrel::parseJson(json), &error);
    QCOMPARE(m.has_value(), readable);
    // Ties the error text to the outcome in both directions: it must stay empty on success and
    // must be filled on every rejection.
    QCOMPARE(error.isEmpty(), readable);
}

// The value column holds raw JSON, which is why the text row carries its own quotes. Texts lose
// their quotes, other values keep their compact JSON form, and null gives an empty id.
void TestMessage::idsTakeTheTextOfAnyValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QByteArray(R"("m-1")") << u"m-1"_s;
    QTest::newRow("integer") << QByteArray("123") << u"123"_s;
    QTest::newRow("negative") << QByteArray("-7") << u"-7"_s;
    QTest::newRow("decimal") << QByteArray("4.5") << u"4.5"_s;
    QTest::newRow("boolean") << QByteArray("true") << u"true"_s;
    QTest::newRow("object") << QByteArray(R"({"v":1})") << uR"({"v":1})"_s;
    QTest::newRow("list") << QByteArray("[1,2]") << u"[1,2]"_s;
    QTest::newRow("null is absent") << QByteArray("null") << QString();
}

void TestMessage::idsTakeTheTextOfAnyValue()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);

    // The value is spliced in unquoted, so the row "negative" yields {"id":-7} and expects "-7".
    const QByteArray object = "{\"id\":" + value + "}";
    const std::optional<Message> m = Message::fromJson(*nimbrel::parseJson(object));
    QVERIFY(m);
    QCOMPARE(m->id, expected);
    // The same row is run through the sticker's pack_id, which must follow the same rule as id. In
    // the null row the sticker still has to exist, with an empty pack id.
    const QByteArray content = "{\"content\":{\"sticker\":{\"pack_id\":" + value + "}}}";
    const std::optional<Message> sticker = Message::fromJson(*nimbrel::parseJson(content));
    QVERIFY(sticker && sticker->content.sticker);
    QCOMPARE(sticker->content.sticker->packId, expected);
}

void TestMessage::utcTimeIsTheSameInstant()
{
    const std::optional<Message> m = readMessage(R"({"created_at":"2026-01-15T08:30:00.250Z"})");
    QVERIFY(m);
    // The time spec is checked separately because the milliseconds since the epoch are the same
    // for an instant in any zone. The comparison below also proves that the fraction .250 is kept.
    QCOMPARE(m->createdAt.timeSpec(), Qt::UTC);
    QCOMPARE(m->createdAt.toMSecsSinceEpoch(),
             QDateTime(QDate(2026, 1, 15), QTime(8, 30, 0, 250), Qt::UTC).toMSecsSinceEpoch());
}

void TestMessage::senderAvatar_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("absent") << QByteArray("{}") << std::optional<QString>();
    // An empty avatar must neither become the bare host address nor turn into an absent one.
    QTest::newRow("empty stays empty")
        << QByteArray(R"({"sender_avatar":""})") << std::optional<QString>(u""_s);
    QTest::newRow("relative path") << QByteArray(R"({"sender_avatar":"uploads/a.png"})")
                                   << std::optional<QString>(u"https://api.example.com/uploads/a.png"_s);
    QTest::newRow("loopback address")
        << QByteArray(R"({"sender_avatar":"http://127.0.0.1:8080/uploads/a.png"})")
        << std::optional<QString>(u"https://api.example.com/uploads/a.png"_s);
    QTest::newRow("other host unchanged")
        << QByteArray(R"({"sender_avatar":"https://cdn.example.org/a.png"})")
        << std::optional<QString>(u"https://cdn.example.org/a.png"_s);
}

void TestMessage::senderAvatar()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, expected);

    const std::optional<Message> m = Message::fromJson(*nimbrel::parseJson(json));
    QVERIFY(m);
    QCOMPARE(m->senderAvatar, expected);
}

// A sticker of the wrong kind is dropped and the rest of the content stays readable. The same
// mistake under media, file or contact rejects the content.
void TestMessage::contentToleratesOnlyTheStickerKey_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("hasSticker");

    QTest::newRow("sticker object") << QByteArray(R"({"sticker":{"url":"s.webp"}})") << true << true;
    QTest::newRow("sticker text") << QByteArray(R"({"sticker":"s.webp"})") << true << false;
    QTest::newRow("sticker number") << QByteArray(R"({"sticker":12})") << true << false;
    QTest::newRow("sticker list") << QByteArray(R"({"sticker":[{"url":"s"}]})") << true << false;
    QTest::newRow("media text") << QByteArray(R"({"media":"a.jpg"})") << false << false;
    QTest::newRow("file number") << QByteArray(R"({"file":1})") << false << false;
    QTest::newRow("contact list") << QByteArray(R"({"contact":[]})") << false << false;
}

void TestMessage::contentToleratesOnlyTheStickerKey()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(bool, hasSticker);

    const std::optional<MessageContent> c = MessageContent::fromJson(*nimbrel::parseJson(json));
    QCOMPARE(c.has_value(), readable);
    // Rejected rows have no content to look into, so their hasSticker value is never compared.
    if (c) {
        QCOMPARE(c->sticker.has_value(), hasSticker);
    }
}

void TestMessage::stickerIdsAreTexts()
{
    // Both ids arrive as numbers and must come out as texts. The name is left out and must read as
    // an empty string, since it is not an optional.
    const std::optional<MessageContent> c = MessageContent::fromJson(
        messageJson(R"({"sticker":{"pack_id":7,"sticker_id":12,"url":"s.tgs","emoji":"😀","format":"tgs"}})"));
    QVERIFY(c && c->sticker);
    QCOMPARE(c->sticker->packId, u"7"_s);
    QCOMPARE(c->sticker->stickerId, u"12"_s);
    QCOMPARE(c->sticker->name, QString());
    QCOMPARE(c->sticker->format, u"tgs"_s);
}

void TestMessage::readsAlbumInOrder()
{
    const std::optional<MessageContent> c = MessageContent::fromJson(messageJson(
        R"({"medias":[{"url":"a.jpg"},{"url":"b.mp4","duration":3000,"thumbnail":"b.jpg"}],"text":""})"));
    QVERIFY(c && c->medias);
    QCOMPARE(c->medias->size(), 2);
    QCOMPARE(c->medias->at(0).url, u"a.jpg"_s);
    QCOMPARE(c->medias->at(1).duration, std::optional<qint64>(3000));
    // An empty text that is present must stay distinct from a missing one, because writing keeps
    // the first and omits the second.
    QCOMPARE(c->text, std::optional<QString>(u""_s));
}

// The expected values are exact bytes, so a row fails on a changed key order, an extra space, or a
// key wrongly written or omitted. Unset optional fields leave no key; plain fields are written
// even when they are empty or zero.
void TestMessage::writesKeysInOrder_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");

    // Dumps the value while the table is being built, so the test itself compares nothing but
    // bytes.
    const auto row = [](const char *name, const Json &written, const char *expected) {
        QTest::newRow(name) << nimbrel::dumpJson(written) << QByteArray(expected);
    };

    row("nothing set", MessageContent{}.toJson(), "{}");
    row("only an empty text", MessageContent{.text = u""_s}.toJson(), R"({"text":""})");

    // Width, height, thumbnail and duration are unset and leave no key. The size in bytes is a
    // plain field and is written.
    MediaInfo image{.url = u"/u/a.jpg"_s, .size = 10, .mimeType = u"image/jpeg"_s};
    row("image without size keys", image.toJson(),
        R"({"url":"/u/a.jpg","size":10,"mime_type":"image/jpeg"})");

    MediaInfo video{.url = u"v.mp4"_s,
                    .thumbnail = u"v.jpg"_s,
                    .width = 1280,
                    .height = 720,
                    .duration = 4500,
                    .size = 99,
                    .mimeType = u"video/mp4"_s};
    row("video with every key", video.toJson(),
        R"({"url":"v.mp4","thumbnail":"v.jpg","width":1280,"height":720,"duration":4500,"size":99,"mime_type":"video/mp4"})");

    row("file writes every key", FileInfo{.url = u"f"_s, .name = u"a.pdf"_s}.toJson(),
        R"({"url":"f","name":"a.pdf","size":0,"mime_type":""})");
    row("voice writes every key", VoiceInfo{.url = u"v.m4a"_s, .duration = 2100}.toJson(),
        R"({"url":"v.m4a","duration":2100,"size":0})");
    row("sticker writes texts", StickerContent{.packId = u"7"_s, .stickerId = u"12"_s}.toJson(),
        R"({"pack_id":"7","sticker_id":"12","url":"","emoji":"","name":"","format":""})");
    row("contact with id and nickname only",
        ContactCardInfo{.userId = u"u-1"_s, .nickname = u"Ann"_s}.toJson(),
        R"({"user_id":"u-1","nickname":"Ann"})");
    // The bio is set to an empty text and is still written, unlike in the row above, where it is
    // unset.
    row("contact with every key",
        ContactCardInfo{.userId = u"u-1"_s,
                        .nickname = u"Ann"_s,
                        .username = u"ann"_s,
                        .avatar = u"a.png"_s,
                        .bio = u""_s,
                        .nicknameColor = u"bg:1"_s,
                        .emojiAvatar = u"🐱"_s}
            .toJson(),
        R"({"user_id":"u-1","nickname":"Ann","username":"ann","avatar":"a.png","bio":"","nickname_color":"bg:1","emoji_avatar":"🐱"})");
    // The sender id is not given here, yet its key appears with an empty text.
    row("reply writes all four keys",
        ReplyInfo{.msgId = u"m-1"_s, .senderName = u"Bo"_s, .content = u"hi"_s}.toJson(),
        R"({"msg_id":"m-1","sender_id":"","sender_name":"Bo","content":"hi"})");

    MessageContent everything{.text = u"caption"_s,
                              .media = MediaInfo{.url = u"m"_s},
                              .medias = QList<MediaInfo>{MediaInfo{.url = u"a"_s}, MediaInfo{.url = u"b"_s}},
                              .voice = VoiceInfo{.url = u"v"_s},
                              .file = FileInfo{.url = u"f"_s},
                              .contact = ContactCardInfo{.userId = u"u"_s},
                              .sticker = StickerContent{.url = u"s"_s}};
    // The adjacent literals join into one text without anything between them, so each piece must
    // carry its own commas. The album also has to keep its element order, a before b.
    row("content keys in order", everything.toJson(),
        R"({"text":"caption","media":{"url":"m","size":0,"mime_type":""},)"
        R"("medias":[{"url":"a","size":0,"mime_type":""},{"url":"b","size":0,"mime_type":""}],)"
        R"("voice":{"url":"v","duration":0,"size":0},"file":{"url":"f","name":"","size":0,"mime_type":""},)"
        R"("contact":{"user_id":"u","nickname":""},)"
        R"("sticker":{"pack_id":"","sticker_id":"","url":"s","emoji":"","name":"","format":""}})");
}

void TestMessage::writesKeysInOrder()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QCOMPARE(written, expected);
}

void TestMessage::contentSurvivesARoundTrip()
{
    // Leaves media, voice and file unset, and each album entry lacks some optional keys, so the
    // comparison also shows that unset fields do not come back as empty values.
    const MessageContent original{
        .text = u"two"_s,
        .medias = QList<MediaInfo>{MediaInfo{.url = u"a.jpg"_s, .width = 10, .height = 20, .size = 3},
                                   MediaInfo{.url = u"b.mp4"_s, .thumbnail = u"b.jpg"_s, .duration = 7}},
        .contact = ContactCardInfo{.userId = u"u-2"_s, .nickname = u"Cy"_s, .bio = u"hello"_s},
        .sticker = StickerContent{.packId = u"1"_s, .stickerId = u"2"_s, .emoji = u"😀"_s}};
    // Wrapping the original in an optional makes a rejected read fail the comparison too, with no
    // separate check.
    QCOMPARE(MessageContent::fromJson(original.toJson()), std::optional<MessageContent>(original));
}

void TestMessage::replyInfoSurvivesARoundTrip()
{
    const ReplyInfo original{.msgId = u"m-3"_s, .senderName = u"我"_s, .content = u"[Image]"_s};
    // Goes through dumped text, unlike the content test, so the non-ASCII sender name also has to
    // survive encoding and parsing.
    const Json stored = *nimbrel::parseJson(nimbrel::dumpJson(original.toJson()));
    QCOMPARE(ReplyInfo::fromJson(stored), std::optional<ReplyInfo>(original));
}

// The class has Q_OBJECT in a source file, so the moc output is included below, after the class
// definition it depends on.
NIMBREL_TEST_MAIN(TestMessage)
#include "tst_message.moc"
