/*
 * Makes the small texts of an announcement card and its day dividers, and settles where a card's
 * picture is fetched from. The caller passes in "now" and "today", so no function here reads the
 * clock. The views figure is computed from the message id and stored nowhere.
 */
#include "features/announcement/utils/announcement_format.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/services/storage/fast_hash.h"
#include "core/utils/local_time.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kAnnouncementFormatSecondsPerMinute = 60;
constexpr qint64 kAnnouncementFormatMinutesPerHour = 60;
constexpr qint64 kAnnouncementFormatHoursPerDay = 24;
constexpr qint64 kDaysBeforeDate = 7;
// 9999 - 2000 + 1 = 8000 different figures; without the 1 the highest could never come up.
constexpr int kViewsSpan = kMaxAnnouncementViews - kMinAnnouncementViews + 1;

} // namespace

QString announcementTimeText(const QDateTime &createdAt, const QDateTime &now)
{
    // Each unit is cut down from the one before: 90000 seconds are 1500 minutes, 25 hours and 1
    // day. These days are spans of 24 hours, not calendar days. A time ahead of now gives a
    // negative count and so falls under the first test.
    const qint64 seconds = createdAt.secsTo(now);
    const qint64 minutes = seconds / kAnnouncementFormatSecondsPerMinute;
    const qint64 hours = minutes / kAnnouncementFormatMinutesPerHour;
    const qint64 days = hours / kAnnouncementFormatHoursPerDay;
    if (minutes < 1) {
        return nimbrel::tr(u"just_now"_s);
    }
    if (minutes < kAnnouncementFormatMinutesPerHour) {
        return nimbrel::tr(u"gc_minutes_ago"_s, {{u"n", minutes}});
    }
    if (hours < kAnnouncementFormatHoursPerDay) {
        return nimbrel::tr(u"gc_hours_ago"_s, {{u"n", hours}});
    }
    if (days < kDaysBeforeDate) {
        return nimbrel::tr(u"gc_days_ago"_s, {{u"n", days}});
    }
    return toDisplayTime(createdAt).toString(u"MM/dd HH:mm"_s);
}

int announcementViews(const QString &messageId)
{
    // The store's key hash: FNV-1a, fixed by definition (unlike qHash, which is seeded per process).
    const qint64 hash = storage::fastHash(messageId);
    // Negated as unsigned, because the lowest qint64 has no positive counterpart. A magnitude of
    // 8001 leaves 1 after the modulo and gives 2001.
    const quint64 magnitude = hash < 0 ? 0 - quint64(hash) : quint64(hash);
    return kMinAnnouncementViews + int(magnitude % kViewsSpan);
}

QString announcementViewsText(int views)
{
    return QString::number(views / 1000.0, 'f', 1) + u"k"_s;
}

QString announcementDayLabel(const QDate &day, const QDate &today)
{
    if (day == today) {
        return nimbrel::tr(u"today"_s);
    }
    // Tested before the years are compared, so on 1 January the 31st of December is still
    // "yesterday".
    if (day == today.addDays(-1)) {
        return nimbrel::tr(u"yesterday"_s);
    }
    if (day.year() == today.year()) {
        return nimbrel::tr(u"gc_date_md"_s, {{u"month", day.month()}, {u"day", day.day()}});
    }
    return nimbrel::tr(u"gc_date_ymd"_s,
                       {{u"year", day.year()}, {u"month", day.month()}, {u"day", day.day()}});
}

std::optional<QString> announcementPictureAddress(const QString &reference)
{
    if (reference.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QUrl parsed(reference, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    const QString scheme = parsed.scheme().toLower();
    // No scheme means a path on the server, which getMediaUrl() turns into the address to fetch.
    if (scheme.isEmpty()) {
        return ApiConfig::getMediaUrl(reference);
    }
    if ((scheme == u"http"_s || scheme == u"https"_s) && !parsed.host().isEmpty()) {
        return reference;
    }
    return std::nullopt;
}

} // namespace nimbrel
