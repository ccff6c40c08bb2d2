/*
 * Builds a RechargeMethod from one JSON object, field by field through a single reader, and leaves
 * the outcome to wire::finish.
 */
#include "features/wallet/models/recharge_method.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<RechargeMethod> RechargeMethod::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"recharge method"_s);
    RechargeMethod m;
    m.id = r.integer("id");
    m.name = r.string("name");
    // The struct's own initial value serves as the fallback, as with both limits below, so
    // defaults such as "manual" and 50000 are kept in the header alone.
    m.type = r.string("type", m.type);
    m.qrcodeUrl = r.optString("qrcode_url");
    m.accountInfo = r.optString("account_info");
    m.minAmount = readExactDecimal(r, object, "min_amount", m.minAmount);
    m.maxAmount = readExactDecimal(r, object, "max_amount", m.maxAmount);
    m.remark = r.optString("remark");
    return wire::finish(r, std::move(m), error);
}

} // namespace nimbrel
