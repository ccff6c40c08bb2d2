/*
 * Checks how a text is found and filled in for a language, and how a language is chosen from a
 * code or a locale. Tests of the fallback rules put a small fixture folder in place of the shipped
 * tables through ScopedLocalizationTables, for the length of one test function. The tests named
 * "shipped" and the named getters install no fixture and so read the real tables. Most cases are
 * table-driven: a _data slot lists inputs and expected results, and the slot of the same name runs
 * once per row. The tables in use and the current language are process-wide, so both are changed
 * through scope objects that end with the test.
 */
#include "support/source_tree.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/i18n/localization_tables.h>

using namespace Qt::StringLiterals;

using nimbrel::AppLanguage;
using nimbrel::AppLocalizations;
using nimbrel::LocalizationTables;
using nimbrel::ScopedLocalizationTables;
using nimbrel::TrArgs;

namespace {

// Restores the process-wide language when a test changes it.
class ScopedCurrentLanguage {
public:
    // The old language is read in the initialiser list, before the body replaces it; read
    // afterwards, it would be the new one and nothing would be restored.
    explicit ScopedCurrentLanguage(AppLanguage language)
        : m_previous(AppLocalizations::current())
    {
        AppLocalizations::setCurrent(language);
    }
    // Also runs when a failed QCOMPARE returns early from the test, so a failure does not pass its
    // language on to the next test.
    ~ScopedCurrentLanguage() { AppLocalizations::setCurrent(m_previous); }

private:
    AppLanguage m_previous;
};

} // namespace

class TestLocalizations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookupFallsBack_data();
    void lookupFallsBack();
    void lookupWithoutFallback_data();
    void lookupWithoutFallback();
    void fillsPlaceholders_data();
    void fillsPlaceholders();
    void placeholderValuesHaveTheirTextForm_data();
    void placeholderValuesHaveTheirTextForm();
    void trFollowsTheCurrentLanguage();
    void shippedStickerTextsFallBackToEnglish_data();
    void shippedStickerTextsFallBackToEnglish();
    void shippedCountWanServesEveryLanguage_data();
    void shippedCountWanServesEveryLanguage();
    void namedGettersReadTheirKeys();
    void fromCode_data();
    void fromCode();
    void fromSystem_data();
    void fromSystem();
    void fromSystemReadsAGivenLocale();
    void languagesKnowTheirCodesAndLocales_data();
    void languagesKnowTheirCodesAndLocales();

private:
    // Loaded once in initTestCase and lent by reference to the scope objects, so it has to outlive
    // each of them.
    std::unique_ptr<LocalizationTables> m_fixture;
};

void TestLocalizations::initTestCase()
{
    const QString folder = nimbrel::test::sourcePath(u"tests/i18n/data/fallback"_s);
    // An empty path means the folder was not found; stop here rather than let the lookups fail one
    // by one with misleading texts.
    QVERIFY(!folder.isEmpty());
    // cd.json there is not valid JSON, and most module files are absent: neither may break lookups.
    m_fixture = std::make_unique<LocalizationTables>(folder);
}

