/*
 * Words a publication time in two styles, a fuller one for the cards and the detail and a shorter
 * one for the conversation row. The overloads without "now" read the clock and pass it on, so the
 * rules live only in the two that take it. Both return an empty text for a missing or invalid
 * time, and both count days between local dates.
 */
#include "features/announcement/utils/announcement_time.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kAnnouncementTimeSecondsPerMinute = 60;
constexpr qint64 kAnnouncementTimeMinutesPerHour = 60;

QString hhmm(const QDateTime &time)
{
    return time.toString(u"HH:mm"_s);
}

// Calendar days from the time's local date to today's: 0 today, 1 yesterday, negative ahead.
qint64 dayDistance(const QDateTime &time, const QDateTime &now)
{
    return toDisplayDate(time).daysTo(toDisplayDate(now));
}

} // namespace

QString announcementFeedTime(const std::optional<QDateTime> &time)
{
    return announcementFeedTime(time, clock().now());
}

QString announcementFeedTime(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid()) {
        return {};
    }
    const QDateTime local = toDisplayTime(*time);
    const qint64 days = dayDistance(*time, now);
    // Only the date counts here, not the time passed: 23:50 read at 00:10 is one day back and gets
    // the "yesterday" text after 20 minutes. A time on a later date has a negative distance and
    // falls through to the dated forms.
    if (days == 0) {
        return hhmm(local);
    }
    if (days == 1) {
        return nimbrel::tr(u"ch_yesterday_time"_s, {{u"time"_s, hhmm(local)}});
    }
    const QDate date = local.date();
    const QStringList args{QString::number(date.month()), QString::number(date.day()), hhmm(local)};
    if (date.year() == toDisplayDate(now).year()) {
        return nimbrel::tr(u"an_date_md"_s, {{u"m"_s, args[0]}, {u"d"_s, args[1]}, {u"time"_s, args[2]}});
    }
    return nimbrel::tr(
        u"an_date_ymd"_s,
        {{u"y"_s, QString::number(date.year())}, {u"m"_s, args[0]}, {u"d"_s, args[1]}, {u"time"_s, args[2]}});
}

QString announcementListTime(const std::optional<QDateTime> &time)
{
    return announcementListTime(time, clock().now());
}

QString announcementListTime(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid()) {
        return {};
    }
    // Minutes are tested before the calendar day, so 23:50 read at 00:10 is "20 minutes ago" here,
    // across midnight. A time ahead of now gives a negative number and counts as just now.
    const qint64 minutes = time->secsTo(now) / kAnnouncementTimeSecondsPerMinute;
    if (minutes < 1) {
        return nimbrel::tr(u"just_now"_s);
    }
    if (minutes < kAnnouncementTimeMinutesPerHour) {
        return nimbrel::tr(u"ch_minutes_ago"_s, {{u"n"_s, QString::number(minutes)}});
    }
    const QDateTime local = toDisplayTime(*time);
    const qint64 days = dayDistance(*time, now);
    // From an hour on the day decides: the time alone for today, the "yesterday" text, then the
    // date without a time.
    if (days == 0) {
        return hhmm(local);
    }
    if (days == 1) {
        return nimbrel::tr(u"ch_yesterday_time"_s, {{u"time"_s, hhmm(local)}});
    }
    const QDate date = local.date();
    if (date.year() == toDisplayDate(now).year()) {
        return u"%1/%2"_s.arg(date.month()).arg(date.day());
    }
    return u"%1/%2/%3"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace nimbrel
