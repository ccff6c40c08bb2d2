/*
 * Checks where the window opens, when its geometry is saved, and how it closes or goes to the
 * tray, using a fake window manager, a recording preference store and a manual clock. Most tests
 * run initialize(), act as the user through userMove(), userResize() or userClose(), and compare
 * the written keys and recorded window calls. Time moves when a test advances the clock, so the
 * 500 ms save delay can be checked to the millisecond. init() makes the clock before the platform,
 * and cleanup() frees them in the opposite order.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/desktop/window_service.h>
#include <core/utils/log.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

// The primary screen's work area (a panel at the bottom) and a second screen to its right.
const QRect kPrimary(0, 0, 1920, 1040);
// Covers x from 1920 to 3199, so it meets the primary screen without a gap.
const QRect kSecond(1920, 0, 1280, 1024);
// In the order the service writes them. The tests compare whole lists, so a changed write order
// fails them.
const QStringList kGeometryKeys = {u"window_width"_s, u"window_height"_s, u"window_x"_s, u"window_y"_s,
                                   u"window_maximized"_s};

} // namespace

class TestWindowService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensAsLastClosed_data();
    void opensAsLastClosed();
    void initializesOnce();
    void failsWithoutItsWindowOrStore_data();
    void failsWithoutItsWindowOrStore();
    void savesOnceAfterABurstOfMovesAndResizes();
    void maximisedSaveKeepsTheNormalBounds();
    void closingSavesBeforeTheWindowIsGone();
    void trayExitSavesBeforeClosing();
    void failedWriteKeepsEarlierKeys();
    void hidesToAndRestoresFromTheTray();
    void minimisingLeavesTheTrayFlagAlone();
    void keepsTheSidebarWidth();

private:
    bool initialize(WindowService &service);

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    // Borrowed from m_platform, like m_window below: set in init() and dangling once cleanup() has
    // freed the platform.
    RecordingPreferenceStore *m_prefs = nullptr;
    FakeWindowManager *m_window = nullptr;
};

void TestWindowService::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<FakePlatform>();
    m_prefs = &m_platform->prefs();
    m_window = &m_platform->window();
    // Two known screens, from which the expected positions in the data rows can be worked out.
    m_platform->add<FakeScreenInfo>(QList<QRect>{kPrimary, kSecond});
}

void TestWindowService::cleanup()
{
    m_platform.reset();
    m_clock.reset();
}

// Blocks until the coroutine ends and reduces its result to a bool. The failure test awaits
// initialize() itself because it also needs the error text.
bool TestWindowService::initialize(WindowService &service)
{
    return QCoro::waitFor(service.initialize()).ok();
}

void TestWindowService::opensAsLastClosed_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("maximized");

    const QVariantMap size1000 = {{u"window_width"_s, 1000.0}, {u"window_height"_s, 700.0}};
    // The map comes in by value, so size1000 stays unchanged for the next row; insert() overwrites
    // keys that are in both.
    auto with = [](QVariantMap map, const QVariantMap &more) {
        map.insert(more);
        return map;
    };

    // Centred in the primary work area: x = (1920 - 1200) / 2 = 360 and y = (1040 - 800) / 2 =
    // 120. For 1000x700 the same sum gives 460 and 170.
    QTest::newRow("fresh store: 1200x800 centred")
        << QVariantMap() << QSize(1200, 800) << QPoint(360, 120) << false;
    QTest::newRow("size without position: centred")
        << size1000 << QSize(1000, 700) << QPoint(460, 170) << false;
    // A position counts when both coordinates are stored; a lone x of 50 is ignored.
    QTest::newRow("one coordinate only: centred")
        << with(size1000, {{u"window_x"_s, 50.0}}) << QSize(1000, 700) << QPoint(460, 170) << false;
    QTest::newRow("stored position") << with(size1000, {{u"window_x"_s, 100.0}, {u"window_y"_s, 80.0}})
                                     << QSize(1000, 700) << QPoint(100, 80) << false;
    QTest::newRow("on the second screen") << with(size1000, {{u"window_x"_s, 2000.0}, {u"window_y"_s, 100.0}})
                                          << QSize(1000, 700) << QPoint(2000, 100) << false;
    // Most of the window is still on the screen, so the position is kept exactly and not pulled to
    // 0.
    QTest::newRow("title bar partly above the screen")
        << with(size1000, {{u"window_x"_s, 300.0}, {u"window_y"_s, -20.0}}) << QSize(1000, 700)
        << QPoint(300, -20) << false;
    // x 4000 lies beyond both screens. The window moves back until its right edge meets that of
    // the second screen: 1920 + 1280 - 1000 = 2200. y 200 already fits and stays.
    QTest::newRow("screen unplugged: onto the nearest")
        << with(size1000, {{u"window_x"_s, 4000.0}, {u"window_y"_s, 200.0}}) << QSize(1000, 700)
        << QPoint(2200, 200) << false;
    // With a height of 700 the window would end at y -200, above both screens, so y becomes 0
    // while x is kept.
    QTest::newRow("far above every screen")
        << with(size1000, {{u"window_x"_s, 300.0}, {u"window_y"_s, -900.0}}) << QSize(1000, 700)
        << QPoint(300, 0) << false;
    // The size is raised to 800x600 before centring: (1920 - 800) / 2 = 560 and (1040 - 600) / 2 =
    // 220.
    QTest::newRow("smaller than the minimum")
        << QVariantMap{{u"window_width"_s, 400.0}, {u"window_height"_s, 300.0}} << QSize(800, 600)
        << QPoint(560, 220) << false;
    QTest::newRow("maximised") << with(size1000, {{u"window_x"_s, 100.0},
                                                  {u"window_y"_s, 80.0},
                                                  {u"window_maximized"_s, true}})
                               << QSize(1000, 700) << QPoint(100, 80) << true;
    // The same keys held as integers instead of doubles must be read just as well.
    QTest::newRow("whole numbers stored") << QVariantMap{{u"window_width"_s, qint64(900)},
                                                         {u"window_height"_s, qint64(640)},
                                                         {u"window_x"_s, qint64(10)},
                                                         {u"window_y"_s, qint64(20)}}
                                          << QSize(900, 640) << QPoint(10, 20) << false;
}

void TestWindowService::opensAsLastClosed()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QFETCH(bool, maximized);

    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        m_prefs->seed(it.key(), it.value());
    }
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    WindowService service;
    QVERIFY(initialize(service));

    QVERIFY(m_window->options);
    QCOMPARE(m_window->options->minimumSize, QSize(800, 600));
    QVERIFY(m_window->options->titleBarHidden);
    QCOMPARE(m_window->options->title, u"Nimbrel"_s);
    QCOMPARE(m_window->state.size, size);
    QCOMPARE(m_window->state.position, position);
    QCOMPARE(m_window->state.maximized, maximized);
    QVERIFY(m_window->state.visible);
    QVERIFY(m_window->state.focused);
    // Maximised before it is shown, so it never appears at the normal bounds first.
    QStringList expected = {u"ready"_s};
    // A setPosition call is expected when both coordinates are stored; a centred window opens
    // without one.
    if (stored.contains(u"window_x"_s) && stored.contains(u"window_y"_s)) {
        expected.append(u"setPosition"_s);
    }
    if (maximized) {
        expected.append(u"maximize"_s);
    }
    expected << u"show"_s << u"focus"_s;
    QCOMPARE(m_window->calls, expected);
    QVERIFY(service.isInitialized());
    // The log line names the stored size, not the resulting one: for the row below the minimum it
    // says 400x300 while the window opens at 800x600.
    QVERIFY(logged.contains(
        u"[Window] Initialized with size: %1x%2"_s.arg(stored.value(u"window_width"_s, 1200).toInt())
            .arg(stored.value(u"window_height"_s, 800).toInt())));
    // Seeding does not count as a write, so this shows that opening alone saves nothing, even
    // where size or position was corrected.
    QVERIFY(m_prefs->writes().isEmpty());
}

void TestWindowService::initializesOnce()
{
    WindowService service;
    QVERIFY(initialize(service));
    const QStringList calls = m_window->calls;
    // The second call still reports success but adds no window call, so the window is not shown or
    // focused again.
    QVERIFY(initialize(service));
    QCOMPARE(m_window->calls, calls);
}

void TestWindowService::failsWithoutItsWindowOrStore_data()
{
    QTest::addColumn<QString>("broken");
    QTest::newRow("no window") << u"window"_s;
    QTest::newRow("no preference store") << u"store"_s;
    QTest::newRow("window never ready") << u"ready"_s;
}

void TestWindowService::failsWithoutItsWindowOrStore()
{
    QFETCH(QString, broken);
    // Each row breaks one thing before the service exists. The first two swap a component for an
    // unavailable one; the last keeps the window manager but lets it fail to become ready.
    if (broken == u"window") {
        m_platform->registry().replaceService(std::make_unique<UnavailableService>(Component::WindowManager));
    } else if (broken == u"store") {
        m_platform->registry().replaceService(
            std::make_unique<UnavailableService>(Component::PreferenceStore));
    } else {
        m_window->readyFailure = u"no display"_s;
    }
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    WindowService service;
    const NativeResult result = QCoro::waitFor(service.initialize());
    QVERIFY(!result.ok());
    QVERIFY(!result.error().isEmpty());
    QVERIFY(!service.isInitialized());
    // One line in total: the failure is reported once and no success line goes with it.
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().startsWith(u"[Window] Failed to initialize: "_s));
}

void TestWindowService::savesOnceAfterABurstOfMovesAndResizes()
{
    WindowService service;
    QVERIFY(initialize(service));

    // Moves come 100 ms apart, and each restarts the 500 ms delay. A delay that ran from the first
    // move would have saved halfway through the loop. The last move, with i = 9, leaves the window
    // at 109,59.
    for (int i = 0; i < 10; ++i) {
        m_window->userMove(QPoint(100 + i, 50 + i));
        m_clock->advance(100ms);
    }
    m_window->userResize(QSize(1300, 900));
    m_clock->advance(499ms);
    QVERIFY(m_prefs->writes().isEmpty());

    // Exactly 500 ms after the resize, one save writes all five keys with the latest size and
    // position.
    m_clock->advance(1ms);
    QCOMPARE(m_prefs->writtenKeys(), kGeometryKeys);
    QCOMPARE(m_prefs->value(u"window_width"_s), QVariant(1300.0));
    QCOMPARE(m_prefs->value(u"window_height"_s), QVariant(900.0));
    QCOMPARE(m_prefs->value(u"window_x"_s), QVariant(109.0));
    QCOMPARE(m_prefs->value(u"window_y"_s), QVariant(59.0));
    QCOMPARE(m_prefs->value(u"window_maximized"_s), QVariant(false));

    // The count stays at five, so the earlier moves left no further saves waiting.
    m_clock->advance(10s);
    QCOMPARE(m_prefs->writes().size(), kGeometryKeys.size());
}

void TestWindowService::maximisedSaveKeepsTheNormalBounds()
{
    m_prefs->seed(u"window_width"_s, 1000.0);
    m_prefs->seed(u"window_height"_s, 700.0);
    m_prefs->seed(u"window_x"_s, 100.0);
    m_prefs->seed(u"window_y"_s, 80.0);
    {
        // Lives in its own block so that it is destroyed before the second service starts.
        WindowService service;
        QVERIFY(initialize(service));
        // Maximising comes first, so the resize and move that follow describe the maximised window
        // and must not replace 1000x700 at 100,80.
        m_window->maximize();
        m_window->userResize(QSize(1920, 1040));
        m_window->userMove(QPoint(0, 0));
        m_clock->advance(500ms);
        QCOMPARE(m_prefs->writtenKeys(), QStringList{u"window_maximized"_s});
        QCOMPARE(m_prefs->value(u"window_maximized"_s), QVariant(true));
        QCOMPARE(m_prefs->value(u"window_width"_s), QVariant(1000.0));
        QCOMPARE(m_prefs->value(u"window_x"_s), QVariant(100.0));
    }

    // The next start opens at the normal bounds and maximises there.
    FakeWindowManager *window = &m_platform->add<FakeWindowManager>();
    WindowService service;
    QVERIFY(initialize(service));
    // Read through the pointer returned by add(), since m_window was taken from the first run's
    // window manager.
    QCOMPARE(window->state.size, QSize(1000, 700));
    QCOMPARE(window->state.position, QPoint(100, 80));
    QVERIFY(window->state.maximized);
}

void TestWindowService::closingSavesBeforeTheWindowIsGone()
{
    WindowService service;
    QVERIFY(initialize(service));
    // Starts the save delay, so a save is still pending when the window closes.
    m_window->userMove(QPoint(30, 40));

    // No event loop runs between the report and the end of the program.
    m_window->userClose();
    // The clock has not moved since the move, so the keys were written inside userClose() itself.
    QCOMPARE(m_prefs->writtenKeys(), kGeometryKeys);
    QCOMPARE(m_prefs->value(u"window_x"_s), QVariant(30.0));

    // The pending debounced save was dropped.
    m_clock->advance(1s);
    QCOMPARE(m_prefs->writes().size(), kGeometryKeys.size());
}

void TestWindowService::trayExitSavesBeforeClosing()
{
    // Stays -1 if close is not called. Otherwise it holds the number of writes at that moment,
    // which proves the order of save and close; the final state could not.
    qsizetype writesWhenClosing = -1;
    m_window->observer = [&](const QString &call) {
        if (call == u"close") {
            writesWhenClosing = m_prefs->writes().size();
        }
    };
    WindowService service;
    QVERIFY(initialize(service));
    m_window->userMove(QPoint(70, 60));

    QCoro::waitFor(service.close());
    QCOMPARE(writesWhenClosing, kGeometryKeys.size());
    QCOMPARE(m_window->calls.last(), u"close"_s);
    QCOMPARE(m_prefs->value(u"window_x"_s), QVariant(70.0));
}

void TestWindowService::failedWriteKeepsEarlierKeys()
{
    WindowService service;
    QVERIFY(initialize(service));
    // Set after initialize(), so just the save is affected. Keys are written one by one: width and
    // height are stored, x fails, and y and the maximised flag are not written.
    m_prefs->failWritesOf(u"window_x"_s);
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    m_window->userMove(QPoint(10, 10));
    m_clock->advance(500ms);
    QCOMPARE(m_prefs->writtenKeys(), (QStringList{u"window_width"_s, u"window_height"_s}));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().startsWith(u"[Window] Failed to save state: "_s));
}

void TestWindowService::hidesToAndRestoresFromTheTray()
{
    WindowService service;
    QVERIFY(initialize(service));
    QVERIFY(!service.isHiddenToTray());

    // Hiding sets the flag and makes the window invisible; restoring undoes both and also gives
    // the window the focus.
    service.minimizeToTray();
    QVERIFY(service.isHiddenToTray());
    QVERIFY(!m_window->state.visible);

    service.restoreFromTray();
    QVERIFY(!service.isHiddenToTray());
    QVERIFY(m_window->state.visible);
    QVERIFY(m_window->state.focused);
}

void TestWindowService::minimisingLeavesTheTrayFlagAlone()
{
    WindowService service;
    QVERIFY(initialize(service));
    // An ordinary minimise is a different state from hiding to the tray, so the flag stays false.
    service.minimize();
    QVERIFY(m_window->state.minimized);
    QVERIFY(!service.isHiddenToTray());

    service.toggleMaximized();
    QVERIFY(service.isMaximized());
    service.toggleMaximized();
    QVERIFY(!service.isMaximized());
}

void TestWindowService::keepsTheSidebarWidth()
{
    // initialize() is not called here: reading and saving the sidebar width works without it. 320
    // is the value for an empty store, and the integer 280 is stored as a double.
    WindowService service;
    QCOMPARE(service.getSidebarWidth(), 320.0);
    QVERIFY(QCoro::waitFor(service.saveSidebarWidth(280)));
    QCOMPARE(service.getSidebarWidth(), 280.0);
    QCOMPARE(m_prefs->value(u"sidebar_width"_s), QVariant(280.0));
}

NIMBREL_TEST_MAIN(TestWindowService)
#include "tst_window_service.moc"
