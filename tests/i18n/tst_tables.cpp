/*
 * Loads the manifest and the table files once, then compares them from several sides: counts, file
 * layout, keys and their order, placeholders, prefixes and selected texts. initTestCase fills
 * m_entries from the manifest and m_parsed from the files, and the later slots read both. Checks
 * made per table get one data row for each entry, which carries an index into m_entries. The last
 * two tests leave the manifest's own content: one compares the files with the copies compiled into
 * the program, the other searches the sources for keys that no table lists.
 */
#include "support/source_tree.h"
#include "support/test_main.h"

#include <core/i18n/localization_tables.h>
#include <core/utils/json.h>

#include <QDirIterator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using nimbrel::LocalizationTables;

// Checks the shipped localisation tables (resources/i18n/<table>.json) against the manifest of their
// keys, placeholders and fixed texts (data/tables_manifest.json), and that every key the code names
// exists.

namespace {

// Lower-case words and digits joined by single underscores: st_store passes, while _store,
// st__store and st_Store do not.
const QRegularExpression kKeySyntax(u"^[a-z0-9]+(_[a-z0-9]+)*$"_s);
// Captures the name without its braces. At least one character is needed, so a bare {} is ordinary
// text.
const QRegularExpression kPlaceholder(u"\\{([a-z0-9_]+)\\}"_s);
constexpr const char *kProductName = "Nimbrel";

struct TableEntry {
    QString name;
    // Empty for the main table; otherwise it ends in an underscore, which the source scan cuts off
    // and puts back in its pattern.
    QString prefix;
    // In the order in which the languages have to stand in the file; the order of `keys` is
    // checked in the same way.
    QStringList languages;
    QStringList keys;
};

QString text(const Json &value)
{
    // get throws when the value is not a string, so a malformed manifest entry fails the test
    // instead of turning into an empty text.
    return QString::fromStdString(value.get<std::string>());
}

QStringList textList(const Json &value)
{
    QStringList out;
    for (const Json &item : value) {
        out << text(item);
    }
    return out;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An absent or unreadable file gives no value, which stays distinct from an existing empty
        // file.
        return std::nullopt;
    }
    return file.readAll();
}

// Gathers the names as a set, so order and repetition do not count: "{name} and {name}" yields
// just name.
QSet<QString> placeholdersOf(const QString &value)
{
    QSet<QString> names;
    for (const QRegularExpressionMatch &m : kPlaceholder.globalMatch(value)) {
        names.insert(m.captured(1));
    }
    return names;
}

QString describe(const QSet<QString> &names)
{
    QStringList sorted(names.begin(), names.end());
    // A QSet has no fixed order; sorting keeps the failure messages the same from run to run.
    sorted.sort();
    return u"{"_s + sorted.join(u", "_s) + u"}"_s;
}

} // namespace

class TestTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void manifestMatchesTheTableCounts();
    void tableIsWellFormed_data();
    void tableIsWellFormed();
    void tableHoldsExactlyItsKeys_data();
    void tableHoldsExactlyItsKeys();
    void placeholdersAreThoseOfTheKey_data();
    void placeholdersAreThoseOfTheKey();
    void keysFollowTheRules();
    void fixedTextsAreKept_data();
    void fixedTextsAreKept();
    void productNameStandsInItsTexts_data();
    void productNameStandsInItsTexts();
    void usernameWarningHasTwoParagraphs_data();
    void usernameWarningHasTwoParagraphs();
    void compiledTablesAreTheFiles_data();
    void compiledTablesAreTheFiles();
    void everyKeyUsedInTheCodeExists();

private:
    void addTableRows();
    // The parsed table; nullptr when its file is absent or not a JSON object.
    const Json *table(const QString &name);
    QString tablePath(const QString &name) const;
    const TableEntry *tableOf(const QString &key) const;

    QString m_folder;
    // In manifest order, which has a meaning: the main table comes first and the modules follow in
    // the order of LocalizationTables::moduleTableNames.
    std::vector<TableEntry> m_entries;
    Json m_manifest;
    // Holds no value for a file that could not be read or parsed; table() turns that into nullptr.
    std::map<QString, std::optional<Json>> m_parsed;
};

