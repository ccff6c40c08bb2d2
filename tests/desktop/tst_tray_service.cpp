/*
 * Drives the tray service against a fake platform and checks what reaches the fake tray icon and
 * the fake window. Before each test init() leaves a WindowService already initialised, an empty
 * call list and a TrayService not yet initialised, so a test can still change the tray before it
 * calls initialize(). Clicks and menu choices are then injected through the fake tray, pass
 * through the tray service to the window service, and show up as call names recorded by the fake
 * window.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/desktop/tray_service.h>
#include <core/services/desktop/window_service.h>
#include <core/utils/log.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

class TestTrayService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void setsIconTooltipAndMenu();
    void initializesOnce();
    void staysOffWithoutATray_data();
    void staysOffWithoutATray();
    void primaryClickTogglesTheWindow();
    void primaryClickHidesAMinimisedWindow();
    void secondaryClickOpensTheMenu();
    void menuEntriesAct_data();
    void menuEntriesAct();
    void unknownMenuIdDoesNothing();

private:
    // The owners are declared in order of dependence, so plain member destruction would run the
    // same way as cleanup(): tray service, window service, platform.
    std::unique_ptr<FakePlatform> m_platform;
    // The raw pointers own nothing. They refer to objects reached through m_platform and are valid
    // only between init() and cleanup().
    FakeWindowManager *m_window = nullptr;
    FakeTrayIcon *m_tray = nullptr;
    RecordingPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<WindowService> m_windowService;
    std::unique_ptr<TrayService> m_service;
};

void TestTrayService::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_prefs = &m_platform->prefs();
    m_window = &m_platform->window();
    m_tray = &m_platform->add<FakeTrayIcon>();
    m_windowService = std::make_unique<WindowService>();
    QVERIFY(QCoro::waitFor(m_windowService->initialize()).ok());
    // Initialising the window service may itself act on the window. The tests compare the whole
    // call list, so it starts empty here.
    m_window->calls.clear();
    m_service = std::make_unique<TrayService>(*m_windowService);
}

// The tray service was given a reference to the window service, and both work on the platform's
// objects, so they go in the reverse of the order init() made them.
void TestTrayService::cleanup()
{
    m_service.reset();
    m_windowService.reset();
    m_platform.reset();
}

void TestTrayService::setsIconTooltipAndMenu()
{
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    QVERIFY(m_service->isInitialized());
    QVERIFY(!m_tray->icon.isNull());
    QCOMPARE(m_tray->toolTip, u"Nimbrel"_s);

    using Kind = TrayMenuEntry::Kind;
    // Separators carry an empty key and are expected to be disabled; the four normal entries are
    // enabled. The labels checked further down therefore sit at 0, 2, 4 and 5, with separators at
    // 1 and 3.
    const QList<std::pair<Kind, QString>> expected = {{Kind::Normal, u"show"_s},  {Kind::Separator, {}},
                                                      {Kind::Normal, u"mute"_s},  {Kind::Separator, {}},
                                                      {Kind::Normal, u"about"_s}, {Kind::Normal, u"exit"_s}};
    QCOMPARE(m_tray->menu.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_tray->menu[i].kind, expected[i].first);
        QCOMPARE(m_tray->menu[i].key, expected[i].second);
        QCOMPARE(m_tray->menu[i].enabled, expected[i].first == Kind::Normal);
    }
    QCOMPARE(m_tray->menu[0].label, nimbrel::tr(u"sv_tray_open_app"_s));
    QCOMPARE(m_tray->menu[2].label, nimbrel::tr(u"sv_tray_dnd_mode"_s));
    QCOMPARE(m_tray->menu[4].label, nimbrel::tr(u"sv_tray_about_app"_s));
    QCOMPARE(m_tray->menu[5].label, nimbrel::tr(u"sv_tray_quit"_s));
    // A lookup that merely returned its key would satisfy the comparison above on both sides, so
    // this proves that a translation was found.
    QVERIFY(m_tray->menu[5].label != u"sv_tray_quit"_s);
    QCOMPARE(logged, QStringList{u"[Tray] Initialized"_s});
}

void TestTrayService::initializesOnce()
{
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    // Emptying the fake's menu makes a second build visible: had the repeated initialize() set the
    // menu again, it would no longer be empty.
    m_tray->menu.clear();
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    QVERIFY(m_tray->menu.isEmpty());
    // Listening once: one click toggles once.
    m_tray->press(TrayIcon::Button::Primary);
    QCOMPARE(m_window->calls, QStringList{u"hide"_s});
}

void TestTrayService::staysOffWithoutATray_data()
{
    // Both rows must end the same way: a tray that is registered but reports itself unavailable,
    // and a platform with no tray component.
    QTest::addColumn<bool>("registered");
    QTest::newRow("no tray host on the desktop") << true;
    QTest::newRow("tray component missing") << false;
}

void TestTrayService::staysOffWithoutATray()
{
    QFETCH(bool, registered);
    if (registered) {
        m_tray->available = false;
    } else {
        m_platform->registry().replaceService(std::make_unique<UnavailableService>(Component::Tray));
        // The fake tray has just been replaced in the registry, so the pointer to it is dropped.
        m_tray = nullptr;
    }
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });
    QVERIFY(!QCoro::waitFor(m_service->initialize()));
    QVERIFY(!m_service->isInitialized());
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().startsWith(u"[Tray] Failed to initialize: "_s));
    // The window stays where the user can reach it.
    QVERIFY(m_window->state.visible);
    QVERIFY(!m_windowService->isHiddenToTray());
}

void TestTrayService::primaryClickTogglesTheWindow()
{
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    m_tray->press(TrayIcon::Button::Primary);
    QVERIFY(!m_window->state.visible);
    QVERIFY(m_windowService->isHiddenToTray());

    m_tray->press(TrayIcon::Button::Primary);
    QVERIFY(m_window->state.visible);
    QVERIFY(m_window->state.focused);
    QVERIFY(!m_windowService->isHiddenToTray());
    // Showing is followed by focus, in that order, so that the window comes back ready for input.
    QCOMPARE(m_window->calls, (QStringList{u"hide"_s, u"show"_s, u"focus"_s}));
}

// A minimised window does not count as hidden to the tray, so the click hides it instead of
// bringing it back.
void TestTrayService::primaryClickHidesAMinimisedWindow()
{
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    m_windowService->minimize();
    m_tray->press(TrayIcon::Button::Primary);
    QVERIFY(m_windowService->isHiddenToTray());
    QCOMPARE(m_window->calls.last(), u"hide"_s);
}

void TestTrayService::secondaryClickOpensTheMenu()
{
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    m_tray->press(TrayIcon::Button::Secondary);
    QCOMPARE(m_tray->popUps, 1);
    QVERIFY(m_window->calls.isEmpty());
}

void TestTrayService::menuEntriesAct_data()
{
    // "calls" is the exact list the window must receive, "saves" says whether preferences are
    // written, and "broughtBack" whether the window leaves the tray.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("broughtBack");

    QTest::newRow("show") << u"show"_s << QStringList{u"show"_s, u"focus"_s} << false << true;
    QTest::newRow("about") << u"about"_s << QStringList{u"show"_s, u"focus"_s} << false << true;
    QTest::newRow("do not disturb") << u"mute"_s << QStringList() << false << false;
    QTest::newRow("exit") << u"exit"_s << QStringList{u"close"_s} << true << false;
}

void TestTrayService::menuEntriesAct()
{
    QFETCH(QString, key);
    QFETCH(QStringList, calls);
    QFETCH(bool, saves);
    QFETCH(bool, broughtBack);

    QVERIFY(QCoro::waitFor(m_service->initialize()));
    // Starting from the tray lets the test tell entries that bring the window back from those that
    // leave it there. The calls and writes this causes are cleared so that only the menu entry's
    // own remain.
    m_windowService->minimizeToTray();
    m_window->calls.clear();
    m_prefs->clearWrites();

    // Stays at -1 if the window is never told to close, which keeps that case apart from a close
    // with no writes before it.
    qsizetype writesWhenClosing = -1;
    m_window->observer = [&](const QString &call) {
        if (call == u"close") {
            writesWhenClosing = m_prefs->writes().size();
        }
    };
    m_tray->clickMenu(m_tray->idOf(key));
    drainEvents();

    QCOMPARE(m_window->calls, calls);
    if (saves) {
        // The state is on disk before the window (and with it the program) goes.
        QCOMPARE(writesWhenClosing, qsizetype(5));
    } else {
        QVERIFY(m_prefs->writes().isEmpty());
    }
    QCOMPARE(m_windowService->isHiddenToTray(), !broughtBack);
}

void TestTrayService::unknownMenuIdDoesNothing()
{
    QVERIFY(QCoro::waitFor(m_service->initialize()));
    m_tray->clickMenu(9999);
    // Index 1 is the first separator: its id is real, but there is no action behind it.
    m_tray->clickMenu(m_tray->ids[1]); // a separator
    // Work queued by a click would only show after the events have run, so the check waits for
    // them.
    drainEvents();
    QVERIFY(m_window->calls.isEmpty());
}

NIMBREL_TEST_MAIN(TestTrayService)
#include "tst_tray_service.moc"