void TestLocalizations::lookupFallsBack_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // A key found nowhere comes back as its own text, whichever language asks.
    for (const AppLanguage language : AppLanguage::values()) {
        QTest::addRow("unknown key in %s", qPrintable(language.code()))
            << language << u"no_such_key"_s << u"no_such_key"_s;
    }
    // The order these rows pin down: the language itself, then English, then simplified Chinese.
    // zh_TW differs, going to simplified Chinese ahead of English, so cn_en gives 简体与英文 there but
    // "Chinese and English" in Thai.
    QTest::newRow("own language") << AppLanguage(AppLanguage::th) << u"everywhere"_s << u"ทุกที่"_s;
    QTest::newRow("zh_TW own") << AppLanguage(AppLanguage::zhTW) << u"everywhere"_s << u"處處"_s;
    QTest::newRow("th falls back to English")
        << AppLanguage(AppLanguage::th) << u"cn_en"_s << u"Chinese and English"_s;
    QTest::newRow("zh_TW skips English") << AppLanguage(AppLanguage::zhTW) << u"cn_en"_s << u"简体与英文"_s;
    QTest::newRow("then simplified Chinese") << AppLanguage(AppLanguage::th) << u"only_cn"_s << u"仅简体"_s;
    QTest::newRow("en to simplified Chinese") << AppLanguage(AppLanguage::en) << u"only_cn"_s << u"仅简体"_s;
    QTest::newRow("language without a main table")
        << AppLanguage(AppLanguage::vi) << u"everywhere"_s << u"Everywhere"_s;
    // A present but empty text ends the search; treating it as missing would show the text of a
    // fallback language instead.
    QTest::newRow("empty text is a text") << AppLanguage(AppLanguage::en) << u"empty_en"_s << u""_s;
    // When the same key stands in several tables of one language, the main table beats the
    // modules, and among modules the later one beats the earlier.
    QTest::newRow("main table wins over modules")
        << AppLanguage(AppLanguage::zhCN) << u"shadowed"_s << u"主表"_s;
    QTest::newRow("later module wins") << AppLanguage(AppLanguage::zhCN) << u"dup_key"_s << u"ct版"_s;
    QTest::newRow("module text in own language")
        << AppLanguage(AppLanguage::vi) << u"mo_key"_s << u"Mô-đun"_s;
    QTest::newRow("module text in English")
        << AppLanguage(AppLanguage::th) << u"mo_key"_s << u"Moments module"_s;
    // The fallback order is the same for module texts: Thai gets the English "Emoji", zh_TW the
    // simplified Chinese 表情.
    QTest::newRow("module missing a language") << AppLanguage(AppLanguage::th) << u"sk_tab"_s << u"Emoji"_s;
    QTest::newRow("module missing a language, zh_TW")
        << AppLanguage(AppLanguage::zhTW) << u"sk_tab"_s << u"表情"_s;
}

void TestLocalizations::lookupFallsBack()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const ScopedLocalizationTables tables(*m_fixture);

    QCOMPARE(AppLocalizations(language).get(key), expected);
}

void TestLocalizations::lookupWithoutFallback_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    // An optional keeps "no such text" apart from an empty text, which get cannot do for a caller
    // because it answers a missing key with the key.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("present") << u"en"_s << u"cn_en"_s << std::optional<QString>(u"Chinese and English"_s);
    // The key exists in English and simplified Chinese, yet lookup looks in the named language
    // alone and reports nothing.
    QTest::newRow("absent in language") << u"zh_TW"_s << u"cn_en"_s << std::optional<QString>();
    QTest::newRow("module") << u"vi"_s << u"mo_key"_s << std::optional<QString>(u"Mô-đun"_s);
    // Unlike fromCode, which turns an unknown code into zhCN, lookup gives no text for a code it
    // does not know. Case counts as well, so EN is unknown.
    QTest::newRow("unknown code") << u"fr"_s << u"everywhere"_s << std::optional<QString>();
    QTest::newRow("code in other case") << u"EN"_s << u"everywhere"_s << std::optional<QString>();
}

void TestLocalizations::lookupWithoutFallback()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);
    const ScopedLocalizationTables tables(*m_fixture);

    QCOMPARE(AppLocalizations::lookup(code, key), expected);
}