void TestTables::initTestCase()
{
    m_folder = nimbrel::test::sourcePath(u"resources/i18n"_s);
    QVERIFY2(!m_folder.isEmpty(), "resources/i18n not found");
    const QString manifestPath = nimbrel::test::sourcePath(u"tests/i18n/data/tables_manifest.json"_s);
    const auto bytes = readFile(manifestPath);
    QVERIFY2(bytes, "tables_manifest.json not found");
    const auto manifest = nimbrel::parseJson(*bytes);
    QVERIFY(manifest && manifest->is_object());
    m_manifest = *manifest;
    // at throws when a member is missing, so an incomplete manifest stops the run here.
    for (const Json &t : m_manifest.at("tables")) {
        m_entries.push_back(
            {text(t.at("name")), text(t.at("prefix")), textList(t.at("languages")), textList(t.at("keys"))});
    }
    // A broken table file is recorded and not failed on, so the tests of the other tables still
    // run and the row of the broken one names it.
    for (const TableEntry &entry : m_entries) {
        const auto fileBytes = readFile(tablePath(entry.name));
        m_parsed[entry.name] = fileBytes ? nimbrel::parseJson(*fileBytes) : std::nullopt;
    }
}

QString TestTables::tablePath(const QString &name) const
{
    return m_folder + u'/' + name + u".json"_s;
}

const Json *TestTables::table(const QString &name)
{
    // operator[] adds an empty entry for an unknown name, which is why this method is not const.
    // Entries of a std::map stay in place when others are added, so pointers returned earlier
    // remain valid.
    const std::optional<Json> &parsed = m_parsed[name];
    return parsed && parsed->is_object() ? &*parsed : nullptr;
}

// Declares `json` in the caller's scope and leaves the test if the table cannot be used. It has to
// be a macro: QFAIL returns from the function it stands in, and inside a helper the test itself
// would carry on with a null pointer.
#define REQUIRE_TABLE(json, name)                                                                            \
    const Json *json = table(name);                                                                          \
    if (!json) {                                                                                             \
        QFAIL(qPrintable(u"table \"%1\" is missing or not a JSON object"_s.arg(name)));                      \
    }

const TableEntry *TestTables::tableOf(const QString &key) const
{
    // Returns the first entry that lists the key, or nullptr; keysFollowTheRules makes sure that
    // no key stands in two tables.
    for (const TableEntry &entry : m_entries) {
        if (entry.keys.contains(key)) {
            return &entry;
        }
    }
    return nullptr;
}

// Shared by the per-table _data slots. They run after initTestCase, so m_entries is filled by
// then, and the table's name becomes the row's name in the output.
void TestTables::addTableRows()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        QTest::newRow(qPrintable(m_entries[i].name)) << int(i);
    }
}

void TestTables::manifestMatchesTheTableCounts()
{
    // A second record of the key counts, kept apart from the manifest so that an accidental edit
    // there shows up. Adding one key to mo means 107 here and 1736 for the total below.
    const QList<std::pair<QString, int>> counts{
        {u"main"_s, 497}, {u"mo"_s, 106}, {u"cd"_s, 157}, {u"gc"_s, 149}, {u"ch"_s, 139}, {u"st"_s, 176},
        {u"wa"_s, 163},   {u"sv"_s, 111}, {u"ui"_s, 121}, {u"rn"_s, 42},  {u"an"_s, 12},  {u"sk"_s, 25},
        {u"ct"_s, 29},    {u"qa"_s, 6},   {u"pb"_s, 1},   {u"ss"_s, 1}};
    // Has to come before the loop, which uses the same index for both lists.
    QCOMPARE(int(m_entries.size()), int(counts.size()));
    int total = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        QCOMPARE(m_entries[i].name, counts[int(i)].first);
        QCOMPARE(int(m_entries[i].keys.size()), counts[int(i)].second);
        // A key listed twice makes the set smaller than the list, so this fails even though the
        // count above is right.
        QCOMPARE(int(QSet<QString>(m_entries[i].keys.begin(), m_entries[i].keys.end()).size()),
                 counts[int(i)].second);
        total += int(m_entries[i].keys.size());
    }
    QCOMPARE(total, 1735);
    QStringList modules;
    // Starts at 1 to leave out the main table. The order is compared as well, since it decides
    // which module wins when two hold the same key.
    for (std::size_t i = 1; i < m_entries.size(); ++i) {
        modules << m_entries[i].name;
    }
    QCOMPARE(modules, LocalizationTables::moduleTableNames());
}

void TestTables::tableIsWellFormed_data()
{
    addTableRows();
}

