/*
 * Feeds JSON and addresses to the sticker records and compares the results, with neither server
 * nor widgets. The reading tests separate three outcomes: a missing or null value becomes a
 * default, a wrong type makes the record unreadable, and an unreadable entry inside a list is
 * dropped while the rest is kept. The other tests cover writing a pack back, choosing its cover
 * sticker, and what an address tells about file type and pack. Most rules are tables, with a _data
 * slot supplying rows to the slot of the same name.
 */
#include "support/test_main.h"

#include <core/utils/json.h>
#include <features/stickers/models/sticker.h>
#include <shared/utils/sticker_url.h>

#include <QTest>

using namespace Qt::StringLiterals;
using nimbrel::Json;
using nimbrel::Sticker;
using nimbrel::StickerPack;
using nimbrel::StickerStoreResult;

// The sticker records as the server sends them and the rules on their addresses.
class TestStickerRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idsTruncateAnyNumber_data();
    void idsTruncateAnyNumber();
    void installedOnlyWhenLiterallyTrue_data();
    void installedOnlyWhenLiterallyTrue();
    void wrongTypesMakeARecordUnreadable();
    void unreadableStickersAreSkipped();
    void storePage();
    void writtenKeysFollowTheFieldOrder();
    void coverSticker_data();
    void coverSticker();
    void tgsAddress_data();
    void tgsAddress();
    void packOfAddress_data();
    void packOfAddress();
};

void TestStickerRecords::idsTruncateAnyNumber_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::newRow("integer") << QByteArray(R"({"id": 42})") << qint64(42);
    QTest::newRow("decimal is truncated") << QByteArray(R"({"id": 42.9})") << qint64(42);
    QTest::newRow("negative decimal towards zero") << QByteArray(R"({"id": -3.7})") << qint64(-3);
    QTest::newRow("exponent") << QByteArray(R"({"id": 1e3})") << qint64(1000);
    QTest::newRow("null") << QByteArray(R"({"id": null})") << qint64(0);
    QTest::newRow("missing") << QByteArray(R"({})") << qint64(0);
    // Converting 1e300 straight to a 64-bit integer would be undefined in C++. The expected value
    // is a round limit just under the largest qint64, 9223372036854775807.
    QTest::newRow("beyond 64 bits stays inside")
        << QByteArray(R"({"id": 1e300})") << qint64(9200000000000000000);
}

void TestStickerRecords::idsTruncateAnyNumber()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    // The results are dereferenced unchecked, so each row must be parseable and readable as both
    // records. The row with an empty object shows that neither of them requires an id.
    const Json value = *nimbrel::parseJson(json);
    QCOMPARE(Sticker::fromJson(value)->id, id);
    QCOMPARE(StickerPack::fromJson(value)->id, id);
}

void TestStickerRecords::installedOnlyWhenLiterallyTrue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("installed");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("one") << QByteArray("1") << false;
    QTest::newRow("text true") << QByteArray(R"("true")") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

// Compares with the JSON value true and nothing else: 1 and the text "true" leave the pack
// readable but not installed.
void TestStickerRecords::installedOnlyWhenLiterallyTrue()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, installed);
    // The value is pasted in as raw JSON, so the quotes in the "text true" row are what makes it a
    // string.
    const Json json = *nimbrel::parseJson(R"({"id": 1, "installed": )" + value + "}");
    QCOMPARE(StickerPack::fromJson(json)->installed, installed);
}

// A field that is present with the wrong type fails the whole record; it does not fall back to the
// default a missing field gets. Numbers in text, such as "1", are not converted.
void TestStickerRecords::wrongTypesMakeARecordUnreadable()
{
    QVERIFY(!Sticker::fromJson(Json{{"id", 1}, {"url", 5}}));
    QVERIFY(!Sticker::fromJson(Json{{"id", "1"}}));
    QVERIFY(!StickerPack::fromJson(Json{{"id", 1}, {"stickers", "none"}}));
    QVERIFY(!StickerPack::fromJson(Json::array()));
}

void TestStickerRecords::unreadableStickersAreSkipped()
{
    // Of four entries, 7 is no object and the third has a url that is not text, so both are
    // dropped. The last has no url at all and stays. Two stickers against a count of 3 make the
    // pack incomplete.
    const Json json = {
        {"id", 3},
        {"sticker_count", 3},
        {"stickers", {{{"id", 1}, {"url", "/a.tgs"}}, 7, {{"id", 2}, {"url", false}}, {{"id", 3}}}}};
    const StickerPack pack = *StickerPack::fromJson(json);
    QCOMPARE(pack.stickers.size(), 2);
    QCOMPARE(pack.stickers[0].id, 1);
    QCOMPARE(pack.stickers[1].id, 3);
    QVERIFY(pack.isIncomplete());
}

void TestStickerRecords::storePage()
{
    // The number 1 does not count as true for has_more, just as for installed above, and "junk" is
    // skipped without losing its neighbours.
    const Json page = {{"list", {{{"id", 1}}, "junk", {{"id", 2}}}}, {"has_more", 1}};
    const StickerStoreResult result = *StickerStoreResult::fromJson(page);
    QCOMPARE(result.packs.size(), 2);
    QVERIFY(!result.hasMore);
    // An empty object is a readable page with no packs, not a failure.
    QVERIFY(StickerStoreResult::fromJson(Json::object())->packs.isEmpty());
    QVERIFY(StickerStoreResult::fromJson(Json{{"has_more", true}})->hasMore);
}