void TestLocalizations::fillsPlaceholders_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<TrArgs>("args");
    QTest::addColumn<QString>("expected");

    const AppLanguage en = AppLanguage::en;
    // The fixture text is "{name} and {name}"; one argument fills both places.
    QTest::newRow("every occurrence") << en << u"twice"_s << TrArgs{{u"name", u"Ann"_s}} << u"Ann and Ann"_s;
    QTest::newRow("missing argument stays as written")
        << en << u"twice"_s << TrArgs{{u"n", 1}} << u"{name} and {name}"_s;
    QTest::newRow("no arguments") << en << u"twice"_s << TrArgs{} << u"{name} and {name}"_s;
    // Arguments are applied one after another to the text so far, so their order matters. With a =
    // "{b}" first, "{a}-{b}" becomes "{b}-{b}", and b = "B" then gives "B-B".
    QTest::newRow("value filled by a later argument")
        << en << u"pair"_s << TrArgs{{u"a", u"{b}"_s}, {u"b", u"B"_s}} << u"B-B"_s;
    // The same arguments the other way round: b turns "{a}-{b}" into "{a}-B", then a gives
    // "{b}-B". The inserted {b} stays, because b has had its turn.
    QTest::newRow("value not filled by an earlier argument")
        << en << u"pair"_s << TrArgs{{u"b", u"B"_s}, {u"a", u"{b}"_s}} << u"{b}-B"_s;
    // The value goes in literally: neither $1 nor the backslash sequence is read as a replacement
    // pattern, and the empty braces stay.
    QTest::newRow("no escaping") << en << u"twice"_s << TrArgs{{u"name", u"$1 \\n {}"_s}}
                                 << u"$1 \\n {} and $1 \\n {}"_s;
    // The key itself becomes the text when it is unknown, and is then filled like any other: x_{n}
    // with n = 3 gives x_3.
    QTest::newRow("unknown key with arguments") << en << u"x_{n}"_s << TrArgs{{u"n", 3}} << u"x_3"_s;
    // The caller passes both counts and the text of each language uses the one it needs: 1.2 with
    // 万 or 萬 in Chinese, 12 with K in English.
    const TrArgs wanAndK{{u"wan", u"1.2"_s}, {u"k", u"12"_s}};
    QTest::newRow("count_wan zh_CN") << AppLanguage(AppLanguage::zhCN) << u"count_wan"_s << wanAndK
                                     << u"1.2万"_s;
    QTest::newRow("count_wan zh_TW") << AppLanguage(AppLanguage::zhTW) << u"count_wan"_s << wanAndK
                                     << u"1.2萬"_s;
    QTest::newRow("count_wan en") << en << u"count_wan"_s << wanAndK << u"12K"_s;
    QTest::newRow("count_wan th through English")
        << AppLanguage(AppLanguage::th) << u"count_wan"_s << wanAndK << u"12K"_s;
}

void TestLocalizations::fillsPlaceholders()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, key);
    QFETCH(TrArgs, args);
    QFETCH(QString, expected);
    const ScopedLocalizationTables tables(*m_fixture);

    QCOMPARE(AppLocalizations(language).fmt(key, args), expected);
}

void TestLocalizations::placeholderValuesHaveTheirTextForm_data()
{
    QTest::addColumn<TrArgs>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int") << TrArgs{{u"name", 7}} << u"7 and 7"_s;
    // One beyond 2^53 in size, which a double cannot hold; a conversion by way of double would end
    // in 2 instead of 3.
    QTest::newRow("negative 64-bit") << TrArgs{{u"name", qint64(-9007199254740993LL)}}
                                     << u"-9007199254740993 and -9007199254740993"_s;
    // A decimal keeps a fraction even when it is whole, so 1.0 reads "1.0" where the integer 1
    // would read "1".
    QTest::newRow("whole decimal keeps its fraction") << TrArgs{{u"name", 1.0}} << u"1.0 and 1.0"_s;
    QTest::newRow("decimal") << TrArgs{{u"name", 2.5}} << u"2.5 and 2.5"_s;
    // No exponent form, however large the value: 1e21 is written out with its 21 zeros and the
    // trailing .0.
    QTest::newRow("large decimal in plain form")
        << TrArgs{{u"name", 1e21}} << u"1000000000000000000000.0 and 1000000000000000000000.0"_s;
    QTest::newRow("bool") << TrArgs{{u"name", true}} << u"true and true"_s;
}

void TestLocalizations::placeholderValuesHaveTheirTextForm()
{
    QFETCH(TrArgs, args);
    QFETCH(QString, expected);
    const ScopedLocalizationTables tables(*m_fixture);

    QCOMPARE(AppLocalizations(AppLanguage::en).fmt(u"twice"_s, args), expected);
}

