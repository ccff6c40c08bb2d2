#pragma once

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace nimbrel {

// One of the five interface languages, in the order of the language sheet and of the locales the
// application declares:
//
//   AppLanguage lang = AppLanguage::fromCode(stored);   // "zh_CN" when the text is not a code
//   lang.code();                                        // "th"
//   switch (lang) { case AppLanguage::zhTW: ... }
class AppLanguage {
public:
    enum Value { zhCN, zhTW, en, th, vi };
    static constexpr int kCount = 5;

    constexpr AppLanguage(Value value = zhCN)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr int index() const { return int(m_value); }

    // The key of the language's tables and the text stored as the user's choice ("zh_CN", ...).
    QString code() const;
    // The language's own name, shown untranslated ("简体中文", "ไทย", ...).
    QString displayName() const;
    // Language and country, no script ("th_TH").
    QLocale locale() const;

    // Every language in enumeration order.
    static constexpr std::array<AppLanguage, kCount> values() { return {zhCN, zhTW, en, th, vi}; }

    // The language whose code is exactly `code` (case matters); simplified Chinese for any other text.
    static AppLanguage fromCode(QStringView code);
    // The same without the default: none when `code` is not exactly one of the five codes.
    static std::optional<AppLanguage> tryFromCode(QStringView code);
    // The language that fits a platform locale: Chinese by script, then by country; Thai; Vietnamese;
    // English for everything else.
    static AppLanguage fromSystem(const QLocale &locale = QLocale::system());
    // The same rule on the parts of a locale (QLocale itself cannot hold every combination, such as
    // simplified script in Taiwan).
    static AppLanguage fromLocaleParts(QLocale::Language language, QLocale::Script script,
                                       QLocale::Territory territory);

private:
    Value m_value;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::AppLanguage)
