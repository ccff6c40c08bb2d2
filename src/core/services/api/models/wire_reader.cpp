#include "core/services/api/models/wire_reader.h"

#include "core/utils/clock.h"

// PENDING-APICONFIG
namespace nimbrel::wire {

QDateTime timeOrNow(JsonReader &reader, const char *key)
{
    std::optional<QDateTime> time = reader.optTime(key);
    return time ? *time : clock().now();
}

std::optional<QString> mediaReference(const std::optional<QString> &reference)
{
    if (!reference || reference->isEmpty()) {
        return reference;
    }
    return *reference; // PENDING-APICONFIG
}

bool isTrue(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace nimbrel::wire