void TestLocalizations::trFollowsTheCurrentLanguage()
{
    const ScopedLocalizationTables tables(*m_fixture);
    // States the starting point: the tests before this one must have left the language at
    // simplified Chinese, or the next check would fail for the wrong reason.
    QCOMPARE(AppLocalizations::current(), AppLanguage(AppLanguage::zhCN));
    QCOMPARE(nimbrel::tr(u"everywhere"_s), u"处处"_s);

    // Declared after the tables, so it is destroyed first: the language is put back while the
    // fixture is still installed.
    const ScopedCurrentLanguage english(AppLanguage::en);
    QCOMPARE(nimbrel::tr(u"everywhere"_s), u"Everywhere"_s);
    QCOMPARE(nimbrel::tr(u"twice"_s, {{u"name", u"Bo"_s}}), u"Bo and Bo"_s);
    QCOMPARE(nimbrel::tr(u"no_such_key"_s), u"no_such_key"_s);
}

void TestLocalizations::shippedStickerTextsFallBackToEnglish_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Thai and Vietnamese are the languages expected to show the English sticker texts.
    for (const AppLanguage language : {AppLanguage::th, AppLanguage::vi}) {
        QTest::addRow("sk_tab_emoji %s", qPrintable(language.code()))
            << language << u"sk_tab_emoji"_s << u"Emoji"_s;
        QTest::addRow("sk_store %s", qPrintable(language.code()))
            << language << u"sk_store"_s << u"Sticker Store"_s;
    }
}

void TestLocalizations::shippedStickerTextsFallBackToEnglish()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // With no ScopedLocalizationTables in this function, the lookup goes to the shipped tables.
    QCOMPARE(AppLocalizations(language).get(key), expected);
}

void TestLocalizations::shippedCountWanServesEveryLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");

    // The same amount, thirty thousand, in two units: 3 times ten thousand for the Chinese texts,
    // 30 times one thousand for the others.
    QTest::newRow("zh_CN") << AppLanguage(AppLanguage::zhCN) << u"3万"_s;
    QTest::newRow("zh_TW") << AppLanguage(AppLanguage::zhTW) << u"3萬"_s;
    QTest::newRow("en") << AppLanguage(AppLanguage::en) << u"30K"_s;
    QTest::newRow("th") << AppLanguage(AppLanguage::th) << u"30K"_s;
    QTest::newRow("vi") << AppLanguage(AppLanguage::vi) << u"30K"_s;
}

void TestLocalizations::shippedCountWanServesEveryLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    // Both arguments are integers, so they appear without a fraction; 3.0 would give "3.0万".
    QCOMPARE(AppLocalizations(language).fmt(u"gc_count_wan"_s, {{u"wan", 3}, {u"k", 30}}), expected);
}

void TestLocalizations::namedGettersReadTheirKeys()
{
    int count = 0;
    for (const AppLanguage language : AppLanguage::values()) {
        const AppLocalizations l10n(language);
// Expanded once for each name and key in NIMBREL_I18N_NAMED_KEYS. Comparing the getter with
// get(key) is not enough, since a key missing from the tables would make both return the key
// itself; the lookup in zh_CN, the last fallback, rules that out.
#define NIMBREL_CHECK_GETTER(name, key)                                                                      \
    QCOMPARE(l10n.name(), l10n.get(QStringLiteral(key)));                                                    \
    QVERIFY2(AppLocalizations::lookup(u"zh_CN", QStringLiteral(key)).has_value(), key);                      \
    ++count;
        NIMBREL_I18N_NAMED_KEYS(NIMBREL_CHECK_GETTER)
#undef NIMBREL_CHECK_GETTER
    }
    // Shows that the list was really walked, in each language. A getter added to or taken from the
    // list needs the 164 changed too.
    QCOMPARE(count, 164 * AppLanguage::kCount);
    // Fixed texts as a cross-check, because the loop compares the getters just with other lookups.
    QCOMPARE(AppLocalizations(AppLanguage::vi).languageText(), u"Ngôn ngữ"_s);
    QCOMPARE(AppLocalizations(AppLanguage::th).appName(), u"Nimbrel"_s);
}