void TestStickerRecords::writtenKeysFollowTheFieldOrder()
{
    // The count is 2 while the list holds one sticker: it must be written as stored, not taken
    // from the list's length.
    const StickerPack pack{7, u"Cats"_s, u"d"_s, u"/c.png"_s,
                           2, 9,         true,   {Sticker{1, 7, u"a"_s, u"🐱"_s, u"/c.png"_s, {}}}};
    // Compares the text, since comparing parsed objects might not notice a changed key order. The
    // sticker's empty format is written too, not left out.
    QCOMPARE(nimbrel::dumpJson(pack.toJson()),
             QByteArray(R"({"id":7,"name":"Cats","description":"d","cover":"/c.png","sticker_count":2,)"
                        R"("install_count":9,"installed":true,"stickers":[{"id":1,"pack_id":7,"name":"a",)"
                        R"("emoji":"🐱","url":"/c.png","format":""}]})"));
    QCOMPARE(StickerPack::fromJson(pack.toJson()), pack);
}

// The order of choice is the sticker whose url equals the cover, then a stand-alone sticker with
// id 0 made from the cover, and the first sticker only when there is no cover.
void TestStickerRecords::coverSticker_data()
{
    QTest::addColumn<QString>("cover");
    QTest::addColumn<int>("stickers");
    QTest::addColumn<qint64>("expectedId"); // -1: none
    QTest::addColumn<QString>("expectedUrl");
    QTest::newRow("the sticker of the cover's file") << u"/s/2.tgs"_s << 3 << qint64(2) << u"/s/2.tgs"_s;
    QTest::newRow("no cover: the first sticker") << QString() << 3 << qint64(1) << u"/s/1.tgs"_s;
    QTest::newRow("no cover, no stickers: none") << QString() << 0 << qint64(-1) << QString();
    QTest::newRow("a cover matching none: stand-alone")
        << u"/s/cover.png"_s << 3 << qint64(0) << u"/s/cover.png"_s;
    QTest::newRow("a cover of an empty pack") << u"/s/cover.tgs"_s << 0 << qint64(0) << u"/s/cover.tgs"_s;
}

void TestStickerRecords::coverSticker()
{
    QFETCH(QString, cover);
    QFETCH(int, stickers);
    QFETCH(qint64, expectedId);
    QFETCH(QString, expectedUrl);
    StickerPack pack;
    pack.id = 9;
    pack.cover = cover;
    for (int i = 1; i <= stickers; ++i) {
        // Sticker i gets the url /s/i.tgs, so the cover /s/2.tgs in the first row matches sticker
        // 2.
        pack.stickers.append(Sticker{i, 9, {}, {}, u"/s/%1.tgs"_s.arg(i), u"tgs"_s});
    }
    const std::optional<Sticker> found = pack.coverSticker();
    // The row that expects nothing ends here, because the checks below dereference the result.
    if (expectedId < 0) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->id, expectedId);
    QCOMPARE(found->url, expectedUrl);
    // Holds for the stand-alone cover as well: it carries the pack's id although its own is 0.
    QCOMPARE(found->packId, 9);
}

// A given format decides alone, in both directions. Only when it is empty does the address count,
// and then just the ending of its path, in any case and without the query.
void TestStickerRecords::tgsAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("tgs");
    QTest::newRow("upper-case .TGS before a query")
        << u"https://h/uploads/stickers/1/a.TGS?v=3"_s << QString() << true;
    QTest::newRow("format webp wins over the address")
        << u"/uploads/stickers/1/a.tgs"_s << u"webp"_s << false;
    QTest::newRow("format tgs wins over the address") << u"/uploads/stickers/1/a.png"_s << u"tgs"_s << true;
    QTest::newRow("still picture") << u"/uploads/stickers/1/a.png"_s << QString() << false;
    QTest::newRow(".tgs in a folder name") << u"/x.tgs/a.png"_s << QString() << false;
}

void TestStickerRecords::tgsAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, format);
    QFETCH(bool, tgs);
    QCOMPARE(nimbrel::isTgsUrl(url, format), tgs);
}

// The number counts only as a whole path segment after /uploads/stickers/ with a slash behind it.
// Anything else gives an empty optional, not 0, so that "no pack" cannot be mistaken for an id.
void TestStickerRecords::packOfAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<qint64>>("pack");
    QTest::newRow("pack 17") << u"https://h/uploads/stickers/17/ab.tgs"_s << std::optional<qint64>(17);
    QTest::newRow("relative") << u"/uploads/stickers/3/x.png?s=1"_s << std::optional<qint64>(3);
    QTest::newRow("no segment") << u"https://h/uploads/image/17/ab.png"_s << std::optional<qint64>();
    QTest::newRow("not a number") << u"/uploads/stickers/cats/a.png"_s << std::optional<qint64>();
    QTest::newRow("no trailing slash") << u"/uploads/stickers/17"_s << std::optional<qint64>();
}

void TestStickerRecords::packOfAddress()
{
    QFETCH(QString, url);
    QFETCH(std::optional<qint64>, pack);
    QCOMPARE(nimbrel::stickerPackIdFromUrl(url), pack);
}

NIMBREL_TEST_MAIN(TestStickerRecords)
#include "tst_sticker_records.moc"
