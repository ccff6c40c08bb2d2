#include "support/test_main.h"

#include <core/utils/json.h>
#include <core/utils/json_limits.h>

using nimbrel::Json;
using nimbrel::JsonReader;

Q_DECLARE_METATYPE(std::optional<QString>)

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTextFields_data();
    void readsTextFields();
    void tellsIntegersFromDecimals_data();
    void tellsIntegersFromDecimals();
    void readsIdsAsText_data();
    void readsIdsAsText();
    void failsOnNestedWrongTypes();
    void keepsFirstErrorAndDefaults();
    void parsesIsoTimes_data();
    void parsesIsoTimes();
    void writerKeepsKeyOrder();
    void writerKeepsNumberKinds_data();
    void writerKeepsNumberKinds();
    void parseNeverThrows();
    void nestingPastTheLimitFailsWithoutRecursing_data();
    void nestingPastTheLimitFailsWithoutRecursing();
};

void TestJson::readsTextFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<QString>>("value");

    QTest::newRow("present") << QByteArray(R"({"name":"Ann"})") << true << std::optional<QString>(u"Ann"_s);
    QTest::newRow("empty text") << QByteArray(R"({"name":""})") << true << std::optional<QString>(u""_s);
    QTest::newRow("absent") << QByteArray(R"({})") << true << std::optional<QString>();
    QTest::newRow("null is absent") << QByteArray(R"({"name":null})") << true << std::optional<QString>();
    QTest::newRow("number fails") << QByteArray(R"({"name":5})") << false << std::optional<QString>();
    QTest::newRow("object fails") << QByteArray(R"({"name":{}})") << false << std::optional<QString>();
    QTest::newRow("unicode") << QByteArray(R"({"name":"我 ไทย 😀"})") << true
                             << std::optional<QString>(QString::fromUtf8("我 ไทย 😀"));
}

void TestJson::readsTextFields()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(std::optional<QString>, value);

    const Json parsed = *nimbrel::parseJson(json);
    JsonReader r(parsed);
    QCOMPARE(r.optString("name"), value);
    QCOMPARE(r.ok(), ok);
}

void TestJson::tellsIntegersFromDecimals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("intOk");
    QTest::addColumn<qint64>("intValue");
    QTest::addColumn<bool>("decimalOk");
    QTest::addColumn<double>("decimalValue");

    QTest::newRow("2") << QByteArray(R"({"n":2})") << true << qint64(2) << true << 2.0;
    QTest::newRow("2.0") << QByteArray(R"({"n":2.0})") << false << qint64(0) << true << 2.0;
    QTest::newRow("-7") << QByteArray(R"({"n":-7})") << true << qint64(-7) << true << -7.0;
    QTest::newRow("big") << QByteArray(R"({"n":9007199254740993})") << true << qint64(9007199254740993LL)
                         << true << 9007199254740993.0;
    QTest::newRow("text") << QByteArray(R"({"n":"2"})") << false << qint64(0) << false << 0.0;
    QTest::newRow("bool") << QByteArray(R"({"n":true})") << false << qint64(0) << false << 0.0;
}

void TestJson::tellsIntegersFromDecimals()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, intOk);
    QFETCH(qint64, intValue);
    QFETCH(bool, decimalOk);
    QFETCH(double, decimalValue);

    const Json parsed = *nimbrel::parseJson(json);
    JsonReader ints(parsed);
    QCOMPARE(ints.integer("n"), intValue);
    QCOMPARE(ints.ok(), intOk);
    JsonReader decimals(parsed);
    QCOMPARE(decimals.decimal("n"), decimalValue);
    QCOMPARE(decimals.ok(), decimalOk);
}

void TestJson::readsIdsAsText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("id");

    QTest::newRow("text") << QByteArray(R"({"id":"u-1"})") << true << u"u-1"_s;
    QTest::newRow("integer") << QByteArray(R"({"id":42})") << true << u"42"_s;
    QTest::newRow("negative") << QByteArray(R"({"id":-3})") << true << u"-3"_s;
    QTest::newRow("decimal") << QByteArray(R"({"id":4.5})") << true << u"4.5"_s;
    QTest::newRow("bool") << QByteArray(R"({"id":true})") << true << u"true"_s;
    QTest::newRow("null uses fallback") << QByteArray(R"({"id":null})") << true << u"none"_s;
    QTest::newRow("list fails") << QByteArray(R"({"id":[1]})") << false << u"none"_s;
}

void TestJson::readsIdsAsText()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, id);

    const Json parsed = *nimbrel::parseJson(json);
    JsonReader r(parsed);
    QCOMPARE(r.idText("id", u"none"_s), id);
    QCOMPARE(r.ok(), ok);
}

void TestJson::failsOnNestedWrongTypes()
{
    const Json parsed = *nimbrel::parseJson(R"({"content":"x","tags":["a",2],"list":{}})");
    {
        JsonReader r(parsed);
        QVERIFY(r.object("content") == nullptr);
        QVERIFY(!r.ok());
    }
    {
        JsonReader r(parsed);
        QVERIFY(!r.optStringList("tags").has_value());
        QVERIFY(!r.ok());
    }
    {
        JsonReader r(parsed);
        QVERIFY(r.array("list") == nullptr);
        QVERIFY(!r.ok());
    }
    {
        JsonReader r(Json::array());
        QVERIFY(!r.ok());
    }
}

