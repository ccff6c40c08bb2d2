/*
 * Turns the server's JSON reply about identity verification into a RealNameInfo, or into nothing
 * when the value is not an object or the reader met a field it could not accept.
 */
#include "features/real_name/models/real_name_info.h"

#include "core/utils/json.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace nimbrel {

std::optional<RealNameInfo> RealNameInfo::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    RealNameInfo info;
    const auto required = json.find("required");
    info.required = required != json.end() && required->is_boolean() && required->get<bool>();

    JsonReader r(json, QStringLiteral("RealNameInfo"));
    if (const std::optional<double> status = r.optDouble("status"); status && std::isfinite(*status)) {
        // Out-of-range numbers become some other status, which shows as "rejected".
        info.status = int(std::clamp(std::trunc(*status), double(INT_MIN), double(INT_MAX)));
    }
    info.idType = r.string("id_type", info.idType);
    info.realName = r.string("real_name");
    info.idNumber = r.string("id_number");
    info.rejectReason = r.string("reject_reason");
    if (!r.ok()) {
        return std::nullopt;
    }
    return info;
}

} // namespace nimbrel
