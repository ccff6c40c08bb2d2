/*
 * Puts a real title bar on top of a real window service and a fake window, then clicks, drags and
 * grabs it as a user would see it. Mouse input goes from the bar to the service and ends as call
 * names in the fake window or as writes in the recording preference store. Appearance is checked
 * on pixels of the grabbed widget. The theme service is shared by the whole process, so cleanup()
 * puts its mode back.
 */
#include "support/fake_platform.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/desktop/window_service.h>
#include <core/theme/theme_service.h>
#include <core/widgets/window_title_bar.h>

#include <QAbstractButton>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

class TestWindowTitleBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void buttonsDriveTheWindow_data();
    void buttonsDriveTheWindow();
    void stripMovesAndMaximises();
    void closeSavesTheWindowState();
    void looksLikeATitleBar();
    void followsTheTheme();

private:
    // Finds a button by object name, and gives null if the bar has no such child.
    QAbstractButton *button(const QString &name) const { return m_bar->findChild<QAbstractButton *>(name); }

    std::unique_ptr<FakePlatform> m_platform;
    FakeWindowManager *m_window = nullptr;
    RecordingPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<WindowService> m_service;
    std::unique_ptr<WindowTitleBar> m_bar;
};

void TestWindowTitleBar::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_window = &m_platform->window();
    m_prefs = &m_platform->prefs();
    m_service = std::make_unique<WindowService>();
    QVERIFY(QCoro::waitFor(m_service->initialize()).ok());
    m_window->calls.clear();
    m_bar = std::make_unique<WindowTitleBar>(*m_service);
    // The width is arbitrary but leaves bare strip to the left, where the mouse and colour checks
    // aim; the height is the bar's own.
    m_bar->resize(600, m_bar->sizeHint().height());
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

void TestWindowTitleBar::cleanup()
{
    // The bar goes first because it holds a reference to the window service, and so it is also
    // gone before the theme changes.
    m_bar.reset();
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_service.reset();
    m_platform.reset();
}

void TestWindowTitleBar::buttonsDriveTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("minimise") << u"titleBarMinimize"_s << QStringList{u"minimize"_s};
    QTest::newRow("maximise") << u"titleBarMaximize"_s << QStringList{u"maximize"_s};
    QTest::newRow("close") << u"titleBarClose"_s << QStringList{u"close"_s};
}

void TestWindowTitleBar::buttonsDriveTheWindow()
{
    QFETCH(QString, name);
    QFETCH(QStringList, calls);
    QAbstractButton *b = button(name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_window->calls, calls);
}

void TestWindowTitleBar::stripMovesAndMaximises()
{
    // The point (20, 10) has to lie on the bare strip, since a button there would take the press
    // instead. Dragging starts on the press, without waiting for a move.
    QTest::mousePress(m_bar.get(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(m_window->calls, QStringList{u"startDragging"_s});
    QTest::mouseRelease(m_bar.get(), Qt::LeftButton, {}, QPoint(20, 10));

    m_window->calls.clear();
    QTest::mouseDClick(m_bar.get(), Qt::LeftButton, {}, QPoint(20, 10));
    // A simulated double click also sends ordinary presses, which may be recorded as drags, so
    // this looks for the call instead of comparing the whole list.
    QVERIFY(m_window->calls.contains(u"maximize"_s));
    QVERIFY(m_service->isMaximized());

    // The maximise button now restores.
    m_window->calls.clear();
    QTest::mouseClick(button(u"titleBarMaximize"_s), Qt::LeftButton);
    QCOMPARE(m_window->calls, QStringList{u"unmaximize"_s});
}

void TestWindowTitleBar::closeSavesTheWindowState()
{
    QTest::mouseClick(button(u"titleBarClose"_s), Qt::LeftButton);
    QVERIFY(m_prefs->writtenKeys().contains(u"window_maximized"_s));
}

void TestWindowTitleBar::looksLikeATitleBar()
{
    // A grabbed image is measured in device pixels, so 32 matches the bar's height at a device
    // pixel ratio of 1.
    QCOMPARE(m_bar->grab().toImage().height(), 32);

    // The maximise button's glyph follows the window's state.
    QAbstractButton *maximize = button(u"titleBarMaximize"_s);
    const QImage before = maximize->grab().toImage();
    m_service->toggleMaximized();
    const QImage after = maximize->grab().toImage();
    QVERIFY(before != after);
}

void TestWindowTitleBar::followsTheTheme()
{
    // This point must stay clear of glyphs and text, because its colour is compared exactly with
    // the theme's background.
    const QPoint strip(10, 10);
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    QCOMPARE(m_bar->grab().toImage().pixelColor(strip), AppTheme::light().topBar.background);

    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    const QImage dark = m_bar->grab().toImage();
    QCOMPARE(dark.pixelColor(strip), AppTheme::dark().topBar.background);
    // The glyphs are drawn in the dark theme's ink, visible on its background.
    const QImage close = button(u"titleBarClose"_s)->grab().toImage();
    // The check relies on the close glyph covering the middle of its button; a glyph with a gap
    // there would fail it.
    const QColor centre = close.pixelColor(close.rect().center());
    QVERIFY(centre != AppTheme::dark().topBar.background);
}

NIMBREL_TEST_MAIN(TestWindowTitleBar)
#include "tst_window_title_bar.moc"
