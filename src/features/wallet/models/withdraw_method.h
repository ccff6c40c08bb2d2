#pragma once

// A way to take money out that the server offers ("/wallet/withdraw/methods"), with the payee form
// it asks for as a JSON text of its own.

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

struct WithdrawMethod {
    qint64 id = 0;
    QString name{};
    std::optional<QString> icon{};
    QString fields = QStringLiteral("[]"); // the payee form, a JSON text; the key must hold a text
    Decimal minAmount{};
    Decimal maxAmount{50000};
    Decimal fee{};
    qint64 status = 1; // 1: enabled

    // "id", "name", "icon", "fields", "min_amount", "max_amount", "fee", "status".
    static std::optional<WithdrawMethod> fromJson(const Json &object, QString *error = nullptr);

    bool operator==(const WithdrawMethod &) const = default;
};

} // namespace nimbrel
