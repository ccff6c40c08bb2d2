#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/desktop/hotkey_service.h>
#include <core/services/desktop/tray_service.h>
#include <core/services/desktop/window_service.h>
#include <core/services/desktop_notification_service.h>
#include <core/widgets/window_title_bar.h>
#include <main.h>

#include <QMessageBox>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The start-up sequence as far as the desktop services go. The services are process-wide, so each
// case runs in its own process: the window either opens or it does not.
class TestDesktopStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensTheWindowThenTrayAndShortcutsASecondLater();
};

void TestDesktopStartup::opensTheWindowThenTrayAndShortcutsASecondLater()
{
    ScopedManualClock clock;
    FakePlatform platform;
    FakeWindowManager *w = &platform.window();
    FakeTrayIcon *t = &platform.add<FakeTrayIcon>();
    FakeGlobalHotkeys *h = &platform.add<FakeGlobalHotkeys>();
    RecordingLocalNotifications *n = &platform.add<RecordingLocalNotifications>();
    QTemporaryDir root;
    platform.registry().setDirectories(AppDirectories::under(root.path()));

    QWidget view;
    appMain(&view, platform.registry());
    // The store opens on its own thread first.
    QTRY_VERIFY(view.findChild<QWidget *>(u"rootView"_s));
    drainEvents();

    QVERIFY(WindowService::instance().isInitialized());
    QVERIFY(w->state.visible);
    QCOMPARE(n->initializeCalls, 1);
    QVERIFY(DesktopNotificationService::instance().isInitialized());
    QVERIFY(view.findChild<WindowTitleBar *>());
    QVERIFY(view.findChild<QWidget *>(u"rootView"_s));

    // Not yet during the first second.
    clock.advance(999ms);
    QVERIFY(!TrayService::instance().isInitialized());
    QVERIFY(h->registrations.isEmpty());

    clock.advance(1ms);
    QVERIFY(TrayService::instance().isInitialized());
    QVERIFY(!t->menu.isEmpty());
    QVERIFY(HotkeyService::instance().isInitialized());
    QCOMPARE(h->registrations.size(), 6);
}

NIMBREL_TEST_MAIN(TestDesktopStartup)
#include "tst_startup.moc"
