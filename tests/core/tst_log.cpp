#include "support/test_main.h"

#include <core/utils/log.h>

using namespace Qt::StringLiterals;

class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redactsSecrets_data();
    void redactsSecrets();
    void sinkReceivesTaggedRedactedLines();
};

void TestLog::redactsSecrets_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bearer header") << u"Authorization: Bearer eyJhbGciOi.abc-def_1"_s
                                   << u"Authorization: Bearer ***"_s;
    QTest::newRow("bearer lower") << u"bearer abc123, next"_s << u"bearer ***, next"_s;
    QTest::newRow("ws query") << u"wss://h/api/v1/ws?device_type=linux&token=abc.def"_s
                              << u"wss://h/api/v1/ws?device_type=linux&token=***"_s;
    QTest::newRow("query first") << u"/x?token=secret&page=1"_s << u"/x?token=***&page=1"_s;
    QTest::newRow("json token") << uR"({"token":"abc","user":1})"_s << uR"({"token":"***","user":1})"_s;
    QTest::newRow("json password") << uR"({"username":"ann","password":"p\"w"})"_s
                                   << uR"({"username":"ann","password":"***"})"_s;
    QTest::newRow("QR session query") << u"GET http://h/api/v1/auth/qr/status?session_id=q-42&x=1"_s
                                      << u"GET http://h/api/v1/auth/qr/status?session_id=***&x=1"_s;
    QTest::newRow("json QR session") << uR"({"session_id":"q-42"})"_s << uR"({"session_id":"***"})"_s;
    QTest::newRow("numeric code kept")
        << uR"({"code":0,"message":"ok"})"_s << uR"({"code":0,"message":"ok"})"_s;
    QTest::newRow("plain") << u"GET /chat/list 200"_s << u"GET /chat/list 200"_s;
}

void TestLog::redactsSecrets()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(nimbrel::redactSecrets(line), expected);
}

void TestLog::sinkReceivesTaggedRedactedLines()
{
    QStringList lines;
    {
        nimbrel::ScopedLogSink sink([&](const QString &l) { lines.append(l); });
        nimbrel::log(u"API", u"refreshed with Bearer tok3n"_s);
    }
    nimbrel::log(u"API", u"after the sink"_s);
    QCOMPARE(lines, QStringList{u"[API] refreshed with Bearer ***"_s});
}

NIMBREL_TEST_MAIN(TestLog)
#include "tst_log.moc"
