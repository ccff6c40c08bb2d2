/*
 * Reads the wallet record and the wallet's notices from JSON. Both functions hand the object to a
 * JsonReader, copy each key into a default-built record and let wire::finish turn reader and
 * record into the result, so no single read is checked here.
 */
#include "features/wallet/models/wallet_info.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<WalletInfo> WalletInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"wallet"_s);
    WalletInfo info;
    info.id = r.integer("id");
    // The balance goes through the decimal reader, as binary floating point could not hold an
    // amount such as 0.10 exactly.
    info.balance = readExactDecimal(r, object, "balance");
    info.hasPayPassword = r.boolean("has_pay_password");
    info.isLocked = r.boolean("is_locked");
    return wire::finish(r, std::move(info), error);
}

std::optional<WalletSettings> WalletSettings::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"wallet settings"_s);
    WalletSettings settings;
    settings.walletNotice = r.string("wallet_notice");
    settings.rechargeNotice = r.string("recharge_notice");
    return wire::finish(r, std::move(settings), error);
}

} // namespace nimbrel
