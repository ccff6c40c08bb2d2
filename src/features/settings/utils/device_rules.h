#pragma once

// What the devices page shows of a session, as pure rules:
//
//   const DeviceKind kind = deviceKindOf(u"IOS"_s);          // DeviceKind::Ios, any letter case
//   row->setTitle(sessionTitle(device));                     // the name, else the type's name
//   row->setSubtitle(lastActiveText(device.lastActive, clock().now()));

#include <QDateTime>
#include <QString>

namespace nimbrel {

struct DeviceInfo;

enum class DeviceKind { Ios, Android, Web, Desktop, Other };

// The icon a session row shows for its kind.
enum class DeviceIcon { Phone, Globe, Computer, Devices };

DeviceKind deviceKindOf(const QString &deviceType);
// "iPhone", "Android" or the localised name of the kind.
QString deviceKindName(DeviceKind kind);
DeviceIcon deviceKindIcon(DeviceKind kind);

// The device's name, or its type's name when the name is empty.
QString sessionTitle(const DeviceInfo &device);

// How long ago a session was active: "just now" under 5 minutes (and for a time in the future), then
// minutes, hours and days in whole units, and from 7 days on the month and day ("3/7").
QString lastActiveText(const QDateTime &lastActive, const QDateTime &now);

} // namespace nimbrel
