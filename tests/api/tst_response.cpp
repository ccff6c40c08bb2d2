/*
 * Checks the two steps that turn a reply body into a typed result. envelopeFromBody() splits the
 * body into code, message and raw JSON data, and readPayload() then passes that data to a reader
 * for the wanted type. Bodies go in as bytes and nothing is sent over a network. Problems in the
 * envelope show up as code -1, while a payload that cannot be read gives no typed response at all.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ApiResponse;
using nimbrel::Json;

namespace {

struct ResponsePoint {
    qint64 x = 0;
};

// The reader notes a wrong type instead of stopping at it, so ok() has to be asked after the last
// field is read. The object check refuses lists such as [].
std::optional<ResponsePoint> responseReadPoint(const Json &data)
{
    nimbrel::JsonReader reader(data);
    ResponsePoint p{reader.integer("x")};
    if (!reader.ok() || !data.is_object()) {
        return std::nullopt;
    }
    return p;
}

} // namespace

// The envelope of success replies; the failure paths run against the local server in tst_api_client.
class TestApiResponse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void envelopeFromBody_data();
    void envelopeFromBody();
    void payloadReaderRunsOnData_data();
    void payloadReaderRunsOnData();
};

void TestApiResponse::envelopeFromBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data"); // JSON text of "data", empty when none
    QTest::addColumn<bool>("logsUnexpected");

    // Looked up through the same translation function as the code under test, so the rows hold in
    // whatever language is active.
    const QString invalid = nimbrel::tr(u"sv_invalid_response_format"_s);
    const QString unknown = nimbrel::tr(u"sv_unknown_error_occurred"_s);
    // The number 2.0 has to come back as 2.0 and not as 2, so decimals keep their kind through
    // parsing and writing.
    QTest::newRow("full") << QByteArray(R"({"code":0,"message":"ok","data":{"a":[1,2.0]}})") << qint64(0)
                          << u"ok"_s << QByteArray(R"({"a":[1,2.0]})") << false;
    QTest::newRow("no code is success")
        << QByteArray(R"({"data":5})") << qint64(0) << u""_s << QByteArray("5") << false;
    QTest::newRow("business code") << QByteArray(R"({"code":40301,"message":"verify"})") << qint64(40301)
                                   << u"verify"_s << QByteArray() << false;
    QTest::newRow("null data is none")
        << QByteArray(R"({"code":0,"data":null})") << qint64(0) << u""_s << QByteArray() << false;
    // A body that is not a JSON object gives the format message and no log line.
    QTest::newRow("list body") << QByteArray(R"([1,2])") << qint64(-1) << invalid << QByteArray() << false;
    QTest::newRow("text body") << QByteArray("OK") << qint64(-1) << invalid << QByteArray() << false;
    QTest::newRow("empty body") << QByteArray() << qint64(-1) << invalid << QByteArray() << false;
    // Here the body is an object but a field has the wrong type. That gives the other message and
    // one log line, and the text "0" is not converted to a number.
    QTest::newRow("code as text") << QByteArray(R"({"code":"0"})") << qint64(-1) << unknown << QByteArray()
                                  << true;
    QTest::newRow("decimal code") << QByteArray(R"({"code":0.0})") << qint64(-1) << unknown << QByteArray()
                                  << true;
    QTest::newRow("message not text")
        << QByteArray(R"({"code":0,"message":7})") << qint64(-1) << unknown << QByteArray() << true;
}

void TestApiResponse::envelopeFromBody()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);
    QFETCH(bool, logsUnexpected);

    QStringList lines;
    // The sink's callback refers to the list, so the list is declared first and outlives it.
    nimbrel::ScopedLogSink sink([&lines](const QString &line) { lines.append(line); });
    const ApiResponse<Json> envelope = ApiClient::envelopeFromBody(body, u"GET", u"/x"_s);
    QCOMPARE(envelope.code, code);
    // The message has to hold a value even when the body had none; it is then empty text.
    QCOMPARE(envelope.message, std::optional(message));
    QCOMPARE(envelope.isSuccess(), code == 0);
    // Missing data is compared as empty bytes, which cannot be confused with a value because no
    // JSON text is empty.
    QCOMPARE(envelope.data ? nimbrel::dumpJson(*envelope.data) : QByteArray(), data);
    QCOMPARE(lines.filter(u"[API] Unexpected error in GET /x: "_s).size(), logsUnexpected ? 1 : 0);
}

void TestApiResponse::payloadReaderRunsOnData_data()
{
    // "readable" tells whether a typed response comes back at all, "hasData" whether it carries a
    // payload.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("hasData");

    QTest::newRow("valid payload") << QByteArray(R"({"code":0,"data":{"x":3}})") << true << true;
    // Without data there is nothing to refuse, so the code and message still reach the caller.
    QTest::newRow("no data, reader not asked") << QByteArray(R"({"code":5,"message":"m"})") << true << false;
    QTest::newRow("wrong payload type") << QByteArray(R"({"code":0,"data":{"x":"3"}})") << false << false;
    // The list is not a point, so the whole response is lost although code 7 already reported a
    // failure.
    QTest::newRow("reader runs under a business code too")
        << QByteArray(R"({"code":7,"data":[]})") << false << false;
}

void TestApiResponse::payloadReaderRunsOnData()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QFETCH(bool, hasData);

    const ApiResponse<Json> raw = ApiClient::envelopeFromBody(body, u"GET", u"/p"_s);
    const std::optional<ApiResponse<ResponsePoint>> typed =
        nimbrel::readPayload<ResponsePoint>(raw, nimbrel::PayloadReader<ResponsePoint>(&responseReadPoint));
    QCOMPARE(typed.has_value(), readable);
    if (typed) {
        // The code has to pass through the typed conversion unchanged.
        QCOMPARE(typed->code, raw.code);
        QCOMPARE(typed->data.has_value(), hasData);
        if (hasData) {
            QCOMPARE(typed->data->x, qint64(3));
        }
    }
}

NIMBREL_TEST_MAIN(TestApiResponse)
#include "tst_response.moc"
