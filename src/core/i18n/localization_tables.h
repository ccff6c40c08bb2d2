#pragma once

#include "core/i18n/app_language.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace nimbrel {

// The texts of the interface, compiled in as one resource per table (":/i18n/<table>.json"): the main
// table and twelve module tables, each a JSON object from language code to an object from key to
// text. Loaded once, on first use; a table that is missing or unreadable is logged and left out, so
// its keys fall back like any other missing key.
class LocalizationTables {
public:
    using LanguageTable = QHash<QString, QString>;

    // The tables compiled into the application (or those a test put in their place).
    static const LocalizationTables &instance();
    // Tables read from the files "<folder>/<table>.json" instead of the resources.
    explicit LocalizationTables(QString folder);

    // The text of one key in one language, without fallback: the main table's text when it has
    // one, else the module index's.
    std::optional<QString> lookup(AppLanguage language, const QString &key) const;

    // The names of the tables: "main", then the modules in lookup order.
    static QString mainTableName();
    static const QStringList &moduleTableNames();
    // Where the compiled-in tables are.
    static QString resourceFolder();

private:
    QString tablePath(const QString &table) const;
    void mergeTable(const QString &table,
                    std::array<std::optional<LanguageTable>, AppLanguage::kCount> &into) const;
    const std::array<std::optional<LanguageTable>, AppLanguage::kCount> &moduleIndex() const;

    QString m_folder;
    std::array<std::optional<LanguageTable>, AppLanguage::kCount> m_main;
    // The union of the module tables, built on the first lookup that misses the main table.
    mutable std::optional<std::array<std::optional<LanguageTable>, AppLanguage::kCount>> m_moduleIndex;
};

// Makes instance() answer with the given tables for the lifetime of the guard (tests only).
class ScopedLocalizationTables {
public:
    explicit ScopedLocalizationTables(const LocalizationTables &tables);
    ~ScopedLocalizationTables();
    ScopedLocalizationTables(const ScopedLocalizationTables &) = delete;
    ScopedLocalizationTables &operator=(const ScopedLocalizationTables &) = delete;

private:
    const LocalizationTables *m_previous;
};

} // namespace nimbrel
