/*
 * Reads one withdrawal method from JSON. Keys with a default other than zero or empty pass the
 * member's own initial value as the fallback, so the defaults are stated once, in the struct: a
 * missing "max_amount" leaves 50000 and a missing "fields" leaves "[]".
 */
#include "features/wallet/models/withdraw_method.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<WithdrawMethod> WithdrawMethod::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"withdraw method"_s);
    WithdrawMethod m;
    m.id = r.integer("id");
    m.name = r.string("name");
    m.icon = r.optString("icon");
    m.fields = r.string("fields", m.fields);
    m.minAmount = readExactDecimal(r, object, "min_amount", m.minAmount);
    m.maxAmount = readExactDecimal(r, object, "max_amount", m.maxAmount);
    m.fee = readExactDecimal(r, object, "fee", m.fee);
    m.status = r.integer("status", m.status);
    return wire::finish(r, std::move(m), error);
}

} // namespace nimbrel