void TestJson::keepsFirstErrorAndDefaults()
{
    const Json parsed = *nimbrel::parseJson(R"({"a":"x","b":"y","c":3})");
    JsonReader r(parsed, u"Message"_s);
    QCOMPARE(r.integer("a", 9), qint64(9));
    QCOMPARE(r.boolean("b", true), true);
    QCOMPARE(r.integer("c"), qint64(3));
    QVERIFY(!r.ok());
    QVERIFY(r.error().startsWith(u"Message: \"a\""_s));
}

void TestJson::parsesIsoTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("utc");

    const QDateTime base(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
    QTest::newRow("Z") << u"2024-03-05T10:20:30Z"_s << true << base;
    QTest::newRow("millis") << u"2024-03-05T10:20:30.123Z"_s << true << base.addMSecs(123);
    QTest::newRow("micros cut") << u"2024-03-05T10:20:30.123456Z"_s << true << base.addMSecs(123);
    QTest::newRow("one digit") << u"2024-03-05T10:20:30.5Z"_s << true << base.addMSecs(500);
    QTest::newRow("offset") << u"2024-03-05T18:20:30+08:00"_s << true << base;
    QTest::newRow("offset no colon") << u"2024-03-05T05:20:30-0500"_s << true << base;
    QTest::newRow("space separator") << u"2024-03-05 10:20:30Z"_s << true << base;
    QTest::newRow("garbage") << u"yesterday"_s << false << QDateTime();
    QTest::newRow("bad month") << u"2024-13-05T10:20:30Z"_s << false << QDateTime();
    QTest::newRow("empty") << QString() << false << QDateTime();
}

void TestJson::parsesIsoTimes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, utc);

    const std::optional<QDateTime> parsed = nimbrel::parseIsoTime(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed->toUTC(), utc);
    }
}

void TestJson::writerKeepsKeyOrder()
{
    Json body;
    body["chat_id"] = u"c1"_s;
    body["type"] = 1;
    body["content"] = Json{{"text", u"hi"_s}};
    body["client_msg_id"] = u"m-1"_s;
    body["amount"] = 10.0;
    QCOMPARE(nimbrel::dumpJson(body),
             QByteArray(
                 R"({"chat_id":"c1","type":1,"content":{"text":"hi"},"client_msg_id":"m-1","amount":10.0})"));

    // Reading and writing again keeps the order the server sent.
    const Json round = *nimbrel::parseJson(R"({"z":1,"a":2,"m":{"y":true,"b":null}})");
    QCOMPARE(nimbrel::dumpJson(round), QByteArray(R"({"z":1,"a":2,"m":{"y":true,"b":null}})"));
}

void TestJson::writerKeepsNumberKinds_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("2") << QByteArray("[2]") << QByteArray("[2]");
    QTest::newRow("2.0") << QByteArray("[2.0]") << QByteArray("[2.0]");
    QTest::newRow("10.0") << QByteArray("[10.0]") << QByteArray("[10.0]");
    QTest::newRow("0.1") << QByteArray("[0.1]") << QByteArray("[0.1]");
    QTest::newRow("12.34") << QByteArray("[12.34]") << QByteArray("[12.34]");
    QTest::newRow("null") << QByteArray("[null]") << QByteArray("[null]");
}

void TestJson::writerKeepsNumberKinds()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(nimbrel::dumpJson(*nimbrel::parseJson(input)), output);
}

void TestJson::parseNeverThrows()
{
    QVERIFY(!nimbrel::parseJson("{\"a\":").has_value());
    QVERIFY(!nimbrel::parseJson("").has_value());
    QVERIFY(!nimbrel::parseJson("<html>").has_value());
    Json bad = std::string("\xff\xfe");
    QVERIFY(!nimbrel::dumpJson(bad).isEmpty());
}

namespace {

QByteArray nested(int depth, char open, char close, const QByteArray &inner = {})
{
    return QByteArray(depth, open) + inner + QByteArray(depth, close);
}

} // namespace

void TestJson::nestingPastTheLimitFailsWithoutRecursing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");

    const int limit = nimbrel::kMaxJsonDepth;
    QTest::newRow("arrays at the limit") << nested(limit, '[', ']') << true;
    QTest::newRow("arrays past the limit") << nested(limit + 1, '[', ']') << false;
    QByteArray objects;
    for (int i = 0; i < limit + 1; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + QByteArray(limit + 1, '}');
    QTest::newRow("objects past the limit") << objects << false;
    // 200 KB of brackets: a stack overflow when the value is built and then copied or destroyed.
    QTest::newRow("deep and large") << nested(100000, '[', ']') << false;
    QTest::newRow("unclosed and deep") << QByteArray(200000, '[') << false;
    QTest::newRow("brackets inside a text do not count")
        << nested(2, '[', ']', "\"" + QByteArray(500, '[') + "\\\"]\"") << true;
    QTest::newRow("escaped quote keeps the text open")
        << QByteArray("[\"\\\"" + QByteArray(500, '{') + "\"]") << true;
}

void TestJson::nestingPastTheLimitFailsWithoutRecursing()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);
    QCOMPARE(nimbrel::parseJson(text).has_value(), parses);
}

NIMBREL_TEST_MAIN(TestJson)
#include "tst_json.moc"