void TestLocalizations::fromCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<AppLanguage>("expected");

    QTest::newRow("zh_CN") << u"zh_CN"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("zh_TW") << u"zh_TW"_s << AppLanguage(AppLanguage::zhTW);
    QTest::newRow("en") << u"en"_s << AppLanguage(AppLanguage::en);
    QTest::newRow("th") << u"th"_s << AppLanguage(AppLanguage::th);
    QTest::newRow("vi") << u"vi"_s << AppLanguage(AppLanguage::vi);
    // Whatever is not exactly one of the five codes becomes zhCN: no trimming, no change of case,
    // no cutting off of a country. So "en_US" gives zhCN, not en.
    QTest::newRow("empty") << u""_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("upper-case Thai") << u"TH"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("hyphen") << u"zh-TW"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("with country") << u"en_US"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("surrounding blank") << u" th"_s << AppLanguage(AppLanguage::zhCN);
    QTest::newRow("other language") << u"fr"_s << AppLanguage(AppLanguage::zhCN);
}

void TestLocalizations::fromCode()
{
    QFETCH(QString, code);
    QFETCH(AppLanguage, expected);
    QCOMPARE(AppLanguage::fromCode(code), expected);
}

void TestLocalizations::fromSystem_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QLocale::Script>("script");
    QTest::addColumn<QLocale::Territory>("territory");
    QTest::addColumn<AppLanguage>("expected");

    const AppLanguage zhCN = AppLanguage::zhCN;
    const AppLanguage zhTW = AppLanguage::zhTW;
    const auto anyScript = QLocale::AnyScript;
    const auto anyTerritory = QLocale::AnyTerritory;
    // Chinese without a script or a territory that says otherwise is simplified.
    QTest::newRow("zh") << QLocale::Chinese << anyScript << anyTerritory << zhCN;
    QTest::newRow("zh-CN") << QLocale::Chinese << anyScript << QLocale::China << zhCN;
    QTest::newRow("zh-SG") << QLocale::Chinese << anyScript << QLocale::Singapore << zhCN;
    QTest::newRow("zh-Hans-CN") << QLocale::Chinese << QLocale::SimplifiedHanScript << QLocale::China << zhCN;
    // Taiwan, Hong Kong and Macau select zhTW by territory, with no script given.
    QTest::newRow("zh-TW") << QLocale::Chinese << anyScript << QLocale::Taiwan << zhTW;
    QTest::newRow("zh-HK") << QLocale::Chinese << anyScript << QLocale::HongKong << zhTW;
    QTest::newRow("zh-MO") << QLocale::Chinese << anyScript << QLocale::Macau << zhTW;
    // The traditional script is enough by itself, and it also outweighs a territory such as China
    // or Singapore.
    QTest::newRow("zh-Hant") << QLocale::Chinese << QLocale::TraditionalHanScript << anyTerritory << zhTW;
    QTest::newRow("zh-Hant-CN") << QLocale::Chinese << QLocale::TraditionalHanScript << QLocale::China
                                << zhTW;
    QTest::newRow("zh-Hant-SG") << QLocale::Chinese << QLocale::TraditionalHanScript << QLocale::Singapore
                                << zhTW;
    // The territory still decides when the script says simplified: either sign of traditional
    // Chinese leads to zhTW, and zhCN is what remains when both are absent.
    QTest::newRow("zh-Hans-TW") << QLocale::Chinese << QLocale::SimplifiedHanScript << QLocale::Taiwan
                                << zhTW;
    QTest::newRow("zh-Hans-MO") << QLocale::Chinese << QLocale::SimplifiedHanScript << QLocale::Macau << zhTW;
    QTest::newRow("th-TH") << QLocale::Thai << anyScript << QLocale::Thailand << AppLanguage(AppLanguage::th);
    QTest::newRow("th without country")
        << QLocale::Thai << anyScript << anyTerritory << AppLanguage(AppLanguage::th);
    QTest::newRow("vi-VN") << QLocale::Vietnamese << anyScript << QLocale::Vietnam
                           << AppLanguage(AppLanguage::vi);
    QTest::newRow("en-GB") << QLocale::English << anyScript << QLocale::UnitedKingdom
                           << AppLanguage(AppLanguage::en);
    // A language without a translation becomes English here, whereas fromCode answers an unknown
    // code with zhCN.
    QTest::newRow("ja-JP") << QLocale::Japanese << anyScript << QLocale::Japan
                           << AppLanguage(AppLanguage::en);
    QTest::newRow("pt-BR") << QLocale::Portuguese << anyScript << QLocale::Brazil
                           << AppLanguage(AppLanguage::en);
    QTest::newRow("C") << QLocale::C << anyScript << anyTerritory << AppLanguage(AppLanguage::en);
}

