/*
 * Tests how ThemeService picks a light or dark theme from the chosen mode and the platform's
 * palette, and when it announces a change. The name conversion and SystemAppearance, which reads
 * the platform's brightness, are tested on their own as well. System palettes are fed in by hand,
 * and the services are local objects, so a test starts without another's mode. What does leak is
 * the application's palette and style sheet, which an attached service changes; cleanup() puts
 * both back.
 */
#include "support/test_main.h"

#include <core/theme/system_appearance.h>
#include <core/theme/theme_mode.h>
#include <core/theme/theme_service.h>

using namespace Qt::StringLiterals;

using nimbrel::AppTheme;
using nimbrel::SystemAppearance;
using nimbrel::ThemeMode;
using nimbrel::ThemeService;

// QTest carries data columns through the metatype system, and the expected mode is an optional,
// where an empty one means "not a mode name".
Q_DECLARE_METATYPE(std::optional<ThemeMode>)

namespace {

// Both variants set window and text together, so the pair reads as clearly light or clearly dark:
// 0x2B under 0xEE, or 0xEF under 0x10.
QPalette themeServiceSystemPalette(bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xEF, 0xEF, 0xEF));
    p.setColor(QPalette::WindowText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x10, 0x10, 0x10));
    return p;
}

} // namespace

class TestThemeService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void modeNamesAreComparedExactly_data();
    void modeNamesAreComparedExactly();
    void themeFollowsModeAndSystem_data();
    void themeFollowsModeAndSystem();
    void systemSwitchReachesOnlyTheSystemMode();
    void attachedServiceInstallsThePalette();
    void readingLooksThroughTheInstalledPalette();
};

void TestThemeService::cleanup()
{
    qApp->setStyleSheet(QString());
    // A default-constructed QPalette drops the installed one, and the application shows the
    // platform's colours again.
    QApplication::setPalette(QPalette());
}

void TestThemeService::modeNamesAreComparedExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<ThemeMode>>("mode");

    QTest::newRow("system") << u"system"_s << std::optional(ThemeMode::System);
    QTest::newRow("light") << u"light"_s << std::optional(ThemeMode::Light);
    QTest::newRow("dark") << u"dark"_s << std::optional(ThemeMode::Dark);
    QTest::newRow("capital letter") << u"Dark"_s << std::optional<ThemeMode>();
    // Names are neither trimmed nor matched without case, and a number isn't taken as an index.
    QTest::newRow("padded") << u" dark"_s << std::optional<ThemeMode>();
    QTest::newRow("index") << u"2"_s << std::optional<ThemeMode>();
    QTest::newRow("empty") << QString() << std::optional<ThemeMode>();
}

void TestThemeService::modeNamesAreComparedExactly()
{
    QFETCH(QString, name);
    QFETCH(std::optional<ThemeMode>, mode);
    QCOMPARE(nimbrel::themeModeFromName(name), mode);
    // The way back from mode to name exists for valid names alone; dereferencing an empty optional
    // would be undefined.
    if (mode) {
        QCOMPARE(nimbrel::themeModeName(*mode), name);
    }
}

void TestThemeService::themeFollowsModeAndSystem_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("dark");

    QTest::newRow("system, light platform") << ThemeMode::System << false << false;
    QTest::newRow("system, dark platform") << ThemeMode::System << true << true;
    // An explicit mode wins over the platform in both directions; System alone copies the
    // platform.
    QTest::newRow("light, dark platform") << ThemeMode::Light << true << false;
    QTest::newRow("dark, light platform") << ThemeMode::Dark << false << true;
}

void TestThemeService::themeFollowsModeAndSystem()
{
    QFETCH(ThemeMode, mode);
    QFETCH(bool, systemDark);
    QFETCH(bool, dark);

    ThemeService service;
    service.systemAppearance().setSystemPalette(themeServiceSystemPalette(systemDark));
    service.setThemeMode(mode);
    QCOMPARE(service.isDark(), dark);
    QCOMPARE(service.theme().scaffoldBackground,
             dark ? AppTheme::dark().scaffoldBackground : AppTheme::light().scaffoldBackground);
}

void TestThemeService::systemSwitchReachesOnlyTheSystemMode()
{
    ThemeService service;
    service.systemAppearance().setSystemPalette(themeServiceSystemPalette(false));
    QSignalSpy changed(&service, &ThemeService::themeChanged);

    service.setThemeMode(ThemeMode::Light);
    service.systemAppearance().setSystemPalette(themeServiceSystemPalette(true));
    QVERIFY(!service.isDark());
    // The signal follows the visible theme, not the mode. Going from System to Light on a light
    // platform changes nothing on screen, and the platform turning dark doesn't reach an explicit
    // Light.
    QCOMPARE(changed.count(), 0);

    service.setThemeMode(ThemeMode::System);
    QVERIFY(service.isDark());
    // Back on System, the dark platform set earlier takes effect at once, which gives the first
    // signal.
    QCOMPARE(changed.count(), 1);

    service.systemAppearance().setSystemPalette(themeServiceSystemPalette(false));
    QVERIFY(!service.isDark());
    QCOMPARE(changed.count(), 2);
    // The same appearance again is no change.
    service.systemAppearance().setSystemPalette(themeServiceSystemPalette(false));
    QCOMPARE(changed.count(), 2);
}

void TestThemeService::attachedServiceInstallsThePalette()
{
    // Taken before the service exists, as the reference for "the application keeps its palette".
    const QPalette original = QApplication::palette();
    {
        ThemeService service;
        service.systemAppearance().setSystemPalette(themeServiceSystemPalette(false));
        service.setThemeMode(ThemeMode::Dark);
        // Not attached: the application keeps its palette.
        QCOMPARE(QApplication::palette().color(QPalette::Window), original.color(QPalette::Window));

        service.attachToApplication();
        QWidget window;
        // The colour is read from a child widget, so the palette has to travel from the
        // application down through the window, also for widgets that already exist when the mode
        // changes.
        auto *page = new QWidget(&window);
        window.show();
        QCOMPARE(page->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(qApp->styleSheet().contains(u"QLineEdit"_s));

        service.setThemeMode(ThemeMode::Light);
        QCOMPARE(page->palette().color(QPalette::Window), QColor::fromRgba(0xFFF7F7F7));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor::fromRgba(nimbrel::kBrandColor));
    }
}

void TestThemeService::readingLooksThroughTheInstalledPalette()
{
    // The offscreen platform's own palette is light.
    SystemAppearance appearance;
    QVERIFY(!appearance.isDark());
    // Remembers the platform's colours before they are covered, to compare with after the override
    // is dropped.
    const QPalette platform = QApplication::palette();

    // A dark application palette installed over it does not make the platform dark.
    QApplication::setPalette(AppTheme::dark().palette());
    QSignalSpy changed(&appearance, &SystemAppearance::darkChanged);
    // The refresh has to see past the dark application palette. If it read that palette instead,
    // an app in dark mode would take its own colours for the system's.
    appearance.refresh();
    QVERIFY(!appearance.isDark());
    QCOMPARE(changed.count(), 0);
    // ... and the installed palette is still in place afterwards.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(Qt::black));

    QApplication::setPalette(QPalette());
    QCOMPARE(QApplication::palette().color(QPalette::Window), platform.color(QPalette::Window));
}

NIMBREL_TEST_MAIN(TestThemeService)
#include "tst_theme_service.moc"
