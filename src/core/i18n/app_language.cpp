/*
 * Maps between the language enumeration, its stored codes and platform locales through one
 * constant table indexed by enumeration value. Code lookups walk the languages and compare text,
 * while system locales are classified by their language, script and territory without consulting
 * the table.
 */
#include "core/i18n/app_language.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

struct LanguageInfo {
    QStringView code;
    QStringView displayName;
    QLocale::Language language;
    QLocale::Territory territory;
};

// Rows must stand in enumeration order, because info() uses index() as the position: th is 3 and
// reads the fourth row. A missing row would still compile and leave an empty entry at the end.
constexpr std::array<LanguageInfo, AppLanguage::kCount> kLanguages{{
    {u"zh_CN", u"简体中文", QLocale::Chinese, QLocale::China},
    {u"zh_TW", u"繁體中文", QLocale::Chinese, QLocale::Taiwan},
    {u"en", u"English", QLocale::English, QLocale::UnitedStates},
    {u"th", u"ไทย", QLocale::Thai, QLocale::Thailand},
    {u"vi", u"Tiếng Việt", QLocale::Vietnamese, QLocale::Vietnam},
}};

const LanguageInfo &info(AppLanguage language)
{
    return kLanguages[std::size_t(language.index())];
}

} // namespace

QString AppLanguage::code() const
{
    return info(*this).code.toString();
}

QString AppLanguage::displayName() const
{
    return info(*this).displayName.toString();
}

QLocale AppLanguage::locale() const
{
    return QLocale(info(*this).language, info(*this).territory);
}

AppLanguage AppLanguage::fromCode(QStringView code)
{
    return tryFromCode(code).value_or(zhCN);
}

std::optional<AppLanguage> AppLanguage::tryFromCode(QStringView code)
{
    for (const AppLanguage language : values()) {
        if (info(language).code == code) {
            return language;
        }
    }
    return std::nullopt;
}

AppLanguage AppLanguage::fromSystem(const QLocale &locale)
{
    return fromLocaleParts(locale.language(), locale.script(), locale.territory());
}

AppLanguage AppLanguage::fromLocaleParts(QLocale::Language language, QLocale::Script script,
                                         QLocale::Territory territory)
{
    switch (language) {
    case QLocale::Chinese:
        // The traditional script settles the choice whatever the territory, so traditional Chinese
        // in Malaysia gives zhTW. Other scripts are decided by territory below.
        if (script == QLocale::TraditionalHanScript) {
            return zhTW;
        }
        switch (territory) {
        case QLocale::Taiwan:
        case QLocale::HongKong:
        case QLocale::Macau:
            return zhTW;
        default:
            return zhCN;
        }
    case QLocale::Thai:
        return th;
    case QLocale::Vietnamese:
        return vi;
    default:
        return en;
    }
}

} // namespace nimbrel
