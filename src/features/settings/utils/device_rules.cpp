/*
 * Turns a session's raw device type, name and last activity into the title, icon and time text of
 * its row. The type text is first mapped to a DeviceKind, from which the name and the icon follow;
 * the time text depends only on the two times passed in.
 */
#include "features/settings/utils/device_rules.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/local_time.h"
#include "features/settings/models/device_info.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kDeviceRulesSecondsPerMinute = 60;
constexpr qint64 kDeviceRulesSecondsPerHour = 60 * kDeviceRulesSecondsPerMinute;
constexpr qint64 kDeviceRulesSecondsPerDay = 24 * kDeviceRulesSecondsPerHour;
constexpr qint64 kJustNowMinutes = 5;
constexpr qint64 kDaysShownAsDays = 7;

} // namespace

DeviceKind deviceKindOf(const QString &deviceType)
{
    // Lower-cased once, so the comparisons below need lower-case literals. An empty or unknown
    // text becomes Other.
    const QString type = deviceType.toLower();
    if (type == u"ios") {
        return DeviceKind::Ios;
    }
    if (type == u"android") {
        return DeviceKind::Android;
    }
    if (type == u"web") {
        return DeviceKind::Web;
    }
    if (type == u"desktop") {
        return DeviceKind::Desktop;
    }
    return DeviceKind::Other;
}

QString deviceKindName(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Ios:
        return u"iPhone"_s;
    case DeviceKind::Android:
        return u"Android"_s;
    case DeviceKind::Web:
        return tr(u"st_device_web"_s);
    case DeviceKind::Desktop:
        return tr(u"st_device_desktop"_s);
    case DeviceKind::Other:
        // Leaves the switch for the unknown name below, which also covers a value outside the
        // enumerators.
        break;
    }
    return tr(u"st_device_unknown"_s);
}

DeviceIcon deviceKindIcon(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Ios:
    case DeviceKind::Android:
        return DeviceIcon::Phone;
    case DeviceKind::Web:
        return DeviceIcon::Globe;
    case DeviceKind::Desktop:
        return DeviceIcon::Computer;
    case DeviceKind::Other:
        break;
    }
    return DeviceIcon::Devices;
}

QString sessionTitle(const DeviceInfo &device)
{
    return device.deviceName.isEmpty() ? deviceKindName(deviceKindOf(device.deviceType)) : device.deviceName;
}

QString lastActiveText(const QDateTime &lastActive, const QDateTime &now)
{
    // Negative when the session's time lies ahead of `now`, and 0 when either time is invalid;
    // both end in the first branch.
    const qint64 seconds = lastActive.secsTo(now);
    if (seconds < kJustNowMinutes * kDeviceRulesSecondsPerMinute) {
        return tr(u"just_now"_s);
    }
    // The limits rise and each branch relies on the ones before it. Integer division drops the
    // remainder: 300 s gives 5 minutes and 3599 s gives 59.
    if (seconds < kDeviceRulesSecondsPerHour) {
        return tr(u"st_minutes_ago"_s, {{u"n"_s, seconds / kDeviceRulesSecondsPerMinute}});
    }
    if (seconds < kDeviceRulesSecondsPerDay) {
        return tr(u"st_hours_ago"_s, {{u"n"_s, seconds / kDeviceRulesSecondsPerHour}});
    }
    // The limit is 604800 s: one second less still reads as 6 days.
    if (seconds < kDaysShownAsDays * kDeviceRulesSecondsPerDay) {
        return tr(u"st_days_ago"_s, {{u"n"_s, seconds / kDeviceRulesSecondsPerDay}});
    }
    // The date is taken in the display's time zone, and the year is not shown.
    const QDate day = toDisplayDate(lastActive);
    return u"%1/%2"_s.arg(day.month()).arg(day.day());
}

} // namespace nimbrel
