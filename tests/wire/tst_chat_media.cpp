/*
 * Checks how message search results, media counts and chat media lists decode from JSON, and how a
 * media item finds addresses, names, sizes and durations inside its free-form content. The
 * decoding tests pass a parsed tree to fromJson and compare fields or expect an empty optional.
 * The getter tests skip fromJson: itemWithContent puts the tree straight into an item, and the
 * tables spell out which key wins when several are present. A broken record is refused as a whole,
 * while a wrong type inside content only makes the getter concerned return nothing. The API host
 * is set before the first test because the address getters resolve relative and loopback addresses
 * against it.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/services/api/api_config.h>
#include <core/services/api/models/chat_media.h>
#include <core/services/api/models/search_message_result.h>
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using namespace nimbrel::wire;

namespace {

// The text must be well-formed JSON, because the parse result is dereferenced without a check; the
// mistakes under test are wrong types, not syntax errors.
Json chatMediaJson(const QByteArray &text)
{
    return *nimbrel::parseJson(text);
}

// Sets nothing but content, so a getter's result can come only from that tree and the item's
// defaults.
ChatMediaItem itemWithContent(const QByteArray &content)
{
    ChatMediaItem item;
    item.content = chatMediaJson(content);
    return item;
}

} // namespace

class TestChatMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void searchResult();
    void searchHitDefaults();
    void searchRejectsWrongTypes_data();
    void searchRejectsWrongTypes();

    void mediaCounts();
    void mediaResult();
    void mediaItemDefaults();

    void addressGetters_data();
    void addressGetters();
    void fileName_data();
    void fileName();
    void numberGetters_data();
    void numberGetters();

private:
    // Stands in for the current time, which decoding uses when created_at is missing.
    nimbrel::test::ScopedManualClock m_clock;
};

void TestChatMedia::initTestCase()
{
    // addressGetters expects "uploads/m.jpg" to end up under this host.
    qputenv(nimbrel::ApiConfig::kApiHostVariable, "https://api.example.com");
}

// The first hit is complete and the second has just two keys, so one list covers both reading and
// defaults. Ids may be numbers or text: 5 becomes "5" and "m-6" stays as it is.
void TestChatMedia::searchResult()
{
    const std::optional<SearchMessageResult> r = SearchMessageResult::fromJson(chatMediaJson(R"({
        "list": [{"id": 5, "chat_id": "c", "type": 1, "sender_id": "u-1", "sender_name": "Ann",
                  "sender_avatar": "uploads/a.png", "content": {"text": "hello", "x": [1]},
                  "created_at": "2026-01-02T03:04:05Z"},
                 {"id": "m-6", "sender_id": "u-2"}],
        "total": 2
    })"));
    QVERIFY(r);
    QCOMPARE(r->list.size(), 2);
    const SearchMessageItem &first = r->list[0];
    QCOMPARE(first.id, u"5"_s);
    QCOMPARE(first.senderName, std::optional<QString>(u"Ann"_s));
    QCOMPARE(first.senderAvatar, std::optional<QString>(u"uploads/a.png"_s)); // kept as sent
    QCOMPARE(first.text(), u"hello"_s);
    // Dumping the tree shows that content is kept whole, including the key "x", for which there is
    // no getter.
    QCOMPARE(nimbrel::dumpJson(first.content), QByteArray(R"({"text":"hello","x":[1]})"));
    QCOMPARE(first.createdAt.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(r->list[1].id, u"m-6"_s);

    const std::optional<SearchMessageResult> empty =
        SearchMessageResult::fromJson(chatMediaJson(R"({"total":0})"));
    // A missing list is an empty result, not an error.
    QVERIFY(empty && empty->list.isEmpty());
}

void TestChatMedia::searchHitDefaults()
{
    const std::optional<SearchMessageItem> hit = SearchMessageItem::fromJson(chatMediaJson("{}"));
    QVERIFY(hit);
    // Missing content becomes an empty object instead of null, so content is an object in a
    // decoded hit whether or not it was sent.
    QCOMPARE(hit->content, Json::object());
    QCOMPARE(hit->text(), QString());
    QCOMPARE(hit->createdAt, m_clock.now());
    QCOMPARE(hit->senderName, std::optional<QString>());
}

// Most of these mistakes sit inside a single hit, and each refuses the complete result; hits are
// not skipped one by one.
void TestChatMedia::searchRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("list not a list") << QByteArray(R"({"list":{}})");
    QTest::newRow("hit not an object") << QByteArray(R"({"list":[1]})");
    QTest::newRow("content as text") << QByteArray(R"({"list":[{"content":"hi"}]})");
    QTest::newRow("numeric sender id") << QByteArray(R"({"list":[{"sender_id":4}]})");
    // The format is correct but 30 February doesn't exist, so the date itself has to be checked
    // and not rolled over into March.
    QTest::newRow("bad time") << QByteArray(R"({"list":[{"created_at":"2026-02-30T00:00:00Z"}]})");
}

void TestChatMedia::searchRejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QVERIFY(!SearchMessageResult::fromJson(chatMediaJson(json)));
}

void TestChatMedia::mediaCounts()
{
    const std::optional<ChatMediaCounts> counts =
        ChatMediaCounts::fromJson(chatMediaJson(R"({"media":4,"file":2,"voice":1})"));
    QVERIFY(counts);
    // link is absent from the input and counts as 0. The extra parentheses keep the commas inside
    // the braces from being read as separators of macro arguments.
    QCOMPARE(*counts, (ChatMediaCounts{.media = 4, .file = 2, .link = 0, .voice = 1}));
    // A count sent as text is refused, although the same key may be left out.
    QVERIFY(!ChatMediaCounts::fromJson(chatMediaJson(R"({"link":"3"})")));
}

void TestChatMedia::mediaResult()
{
    const std::optional<ChatMediaResult> r = ChatMediaResult::fromJson(chatMediaJson(R"({
        "list": [{"id": 1, "chat_id": "c", "sender_id": "u", "sender_name": "Ann", "type": 3,
                  "content": {"media": {"url": "https://cdn.example.org/v.mp4"}}}],
        "total": 40, "page": 1, "limit": 20
    })"));
    QVERIFY(r);
    // The total is taken from the JSON and is independent of the list, which holds one item here.
    QCOMPARE(r->total, 40);
    QCOMPARE(r->list.size(), 1);
    QCOMPARE(r->list[0].type, 3);
    QCOMPARE(r->list[0].mediaUrl(), std::optional<QString>(u"https://cdn.example.org/v.mp4"_s));

    const std::optional<ChatMediaResult> empty = ChatMediaResult::fromJson(chatMediaJson("{}"));
    QVERIFY(empty && empty->list.isEmpty() && empty->total == 0);
    // A wrong type in one item refuses the list around it.
    QVERIFY(!ChatMediaResult::fromJson(chatMediaJson(R"({"list":[{"type":"image"}]})")));
}

void TestChatMedia::mediaItemDefaults()
{
    const std::optional<ChatMediaItem> item = ChatMediaItem::fromJson(chatMediaJson("{}"));
    QVERIFY(item);
    // An item without a type counts as type 1.
    QCOMPARE(item->type, 1);
    QCOMPARE(item->content, Json::object());
    QCOMPARE(item->createdAt, m_clock.now());
    // On empty content every getter returns an empty optional, not an empty string or 0, so
    // callers can tell "absent" from "empty".
    QCOMPARE(item->mediaUrl(), std::optional<QString>());
    QCOMPARE(item->thumbnailUrl(), std::optional<QString>());
    QCOMPARE(item->fileUrl(), std::optional<QString>());
    QCOMPARE(item->voiceUrl(), std::optional<QString>());
    QCOMPARE(item->fileName(), std::optional<QString>());
    QCOMPARE(item->fileSize(), std::optional<qint64>());
    QCOMPARE(item->duration(), std::optional<qint64>());
    QCOMPARE(item->text(), std::optional<QString>());
}

// Each row names the getter to call. The media getter looks in the nested object for url and then
// thumbnail, and after that at the content's own keys. A missing or null value moves the search
// on; an empty text or a value of the wrong type ends it.
void TestChatMedia::addressGetters_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<std::optional<QString>>("expected");

    using Url = std::optional<QString>;
    const QString cdn = u"https://cdn.example.org/"_s;

    QTest::newRow("media: nested url first")
        << QByteArray(
               R"({"media":{"url":"https://cdn.example.org/m.jpg"},"url":"https://cdn.example.org/c.jpg"})")
        << u"media"_s << Url(cdn + u"m.jpg"_s);
    QTest::newRow("media: nested thumbnail before own url")
        << QByteArray(
               R"({"media":{"thumbnail":"https://cdn.example.org/t.jpg"},"url":"https://cdn.example.org/c.jpg"})")
        << u"media"_s << Url(cdn + u"t.jpg"_s);
    QTest::newRow("media: empty nested object falls back")
        << QByteArray(R"({"media":{},"url":"https://cdn.example.org/c.jpg"})") << u"media"_s
        << Url(cdn + u"c.jpg"_s);
    // null counts as missing, so the search goes past the nested object to the content's own
    // thumbnail.
    QTest::newRow("media: null nested url falls back")
        << QByteArray(R"({"media":{"url":null},"thumbnail":"https://cdn.example.org/ct.jpg"})") << u"media"_s
        << Url(cdn + u"ct.jpg"_s);
    // An empty text is a found value: the result is "" even though the content's own url holds a
    // usable address.
    QTest::newRow("media: empty nested url is present")
        << QByteArray(R"({"media":{"url":""},"url":"https://cdn.example.org/c.jpg"})") << u"media"_s
        << Url(u""_s);
    QTest::newRow("media: nothing") << QByteArray(R"({"text":"x"})") << u"media"_s << Url();
    // A nested value that is no object gives nothing at all; the valid url beside it is not used
    // as a substitute.
    QTest::newRow("media: nested not an object")
        << QByteArray(R"({"media":"m.jpg","url":"https://cdn.example.org/c"})") << u"media"_s << Url();
    // The number 5 ends the search, so the readable thumbnail "t" next to it isn't tried.
    QTest::newRow("media: numeric url")
        << QByteArray(R"({"media":{"url":5,"thumbnail":"t"}})") << u"media"_s << Url();

    QTest::newRow("thumbnail: nested")
        << QByteArray(
               R"({"media":{"url":"https://cdn.example.org/v.mp4","thumbnail":"https://cdn.example.org/p.jpg"}})")
        << u"thumbnail"_s << Url(cdn + u"p.jpg"_s);
    // The content's own thumbnail comes before the nested url, so a video's address is not offered
    // as its preview picture while a real one exists.
    QTest::newRow("thumbnail: own before media url")
        << QByteArray(
               R"({"media":{"url":"https://cdn.example.org/v.mp4"},"thumbnail":"https://cdn.example.org/ct.jpg"})")
        << u"thumbnail"_s << Url(cdn + u"ct.jpg"_s);
    // With neither thumbnail present, the preview falls back to the full picture.
    QTest::newRow("thumbnail: only an own url equals mediaUrl")
        << QByteArray(R"({"url":"https://cdn.example.org/c.jpg"})") << u"thumbnail"_s
        << Url(cdn + u"c.jpg"_s);
    QTest::newRow("thumbnail: nothing") << QByteArray("{}") << u"thumbnail"_s << Url();

    QTest::newRow("file: nested url")
        << QByteArray(R"({"file":{"url":"https://cdn.example.org/f.pdf"},"url":"https://cdn.example.org/c"})")
        << u"file"_s << Url(cdn + u"f.pdf"_s);
    // A nested file without a url still lets the content's own url through. fileName behaves
    // differently, as its table shows.
    QTest::newRow("file: nested without url falls back")
        << QByteArray(R"({"file":{"name":"f.pdf"},"url":"https://cdn.example.org/c"})") << u"file"_s
        << Url(cdn + u"c"_s);
    QTest::newRow("file: empty nested url is present")
        << QByteArray(R"({"file":{"url":""},"url":"https://cdn.example.org/c"})") << u"file"_s << Url(u""_s);

    QTest::newRow("voice: nested url") << QByteArray(R"({"voice":{"url":"https://cdn.example.org/v.m4a"}})")
                                       << u"voice"_s << Url(cdn + u"v.m4a"_s);
    QTest::newRow("voice: own url") << QByteArray(R"({"url":"https://cdn.example.org/o.m4a"})") << u"voice"_s
                                    << Url(cdn + u"o.m4a"_s);
    QTest::newRow("voice: empty nested url is present")
        << QByteArray(R"({"voice":{"url":""},"url":"https://cdn.example.org/c"})") << u"voice"_s
        << Url(u""_s);
    // A list in place of the voice object ends the search in the same way as a text does for
    // media.
    QTest::newRow("voice: nested list")
        << QByteArray(R"({"voice":[],"url":"https://cdn.example.org/c"})") << u"voice"_s << Url();

    const QString host = u"https://api.example.com/"_s;
    QTest::newRow("media: relative path on the API host")
        << QByteArray(R"({"media":{"url":"uploads/m.jpg"}})") << u"media"_s << Url(host + u"uploads/m.jpg"_s);
    QTest::newRow("thumbnail: loopback on the API host")
        << QByteArray(R"({"thumbnail":"http://127.0.0.1:8080/t.jpg"})") << u"thumbnail"_s
        << Url(host + u"t.jpg"_s);
    QTest::newRow("file: rooted path on the API host")
        << QByteArray(R"({"file":{"url":"/f/a.pdf"}})") << u"file"_s << Url(host + u"f/a.pdf"_s);

    QTest::newRow("text: present") << QByteArray(R"({"text":"see"})") << u"text"_s << Url(u"see"_s);
    // A number is not converted to text; the getter returns nothing.
    QTest::newRow("text: number") << QByteArray(R"({"text":1})") << u"text"_s << Url();
}

void TestChatMedia::addressGetters()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, getter);
    QFETCH(std::optional<QString>, expected);

    const ChatMediaItem item = itemWithContent(content);
    std::optional<QString> actual;
    if (getter == u"media") {
        actual = item.mediaUrl();
    } else if (getter == u"thumbnail") {
        actual = item.thumbnailUrl();
    } else if (getter == u"file") {
        actual = item.fileUrl();
    } else if (getter == u"voice") {
        actual = item.voiceUrl();
    } else {
        // Every other getter name ends up here, so a misspelt name in the table would silently
        // test text().
        actual = item.text();
    }
    QCOMPARE(actual, expected);
}

// Inside either level, name comes before filename. The nested file object is chosen as a whole:
// once it exists, the content's own names no longer count.
void TestChatMedia::fileName_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<QString>>("expected");

    using Name = std::optional<QString>;
    QTest::newRow("nested name") << QByteArray(R"({"file":{"name":"a.pdf","filename":"b.pdf"}})")
                                 << Name(u"a.pdf"_s);
    QTest::newRow("nested filename before own name")
        << QByteArray(R"({"file":{"filename":"b.pdf"},"name":"c.pdf"})") << Name(u"b.pdf"_s);
    // The nested file has a url but no name, so the result is empty and "c.pdf" isn't used.
    QTest::newRow("nested without names: none")
        << QByteArray(R"({"file":{"url":"f"},"name":"c.pdf"})") << Name();
    QTest::newRow("own name") << QByteArray(R"({"name":"c.pdf","filename":"d.pdf"})") << Name(u"c.pdf"_s);
    QTest::newRow("own filename") << QByteArray(R"({"filename":"d.pdf"})") << Name(u"d.pdf"_s);
    QTest::newRow("nothing") << QByteArray("{}") << Name();
}

void TestChatMedia::fileName()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(itemWithContent(content).fileName(), expected);
}

// Both getters run on every row, so a row about sizes also shows that no duration is made up, and
// the reverse.
void TestChatMedia::numberGetters_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<qint64>>("fileSize");
    QTest::addColumn<std::optional<qint64>>("duration");

    using N = std::optional<qint64>;
    QTest::newRow("nested file size") << QByteArray(R"({"file":{"size":10},"size":20})") << N(10) << N();
    // Even an empty file object hides the content's own size of 20.
    QTest::newRow("nested file without size") << QByteArray(R"({"file":{},"size":20})") << N() << N();
    QTest::newRow("own size") << QByteArray(R"({"size":20})") << N(20) << N();
    // voice comes before media, so 1500 is returned and not 9.
    QTest::newRow("voice duration") << QByteArray(R"({"voice":{"duration":1500},"media":{"duration":9}})")
                                    << N() << N(1500);
    // A voice object without a duration ends the search; the 2000 beside it is ignored, just as
    // with file names.
    QTest::newRow("voice without duration: none")
        << QByteArray(R"({"voice":{"url":"v"},"duration":2000})") << N() << N();
    QTest::newRow("video duration") << QByteArray(R"({"media":{"duration":4000},"duration":1})") << N()
                                    << N(4000);
    QTest::newRow("own duration") << QByteArray(R"({"duration":700})") << N() << N(700);
    // A decimal gives nothing instead of being cut to 1, and the same holds for a text such as
    // "4s" in the next row.
    QTest::newRow("decimal size") << QByteArray(R"({"size":1.5})") << N() << N();
    QTest::newRow("text duration") << QByteArray(R"({"media":{"duration":"4s"}})") << N() << N();
}

void TestChatMedia::numberGetters()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<qint64>, fileSize);
    QFETCH(std::optional<qint64>, duration);

    const ChatMediaItem item = itemWithContent(content);
    QCOMPARE(item.fileSize(), fileSize);
    QCOMPARE(item.duration(), duration);
}

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, which the next line
// does.
NIMBREL_TEST_MAIN(TestChatMedia)
#include "tst_chat_media.moc"
