#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/desktop/window_service.h>
#include <core/utils/json.h>
#include <json_preference_store.h>
#include <linux_global_hotkeys.h>
#include <linux_tray_icon.h>
#include <linux_window_manager.h>

#include <QMainWindow>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::host::JsonPreferenceStore;
using nimbrel::host::LinuxGlobalHotkeys;
using nimbrel::host::LinuxTrayIcon;
using nimbrel::host::LinuxWindowManager;

// The Linux side of the window, the keyboard shortcuts and the tray menu, on real widgets.
class TestLinuxDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void appliesTheDescriptionBeforeShowing();
    void reportsMovesResizesAndClosing();
    void keepsTheNormalBoundsWhileMaximised();
    void edgesResizeTheFramelessWindow();
    void failsOnceTheWindowIsGone();
    void closingWritesTheGeometryToDiskAtOnce();
    void shortcutsActInEveryWindowOfTheApplication();
    void shortcutsCanBeClearedAndNotDoubled();
    void trayMenuReportsEntriesById();

private:
    void showAndActivate();

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<LinuxWindowManager> m_manager;
};

void TestLinuxDesktop::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setCentralWidget(new QWidget);
    m_manager = std::make_unique<LinuxWindowManager>(m_window.get());
}

void TestLinuxDesktop::cleanup()
{
    m_manager.reset();
    m_window.reset();
}

void TestLinuxDesktop::showAndActivate()
{
    QVERIFY(m_manager->show().ok());
    QVERIFY(m_manager->focus().ok());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestLinuxDesktop::appliesTheDescriptionBeforeShowing()
{
    WindowOptions options;
    options.size = QSize(700, 500);
    options.minimumSize = QSize(640, 480);
    options.position = QPoint(20, 30);
    options.title = u"Nimbrel"_s;
    options.icon = QIcon(u":/assets/logo.png"_s);
    options.titleBarHidden = true;
    QVERIFY(QCoro::waitFor(m_manager->waitUntilReadyToShow(options)).ok());

    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_window->minimumSize(), QSize(640, 480));
    QCOMPARE(m_window->size(), QSize(700, 500));
    QCOMPARE(m_window->pos(), QPoint(20, 30));
    QCOMPARE(m_window->windowTitle(), u"Nimbrel"_s);
    QVERIFY(!m_window->windowIcon().isNull());

    showAndActivate();
    const std::optional<WindowStatus> status = m_manager->status();
    QVERIFY(status);
    QVERIFY(status->visible);
    QVERIFY(status->focused);
    QVERIFY(!status->maximized);

    QVERIFY(m_manager->hide().ok());
    QVERIFY(!m_manager->status()->visible);
}

void TestLinuxDesktop::reportsMovesResizesAndClosing()
{
    showAndActivate();
    QSignalSpy moved(m_manager.get(), &WindowManager::moved);
    QSignalSpy resized(m_manager.get(), &WindowManager::resized);
    bool visibleWhileClosing = false;
    connect(m_manager.get(), &WindowManager::closing, this,
            [&] { visibleWhileClosing = m_window->isVisible(); });

    m_window->move(m_window->pos() + QPoint(10, 10));
    QTRY_VERIFY(moved.size() >= 1);
    m_window->resize(m_window->size() + QSize(20, 20));
    QTRY_VERIFY(resized.size() >= 1);

    QVERIFY(m_manager->close().ok());
    QVERIFY(visibleWhileClosing);
    QVERIFY(!m_window->isVisible());
}

void TestLinuxDesktop::keepsTheNormalBoundsWhileMaximised()
{
    m_window->setGeometry(QRect(10, 20, 400, 300));
    showAndActivate();
    const QRect normal = m_window->geometry();
    QVERIFY(m_manager->maximize().ok());
    QTRY_VERIFY(m_window->isMaximized());
    std::optional<WindowStatus> status = m_manager->status();
    QVERIFY(status->maximized);
    QCOMPARE(QRect(status->position, status->size), normal);

    QVERIFY(m_manager->unmaximize().ok());
    QTRY_VERIFY(!m_window->isMaximized());
    QVERIFY(m_manager->minimize().ok());
    QVERIFY(m_manager->status()->minimized);
    // Showing brings a minimised window back.
    QVERIFY(m_manager->show().ok());
    QVERIFY(!m_manager->status()->minimized);
}

