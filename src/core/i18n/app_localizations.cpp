/*
 * Resolves keys to text by trying the language tables in a fixed order, then fills placeholders by
 * plain replacement. The free functions build a short-lived lookup object from the process-wide
 * language on each call, so they follow a language change at once. That language is a plain global
 * without a lock.
 */
#include "core/i18n/app_localizations.h"

#include "core/i18n/localization_tables.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

AppLanguage g_appLocalizationsCurrent = AppLanguage::zhCN;

} // namespace

TrValue::TrValue(double value)
{
    // The shortest text that reads back as the same number, in plain (not scientific) form.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Infinities and NaN stay bare words; a finite 3.0, printed as "3", becomes "3.0".
    if (std::isfinite(value) && !text.contains(u'.')) {
        text += u".0"_s;
    }
    m_text = text;
}

QString fillPlaceholders(QString text, const TrArgs &args)
{
    // Each pass scans the result of the one before. For "{a}", the arguments a="{b}", b="x" give
    // "x", while b before a leaves "{b}".
    for (const TrArg &arg : args) {
        text.replace(u'{' + arg.name + u'}', arg.value);
    }
    return text;
}

QString AppLocalizations::get(const QString &key) const
{
    const LocalizationTables &tables = LocalizationTables::instance();
    if (auto text = tables.lookup(m_language, key)) {
        return *text;
    }
    // English is left out when it was just tried, and for traditional Chinese, whose readers get
    // simplified Chinese next.
    if (m_language != AppLanguage::zhTW && m_language != AppLanguage::en) {
        if (auto text = tables.lookup(AppLanguage::en, key)) {
            return *text;
        }
    }
    if (m_language != AppLanguage::zhCN) {
        if (auto text = tables.lookup(AppLanguage::zhCN, key)) {
            return *text;
        }
    }
    return key;
}

QString AppLocalizations::fmt(const QString &key, const TrArgs &args) const
{
    return fillPlaceholders(get(key), args);
}

std::optional<QString> AppLocalizations::lookup(QStringView code, const QString &key)
{
    const std::optional<AppLanguage> language = AppLanguage::tryFromCode(code);
    if (!language) {
        return std::nullopt;
    }
    return LocalizationTables::instance().lookup(*language, key);
}

AppLanguage AppLocalizations::current()
{
    return g_appLocalizationsCurrent;
}

void AppLocalizations::setCurrent(AppLanguage language)
{
    g_appLocalizationsCurrent = language;
}

// Generates one body for each declaration the header makes from the same key list.
#define NIMBREL_I18N_DEFINE_GETTER(name, key)                                                                \
    QString AppLocalizations::name() const                                                                   \
    {                                                                                                        \
        return get(QStringLiteral(key));                                                                     \
    }
NIMBREL_I18N_NAMED_KEYS(NIMBREL_I18N_DEFINE_GETTER)
#undef NIMBREL_I18N_DEFINE_GETTER

QString tr(const QString &key)
{
    return AppLocalizations(AppLocalizations::current()).get(key);
}

QString tr(const QString &key, const TrArgs &args)
{
    return AppLocalizations(AppLocalizations::current()).fmt(key, args);
}

} // namespace nimbrel
