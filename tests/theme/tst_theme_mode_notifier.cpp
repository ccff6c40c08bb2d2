/*
 * Checks that a chosen theme mode is written to a JSON preference file and read back when a new
 * ProviderContainer first reads themeModeProvider. A restart is played by registering a fresh
 * store on the same path and building another container. The notifier's state and the process-wide
 * ThemeService are compared side by side, because restoring or setting a mode has to reach both.
 * The platform registry and that service are global, so init() installs a store and a light system
 * palette before a test runs, and cleanup() detaches the registry again.
 */
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/theme/system_appearance.h>
#include <core/theme/theme_mode_notifier.h>
#include <core/theme/theme_service.h>
#include <json_preference_store.h>

using namespace Qt::StringLiterals;

using nimbrel::PluginRegistry;
using nimbrel::ProviderContainer;
using nimbrel::ThemeMode;
using nimbrel::themeModeProvider;
using nimbrel::ThemeService;
using nimbrel::host::JsonPreferenceStore;

namespace {

// Sets just the window and text colours, far apart in brightness: 0x20 grey under white for dark,
// 0xF0 grey under black for light.
QPalette themeModeNotifierSystemPalette(bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    return p;
}

} // namespace

class TestThemeModeNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void restoresTheStoredMode_data();
    void restoresTheStoredMode();
    void chosenModeSurvivesARestart();
    void failedWriteKeepsTheModeForTheRun();
    void withoutAStoreTheModeFollowsTheSystem();

private:
    JsonPreferenceStore &prefs()
    {
        // The cast is unchecked and relies on registerStore() having put a JsonPreferenceStore
        // under this key. The reference dies with m_registry, so don't hold it across another
        // registerStore().
        return *static_cast<JsonPreferenceStore *>(m_registry->service(JsonPreferenceStore::kComponent));
    }
    void registerStore(QString path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PluginRegistry> m_registry;
};

void TestThemeModeNotifier::registerStore(QString path)
{
    // Replacing the registry destroys the previous store with it, so a later read has to come from
    // the file at the given path.
    m_registry = std::make_unique<PluginRegistry>();
    m_registry->registerService(std::make_unique<JsonPreferenceStore>(path));
    nimbrel::setPlatform(m_registry.get());
}

void TestThemeModeNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    registerStore(m_dir->filePath(u"prefs.json"_s));
    ThemeService::instance().systemAppearance().setSystemPalette(themeModeNotifierSystemPalette(false));
}

void TestThemeModeNotifier::cleanup()
{
    // The global pointer is cleared before the registry goes, so it never outlives what it points
    // to here.
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
}

void TestThemeModeNotifier::restoresTheStoredMode_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<ThemeMode>("mode");

    QTest::newRow("nothing stored") << QVariant() << ThemeMode::System;
    QTest::newRow("system") << QVariant(u"system"_s) << ThemeMode::System;
    QTest::newRow("light") << QVariant(u"light"_s) << ThemeMode::Light;
    QTest::newRow("dark") << QVariant(u"dark"_s) << ThemeMode::Dark;
    // Names are matched by case: "Dark" is as unknown as "sepia", and both fall back to System.
    QTest::newRow("capital letter") << QVariant(u"Dark"_s) << ThemeMode::System;
    QTest::newRow("unknown name") << QVariant(u"sepia"_s) << ThemeMode::System;
    QTest::newRow("unreadable (number)") << QVariant(qint64(2)) << ThemeMode::System;
}

void TestThemeModeNotifier::restoresTheStoredMode()
{
    QFETCH(QVariant, stored);
    QFETCH(ThemeMode, mode);

    const QString key = QString::fromLatin1(nimbrel::ThemeModeNotifier::kPreferenceKey);
    if (stored.typeId() == QMetaType::QString) {
        QVERIFY(QCoro::waitFor(prefs().setString(key, stored.toString())));
    } else if (stored.isValid()) {
        // Puts a number where the notifier expects text. For the "nothing stored" row the variant
        // is invalid, neither branch runs and the key stays absent.
        QVERIFY(QCoro::waitFor(prefs().setInt(key, stored.toLongLong())));
    }

    ProviderContainer container;
    QCOMPARE(container.read(themeModeProvider).state(), mode);
    QCOMPARE(ThemeService::instance().themeMode(), mode);
}

void TestThemeModeNotifier::chosenModeSurvivesARestart()
{
    {
        ProviderContainer container;
        auto &notifier = container.read(themeModeProvider);
        QCOMPARE(notifier.state(), ThemeMode::System);
        // The spy is attached after the first read, so restoring the mode isn't counted and the
        // one signal below belongs to setThemeMode().
        QSignalSpy changed(&notifier, &nimbrel::NotifierBase::changed);
        auto write = notifier.setThemeMode(ThemeMode::Dark);
        // The mode applies before the write is awaited.
        QCOMPARE(notifier.state(), ThemeMode::Dark);
        QCOMPARE(changed.count(), 1);
        QCoro::waitFor(std::move(write));
        QVERIFY(ThemeService::instance().isDark());
    }
    QCOMPARE(prefs().getString(u"theme_mode"_s).value, std::optional(u"dark"_s));

    // A new run, on a light platform: dark from the moment the stored mode is read.
    ThemeService::instance().setThemeMode(ThemeMode::System);
    // ThemeService outlives the container and would still be dark from the first run. It has to be
    // light here, or the dark check after the restart would prove nothing about the file.
    QVERIFY(!ThemeService::instance().isDark());
    // The path is taken before registerStore() destroys the store it is asked from.
    const QString path = prefs().filePath();
    registerStore(path);
    ProviderContainer container;
    QCOMPARE(container.read(themeModeProvider).state(), ThemeMode::Dark);
    QVERIFY(ThemeService::instance().isDark());

    // Switched back to following the system, the platform decides.
    QCoro::waitFor(container.read(themeModeProvider).setThemeMode(ThemeMode::System));
    QVERIFY(!ThemeService::instance().isDark());
    ThemeService::instance().systemAppearance().setSystemPalette(themeModeNotifierSystemPalette(true));
    QVERIFY(ThemeService::instance().isDark());
}

void TestThemeModeNotifier::failedWriteKeepsTheModeForTheRun()
{
    // The store's folder is a file: nothing can be written there.
    const QString blocker = m_dir->filePath(u"blocker"_s);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    registerStore(blocker + u"/prefs.json"_s);

    ProviderContainer container;
    auto &notifier = container.read(themeModeProvider);
    QCoro::waitFor(notifier.setThemeMode(ThemeMode::Light));
    QCOMPARE(notifier.state(), ThemeMode::Light);

    // A new store and container on the same unwritable path find no saved mode, so Light lasted
    // for the first run alone.
    registerStore(blocker + u"/prefs.json"_s);
    ProviderContainer restarted;
    QCOMPARE(restarted.read(themeModeProvider).state(), ThemeMode::System);
}

void TestThemeModeNotifier::withoutAStoreTheModeFollowsTheSystem()
{
    // Takes the place of the registry from init() and holds no store. It is declared before the
    // container, so it is destroyed after it.
    PluginRegistry withoutStore;
    nimbrel::setPlatform(&withoutStore);
    ProviderContainer container;
    auto &notifier = container.read(themeModeProvider);
    QCOMPARE(notifier.state(), ThemeMode::System);
    QCoro::waitFor(notifier.setThemeMode(ThemeMode::Dark));
    QCOMPARE(notifier.state(), ThemeMode::Dark);
}

NIMBREL_TEST_MAIN(TestThemeModeNotifier)
#include "tst_theme_mode_notifier.moc"
