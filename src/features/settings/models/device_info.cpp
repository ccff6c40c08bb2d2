/*
 * Reads sign-in sessions from a reply's JSON: devicesFromData checks the container and fromJson
 * each entry, and one failed entry discards the whole list. The same `now` goes to every entry, so
 * sessions without a usable time share one moment.
 */
#include "features/settings/models/device_info.h"

#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<DeviceInfo> DeviceInfo::fromJson(const Json &json, const QDateTime &now)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonReader r(json, u"device"_s);
    DeviceInfo device;
    device.id = r.integer("id");
    device.deviceId = r.string("device_id");
    device.deviceType = r.string("device_type");
    device.deviceName = r.string("device_name");
    device.ip = r.string("ip");
    device.isCurrent = r.boolean("is_current");
    // Read for their type only: the page shows neither.
    r.optString("location");
    r.optString("created_at");
    const std::optional<QString> lastActive = r.optString("last_active");
    // Asked once, after all the reads, so a bad value in the two unused keys drops the record as
    // well.
    if (!r.ok()) {
        return std::nullopt;
    }
    // Stays empty in two cases, no text and unreadable text, which lets the one test below choose
    // `now`.
    std::optional<QDateTime> parsed;
    if (lastActive) {
        parsed = parseIsoTime(*lastActive);
    }
    device.lastActive = parsed ? *parsed : now;
    return device;
}

std::optional<QList<DeviceInfo>> devicesFromData(const Json &data, const QDateTime &now)
{
    if (!data.is_object()) {
        return std::nullopt;
    }
    const auto it = data.find("devices");
    QList<DeviceInfo> devices;
    if (it == data.end() || it->is_null()) {
        return devices;
    }
    if (!it->is_array()) {
        return std::nullopt;
    }
    devices.reserve(qsizetype(it->size()));
    for (const Json &item : *it) {
        std::optional<DeviceInfo> device = DeviceInfo::fromJson(item, now);
        if (!device) {
            return std::nullopt;
        }
        devices.append(std::move(*device));
    }
    return devices;
}

} // namespace nimbrel