void TestLinuxDesktop::edgesResizeTheFramelessWindow()
{
    WindowOptions options;
    options.size = QSize(400, 300);
    options.titleBarHidden = true;
    QVERIFY(QCoro::waitFor(m_manager->waitUntilReadyToShow(options)).ok());
    showAndActivate();
    QWindow *handle = m_window->windowHandle();
    QVERIFY(handle);

    QTest::mouseMove(handle, QPoint(2, 150));
    QTRY_COMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(handle, QPoint(398, 298));
    QTRY_COMPARE(m_window->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(handle, QPoint(200, 150));
    QTRY_COMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
}

void TestLinuxDesktop::failsOnceTheWindowIsGone()
{
    m_window.reset();
    QVERIFY(!m_manager->status());
    QVERIFY(!m_manager->show().ok());
    QVERIFY(!m_manager->close().ok());
    QVERIFY(!QCoro::waitFor(m_manager->waitUntilReadyToShow({})).ok());
}

void TestLinuxDesktop::closingWritesTheGeometryToDiskAtOnce()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"preferences.json"_s);
    auto window = std::make_unique<QWidget>();
    PluginRegistry registry;
    registry.registerService(std::make_unique<JsonPreferenceStore>(file));
    registry.registerService(std::make_unique<LinuxWindowManager>(window.get()));
    setPlatform(&registry);
    WindowService service;
    QVERIFY(QCoro::waitFor(service.initialize()).ok());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->move(40, 50);
    window->resize(900, 650);

    // The process may end as soon as the window is gone: what was written must be on disk by then.
    window->close();
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const std::optional<Json> stored = parseJson(saved.readAll());
    QVERIFY(stored);
    QCOMPARE(stored->value("window_x", 0.0), 40.0);
    QCOMPARE(stored->value("window_y", 0.0), 50.0);
    QCOMPARE(stored->value("window_width", 0.0), 900.0);
    QCOMPARE(stored->value("window_height", 0.0), 650.0);
    QCOMPARE(stored->value("window_maximized", true), false);
    setPlatform(nullptr);
}

void TestLinuxDesktop::shortcutsActInEveryWindowOfTheApplication()
{
    showAndActivate();
    LinuxGlobalHotkeys hotkeys(m_window.get());
    int searches = 0;
    const std::function<void()> onSearch = [&] { ++searches; };
    QVERIFY(QCoro::waitFor(hotkeys.registerHotkey({u"id-1"_s, Qt::CTRL | Qt::Key_K}, onSearch)).ok());

    QTest::keyClick(m_window.get(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(searches, 1);
    QTest::keyClick(m_window.get(), Qt::Key_K);
    QCOMPARE(searches, 1);

    // Another window of the application in front.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(searches, 2);
}

void TestLinuxDesktop::shortcutsCanBeClearedAndNotDoubled()
{
    showAndActivate();
    LinuxGlobalHotkeys hotkeys(m_window.get());
    int presses = 0;
    const std::function<void()> onPress = [&] { ++presses; };
    QVERIFY(QCoro::waitFor(hotkeys.registerHotkey({u"a"_s, Qt::CTRL | Qt::Key_W}, onPress)).ok());
    QVERIFY(!QCoro::waitFor(hotkeys.registerHotkey({u"b"_s, Qt::CTRL | Qt::Key_W}, onPress)).ok());

    QVERIFY(QCoro::waitFor(hotkeys.unregisterAll()).ok());
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(presses, 0);
    QVERIFY(QCoro::waitFor(hotkeys.registerHotkey({u"c"_s, Qt::CTRL | Qt::Key_W}, onPress)).ok());
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(presses, 1);
}

void TestLinuxDesktop::trayMenuReportsEntriesById()
{
    LinuxTrayIcon tray;
    using Kind = TrayMenuEntry::Kind;
    const QList<TrayMenuEntry> entries = {{Kind::Normal, u"show"_s, u"Open"_s, true},
                                          {Kind::Separator, {}, {}, false},
                                          {Kind::Normal, u"exit"_s, u"Quit"_s, true}};
    const QList<int> ids = tray.setMenu(entries);
    QCOMPARE(ids.size(), 3);
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 3);
    QSignalSpy clicked(&tray, &TrayIcon::menuItemClicked);

    QVERIFY(tray.menu());
    auto *quit = tray.menu()->findChild<QAction *>(u"trayMenu-exit"_s);
    QVERIFY(quit);
    QCOMPARE(quit->text(), u"Quit"_s);
    quit->trigger();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toInt(), ids[2]);

    // A new menu gives new ids; the old ones no longer match.
    const QList<int> next = tray.setMenu(entries);
    QVERIFY(!next.contains(ids[2]));
}

NIMBREL_TEST_MAIN(TestLinuxDesktop)
#include "tst_linux_desktop.moc"
