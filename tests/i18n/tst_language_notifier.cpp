/*
 * Runs the language notifier against a JSON preference file in a temporary folder and checks what
 * it picks at start, what a switch changes and what outlives a restart. Where a test needs a
 * stored choice it writes the file first, then installs a platform with startPlatform and reads
 * languageProvider from a new ProviderContainer. A restart is played by a second startPlatform on
 * the same path and another container. The platform pointer and the current language are
 * process-wide, so init and cleanup reset them between tests.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/language_notifier.h>
#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <json_preference_store.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::AppLanguage;
using nimbrel::AppLocalizations;
using nimbrel::LanguageNotifier;
using nimbrel::PluginRegistry;
using nimbrel::ProviderContainer;
using nimbrel::host::JsonPreferenceStore;

// The interface language through the real preference store, as the application starts and restarts.
class TestLanguageNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void restoresTheStoredChoice_data();
    void restoresTheStoredChoice();
    void withoutAChoiceFollowsTheSystem();
    void unreadableChoiceKeepsSimplifiedChinese();
    void withoutPreferenceStoreKeepsSimplifiedChinese();
    void switchingTellsWatchersAfterTheLookupFollows();
    void choiceSurvivesARestart();
    void failedStoreKeepsTheLanguageForThisRunOnly();

private:
    // A fresh registry whose preference store is the JSON file at `path` (none when empty).
    void startPlatform(const QString &path);
    QString prefsPath() const { return m_dir->filePath(u"prefs/preferences.json"_s); }

    // Replaced by init before each test function and data row, so no row finds the preference file
    // of an earlier one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the registry that setPlatform receives as a raw pointer, so that pointer has to be
    // cleared before this is reset or replaced.
    std::unique_ptr<PluginRegistry> m_registry;
};

void TestLanguageNotifier::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppLocalizations::setCurrent(AppLanguage::zhCN);
}

void TestLanguageNotifier::cleanup()
{
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    AppLocalizations::setCurrent(AppLanguage::zhCN);
}

void TestLanguageNotifier::startPlatform(const QString &path)
{
    nimbrel::setPlatform(nullptr);
    m_registry = std::make_unique<PluginRegistry>();
    if (!path.isEmpty()) {
        m_registry->registerService(std::make_unique<JsonPreferenceStore>(path));
    }
    nimbrel::setPlatform(m_registry.get());
}

void TestLanguageNotifier::restoresTheStoredChoice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AppLanguage>("expected");

    QTest::newRow("th") << u"th"_s << AppLanguage(AppLanguage::th);
    QTest::newRow("zh_TW") << u"zh_TW"_s << AppLanguage(AppLanguage::zhTW);
    QTest::newRow("en") << u"en"_s << AppLanguage(AppLanguage::en);
    // Codes are matched exactly: zh_TW is known, but zh-TW, EN and vi_VN are not and end at zhCN,
    // as does an empty text.
    QTest::newRow("hyphen") << u"zh-TW"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("upper case") << u"EN"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("with country") << u"vi_VN"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("empty") << u""_s << AppLanguage(AppLanguage::zhCN);
}

void TestLanguageNotifier::restoresTheStoredChoice()
{
    QFETCH(QString, stored);
    QFETCH(AppLanguage, expected);
    // Wait for the write to finish before the platform's own store opens the same file. The prefs
    // folder does not exist yet in the fresh directory, so this also relies on the store creating
    // it.
    QVERIFY(QCoro::waitFor(JsonPreferenceStore(prefsPath()).setString(u"app_language"_s, stored)));
    startPlatform(prefsPath());

    ProviderContainer container;
    QCOMPARE(container.read(nimbrel::languageProvider).state(), expected);
    // The zhCN rows hold this from init already; th, zh_TW and en show that reading the provider
    // moves the process-wide lookup too.
    QCOMPARE(AppLocalizations::current(), expected);
}

void TestLanguageNotifier::withoutAChoiceFollowsTheSystem()
{
    startPlatform(prefsPath());

    ProviderContainer container;
    // The result depends on the machine's locale, so it is compared with the same call and not
    // with a fixed language.
    QCOMPARE(container.read(nimbrel::languageProvider).state(), AppLanguage::fromSystem());
}

void TestLanguageNotifier::unreadableChoiceKeepsSimplifiedChinese()
{
    // Start from a language that is neither the init value nor the expected state; otherwise the
    // last check could not show that the lookup was left alone.
    AppLocalizations::setCurrent(AppLanguage::vi);
    QVERIFY(QCoro::waitFor(JsonPreferenceStore(prefsPath()).setInt(u"app_language"_s, 2)));
    startPlatform(prefsPath());

    ProviderContainer container;
    QCOMPARE(container.read(nimbrel::languageProvider).state(), AppLanguage(AppLanguage::zhCN));
    QCOMPARE(AppLocalizations::current(), AppLanguage(AppLanguage::vi));
}

void TestLanguageNotifier::withoutPreferenceStoreKeepsSimplifiedChinese()
{
    startPlatform({});

    ProviderContainer container;
    LanguageNotifier &language = container.read(nimbrel::languageProvider);
    QCOMPARE(language.state(), AppLanguage(AppLanguage::zhCN));

    // False reports that nothing was stored; the switch itself still takes effect, as the state
    // shows.
    QVERIFY(!QCoro::waitFor(language.setLanguage(AppLanguage::th)));
    QCOMPARE(language.state(), AppLanguage(AppLanguage::th));
}

void TestLanguageNotifier::switchingTellsWatchersAfterTheLookupFollows()
{
    // Store a choice so that the first language does not depend on the system, and the switch to
    // English below is a real change.
    QVERIFY(QCoro::waitFor(JsonPreferenceStore(prefsPath()).setString(u"app_language"_s, u"zh_CN"_s)));
    startPlatform(prefsPath());
    ProviderContainer container;

    QStringList seen;
    // Records the process-wide text and the text for the notifier's state side by side. Had
    // watchers been told before the lookup moved, the first entry would read 取消/Cancel.
    auto watch = container.watch(nimbrel::languageProvider, [&] {
        // What a screen does when it rebuilds: look its texts up again.
        seen << nimbrel::tr(u"cancel"_s) + u'/' +
                    AppLocalizations(container.read(nimbrel::languageProvider).state()).get(u"cancel"_s);
    });
    QCOMPARE(nimbrel::tr(u"cancel"_s), u"取消"_s);

    auto task = watch->setLanguage(AppLanguage::en);
    // In effect before anything is awaited.
    QCOMPARE(watch->state(), AppLanguage(AppLanguage::en));
    QCOMPARE(nimbrel::tr(u"cancel"_s), u"Cancel"_s);
    QVERIFY(QCoro::waitFor(std::move(task)));

    // Choosing the current language again succeeds but tells no watcher, so three calls leave two
    // entries in `seen`.
    QVERIFY(QCoro::waitFor(watch->setLanguage(AppLanguage::en)));
    QVERIFY(QCoro::waitFor(watch->setLanguage(AppLanguage::th)));
    QCOMPARE(seen, (QStringList{u"Cancel/Cancel"_s, u"ยกเลิก/ยกเลิก"_s}));
}

void TestLanguageNotifier::choiceSurvivesARestart()
{
    startPlatform(prefsPath());
    {
        ProviderContainer container;
        QVERIFY(QCoro::waitFor(container.read(nimbrel::languageProvider).setLanguage(AppLanguage::vi)));
    }
    // Undo what the first run left in the process, so that vi can come back from the file alone.
    AppLocalizations::setCurrent(AppLanguage::zhCN);

    startPlatform(prefsPath());
    ProviderContainer restarted;
    QCOMPARE(restarted.read(nimbrel::languageProvider).state(), AppLanguage(AppLanguage::vi));
    QCOMPARE(nimbrel::tr(u"cancel"_s), u"Hủy"_s);
    QCOMPARE(JsonPreferenceStore(prefsPath()).getString(u"app_language"_s).value,
             std::optional<QString>(u"vi"_s));
}

void TestLanguageNotifier::failedStoreKeepsTheLanguageForThisRunOnly()
{
    // A store whose folder cannot be created (a file stands in its place) fails every write.
    QFile blocker(m_dir->filePath(u"blocked"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = m_dir->filePath(u"blocked/preferences.json"_s);
    startPlatform(unwritable);
    {
        ProviderContainer container;
        LanguageNotifier &language = container.read(nimbrel::languageProvider);
        const AppLanguage before = language.state();
        // The starting language follows the machine, so pick one that differs from it: vi when it
        // is th, otherwise th.
        const AppLanguage other = before == AppLanguage::th ? AppLanguage::vi : AppLanguage::th;
        QVERIFY(!QCoro::waitFor(language.setLanguage(other)));
        QCOMPARE(language.state(), other);
        QCOMPARE(AppLocalizations::current(), other);
    }

    // The process-wide language is still `other` here, yet the new notifier has to start from the
    // system's, because nothing was stored.
    startPlatform(unwritable);
    ProviderContainer restarted;
    QCOMPARE(restarted.read(nimbrel::languageProvider).state(), AppLanguage::fromSystem());
}

// Q_OBJECT stands in a .cpp file, so the moc output has to be included after the class.
NIMBREL_TEST_MAIN(TestLanguageNotifier)
#include "tst_language_notifier.moc"
