#include "support/test_main.h"

#include <core/utils/json.h>
#include <core/utils/json_limits.h>

#include <type_traits>

using namespace Qt::StringLiterals;

// The reader holds a reference to what it reads, so it must refuse a temporary at compile time.
static_assert(!std::is_constructible_v<nimbrel::JsonReader, nimbrel::Json>);
static_assert(!std::is_constructible_v<nimbrel::JsonReader, nimbrel::Json, QString>);
static_assert(std::is_constructible_v<nimbrel::JsonReader, const nimbrel::Json &>);

using nimbrel::Json;
using nimbrel::JsonReader;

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
    void parseReadsAsNlohmannDoes_data();
    void parseReadsAsNlohmannDoes();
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
        const Json array = Json::array();
        JsonReader r(array);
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
    QTest::newRow("padded") << u"  2024-03-05T10:20:30Z \n"_s << true << base;
    QTest::newRow("minutes only") << u"2024-03-05T10:20Z"_s << true << base.addSecs(-30);
    QTest::newRow("hour offset") << u"2024-03-05T11:20:30+01"_s << true << base;
    QTest::newRow("comma fraction") << u"2024-03-05T10:20:30,25Z"_s << true << base.addMSecs(250);
    QTest::newRow("offset hours too large") << u"2024-03-05T10:20:30+24:00"_s << false << QDateTime();
    QTest::newRow("offset cut off") << u"2024-03-05T10:20:30+08:"_s << false << QDateTime();
    QTest::newRow("dot without digits") << u"2024-03-05T10:20:30.Z"_s << false << QDateTime();
    QTest::newRow("hour 24") << u"2024-03-05T24:00:00Z"_s << false << QDateTime();
    QTest::newRow("lone T") << u"2024-03-05T"_s << false << QDateTime();
    QTest::newRow("trailing text") << u"2024-03-05T10:20:30Z!"_s << false << QDateTime();
}

void TestJson::parsesIsoTimes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, utc);

    // The text form and the reply's UTF-8 bytes read alike.
    const QByteArray utf8 = text.toUtf8();
    for (const std::optional<QDateTime> &parsed :
         {nimbrel::parseIsoTime(text), nimbrel::parseIsoTime(std::string_view(utf8.data(), utf8.size()))}) {
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
            QCOMPARE(parsed->toUTC(), utc);
        }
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
void TestJson::parseReadsAsNlohmannDoes_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("unsigned and signed integers") << QByteArray(R"({"a":5,"b":-5,"c":0,"d":-0})");
    QTest::newRow("beyond signed 64 bits") << QByteArray(R"([18446744073709551615, 9223372036854775808])");
    QTest::newRow("beyond 64 bits") << QByteArray("[123456789012345678901234567890]");
    QTest::newRow("decimals") << QByteArray("[2.0, 1e2, -0.0, 0.1, 1.7976931348623157e308]");
    QTest::newRow("key order kept") << QByteArray(R"({"z":1,"a":{"y":[true,false,null],"b":"x"}})");
    QTest::newRow("repeated key: last value, first place") << QByteArray(R"({"k":1,"m":2,"k":3})");
    QTest::newRow("escapes") << QByteArray(R"(["a\"b\\c\/d\n\t\u00e9\u4e2d"])");
    QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\ude00"])");
    QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud83d"])");
    QTest::newRow("lone low surrogate") << QByteArray(R"(["\ude00"])");
    QTest::newRow("escaped backslash before u") << QByteArray(R"(["\\ud83d"])");
    QTest::newRow("raw UTF-8") << QByteArray("[\"\xc3\xa9\xf0\x9f\x98\x80\"]");
    QTest::newRow("malformed UTF-8") << QByteArray("[\"\xc3\x28\"]");
    QTest::newRow("scalar document") << QByteArray(" 42 ");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("cut off") << QByteArray(R"({"a":[1,2)");
    // Deeper than the limit fails whatever nlohmann would do (nestingPastTheLimitFailsWithoutRecursing).
    QTest::newRow("nesting at the limit")
        << QByteArray(nimbrel::kMaxJsonDepth, '[') + QByteArray(nimbrel::kMaxJsonDepth, ']');
}

void TestJson::parseReadsAsNlohmannDoes()
{
    QFETCH(QByteArray, text);

    const Json expected = Json::parse(text.begin(), text.end(), nullptr, false);
    const std::optional<Json> parsed = nimbrel::parseJson(text);
    QCOMPARE(parsed.has_value(), !expected.is_discarded());
    if (!parsed) {
        return;
    }
    // Same values, same kinds of number, same key order.
    QCOMPARE(*parsed, expected);
    QCOMPARE(nimbrel::dumpJson(*parsed), nimbrel::dumpJson(expected));
    // Integers compare as one kind: signed or unsigned storage is not visible through the reader
    // ("-0" is stored signed by one parser, unsigned by the other).
    const auto kind = [](const Json &value) {
        return value.is_number_integer() ? int(Json::value_t::number_integer) : int(value.type());
    };
    std::function<void(const Json &, const Json &)> sameKinds = [&](const Json &a, const Json &b) {
        QCOMPARE(kind(a), kind(b));
        if (a.is_structured()) {
            auto other = b.begin();
            for (auto it = a.begin(); it != a.end(); ++it, ++other) {
                sameKinds(*it, *other);
            }
        }
    };
    sameKinds(*parsed, expected);
}

#include "tst_json.moc"
