#pragma once

// One entry of the wallet's ledger ("/wallet/transactions").
//
//   for (const Transaction &t : page) {
//       row->setText(transactionTypeDisplayName(t.type));
//       row->setIncome(t.isIncome());
//   }

#include "core/utils/decimal.h"
#include "core/utils/json_fwd.h"
#include "features/wallet/models/wallet_time.h"

#include <QString>

#include <optional>

namespace nimbrel {

enum class TransactionType {
    Recharge,
    Withdraw,
    TransferOut,
    TransferIn,
    RedPacketSend,
    RedPacketReceive,
    Refund,
    AdminRecharge,
    AdminDeduct,
    RechargeRejected,
};

// "recharge", "withdraw", "transfer_out", "transfer_in", "red_packet_send", "red_packet_receive",
// "refund", "admin_recharge", "admin_deduct", "recharge_rejected"; reading is exact, any other word
// gives Recharge.
QString transactionTypeName(TransactionType type);
TransactionType transactionTypeFromString(QStringView word);
// The localised name shown in the ledger.
QString transactionTypeDisplayName(TransactionType type);
// Recharge, TransferIn, RedPacketReceive, Refund and AdminRecharge bring money in.
bool isIncomeType(TransactionType type);

struct Transaction {
    qint64 id = 0;
    TransactionType type = TransactionType::Recharge;
    Decimal amount{}; // as the server sends it
    std::optional<QString> remark{};
    WalletTime createdAt{};

    // "id", "type", "amount", "remark", "created_at"; missing and null values take the defaults
    // (created now), a value of another JSON type or a time that does not read fails the entry.
    static std::optional<Transaction> fromJson(const Json &object, QString *error = nullptr);

    bool isIncome() const { return isIncomeType(type); }

    bool operator==(const Transaction &) const = default;
};

} // namespace nimbrel
