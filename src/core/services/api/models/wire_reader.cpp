#include "core/services/api/models/wire_reader.h"

#include "core/services/api/api_config.h"
#include "core/utils/clock.h"

namespace nimbrel::wire {

std::optional<QString> optAnyText(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get_ref<const std::string &>());
    }
    return dumpJsonText(*it);
}

QString anyText(const Json &object, const char *key)
{
    return optAnyText(object, key).value_or(QString());
}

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
    return ApiConfig::getMediaUrl(*reference);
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
