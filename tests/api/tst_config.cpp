/*
 * Checks how ApiConfig turns one environment variable into an HTTP origin, a base URL and a
 * WebSocket URL, and how it rewrites media references against that origin. The data functions
 * supply rows of input and expected text, and the matching test sets the variable before it asks
 * for a URL. The variable belongs to the whole process, so cleanup() removes it after each row.
 * Expectations for the fallback host are built from the same build-time macro, so they follow the
 * build configuration.
 */
#include "support/test_main.h"

#include <build_info.h>
#include <core/services/api/api_config.h>

using namespace Qt::StringLiterals;

using nimbrel::ApiConfig;

class TestApiConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void originFollowsTheHostSetting_data();
    void originFollowsTheHostSetting();
    void mediaUrls_data();
    void mediaUrls();
    void noReferenceGivesEmptyText();
};

void TestApiConfig::cleanup()
{
    // Without this the "unset" row, which sets nothing itself, would still see the host of the row
    // before it.
    qunsetenv(ApiConfig::kApiHostVariable);
}

void TestApiConfig::originFollowsTheHostSetting_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("webSocket");

    QTest::newRow("bare host is https") << QByteArray("api.example.com") << u"https://api.example.com"_s
                                        << u"wss://api.example.com/api/v1/ws"_s;
    QTest::newRow("host and port") << QByteArray("api.example.com:8443") << u"https://api.example.com:8443"_s
                                   << u"wss://api.example.com:8443/api/v1/ws"_s;
    QTest::newRow("plain http on loopback")
        << QByteArray("http://127.0.0.1:43210") << u"http://127.0.0.1:43210"_s
        << u"ws://127.0.0.1:43210/api/v1/ws"_s;
    // 443 is the default for https and disappears, while 8443 in the row above has to stay.
    QTest::newRow("default port dropped")
        << QByteArray("https://api.example.com:443/") << u"https://api.example.com"_s
        << u"wss://api.example.com/api/v1/ws"_s;
    // Only scheme, host and port survive: the spaces are trimmed and "/x" is lost.
    QTest::newRow("path and spaces ignored")
        << QByteArray("  http://localhost:8080/x  ") << u"http://localhost:8080"_s
        << u"ws://localhost:8080/api/v1/ws"_s;
    // The literals are joined at compile time, so the macro has to be a string literal.
    QTest::newRow("other scheme falls back to the build host")
        << QByteArray("ftp://files.example.com") << QStringLiteral("https://" NIMBREL_DEFAULT_API_HOST)
        << QStringLiteral("wss://" NIMBREL_DEFAULT_API_HOST "/api/v1/ws");
    QTest::newRow("unset uses the build host")
        << QByteArray() << QStringLiteral("https://" NIMBREL_DEFAULT_API_HOST)
        << QStringLiteral("wss://" NIMBREL_DEFAULT_API_HOST "/api/v1/ws");
}

void TestApiConfig::originFollowsTheHostSetting()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, origin);
    QFETCH(QString, webSocket);

    // An empty setting means that the variable stays unset, not that it is set to empty text.
    if (!setting.isEmpty()) {
        qputenv(ApiConfig::kApiHostVariable, setting);
    }
    QCOMPARE(ApiConfig::apiOrigin(), origin);
    QCOMPARE(ApiConfig::apiBaseUrl(), origin + u"/api/v1"_s);
    QCOMPARE(ApiConfig::wsUrl(), webSocket);
}

void TestApiConfig::mediaUrls_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");

    // Has to agree with the host that mediaUrls() puts in the variable, with https added for the
    // missing scheme.
    const QString origin = u"https://media.example.com"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("relative") << u"uploads/a.jpg"_s << origin + u"/uploads/a.jpg"_s;
    QTest::newRow("rooted") << u"/uploads/a.jpg"_s << origin + u"/uploads/a.jpg"_s;
    QTest::newRow("localhost with port and query")
        << u"http://localhost:8080/uploads/a.jpg?x=1"_s << origin + u"/uploads/a.jpg?x=1"_s;
    QTest::newRow("loopback address") << u"http://127.0.0.1/a.jpg"_s << origin + u"/a.jpg"_s;
    // User, password, port and fragment go, but the path keeps its encoding: %20 is not decoded to
    // a space.
    QTest::newRow("loopback drops user and fragment")
        << u"https://me:pw@localhost:1/a%20b.jpg#top"_s << origin + u"/a%20b.jpg"_s;
    QTest::newRow("loopback without path") << u"http://localhost"_s << origin + u"/"_s;
    QTest::newRow("other host unchanged")
        << u"https://cdn.example.org/a.jpg?s=2"_s << u"https://cdn.example.org/a.jpg?s=2"_s;
    // The bracket of the IPv6 host is never closed, so no host can be read and the text comes back
    // as it was.
    QTest::newRow("malformed address unchanged") << u"http://[::1/a.jpg"_s << u"http://[::1/a.jpg"_s;
    // The host is loopback, but the port is above 65535, so the address is invalid and is not
    // rewritten.
    QTest::newRow("bad port unchanged")
        << u"http://localhost:99999999/a.jpg"_s << u"http://localhost:99999999/a.jpg"_s;
    // An upper-case scheme does not mark an absolute address, so the whole text is taken as a
    // relative path.
    QTest::newRow("scheme is case sensitive") << u"HTTP://x.org/a.jpg"_s << origin + u"/HTTP://x.org/a.jpg"_s;
}

void TestApiConfig::mediaUrls()
{
    QFETCH(QString, reference);
    QFETCH(QString, expected);

    qputenv(ApiConfig::kApiHostVariable, "media.example.com");
    QCOMPARE(ApiConfig::getMediaUrl(reference), expected);
}

void TestApiConfig::noReferenceGivesEmptyText()
{
    QCOMPARE(ApiConfig::getMediaUrl(std::optional<QString>()), QString());
    // No host is set in this test, so the expected value is built from apiOrigin() and not from a
    // literal.
    QCOMPARE(ApiConfig::getMediaUrl(std::optional<QString>(u"/a.png"_s)),
             ApiConfig::apiOrigin() + u"/a.png"_s);
}

NIMBREL_TEST_MAIN(TestApiConfig)
#include "tst_config.moc"
