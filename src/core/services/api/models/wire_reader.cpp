/*
 * Lenient lookups and conversions that the record readers share. They work on the JSON object
 * directly, or on a value already read, and so leave no error in a reader; only timeOrNow goes
 * through one, and a wrongly typed time can still fail its record.
 */
#include "core/services/api/models/wire_reader.h"

#include "core/services/api/api_config.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::optional<qint64> truncatedInt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return it->get<qint64>();
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<quint64>();
        return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                   : qint64(value);
    }
    if (it->is_number_float()) {
        // Truncation drops the decimals on both sides of zero: 2.7 gives 2 and -2.7 gives -2.
        const double value = std::trunc(it->get<double>());
        // NaN and infinity must leave before the cast below, which is undefined for them.
        if (!std::isfinite(value)) {
            return 0;
        }
        // The largest qint64 rounds up as a double to a value that no longer fits, so the limit
        // sits a little lower; 1e19 becomes 9.2e18.
        constexpr double kLimit = 9.2e18; // inside qint64 either way
        return qint64(std::clamp(value, -kLimit, kLimit));
    }
    return std::nullopt;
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