void TestLocalizations::fromSystem()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QLocale::Script, script);
    QFETCH(QLocale::Territory, territory);
    QFETCH(AppLanguage, expected);
    // The parts are passed separately because a QLocale fills in a likely script and territory by
    // itself, so the rows with AnyScript or AnyTerritory could not be expressed through one.
    QCOMPARE(AppLanguage::fromLocaleParts(language, script, territory), expected);
}

void TestLocalizations::fromSystemReadsAGivenLocale()
{
    // Covers the step fromSystem_data leaves out: taking language, script and territory from a
    // QLocale and handing them to the same rules.
    QCOMPARE(AppLanguage::fromSystem(QLocale(u"zh_HK"_s)), AppLanguage(AppLanguage::zhTW));
    QCOMPARE(AppLanguage::fromSystem(QLocale(u"zh_Hant_CN"_s)), AppLanguage(AppLanguage::zhTW));
    QCOMPARE(AppLanguage::fromSystem(QLocale(u"zh_SG"_s)), AppLanguage(AppLanguage::zhCN));
    QCOMPARE(AppLanguage::fromSystem(QLocale(u"vi_VN"_s)), AppLanguage(AppLanguage::vi));
    QCOMPARE(AppLanguage::fromSystem(QLocale(u"ja_JP"_s)), AppLanguage(AppLanguage::en));
}

void TestLocalizations::languagesKnowTheirCodesAndLocales_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("localeName");

    QTest::newRow("zhCN") << AppLanguage(AppLanguage::zhCN) << u"zh_CN"_s << u"简体中文"_s << u"zh_CN"_s;
    QTest::newRow("zhTW") << AppLanguage(AppLanguage::zhTW) << u"zh_TW"_s << u"繁體中文"_s << u"zh_TW"_s;
    // Code and locale name differ where the code has no country: en is stored and looked up as
    // "en", but formats as en_US.
    QTest::newRow("en") << AppLanguage(AppLanguage::en) << u"en"_s << u"English"_s << u"en_US"_s;
    QTest::newRow("th") << AppLanguage(AppLanguage::th) << u"th"_s << u"ไทย"_s << u"th_TH"_s;
    QTest::newRow("vi") << AppLanguage(AppLanguage::vi) << u"vi"_s << u"Tiếng Việt"_s << u"vi_VN"_s;
}

void TestLocalizations::languagesKnowTheirCodesAndLocales()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, code);
    QFETCH(QString, displayName);
    QFETCH(QString, localeName);
    QCOMPARE(language.code(), code);
    QCOMPARE(language.displayName(), displayName);
    QCOMPARE(language.locale().name(), localeName);
    // The round trip matters for a stored choice: a code that fromCode did not recognise would
    // come back as zhCN.
    QCOMPARE(AppLanguage::fromCode(language.code()), language);
}

NIMBREL_TEST_MAIN(TestLocalizations)
#include "tst_localizations.moc"
