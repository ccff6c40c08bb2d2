#pragma once

// One sign-in session of the account, as GET "/user/devices" lists it:
//
//   const std::optional<DeviceInfo> device = DeviceInfo::fromJson(item, clock().now());
//
// A present key of the wrong JSON type fails the whole record; "last_active" that is absent or not a
// time gives the moment of reading.

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct DeviceInfo {
    qint64 id = 0;
    QString deviceId;
    QString deviceType;
    QString deviceName;
    QString ip;
    bool isCurrent = false;
    QDateTime lastActive; // an instant: a text with a zone designator stays in UTC

    static std::optional<DeviceInfo> fromJson(const Json &json, const QDateTime &now);

    bool operator==(const DeviceInfo &) const = default;
};

// The "devices" of a reply's data: absent or null is an empty list; anything but a list of records
// that all read fails the whole list.
std::optional<QList<DeviceInfo>> devicesFromData(const Json &data, const QDateTime &now);

} // namespace nimbrel