void TestTables::tableIsWellFormed()
{
    QFETCH(int, index);
    const TableEntry &entry = m_entries[std::size_t(index)];
    REQUIRE_TABLE(json, entry.name);

    QStringList languages;
    for (const auto &[code, texts] : json->items()) {
        languages << QString::fromStdString(code);
        QVERIFY2(texts.is_object(), qPrintable(u"language %1 is not an object"_s.arg(languages.last())));
        for (const auto &[key, value] : texts.items()) {
            QVERIFY2(value.is_string(),
                     qPrintable(u"%1/%2 is not a text"_s.arg(languages.last(), QString::fromStdString(key))));
        }
    }
    // Compares lists, not sets, so a language that is missing, added or moved fails alike.
    QCOMPARE(languages, entry.languages);

    // UTF-8, two-space indentation, one key per line; a duplicated key would not survive this either.
    const QByteArray onDisk = *readFile(tablePath(entry.name));
    const QByteArray canonical = QByteArray::fromStdString(json->dump(2, ' ', false)) + '\n';
    if (onDisk != canonical) {
        const QList<QByteArray> a = onDisk.split('\n');
        const QList<QByteArray> b = canonical.split('\n');
        for (int line = 0; line < std::min(a.size(), b.size()); ++line) {
            if (a[line] != b[line]) {
                // The line number goes in first, filling %1; the two texts are then inserted in a
                // single step, so a percent sequence inside the first is not taken for the place
                // of the second.
                QFAIL(qPrintable(u"line %1 is \"%2\", expected \"%3\""_s.arg(line + 1).arg(
                    QString::fromUtf8(a[line]), QString::fromUtf8(b[line]))));
            }
        }
        // Reached when the shared lines are equal and one side is merely longer, as with a missing
        // or doubled final newline.
        QFAIL("the file differs from its canonical form at its end (one final newline expected)");
    }
}

void TestTables::tableHoldsExactlyItsKeys_data()
{
    addTableRows();
}

void TestTables::tableHoldsExactlyItsKeys()
{
    QFETCH(int, index);
    const TableEntry &entry = m_entries[std::size_t(index)];
    REQUIRE_TABLE(json, entry.name);

    for (const QString &language : entry.languages) {
        const std::string code = language.toStdString();
        QVERIFY2(json->contains(code), qPrintable(u"language %1 is missing"_s.arg(language)));
        QStringList keys;
        for (const auto &[key, value] : json->at(code).items()) {
            keys << QString::fromStdString(key);
        }
        const QSet<QString> expected(entry.keys.begin(), entry.keys.end());
        const QSet<QString> actual(keys.begin(), keys.end());
        // The set differences come first because they name the keys concerned; comparing positions
        // straight away would report just the first key that shifted.
        const QSet<QString> missing = expected - actual;
        const QSet<QString> extra = actual - expected;
        QVERIFY2(missing.isEmpty(), qPrintable(language + u" lacks "_s + describe(missing)));
        QVERIFY2(extra.isEmpty(), qPrintable(language + u" has keys of no table here "_s + describe(extra)));
        // With the sets equal, what can still differ is the order. The index stays within
        // entry.keys, which holds at least as many items as there are distinct keys.
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY2(keys[i] == entry.keys[i],
                     qPrintable(u"%1: key %2 is \"%3\", expected \"%4\""_s.arg(language).arg(i + 1).arg(
                         keys[i], entry.keys[i])));
        }
    }
}

void TestTables::placeholdersAreThoseOfTheKey_data()
{
    addTableRows();
}

void TestTables::placeholdersAreThoseOfTheKey()
{
    QFETCH(int, index);
    const TableEntry &entry = m_entries[std::size_t(index)];
    REQUIRE_TABLE(json, entry.name);
    const Json &placeholders = m_manifest.at("placeholders");

    for (const auto &[code, texts] : json->items()) {
        for (const auto &[key, value] : texts.items()) {
            QSet<QString> expected;
            // A key the manifest does not mention keeps an empty expected set, so a placeholder in
            // its text is an error.
            if (placeholders.contains(key)) {
                for (const QString &name : textList(placeholders.at(key))) {
                    expected.insert(name);
                }
            }
            const QSet<QString> actual = placeholdersOf(text(value));
            const QString where = QString::fromStdString(code + "/" + key);
            if (key == "gc_count_wan") {
                // Filled with both values; each language shows one of them.
                QVERIFY2(actual.size() == 1 && expected.contains(*actual.begin()),
                         qPrintable(where + u" uses "_s + describe(actual)));
                // Requiring the full set would fail in each language here, as a text shows either
                // the count in ten thousands or the one in thousands.
                continue;
            }
            QVERIFY2(actual == expected, qPrintable(where + u" uses "_s + describe(actual) +
                                                    u", expected "_s + describe(expected)));
        }
    }
}

