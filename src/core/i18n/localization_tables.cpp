/*
 * Reads interface texts from JSON tables and answers lookups by language and key. The main table
 * is read in the constructor, while the module tables are merged into one index by the first
 * lookup that needs them. Both are arrays with one optional hash per language, addressed by the
 * language's index. ScopedLocalizationTables swaps what instance() returns through a single global
 * pointer.
 */
#include "core/i18n/localization_tables.h"

#include "core/utils/json.h"
#include "core/utils/log.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

using LanguageTables = std::array<std::optional<LocalizationTables::LanguageTable>, AppLanguage::kCount>;

// Borrowed, not owned: the tables must outlive the guard that put them here.
const LocalizationTables *g_override = nullptr;

} // namespace

// Adds every text of one table file to `into`, per language; an entry replaces one with the same key.
void LocalizationTables::mergeTable(const QString &table, LanguageTables &into) const
{
    QFile file(tablePath(table));
    if (!file.open(QIODevice::ReadOnly)) {
        log(u"I18n", u"table \"%1\" is missing; its keys fall back"_s.arg(table));
        return;
    }
    const std::optional<Json> parsed = parseJson(file.readAll());
    if (!parsed || !parsed->is_object()) {
        log(u"I18n", u"table \"%1\" is not a JSON object; its keys fall back"_s.arg(table));
        return;
    }
    for (const auto &[code, texts] : parsed->items()) {
        const std::optional<AppLanguage> language = AppLanguage::tryFromCode(QString::fromStdString(code));
        if (!language || !texts.is_object()) {
            log(u"I18n",
                u"table \"%1\": skipping language \"%2\""_s.arg(table, QString::fromStdString(code)));
            continue;
        }
        // The slot stays empty until a table names this language, so lookup has to test it before
        // searching.
        auto &target = into[std::size_t(language->index())];
        if (!target) {
            target.emplace();
            target->reserve(int(texts.size()));
        }
        for (const auto &[key, text] : texts.items()) {
            // A value that is not a string is passed over silently. The key then keeps the text an
            // earlier table gave it, or stays missing.
            if (text.is_string()) {
                target->insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
            }
        }
    }
}

const LocalizationTables &LocalizationTables::instance()
{
    if (g_override) {
        return *g_override;
    }
    static const LocalizationTables tables(resourceFolder());
    return tables;
}

LocalizationTables::LocalizationTables(QString folder)
    : m_folder(std::move(folder))
{
    mergeTable(mainTableName(), m_main);
}

QString LocalizationTables::mainTableName()
{
    return u"main"_s;
}

const QStringList &LocalizationTables::moduleTableNames()
{
    // The order matters when a key occurs twice: moduleIndex merges from left to right and a later
    // entry replaces an earlier one, so a key in both "mo" and "ss" yields the text of "ss".
    static const QStringList names{u"mo"_s, u"cd"_s, u"gc"_s, u"ch"_s, u"st"_s, u"wa"_s, u"sv"_s, u"ui"_s,
                                   u"rn"_s, u"an"_s, u"sk"_s, u"ct"_s, u"qa"_s, u"pb"_s, u"ss"_s};
    return names;
}

QString LocalizationTables::resourceFolder()
{
    return u":/i18n"_s;
}

QString LocalizationTables::tablePath(const QString &table) const
{
    return m_folder + u'/' + table + u".json"_s;
}

const LanguageTables &LocalizationTables::moduleIndex() const
{
    if (!m_moduleIndex) {
        LanguageTables index;
        for (const QString &table : moduleTableNames()) {
            mergeTable(table, index);
        }
        // Set even when no module table could be read, so the files are not tried again on every
        // miss.
        m_moduleIndex = std::move(index);
    }
    return *m_moduleIndex;
}

std::optional<QString> LocalizationTables::lookup(AppLanguage language, const QString &key) const
{
    const auto slot = std::size_t(language.index());
    if (const auto &main = m_main[slot]) {
        const auto it = main->constFind(key);
        // An empty text counts as found and hides a module's text for the same key.
        if (it != main->cend()) {
            return *it;
        }
    }
    if (const auto &modules = moduleIndex()[slot]) {
        const auto it = modules->constFind(key);
        if (it != modules->cend()) {
            return *it;
        }
    }
    return std::nullopt;
}

ScopedLocalizationTables::ScopedLocalizationTables(const LocalizationTables &tables)
    : m_previous(g_override)
{
    g_override = &tables;
}

ScopedLocalizationTables::~ScopedLocalizationTables()
{
    // Guards may nest if they end in reverse order: with B created inside A, B's end brings back
    // A's tables and A's end brings back whatever was there before.
    g_override = m_previous;
}

} // namespace nimbrel
