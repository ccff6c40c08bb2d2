/*
 * Turns a contact's presence data and a request count into display texts. contactStatusLine takes
 * the first source that has something to show and passes a last-seen time on to
 * contactLastSeenText; friendRequestBadgeText works alone. The caller supplies the current time,
 * and nothing is stored between calls.
 */
#include "features/contacts/utils/contact_texts.h"

#include "core/i18n/app_localizations.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kContactTextsDayMs = 24 * kHourMs;
constexpr qint64 kContactTextsHoursPerDay = 24;
constexpr qint64 kContactTextsMinutesPerHour = 60;
constexpr qint64 kLongAgoDays = 7;
constexpr qint64 kMaxBadgeCount = 99;

} // namespace

QString contactLastSeenText(const QDateTime &seen, const QDateTime &now)
{
    // Whole units, truncated toward zero: a time in the future counts as "just now".
    const qint64 elapsed = seen.msecsTo(now);
    // 90 minutes are 5,400,000 ms: 90 is not below 60, so the hours decide and give 1.
    const qint64 minutes = elapsed / kMinuteMs;
    if (minutes < 1) {
        return nimbrel::tr(u"just_now"_s);
    }
    if (minutes < kContactTextsMinutesPerHour) {
        return nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", minutes}});
    }
    const qint64 hours = elapsed / kHourMs;
    if (hours < kContactTextsHoursPerDay) {
        return nimbrel::tr(u"ch_hours_ago"_s, {{u"n", hours}});
    }
    const qint64 days = elapsed / kContactTextsDayMs;
    // 6 days and 23 hours still count as 6 days.
    if (days >= kLongAgoDays) {
        return nimbrel::tr(u"long_time_ago"_s);
    }
    return nimbrel::tr(u"ch_days_ago"_s, {{u"n", days}});
}

ContactStatusLine contactStatusLine(const ContactItem &contact, const QDateTime &now)
{
    if (contact.isOnline) {
        return {ContactStatusLine::Kind::Online, nimbrel::tr(u"online"_s)};
    }
    if (contact.lastSeen) {
        return {
            ContactStatusLine::Kind::LastSeen,
            nimbrel::tr(u"ch_last_seen_time"_s, {{u"time", contactLastSeenText(*contact.lastSeen, now)}})};
    }
    // An empty bio counts as none, so the row gets Kind::None instead of a blank Bio line.
    if (contact.bio && !contact.bio->isEmpty()) {
        return {ContactStatusLine::Kind::Bio, *contact.bio};
    }
    return {};
}

QString friendRequestBadgeText(qint64 count)
{
    if (count <= 0) {
        return {};
    }
    // 99 stays "99"; 100 becomes "99+".
    return count > kMaxBadgeCount ? u"99+"_s : QString::number(count);
}

} // namespace nimbrel
