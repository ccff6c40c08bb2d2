/*
 * Feeds hand-built users, states, sticker packs and search queries to SettingsRootRules,
 * StickerSettingsRules and FaqRules and compares the text, colour or list that comes back. Several
 * expected texts come from the same translations the rules use, so the tests fix which text is
 * chosen, not its wording. The current language is shared state for all of this: init sets English
 * before each row, and faqFilter then switches to the language its row asks for.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/user.h>
#include <core/theme/theme_mode.h>
#include <features/settings/providers/app_version_provider.h>
#include <features/settings/providers/device_count_provider.h>
#include <features/settings/utils/settings_root_rules.h>

#include <QTest>

using namespace nimbrel;
using namespace Qt::StringLiterals;

// This has to stand at global scope and ahead of the first use of the type as a test column,
// because it specialises a Qt template.
Q_DECLARE_METATYPE(std::optional<User>)

namespace {

User userNamed(const QString &nickname, const QString &username)
{
    User user;
    user.id = u"7"_s;
    user.nickname = nickname;
    user.username = username;
    return user;
}

// The installed argument is the flag the store itself reports for a pack; the separate list of
// installed packs is passed to visible on its own.
StickerPack pack(qint64 id, bool installed = false)
{
    StickerPack p;
    p.id = id;
    p.installed = installed;
    return p;
}

// Reducing packs to their ids lets one comparison check both which packs remain and in what order.
QList<qint64> ids(const QList<StickerPack> &packs)
{
    QList<qint64> out;
    for (const StickerPack &p : packs) {
        out.append(p.id);
    }
    return out;
}

} // namespace

// The rules of the settings column, its profile card, the stickers page and the FAQ search.
class TestSettingsRootRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Running before every row, this also undoes the switch to Chinese that a faqFilter row may
    // have made.
    void init() { AppLocalizations::setCurrent(AppLanguage::en); }
    void cleanupTestCase() { AppLocalizations::setCurrent(AppLanguage::zhCN); }
    void cardPhone_data();
    void cardPhone();
    void displayNameAndHandle_data();
    void displayNameAndHandle();
    void anUnknownNicknameColourLeavesThePrimaryText();
    void deviceSubtitle_data();
    void deviceSubtitle();
    void versions_data();
    void versions();
    void recentsMoveToTheFrontAndKeepTwenty();
    void storePagesMergeOncePerId();
    void installedPacksLeaveTheStoreList();
    void faqFilter_data();
    void faqFilter();

private:
    static QString text(const char *key) { return nimbrel::tr(QString::fromLatin1(key)); }
};

// The limits are those of ProfileRules::formatPhone, with 10 characters shown whole and 11 masked,
// but the card never puts +86 in front of these numbers.
void TestSettingsRootRules::cardPhone_data()
{
    QTest::addColumn<std::optional<QString>>("phone");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << std::optional<QString>() << u"<none>"_s;
    QTest::newRow("empty") << std::optional<QString>(u""_s) << u"<none>"_s;
    QTest::newRow("10 characters as they are") << std::optional<QString>(u"1381234567"_s) << u"1381234567"_s;
    QTest::newRow("11 characters") << std::optional<QString>(u"13812345678"_s) << u"138****5678"_s;
    // The +86 shown here is simply the first three characters of the input, kept by the mask.
    QTest::newRow("14 with a country prefix, no second prefix")
        << std::optional<QString>(u"+8613812345678"_s) << u"+86****5678"_s;
}

void TestSettingsRootRules::cardPhone()
{
    QFETCH(std::optional<QString>, phone);
    QFETCH(QString, shown);
    QCOMPARE(SettingsRootRules::cardPhone(phone, u"<none>"_s), shown);
}

// The name falls back from nickname to username. The signed-out text is reserved for having no
// user at all: a user with both fields empty gets an empty name instead.
void TestSettingsRootRules::displayNameAndHandle_data()
{
    QTest::addColumn<std::optional<User>>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("handle");
    QTest::newRow("nickname") << std::optional<User>(userNamed(u"Alice"_s, u"alice"_s)) << u"Alice"_s
                              << u"alice"_s;
    QTest::newRow("empty nickname: the username")
        << std::optional<User>(userNamed(u""_s, u"alice"_s)) << u"alice"_s << u"alice"_s;
    QTest::newRow("both empty: an empty line")
        << std::optional<User>(userNamed(u""_s, u""_s)) << u""_s << u""_s;
    QTest::newRow("signed out") << std::optional<User>() << u"<signed out>"_s << u""_s;
}

void TestSettingsRootRules::displayNameAndHandle()
{
    QFETCH(std::optional<User>, user);
    QFETCH(QString, name);
    QFETCH(QString, handle);
    QCOMPARE(SettingsRootRules::displayName(user, u"<signed out>"_s), name);
    QCOMPARE(SettingsRootRules::handle(user), handle);
}

// An absent colour and a text without a usable name part both return the primary colour handed in.
// The last check asks only for a different colour, so the palette can change without touching this
// test.
void TestSettingsRootRules::anUnknownNicknameColourLeavesThePrimaryText()
{
    const QColor primary(Qt::black);
    QCOMPARE(SettingsRootRules::nameColor(std::nullopt, primary), primary);
    QCOMPARE(SettingsRootRules::nameColor(u"purple"_s, primary), primary);
    QVERIFY(SettingsRootRules::nameColor(u"bg:1,name:3"_s, primary) != primary);
}

// Qt Test builds this table before init runs for its first row. The tr calls here therefore use
// the language already current at that point, which the init of the earlier slots has set to
// English.
void TestSettingsRootRules::deviceSubtitle_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("lastShown");
    QTest::addColumn<QString>("shown");
    const auto count = [](int n) { return nimbrel::tr(u"device_count"_s, {{u"count", n}}); };
    // A value of -1 stands for a state without a count; the test slot then leaves state.value
    // unset. With nothing shown before either, three dots appear.
    QTest::newRow("first count pending") << int(DeviceCountState::Phase::Loading) << -1 << u""_s << u"..."_s;
    // While a recount runs, the last text stays up so that the line does not flicker back to dots.
    QTest::newRow("a recount keeps what showed")
        << int(DeviceCountState::Phase::Loading) << 3 << count(3) << count(3);
    QTest::newRow("counted") << int(DeviceCountState::Phase::Ready) << 3 << u""_s << count(3);
    // A failure ignores both the old value 4 and the text last shown, and always reads as one
    // device.
    QTest::newRow("failed: one device") << int(DeviceCountState::Phase::Failed) << 4 << count(4) << count(1);
}

void TestSettingsRootRules::deviceSubtitle()
{
    QFETCH(int, phase);
    QFETCH(int, value);
    QFETCH(QString, lastShown);
    QFETCH(QString, shown);
    DeviceCountState state;
    state.phase = DeviceCountState::Phase(phase);
    if (value >= 0) {
        state.value = value;
    }
    QCOMPARE(SettingsRootRules::deviceSubtitle(state, lastShown), shown);
}

// The footer leaves out the build number and the about line appends it: 1.4.2 with build 37 gives
// v1.4.2 and v1.4.2+37. With no version at hand the footer shrinks to the app name, while the
// about line tells loading and failure apart.
void TestSettingsRootRules::versions_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("about");
    const QString name = nimbrel::tr(u"app_name"_s);
    QTest::newRow("known") << int(AppVersionState::Phase::Ready) << name + u" v1.4.2"_s << u"v1.4.2+37"_s;
    QTest::newRow("loading") << int(AppVersionState::Phase::Loading) << name << nimbrel::tr(u"loading"_s);
    QTest::newRow("failed") << int(AppVersionState::Phase::Failed) << name
                            << nimbrel::tr(u"st_version_unknown"_s);
}

void TestSettingsRootRules::versions()
{
    QFETCH(int, phase);
    QFETCH(QString, footer);
    QFETCH(QString, about);
    AppVersionState state;
    state.phase = AppVersionState::Phase(phase);
    // Only the Ready phase gets a value, so the other rows also check that the rules manage
    // without one.
    if (state.phase == AppVersionState::Phase::Ready) {
        state.value = AppVersion{u"1.4.2"_s, u"37"_s};
    }
    QCOMPARE(SettingsRootRules::footerText(state), footer);
    QCOMPARE(SettingsRootRules::aboutVersionText(state), about);
}

void TestSettingsRootRules::recentsMoveToTheFrontAndKeepTwenty()
{
    const QStringList defaults = StickerSettingsRules::defaultRecentEmojis();
    QCOMPARE(defaults.size(), 12);
    // Tapping the emoji that is already first must change nothing, in particular not add it a
    // second time.
    QCOMPARE(StickerSettingsRules::tapped(defaults, defaults.first()), defaults);
    // A tapped emoji from further back moves from index 5 to 0, the others keep their order, and
    // the list still has 12 entries.
    QStringList moved = defaults;
    moved.move(5, 0);
    QCOMPARE(StickerSettingsRules::tapped(defaults, defaults.at(5)), moved);
    QStringList thirty;
    for (int i = 0; i < 30; ++i) {
        thirty.append(QString::number(i));
    }
    // The new entry goes in front of "0" to "29", making 31, and the cut keeps the first 20: "new"
    // and then "0" to "18". The oldest entries are the ones that fall off.
    const QStringList cut = StickerSettingsRules::tapped(thirty, u"new"_s);
    QCOMPARE(cut.size(), 20);
    QCOMPARE(cut.first(), u"new"_s);
    QCOMPARE(cut.last(), u"18"_s);
}

// Repeats are dropped both within a page and against what is already there. Known packs keep their
// place and new ones go to the end, so adding 5, 8, 3 to 3, 5 appends only the 8.
void TestSettingsRootRules::storePagesMergeOncePerId()
{
    const QList<StickerPack> first = StickerSettingsRules::merged({}, {pack(3), pack(3), pack(5)});
    QCOMPARE(ids(first), (QList<qint64>{3, 5}));
    QCOMPARE(ids(StickerSettingsRules::merged(first, {pack(5), pack(8), pack(3)})), (QList<qint64>{3, 5, 8}));
}

// The two comparisons use the same store list but different sources of truth. With the installed
// list loaded, pack 1 comes back although its flag is set, and pack 3 goes although its flag is
// not.
void TestSettingsRootRules::installedPacksLeaveTheStoreList()
{
    const QList<StickerPack> store = {pack(1, true), pack(2), pack(3)};
    // The false says the installed list is not loaded yet, so its emptiness means nothing and pack
    // 1 is left out because of its own flag.
    QCOMPARE(ids(StickerSettingsRules::visible(store, false, {})), (QList<qint64>{2, 3}));
    // Once the installed list is loaded it decides, not the store's flag.
    QCOMPARE(ids(StickerSettingsRules::visible(store, true, {pack(3)})), (QList<qint64>{1, 2}));
}

// In the categories column a single "*" stands for all six categories, and an empty list means
// that the titles are not compared and only the number of questions counts.
void TestSettingsRootRules::faqFilter_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<int>("questions");
    const QString all = u"*"_s;
    QTest::newRow("empty query: everything") << int(AppLanguage::en) << u""_s << QStringList{all} << 24;
    QTest::newRow("found only in an answer")
        << int(AppLanguage::en) << u"underscores"_s << QStringList{u"Getting Started"_s} << 1;
    QTest::newRow("capitals find the same")
        << int(AppLanguage::en) << u"DEVICES"_s << QStringList{u"Privacy & Security"_s} << 1;
    // The trailing blank is part of the search text and has to match too.
    QTest::newRow("untrimmed query") << int(AppLanguage::en) << u"Devices "_s
                                     << QStringList{u"Privacy & Security"_s} << 1;
    QTest::newRow("one blank, English: all 24") << int(AppLanguage::en) << u" "_s << QStringList{all} << 24;
    // A lone blank is searched for like any other character. If the query were trimmed to nothing,
    // it would keep every question, but only 11 Chinese entries contain a blank.
    QTest::newRow("one blank, Chinese: those with one")
        << int(AppLanguage::zhCN) << u" "_s << QStringList{} << 11;
    QTest::newRow("no match") << int(AppLanguage::en) << u"zzqx"_s << QStringList{} << 0;
    QTest::newRow("a Chinese word in Chinese")
        << int(AppLanguage::zhCN) << u"设备"_s << QStringList{u"隐私与安全"_s} << 1;
    // The search sees only the texts of the current language, so the Chinese word that finds one
    // question above finds none in English.
    QTest::newRow("the same word in English") << int(AppLanguage::en) << u"设备"_s << QStringList{} << 0;
}

void TestSettingsRootRules::faqFilter()
{
    QFETCH(int, language);
    QFETCH(QString, query);
    QFETCH(QStringList, categories);
    QFETCH(int, questions);
    // The language must be set before categories() is called, since the titles and questions come
    // back in the language current at that moment.
    AppLocalizations::setCurrent(AppLanguage::Value(language));
    const QList<FaqCategory> every = FaqRules::categories();
    QCOMPARE(every.size(), 6);
    const QList<FaqCategory> shown = FaqRules::filter(every, query);
    int count = 0;
    QStringList titles;
    for (const FaqCategory &category : shown) {
        // A category without a hit must disappear from the result instead of staying as a bare
        // heading. Together with a count of 0, this also proves that a query without a match
        // returns no categories at all.
        QVERIFY(!category.items.isEmpty());
        count += int(category.items.size());
        titles.append(category.title);
    }
    QCOMPARE(count, questions);
    // The "*" row checks the number of categories, a named list checks titles and order, and an
    // empty list checks neither.
    if (categories == QStringList{u"*"_s}) {
        QCOMPARE(shown.size(), 6);
    } else if (!categories.isEmpty()) {
        QCOMPARE(titles, categories);
    }
}

NIMBREL_TEST_MAIN(TestSettingsRootRules)
#include "tst_settings_root_rules.moc"