void TestTables::keysFollowTheRules()
{
    QHash<QString, QString> owner;
    // The prefixes are gathered in a pass of their own, because the main table is examined first
    // and its keys are held against those of all modules.
    QStringList modulePrefixes;
    for (const TableEntry &entry : m_entries) {
        if (!entry.prefix.isEmpty()) {
            modulePrefixes << entry.prefix;
        }
    }
    for (const TableEntry &entry : m_entries) {
        REQUIRE_TABLE(json, entry.name);
        for (const auto &[code, texts] : json->items()) {
            for (const auto &[rawKey, value] : texts.items()) {
                const QString key = QString::fromStdString(rawKey);
                QVERIFY2(kKeySyntax.match(key).hasMatch(), qPrintable(u"bad key syntax: "_s + key));
                if (entry.prefix.isEmpty()) {
                    // Keeps the origin of a key readable from its name: with a module prefix st_,
                    // a main key such as st_title would seem to belong to that module.
                    for (const QString &prefix : modulePrefixes) {
                        QVERIFY2(!key.startsWith(prefix),
                                 qPrintable(u"main key with a module prefix: "_s + key));
                    }
                } else {
                    // The length check refuses a key that consists of the prefix and nothing more.
                    QVERIFY2(key.startsWith(entry.prefix) && key.size() > entry.prefix.size(),
                             qPrintable(entry.name + u" key without its prefix: "_s + key));
                }
                // The default is this table's own name, so a key seen for the first time passes,
                // and so does the same key in the table's other languages. Only an owner recorded
                // from another table differs.
                const QString other = owner.value(key, entry.name);
                QVERIFY2(other == entry.name,
                         qPrintable(key + u" is in "_s + other + u" and "_s + entry.name));
                owner.insert(key, entry.name);
            }
        }
    }
}

void TestTables::fixedTextsAreKept_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    // One row per key and language, so a failure points to the single text that was changed.
    for (const auto &[key, byLanguage] : m_manifest.at("fixedTexts").items()) {
        for (const auto &[language, value] : byLanguage.items()) {
            QTest::addRow("%s %s", key.c_str(), language.c_str())
                << QString::fromStdString(key) << QString::fromStdString(language) << text(value);
        }
    }
}

void TestTables::fixedTextsAreKept()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    const TableEntry *entry = tableOf(key);
    // Checked before REQUIRE_TABLE, which reads entry->name.
    QVERIFY2(entry, qPrintable(u"no table lists "_s + key));
    REQUIRE_TABLE(json, entry->name);

    QCOMPARE(text(json->at(language.toStdString()).at(key.toStdString())), expected);
}

void TestTables::productNameStandsInItsTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    for (const auto &[key, languages] : m_manifest.at("productNameKeys").items()) {
        for (const QString &language : textList(languages)) {
            QTest::addRow("%s %s", key.c_str(), qPrintable(language))
                << QString::fromStdString(key) << language;
        }
    }
}

void TestTables::productNameStandsInItsTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    const TableEntry *entry = tableOf(key);
    QVERIFY(entry);
    REQUIRE_TABLE(json, entry->name);

    const QString value = text(json->at(language.toStdString()).at(key.toStdString()));
    // The comparison respects case, so a translated or differently written name fails, and the
    // whole text is shown.
    QVERIFY2(value.contains(QLatin1String(kProductName)), qPrintable(value));
}

void TestTables::usernameWarningHasTwoParagraphs_data()
{
    QTest::addColumn<QString>("language");
    for (const char *language : {"zh_CN", "zh_TW", "en", "th", "vi"}) {
        QTest::newRow(language) << QString::fromLatin1(language);
    }
}

void TestTables::usernameWarningHasTwoParagraphs()
{
    QFETCH(QString, language);
    REQUIRE_TABLE(json, u"st"_s);

    const QString value = text(json->at(language.toStdString()).at("st_change_username_warning"));
    const QStringList paragraphs = value.split(u"\n\n"_s);
    // Exactly one blank line may separate the paragraphs; a text without one gives 1 part, one
    // with two such breaks gives 3.
    QCOMPARE(paragraphs.size(), 2);
    QVERIFY(!paragraphs[0].trimmed().isEmpty());
    // Catches what the split lets through: "a\n\n\nb" gives "a" and "\nb", two parts, but the
    // second begins with a line break.
    QVERIFY(!paragraphs[0].contains(u'\n') && !paragraphs[1].contains(u'\n'));
    // The text must end with the name itself; not even a full stop may follow the placeholder.
    QVERIFY2(paragraphs[1].endsWith(u"@{username}"_s), qPrintable(value));
    if (language == u"en"_s) {
        QCOMPARE(paragraphs[0], u"Changing your username will also change your login account."_s);
    }
}

