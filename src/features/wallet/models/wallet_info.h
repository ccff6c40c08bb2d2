#pragma once

// The signed-in user's wallet ("/wallet") and the wallet's notices ("/wallet/settings").
//
//   const std::optional<WalletInfo> wallet = WalletInfo::fromJson(data, &why);
//   if (wallet && !wallet->hasPayPassword) { ... offer to set one ... }

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

struct WalletInfo {
    qint64 id = 0;
    Decimal balance{};
    bool hasPayPassword = false;
    bool isLocked = false;

    // "id", "balance", "has_pay_password", "is_locked"; missing and null values take the defaults,
    // a value of another JSON type fails the record.
    static std::optional<WalletInfo> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const WalletInfo &) const = default;
};

struct WalletSettings {
    QString walletNotice{};   // "wallet_notice"
    QString rechargeNotice{}; // "recharge_notice"

    static std::optional<WalletSettings> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const WalletSettings &) const = default;
};

} // namespace nimbrel
