/*
 * Opens the devices page by setting the desktop panel's provider, then signs out from that same
 * page. The second test needs the panel left open by the first and ends on the sign-in screen, so
 * their order matters.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/device_routes.h"
#include "support/test_main.h"

#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <features/settings/pages/devices_page.h>
#include <shared/navigation/desktop_state.h>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The devices page inside the whole application: opened in the desktop home's panel, it lists the
// sessions of the signed-in account, and signing out there signs out once and lands on sign-in.
class TestAppDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void thePanelListsTheAccountsSessions();
    void loggingOutTwiceSignsOutOnce();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    DevicesPage *page() const { return m_app->view().findChild<DevicesPage *>(); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppDevices::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    const QString alice = m_app->server().userId(u"alice"_s);
    // The second device is put on the server before the application starts, so the page's first
    // load can already list it.
    server::DeviceDesk::of(m_app->server().backend())
        .addSession(alice, {.deviceId = u"phone"_s, .type = u"ios"_s, .name = u"Alice's phone"_s});
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
}

void TestAppDevices::thePanelListsTheAccountsSessions()
{
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::settingsDevices, .id = u"settingsDevices"_s});
    // page() searches the view anew on each poll, so it may be null until the panel has built the
    // page.
    QVERIFY(settle([this] { return page() && page()->body() == DevicesPage::Body::List; }));
    QCOMPARE(page()->presentation(), Presentation::Embedded);
    const QList<DeviceInfo> &devices = page()->devices();
    // The check looks for the seeded phone among the entries and leaves their number and order
    // open.
    QVERIFY(std::any_of(devices.begin(), devices.end(),
                        [](const DeviceInfo &d) { return d.deviceId == u"phone"; }));
    m_app->view().resize(1200, 800);
    QVERIFY(settle([] { return true; }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_devices_panel"_s));
}

void TestAppDevices::loggingOutTwiceSignsOutOnce()
{
    QVERIFY(page());
    // The recorder is passed to nothing, so it has to exist before the sign-outs begin in order to
    // hear their haptics.
    RecordingAlertFeedback haptics;
    // Both sign-outs are started back to back with no wait between them, so the second does not
    // wait for the first to reach the sign-in screen.
    spawn(u"test", page()->performLogout());
    spawn(u"test", page()->performLogout());
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    QCOMPARE(providerContainer().read(authServiceProvider).state().status, AuthStatus::Unauthenticated);
    // The second call did nothing, not even its haptic.
    QCOMPARE(haptics.haptics.count(HapticKind::Medium), 1);
}

NIMBREL_TEST_MAIN(TestAppDevices)
#include "tst_app_devices.moc"
