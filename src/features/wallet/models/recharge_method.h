#pragma once

// A way to top up the wallet that the server offers ("/wallet/recharge-methods"): a payment code to
// scan, a bank account or a manual method, each with its limits.

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

struct RechargeMethod {
    qint64 id = 0;
    QString name{};
    QString type = QStringLiteral("manual"); // "manual", "qrcode" or "bank"
    std::optional<QString> qrcodeUrl{};
    std::optional<QString> accountInfo{};
    Decimal minAmount{};
    Decimal maxAmount{50000};
    std::optional<QString> remark{};

    // "id", "name", "type", "qrcode_url", "account_info", "min_amount", "max_amount", "remark".
    static std::optional<RechargeMethod> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const RechargeMethod &) const = default;
};

} // namespace nimbrel
