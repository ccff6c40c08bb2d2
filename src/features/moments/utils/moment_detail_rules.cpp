/*
 * Turns counts, text selections and user ids into the strings that a moment's page and card show
 * or navigate to. Both formatMomentCount overloads end in the same integer rounding, the shorter
 * one supplying the current interface language. The location builders share momentUserPath, so a
 * profile link has the same path with or without its query. Nothing is kept between calls.
 */
#include "features/moments/utils/moment_detail_rules.h"

#include "core/i18n/app_localizations.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr qint64 kMomentDetailRulesThousand = 1000;
constexpr qint64 kTenThousand = 10000;

// count / unit with one decimal, an exact half rounded up, computed on integers.
QString tenths(qint64 count, qint64 unit)
{
    // Adding half a unit before dividing rounds to the nearest tenth: 1250 in thousands gives
    // (12500 + 500) / 1000 = 13, shown as "1.3".
    const qint64 rounded = (count * 10 + unit / 2) / unit;
    return u"%1.%2"_s.arg(rounded / 10).arg(rounded % 10);
}

bool isChinese(AppLanguage language)
{
    return language == AppLanguage::zhCN || language == AppLanguage::zhTW;
}

// encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay as they are.
QString uriComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

} // namespace

QString formatMomentCount(qint64 count, AppLanguage language)
{
    // Tested before the thousands, so 12000 becomes 1.2 ten thousands in Chinese but "12.0k"
    // elsewhere; a Chinese 9999 still falls through to "10.0k".
    if (isChinese(language) && count >= kTenThousand) {
        return AppLocalizations(language).fmt(u"mo_count_wan"_s, {{u"n", tenths(count, kTenThousand)}});
    }
    if (count < kMomentDetailRulesThousand) {
        return QString::number(count);
    }
    return tenths(count, kMomentDetailRulesThousand) + u'k';
}

QString formatMomentCount(qint64 count)
{
    return formatMomentCount(count, AppLocalizations::current());
}

EmojiInsertion insertEmoji(const QString &text, int start, int end, const QString &emoji)
{
    if (start < 0 || end < 0) {
        start = end = int(text.size());
    }
    // Clamping and swapping keep replace() within the text: in "abcd", a selection from 3 to 1
    // becomes 1 to 3 and "bc" is replaced.
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, 0, int(text.size()));
    if (start > end) {
        std::swap(start, end);
    }
    QString result = text;
    result.replace(start, end - start, emoji);
    return {result, start + int(emoji.size())};
}

QString momentProfileLocation(const QString &userId, const QString &name,
                              const std::optional<QString> &avatar)
{
    QString location = momentUserPath(userId) + u"?name="_s + uriComponent(name);
    if (avatar) {
        location += u"&avatar="_s + uriComponent(*avatar);
    }
    return location;
}

} // namespace nimbrel

namespace nimbrel {

QString momentUserPath(const QString &userId)
{
    return u"/user/"_s + QString::fromLatin1(QUrl::toPercentEncoding(userId));
}

} // namespace nimbrel
