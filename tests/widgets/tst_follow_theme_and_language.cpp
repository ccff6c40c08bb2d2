/*
 * Checks that a callback tied to a widget runs once when it is registered, again after each theme
 * or language switch, and no more once the widget is gone. Theme and language are process-wide
 * state, so both are put back to light and zhCN around each test. Each test installs its own
 * provider container before it registers a callback, since the language notifier is read from
 * there.
 */
#include "support/test_main.h"

#include "core/i18n/app_localizations.h"
#include "core/i18n/language_notifier.h"
#include "core/platform/plugin_registry.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_service.h"
#include "core/widgets/follow_theme_and_language.h"

#include <json_preference_store.h>

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using nimbrel::AppLanguage;
using nimbrel::AppLocalizations;
using nimbrel::ProviderContainer;
using nimbrel::ThemeMode;
using nimbrel::ThemeService;

// A screen that counts how often it was refreshed and notes the language it saw last.
struct CountingScreen {
    // The guarded pointer turns null if the widget is deleted elsewhere, and the destructor's
    // delete then does nothing.
    QPointer<QWidget> widget = new QWidget;
    int refreshes = 0;
    AppLanguage seen = AppLanguage::zhCN;

    CountingScreen()
    {
        // The callback captures `this` and first runs inside this call. The counters are already
        // initialised by then, and the screen must not be copied or moved afterwards.
        nimbrel::followThemeAndLanguage(widget, [this] {
            ++refreshes;
            seen = AppLocalizations::current();
        });
    }
    ~CountingScreen() { delete widget; }
};

class TestFollowThemeAndLanguage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refreshesAtOnceAndAfterEverySwitch();
    void stopsWithTheScreen();
    void aScreenPlacedUnderTheStyleSheetKeepsItsStyle();

private:
    void switchTheme();

    QTemporaryDir m_dir;
    std::unique_ptr<nimbrel::PluginRegistry> m_registry;
};

void TestFollowThemeAndLanguage::init()
{
    m_registry = std::make_unique<nimbrel::PluginRegistry>();
    // Preferences go to the temporary directory, so language and theme changes made here do not
    // reach a user's settings. The registry takes ownership of the store.
    m_registry->registerService(
        std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir.filePath(u"prefs/preferences.json"_s)));
    nimbrel::setPlatform(m_registry.get());
    AppLocalizations::setCurrent(AppLanguage::zhCN);
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

void TestFollowThemeAndLanguage::cleanup()
{
    nimbrel::setProviderContainer(nullptr);
    // The global pointer is cleared before the registry it refers to is destroyed.
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    AppLocalizations::setCurrent(AppLanguage::zhCN);
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

void TestFollowThemeAndLanguage::switchTheme()
{
    ThemeService &themes = ThemeService::instance();
    // Flips to the opposite mode, so each call is a real change whatever the mode was.
    themes.setThemeMode(themes.isDark() ? ThemeMode::Light : ThemeMode::Dark);
}

void TestFollowThemeAndLanguage::refreshesAtOnceAndAfterEverySwitch()
{
    ProviderContainer container;
    nimbrel::setProviderContainer(&container);
    nimbrel::LanguageNotifier &language = container.read(nimbrel::languageProvider);
    // Lets work queued while the notifier was created finish before the current language is read
    // and the counting starts.
    QCoreApplication::processEvents();
    // Picks a language that differs from the current one, so that setting it is a real switch.
    const AppLanguage other = language.state() == AppLanguage::th ? AppLanguage::vi : AppLanguage::th;
    CountingScreen screen;
    QCOMPARE(screen.refreshes, 1);

    switchTheme();
    QCOMPARE(screen.refreshes, 2);

    QVERIFY(QCoro::waitFor(language.setLanguage(other)));
    QCOMPARE(screen.refreshes, 3);
    // The texts are looked up in the new language.
    QCOMPARE(screen.seen, other);
}

void TestFollowThemeAndLanguage::stopsWithTheScreen()
{
    ProviderContainer container;
    nimbrel::setProviderContainer(&container);
    int refreshes = 0;
    auto *widget = new QWidget;
    nimbrel::followThemeAndLanguage(widget, [&refreshes] { ++refreshes; });
    delete widget;

    switchTheme();
    QVERIFY(QCoro::waitFor(container.read(nimbrel::languageProvider).setLanguage(AppLanguage::th)));
    // The single call is the one made at registration. Neither switch after the delete added
    // another.
    QCOMPARE(refreshes, 1);
}

void TestFollowThemeAndLanguage::aScreenPlacedUnderTheStyleSheetKeepsItsStyle()
{
    ProviderContainer container;
    nimbrel::setProviderContainer(&container);
    // Puts the application style sheet in force, which is what could override the label's font.
    ThemeService::instance().attachToApplication();
    // A screen built and styled before it is placed, as the navigator and modal routes place them;
    // its label is laid out (and so polished) before it is styled.
    auto *screen = new QWidget;
    auto *label = new QLabel(u"title"_s, screen);
    auto *column = new QVBoxLayout(screen);
    column->addWidget(label);
    screen->adjustSize();
    nimbrel::followThemeAndLanguage(screen, [label] {
        QFont font = label->font();
        // An unusual size, so a match at the end can only come from this callback.
        font.setPixelSize(31);
        label->setFont(font);
    });
    QWidget window;
    auto *host = new QVBoxLayout(&window);
    // Moves the finished screen under a new parent. Showing the window then applies styles again,
    // and the 31 px must survive that.
    host->addWidget(screen);
    window.show();
    QCoreApplication::processEvents();
    QCOMPARE(label->font().pixelSize(), 31);
}

NIMBREL_TEST_MAIN(TestFollowThemeAndLanguage)
#include "tst_follow_theme_and_language.moc"
