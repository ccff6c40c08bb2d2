/*
 * Reads ledger entries from JSON and maps each transaction type to its wire word and its display
 * name. Both mappings rest on one table, kTypes: writing a name or a label finds the row by the
 * enumerator's value, while reading searches the rows by word. Transaction::fromJson puts the type
 * word through that search and leaves the verdict on the whole entry to wire::finish.
 */
#include "features/wallet/models/transaction.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"
#include "core/utils/json_decimal.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

struct TypeWords {
    TransactionType type;
    QStringView word;
    QStringView key;
};

// The rows stand in the order of TransactionType's enumerators, because wordsOf() takes the value
// as the index: TransferIn is 3, so it must be the fourth row. A new enumerator needs its row at
// the same position, or later types get their neighbour's words.
constexpr std::array kTypes{
    TypeWords{TransactionType::Recharge, u"recharge", u"wa_recharge"},
    TypeWords{TransactionType::Withdraw, u"withdraw", u"wa_withdraw"},
    TypeWords{TransactionType::TransferOut, u"transfer_out", u"wa_tx_transfer_out"},
    TypeWords{TransactionType::TransferIn, u"transfer_in", u"wa_tx_transfer_in"},
    TypeWords{TransactionType::RedPacketSend, u"red_packet_send", u"wa_tx_red_packet_sent"},
    TypeWords{TransactionType::RedPacketReceive, u"red_packet_receive", u"wa_tx_red_packet_received"},
    TypeWords{TransactionType::Refund, u"refund", u"wa_tx_refund"},
    TypeWords{TransactionType::AdminRecharge, u"admin_recharge", u"wa_tx_admin_recharge"},
    TypeWords{TransactionType::AdminDeduct, u"admin_deduct", u"wa_tx_admin_deduct"},
    TypeWords{TransactionType::RechargeRejected, u"recharge_rejected", u"wa_recharge_rejected"},
};

const TypeWords &wordsOf(TransactionType type)
{
    return kTypes[std::size_t(qToUnderlying(type))];
}

} // namespace

QString transactionTypeName(TransactionType type)
{
    return wordsOf(type).word.toString();
}

TransactionType transactionTypeFromString(QStringView word)
{
    for (const TypeWords &t : kTypes) {
        if (t.word == word) {
            return t.type;
        }
    }
    return TransactionType::Recharge;
}

QString transactionTypeDisplayName(TransactionType type)
{
    return nimbrel::tr(wordsOf(type).key.toString());
}

bool isIncomeType(TransactionType type)
{
    // Without a default label a compiler that warns about switches points out an enumerator nobody
    // has sorted yet; until then such a type counts as an expense.
    switch (type) {
    case TransactionType::Recharge:
    case TransactionType::TransferIn:
    case TransactionType::RedPacketReceive:
    case TransactionType::Refund:
    case TransactionType::AdminRecharge:
        return true;
    case TransactionType::Withdraw:
    case TransactionType::TransferOut:
    case TransactionType::RedPacketSend:
    case TransactionType::AdminDeduct:
    case TransactionType::RechargeRejected:
        break;
    }
    return false;
}

std::optional<Transaction> Transaction::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"transaction"_s);
    Transaction t;
    t.id = r.integer("id");
    t.type = transactionTypeFromString(r.string("type"));
    t.amount = readExactDecimal(r, object, "amount");
    t.remark = r.optString("remark");
    t.createdAt = readWalletTimeOrNow(r, "created_at");
    // The reads above don't stop at a failure; the reader goes to finish() with the record, and
    // that call yields the entry or none.
    return wire::finish(r, std::move(t), error);
}

} // namespace nimbrel
