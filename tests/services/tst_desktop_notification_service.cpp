/*
 * Tests the service that turns messages and incoming calls into desktop notifications. A fake
 * platform stands in for the desktop: it records what is shown and cancelled, can be told to fail,
 * and can simulate a click. Each test creates its own service on top of the shared window service,
 * usually initializes it through the helper, drives it by waiting on its coroutines, and then
 * inspects the recorder. The manual clock matters because message ids are derived from the current
 * time.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/desktop/window_service.h>
#include <core/services/desktop_notification_service.h>
#include <core/utils/log.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

QDateTime atMillis(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace

// The fakes are rebuilt around each test and data row, so the recorded calls and counters start
// from zero every time.
class TestDesktopNotificationService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void doesNothingBeforeInitialize();
    void initializesOnce();
    void failedInitializeLeavesItSilent();
    void messageIdsFollowTheClock_data();
    void messageIdsFollowTheClock();
    void messageCarriesTextPayloadAndSound_data();
    void messageCarriesTextPayloadAndSound();
    void messagesPileUpWhileTheCallReplacesItself();
    void callNotification_data();
    void callNotification();
    void cancelsTheCallOrEverything();
    void clickHandsThePayloadBack_data();
    void clickHandsThePayloadBack();
    void failuresAreOnlyLogged();

private:
    void initialize(DesktopNotificationService &service);

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    // Borrowed from m_platform, like m_window: both pointers are good from init() until cleanup()
    // resets the platform.
    RecordingLocalNotifications *m_notifications = nullptr;
    FakeWindowManager *m_window = nullptr;
    std::unique_ptr<WindowService> m_windowService;
};

// The platform with its fakes has to exist before the window service is initialized, since that
// service works on the fake window.
void TestDesktopNotificationService::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<FakePlatform>();
    m_notifications = &m_platform->add<RecordingLocalNotifications>();
    m_window = &m_platform->window();
    m_windowService = std::make_unique<WindowService>();
    // QCoro::waitFor() runs an event loop until the coroutine ends, which lets these plain test
    // functions call asynchronous methods in sequence.
    QVERIFY(QCoro::waitFor(m_windowService->initialize()).ok());
}

// Releases in reverse order of creation, so the window service goes before the platform it uses.
void TestDesktopNotificationService::cleanup()
{
    m_windowService.reset();
    m_platform.reset();
    m_clock.reset();
}

// A QVERIFY that fails here returns from this helper only. The test is marked as failed, but the
// calling function carries on.
void TestDesktopNotificationService::initialize(DesktopNotificationService &service)
{
    QCoro::waitFor(service.initialize());
    QVERIFY(service.isInitialized());
}

// Calls before initialize() must finish quietly and reach nothing. The zero count of
// initializeCalls also shows that showing a notification does not initialize the service on
// demand.
void TestDesktopNotificationService::doesNothingBeforeInitialize()
{
    DesktopNotificationService service(m_windowService.get());
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"hi"_s, u"c1"_s, true));
    QCoro::waitFor(service.showIncomingCallNotification(u"Ann"_s, false, u"call:1"_s));
    QCoro::waitFor(service.cancelCallNotification());
    QCoro::waitFor(service.cancelAll());
    QCOMPARE(m_notifications->initializeCalls, 0);
    QVERIFY(m_notifications->shown.isEmpty());
    QVERIFY(m_notifications->cancelled.isEmpty());
    QCOMPARE(m_notifications->cancelAllCalls, 0);
}

void TestDesktopNotificationService::initializesOnce()
{
    QStringList logged;
    // The sink is in place before the service exists, so the exact comparison at the end covers
    // the whole setup and proves that the second initialize() logs nothing.
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    initialize(service);
    QCOMPARE(m_notifications->initializeCalls, 1);
    QVERIFY(m_notifications->setup);
    QCOMPARE(m_notifications->setup->appName, u"Nimbrel"_s);
    QVERIFY(!m_notifications->setup->icon.isNull());
    QCOMPARE(logged, QStringList{u"[DesktopNotification] Initialized successfully"_s});
}

void TestDesktopNotificationService::failedInitializeLeavesItSilent()
{
    // Set before initialize() runs, because the fake has to refuse that very call.
    m_notifications->initializeFailure = u"no notification server"_s;
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    DesktopNotificationService service(m_windowService.get());
    QCoro::waitFor(service.initialize());
    QVERIFY(!service.isInitialized());
    QCOMPARE(logged, QStringList{u"[DesktopNotification] Failed to initialize: no notification server"_s});

    // After a failed setup the service behaves as if it was not initialized: the call completes
    // and shows nothing.
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"hi"_s, u"c1"_s, true));
    QVERIFY(m_notifications->shown.isEmpty());
}

void TestDesktopNotificationService::messageIdsFollowTheClock_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("id");

    // The id is the time in milliseconds modulo 100000, so 1736000012345 gives 12345. The next two
    // rows are the ends of that range, 0 and 99999.
    QTest::newRow("time modulo 100000") << qint64(1'736'000'012'345) << 12345;
    QTest::newRow("round time") << qint64(1'736'000'000'000) << 0;
    QTest::newRow("largest") << qint64(1'736'000'099'999) << 99999;
    // A message must never take the ringing call's id.
    QTest::newRow("would be the call's id") << qint64(1'736'000'009'999) << 10000;
}

void TestDesktopNotificationService::messageIdsFollowTheClock()
{
    QFETCH(qint64, now);
    QFETCH(int, id);
    // The id is taken from the clock when the message is shown, so the time must be set before
    // that call.
    m_clock->setNow(atMillis(now));
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"hi"_s, u"c1"_s, true));
    QCOMPARE(m_notifications->shown.size(), 1);
    QCOMPARE(m_notifications->shown.first().id, id);
    QVERIFY(m_notifications->shown.first().id != DesktopNotificationService::kCallNotificationId);
}

void TestDesktopNotificationService::messageCarriesTextPayloadAndSound_data()
{
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::addColumn<bool>("withSound");

    QTest::newRow("conversation, with sound") << std::optional<QString>(u"c-42"_s) << true;
    QTest::newRow("join request, silent") << std::optional<QString>(u"join_requests:group:g-7"_s) << false;
    // No payload is a case of its own: the empty optional must arrive as such, not as an empty
    // string.
    QTest::newRow("friend event without payload") << std::optional<QString>() << true;
}

void TestDesktopNotificationService::messageCarriesTextPayloadAndSound()
{
    QFETCH(std::optional<QString>, payload);
    QFETCH(bool, withSound);
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    QCoro::waitFor(
        service.showMessageNotification(u"Ann <admin>"_s, u"see <b>this</b> & that"_s, payload, withSound));

    QCOMPARE(m_notifications->shown.size(), 1);
    const LocalNotification &n = m_notifications->shown.first();
    // Angle brackets and ampersands must pass through unchanged. The service hands over plain text
    // and does no escaping of its own.
    QCOMPARE(n.title, u"Ann <admin>"_s);
    QCOMPARE(n.body, u"see <b>this</b> & that"_s);
    QCOMPARE(n.payload, payload);
    // The flag is inverted on the way: the caller asks for sound, the notification stores silence.
    QCOMPARE(n.silent, !withSound);
    QCOMPARE(n.category, u"im.received"_s);
    QCOMPARE(n.urgency, LocalNotification::Urgency::Normal);
}

// Messages at times ending in 100 and 200 get the ids 100 and 200, so both stay. The two calls
// share the id 9999, so the second takes the place of the first.
void TestDesktopNotificationService::messagesPileUpWhileTheCallReplacesItself()
{
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    m_clock->setNow(atMillis(1'736'000'000'100));
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"one"_s, u"c1"_s, true));
    QCoro::waitFor(service.showIncomingCallNotification(u"Bo"_s, false, u"call:1"_s));
    m_clock->setNow(atMillis(1'736'000'000'200));
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"two"_s, u"c1"_s, true));
    QCoro::waitFor(service.showIncomingCallNotification(u"Cy"_s, true, u"call:2"_s));

    // The recorder keeps all four show calls, while visibleIds() counts the replaced call once, at
    // its first position. The extra parentheses keep the commas of the list from splitting the
    // macro's arguments.
    QCOMPARE(m_notifications->shown.size(), 4);
    QCOMPARE(m_notifications->visibleIds(), (QList<int>{100, 9999, 200}));
    QCOMPARE(m_notifications->shown.last().payload, std::optional<QString>(u"call:2"_s));
}

void TestDesktopNotificationService::callNotification_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("titleKey");
    QTest::newRow("voice") << false << u"sv_incoming_voice_call"_s;
    QTest::newRow("video") << true << u"sv_incoming_video_call"_s;
}

void TestDesktopNotificationService::callNotification()
{
    QFETCH(bool, video);
    QFETCH(QString, titleKey);
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    QCoro::waitFor(service.showIncomingCallNotification(u"Ann Lee"_s, video, u"call:77"_s));

    QCOMPARE(m_notifications->shown.size(), 1);
    const LocalNotification &n = m_notifications->shown.first();
    QCOMPARE(n.id, 9999);
    QCOMPARE(n.title, nimbrel::tr(titleKey));
    // Guards the comparison above, which would also pass if the translation were missing and tr()
    // gave back the key itself.
    QVERIFY(n.title != titleKey);
    QCOMPARE(n.body, nimbrel::tr(u"sv_caller_is_calling_you"_s, {{u"name", u"Ann Lee"_s}}));
    // In the same way, this makes sure that the caller's name was really put into the translated
    // text.
    QVERIFY(n.body.contains(u"Ann Lee"_s));
    QCOMPARE(n.payload, std::optional<QString>(u"call:77"_s));
    // The incoming-call page rings; the notification does not.
    QVERIFY(n.silent);
    QCOMPARE(n.urgency, LocalNotification::Urgency::Critical);
}

void TestDesktopNotificationService::cancelsTheCallOrEverything()
{
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    m_clock->setNow(atMillis(1'736'000'000'100));
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"one"_s, u"c1"_s, true));
    QCoro::waitFor(service.showIncomingCallNotification(u"Bo"_s, false, u"call:1"_s));

    // Cancelling the call must touch the id 9999 alone, so the message with id 100 remains
    // visible.
    QCoro::waitFor(service.cancelCallNotification());
    QCOMPARE(m_notifications->cancelled, QList<int>{9999});
    QCOMPARE(m_notifications->visibleIds(), QList<int>{100});

    QCoro::waitFor(service.cancelAll());
    // Clearing everything goes through one cancelAll call on the platform rather than a cancel for
    // each id.
    QCOMPARE(m_notifications->cancelAllCalls, 1);
    QVERIFY(m_notifications->visibleIds().isEmpty());
}

// The service must hand back whatever payload it is given, without interpreting it. The rows cover
// the different forms, including none at all.
void TestDesktopNotificationService::clickHandsThePayloadBack_data()
{
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::newRow("call") << std::optional<QString>(u"call:12"_s);
    QTest::newRow("friend requests") << std::optional<QString>(u"friend_requests"_s);
    QTest::newRow("join requests") << std::optional<QString>(u"join_requests:channel:ch-1"_s);
    QTest::newRow("conversation") << std::optional<QString>(u"c-42"_s);
    QTest::newRow("none") << std::optional<QString>();
}

void TestDesktopNotificationService::clickHandsThePayloadBack()
{
    QFETCH(std::optional<QString>, payload);
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    QList<std::optional<QString>> tapped;
    service.onNotificationTap = [&](const std::optional<QString> &p) { tapped.append(p); };
    // Hides the window first; otherwise the checks that the click shows and focuses it could pass
    // without the click doing anything.
    m_windowService->minimizeToTray();

    m_notifications->click(payload);
    // Comparing the whole list also proves that the handler ran exactly once for one click.
    QCOMPARE(tapped, QList<std::optional<QString>>{payload});
    // The click brings the window back to the front.
    QVERIFY(m_window->state.visible);
    QVERIFY(m_window->state.focused);
    QVERIFY(!m_windowService->isHiddenToTray());
}

void TestDesktopNotificationService::failuresAreOnlyLogged()
{
    DesktopNotificationService service(m_windowService.get());
    initialize(service);
    // Set after initialization, so the setup succeeds and only showing fails.
    m_notifications->showFailure = u"server gone"_s;
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    // Both waits must return normally: a failure to show is written to the log and does not reach
    // the caller. The two log texts differ, which tells apart the message path and the call path.
    QCoro::waitFor(service.showMessageNotification(u"Ann"_s, u"one"_s, u"c1"_s, true));
    QCoro::waitFor(service.showIncomingCallNotification(u"Bo"_s, false, u"call:1"_s));
    QVERIFY(logged.contains(u"[DesktopNotification] Failed to show notification: server gone"_s));
    QVERIFY(logged.contains(u"[DesktopNotification] Failed to show call notification: server gone"_s));
}

NIMBREL_TEST_MAIN(TestDesktopNotificationService)
#include "tst_desktop_notification_service.moc"
