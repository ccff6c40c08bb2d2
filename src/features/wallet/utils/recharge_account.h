#pragma once

// The payee rows of a recharge method: its "account_info" as a JSON object gives one row per member
// in the object's own order (known member names labelled in the current language), any other text
// one row with the whole text under "wa_info".
//
//   for (const RechargeAccountRow &row : rechargeAccountRows(*method.accountInfo)) { ... copy row.value ... }

#include <QList>
#include <QString>

namespace nimbrel {

struct RechargeAccountRow {
    QString label;
    QString value;

    bool operator==(const RechargeAccountRow &) const = default;
};

QList<RechargeAccountRow> rechargeAccountRows(const QString &accountInfo);

} // namespace nimbrel