void TestTables::compiledTablesAreTheFiles_data()
{
    addTableRows();
}

void TestTables::compiledTablesAreTheFiles()
{
    QFETCH(int, index);
    const TableEntry &entry = m_entries[std::size_t(index)];
    REQUIRE_TABLE(json, entry.name);

    // Reads the copy inside the program through the resource path, so a table left out of the
    // build or an outdated copy is noticed although the file on disk is correct.
    const auto compiled = readFile(LocalizationTables::resourceFolder() + u'/' + entry.name + u".json"_s);
    QVERIFY2(compiled, "the table is not compiled into the application; rerun CMake");
    QCOMPARE(*compiled, *readFile(tablePath(entry.name)));
}

void TestTables::everyKeyUsedInTheCodeExists()
{
    QSet<QString> known;
    for (const TableEntry &entry : m_entries) {
        known.unite(QSet<QString>(entry.keys.begin(), entry.keys.end()));
    }
    QStringList prefixes;
    for (const TableEntry &entry : m_entries) {
        if (!entry.prefix.isEmpty()) {
            // Cuts off the trailing underscore, because the pattern below writes it once after the
            // group of alternatives.
            prefixes << entry.prefix.chopped(1);
        }
    }
    // Matches u"key", with or without _s, in the first group and QStringLiteral("key") in the
    // second. The raw string needs the delimiter `re`, since the pattern itself contains the
    // characters )" that would otherwise end it.
    const QString literal = uR"re((?:u"([a-z0-9_]+)"(?:_s)?|QStringLiteral\("([a-z0-9_]+)"\)))re"_s;
    // A literal key handed to tr, fmt or an accessor's get.
    const QRegularExpression call(uR"re((?:\btr|\bfmt|(?:\.|->)get)\(\s*)re"_s + literal);
    // A module key kept as data (error kinds, option labels, emoji sections): any literal with a module
    // prefix; texts ending in "_" are prefixes that build keys.
    const QRegularExpression moduleLiteral(
        u"(?:u\"|QStringLiteral\\(\")((?:%1)_[a-z0-9_]*[a-z0-9])\""_s.arg(prefixes.join(u'|')));

    const QString src = nimbrel::test::sourcePath(u"src"_s);
    QVERIFY(!src.isEmpty());
    // Unknown keys are collected and reported together, so one run shows the whole list.
    QStringList unknown;
    int checked = 0;
    QDirIterator it(src, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString code = QString::fromUtf8(*readFile(path));
        // Names such as get and tr are common, so the call pattern is applied just to sources that
        // include the lookup header or lie in its folder. Elsewhere, a get("name") on some other
        // object would be taken for a key. Literals with a module prefix are distinctive enough to
        // be searched for everywhere.
        const bool usesLookup =
            code.contains(u"core/i18n/app_localizations.h"_s) || path.contains(u"/core/i18n/"_s);
        auto check = [&](const QRegularExpressionMatch &m) {
            // The first group is empty when the call used QStringLiteral, and the key is then in
            // the second. The module pattern has one group, which is set whenever it matches.
            const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            ++checked;
            if (!known.contains(key)) {
                const int line = int(code.left(m.capturedStart()).count(u'\n')) + 1;
                unknown << u"%1:%2: %3"_s.arg(QDir(src).relativeFilePath(path)).arg(line).arg(key);
            }
        };
        if (usesLookup) {
            for (const QRegularExpressionMatch &m : call.globalMatch(code)) {
                check(m);
            }
        }
        // A module key inside a tr call matches both patterns, so it is counted twice and, if
        // unknown, listed twice.
        for (const QRegularExpressionMatch &m : moduleLiteral.globalMatch(code)) {
            check(m);
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(u"keys no table lists:\n"_s + unknown.join(u'\n')));
    // Without this, a pattern that no longer matches the way the code is written would find
    // nothing and the test would still pass.
    QVERIFY(checked > 0);
}

NIMBREL_TEST_MAIN(TestTables)
#include "tst_tables.moc"
