/*
 * Drives the push notification service through its method channel, as the host platform would, and
 * checks what it uploads, retries, removes and logs. Most tests use a recorder in place of the
 * server and a manual clock, so retry times can be compared to the millisecond. The last test
 * swaps the recorder for the real REST client and a test server, where replies arrive through the
 * event loop and must be awaited before the clock is moved. The clock, the recorder and the
 * service are rebuilt for each test, and the service has to go before the clock it was created
 * under.
 */
#include "support/manual_clock.h"
#include "support/recording_server_calls.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/platform/method_channel.h>
#include <core/platform/plugin_registry.h>
#include <core/services/background_service.h>
#include <core/services/push_notification_service.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <linux_system_services.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

// Returns whether something took the call: true while a service listens on the channel, false once
// it is gone.
bool callHost(const QString &method, const QVariant &argument = {})
{
    return MethodChannel::invoke(PushNotificationService::kChannel, MethodCall{method, argument});
}

// Reduces the recorded requests to their times in milliseconds, so a whole retry schedule can be
// compared as one list.
QList<qint64> sendTimes(const RecordingServerCalls &server)
{
    QList<qint64> times;
    for (const auto &r : server.requests) {
        times.append(r.atMs);
    }
    return times;
}

} // namespace

class TestPushNotificationService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void uploadsTheTokenWithThePlatformsDeviceType();
    void retriesAFailedUploadEveryTwoSeconds_data();
    void retriesAFailedUploadEveryTwoSeconds();
    void sendsEachTokenOnce_data();
    void sendsEachTokenOnce();
    void signOutRemovesOnlyAKnownToken();
    void signOutStopsRetries();
    void otherMethodsAreOnlyLogged();
    void goneServiceStopsListening();
    void backgroundServiceNeverRuns();
    void uploadsThroughTheRestClient();

private:
    std::unique_ptr<ScopedManualClock> m_clock;
    RecordingServerCalls m_server;
    std::unique_ptr<PushNotificationService> m_service;
};

void TestPushNotificationService::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    // Drops the requests and reply codes of the previous test before the new service gets its
    // callbacks from this recorder.
    m_server = RecordingServerCalls();
    m_service = std::make_unique<PushNotificationService>(m_server.calls(), u"linux"_s);
}

void TestPushNotificationService::cleanup()
{
    // The service goes first, while the manual clock it was created under is still installed.
    m_service.reset();
    m_clock.reset();
}

void TestPushNotificationService::uploadsTheTokenWithThePlatformsDeviceType()
{
    PluginRegistry registry;
    registry.registerService(std::make_unique<host::LinuxDeviceInfoService>());
    setPlatform(&registry);
    QCOMPARE(pushDeviceType(), u"linux"_s);
    // The registry was needed only to look up the device type. The service under test was given
    // "linux" when it was created.
    setPlatform(nullptr);

    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    QVERIFY(callHost(u"onToken"_s, u"tok-123"_s));
    QCOMPARE(m_server.requests.size(), 1);
    QCOMPARE(m_server.requests[0].method, u"POST"_s);
    QCOMPARE(m_server.requests[0].path, u"/user/push-token"_s);
    QCOMPARE(dumpJson(m_server.requests[0].body),
             QByteArray(R"({"push_token":"tok-123","device_type":"linux"})"));
    QVERIFY(m_service->hasToken());
    // The token must not appear in any log line, including those of a successful upload.
    for (const QString &line : std::as_const(logged)) {
        QVERIFY2(!line.contains(u"tok-123"_s), qPrintable(line));
    }
}

void TestPushNotificationService::retriesAFailedUploadEveryTwoSeconds_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QList<qint64>>("times");

    QTest::newRow("accepted at once") << QList<int>{0} << QList<qint64>{0};
    QTest::newRow("accepted on the second try") << QList<int>{500, 0} << QList<qint64>{0, 2000};
    // Five refusals are lined up but only four sends are expected: the first one and three
    // retries, at 2, 4 and 6 seconds. The fifth code is there to show that no further send
    // follows.
    QTest::newRow("refused every time: four sends")
        << QList<int>{500, 500, 500, 500, 500} << QList<qint64>{0, 2000, 4000, 6000};
    // A failed connection, code -1, follows the same schedule as a refusal by the server.
    QTest::newRow("no connection every time")
        << QList<int>{-1, -1, -1, -1, -1} << QList<qint64>{0, 2000, 4000, 6000};
}

void TestPushNotificationService::retriesAFailedUploadEveryTwoSeconds()
{
    QFETCH(QList<int>, codes);
    QFETCH(QList<qint64>, times);
    m_server.codes = codes;
    callHost(u"onToken"_s, u"tok"_s);
    // A minute is far beyond the last expected retry at 6 seconds, so a send too many would show
    // up in the list.
    m_clock->advance(1min);
    QCOMPARE(sendTimes(m_server), times);
}

void TestPushNotificationService::sendsEachTokenOnce_data()
{
    QTest::addColumn<QVariantList>("tokens");
    QTest::addColumn<int>("sends");
    QTest::newRow("same token twice") << QVariantList{u"a"_s, u"a"_s} << 1;
    QTest::newRow("empty token") << QVariantList{QString()} << 0;
    // An invalid variant is also what callHost passes when it is given no argument.
    QTest::newRow("no token at all") << QVariantList{QVariant()} << 0;
    QTest::newRow("a new token") << QVariantList{u"a"_s, u"b"_s} << 2;
}

void TestPushNotificationService::sendsEachTokenOnce()
{
    QFETCH(QVariantList, tokens);
    QFETCH(int, sends);
    for (const QVariant &token : tokens) {
        callHost(u"onToken"_s, token);
    }
    // Ten seconds cover several retry intervals, so the count also shows that an accepted token is
    // not sent again later.
    m_clock->advance(10s);
    QCOMPARE(m_server.requests.size(), sends);
}

void TestPushNotificationService::signOutRemovesOnlyAKnownToken()
{
    // This desktop receives no token, so signing out sends nothing.
    QCoro::waitFor(m_service->clearToken());
    QVERIFY(m_server.requests.isEmpty());

    callHost(u"onToken"_s, u"tok"_s);
    QCoro::waitFor(m_service->clearToken());
    // One POST for the token and one DELETE for signing out; the earlier sign-out without a token
    // added nothing.
    QCOMPARE(m_server.requests.size(), 2);
    QCOMPARE(m_server.requests[1].method, u"DELETE"_s);
    QCOMPARE(m_server.requests[1].path, u"/user/push-token"_s);
    QVERIFY(!m_service->hasToken());

    // Forgotten: the same token is registered again.
    callHost(u"onToken"_s, u"tok"_s);
    QCOMPARE(m_server.requests.size(), 3);
}

void TestPushNotificationService::signOutStopsRetries()
{
    m_server.codes = {500, 500, 500, 500};
    callHost(u"onToken"_s, u"tok"_s);
    // Signing out falls between the first failure at 0 and the retry due at 2 seconds.
    m_clock->advance(1s);
    QCoro::waitFor(m_service->clearToken());
    m_clock->advance(1min);
    // The refused POST and the DELETE. A retry left running would add further requests during the
    // minute.
    QCOMPARE(m_server.requests.size(), 2);
    QCOMPARE(m_server.requests[1].method, u"DELETE"_s);
}

void TestPushNotificationService::otherMethodsAreOnlyLogged()
{
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    QVERIFY(callHost(u"onNotification"_s, uR"({"title":"hi"})"_s));
    // Text that is not JSON must still be taken and logged, not rejected.
    QVERIFY(callHost(u"onNotificationTap"_s, u"not json"_s));
    // Called without a reason, so the log line has to fall back to "Unknown error".
    QVERIFY(callHost(u"onRegistrationFailed"_s));
    QVERIFY(callHost(u"somethingElse"_s));
    QCOMPARE(logged.size(), 4);
    QVERIFY(logged[0].contains(u"\"title\":\"hi\""_s));
    QVERIFY(logged[2].contains(u"Unknown error"_s));
    QVERIFY(logged[3].contains(u"somethingElse"_s));

    // A failed registration asks again 5 seconds later (which desktops skip).
    m_clock->advance(4999ms);
    QCOMPARE(logged.size(), 4);
    // Steps from 4999 to exactly 5000 ms: the fifth line must appear at that moment and not
    // before.
    m_clock->advance(1ms);
    QCOMPARE(logged.size(), 5);
    QVERIFY(m_server.requests.isEmpty());
}

void TestPushNotificationService::goneServiceStopsListening()
{
    // Destroying the service must also take its handler off the channel, or the next call would
    // reach a dead object.
    m_service.reset();
    QVERIFY(!callHost(u"onToken"_s, u"tok"_s));
    QVERIFY(m_server.requests.isEmpty());
}

void TestPushNotificationService::backgroundServiceNeverRuns()
{
    BackgroundService &background = BackgroundService::instance();
    QVERIFY(!background.isRunning());
    // Starting is accepted but changes nothing: the service reports that it is not running both
    // before and after.
    background.start();
    QVERIFY(!background.isRunning());
}

void TestPushNotificationService::uploadsThroughTheRestClient()
{
    // The service read from the container below listens on the same channel, so the one made in
    // init has to go first.
    m_service.reset();
    TestServer server;
    QVERIFY(server.isListening());
    server->override("POST", u"/user/push-token"_s, server::ServerReply::ok());
    // Answers one request only, ahead of the standing reply above: the first POST gets code 50001
    // and the second is accepted.
    server->override("POST", u"/user/push-token"_s, server::ServerReply::envelope(50001, u"busy"_s), 1);
    server->override("DELETE", u"/user/push-token"_s, server::ServerReply::ok());
    PluginRegistry registry;
    registry.registerService(std::make_unique<host::LinuxDeviceInfoService>());
    setPlatform(&registry);
    ProviderContainer container;
    PushNotificationService &service = container.read(pushNotificationServiceProvider);

    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    QVERIFY(callHost(u"onToken"_s, u"tok-9"_s));
    // The retry timer starts only after the failed reply has come in. Moving the clock before this
    // line is logged would pass over a timer that does not exist yet.
    QTRY_VERIFY(logged.contains(u"[Push] Push token upload failed with code 50001"_s));
    m_clock->advance(2s);
    QVERIFY(server.waitForRequests("POST", u"/user/push-token"_s, 2));
    // The latest request is the retry, which must carry the same body as a first upload.
    const std::optional<Json> sent = server->requests().last().json;
    QVERIFY(sent);
    QCOMPARE(dumpJson(*sent), QByteArray(R"({"push_token":"tok-9","device_type":"linux"})"));

    // Accepted the second time: nothing more is sent.
    QTRY_VERIFY(logged.contains(u"[Push] Push token registered"_s));
    m_clock->advance(10s);
    // Both are POSTs: the refused one and the accepted one.
    QCOMPARE(server->requests().size(), 2);

    // Signing out removes it from the server.
    spawn(u"Test", service.clearToken());
    QVERIFY(server.waitForRequests("DELETE", u"/user/push-token"_s));
    // Cleared while the registry, a local object, still exists.
    setPlatform(nullptr);
}

NIMBREL_TEST_MAIN(TestPushNotificationService)
#include "tst_push_notification_service.moc"
