#pragma once

// The wallet's calls under "/wallet", over the application's one REST client:
//
//   WalletService &wallet = container.read(walletServiceProvider);
//   const ApiResponse<WalletInfo> reply = co_await wallet.getWallet();
//   if (reply.isSuccess() && reply.data) { ... }
//
// Every call answers the client's envelope with "data" read into the wallet's records: a reply
// whose data does not fit (a key of the wrong type, an object where a list is required) answers
// code -1 with "sv_unknown_error_occurred"; a reply without data (null or absent) has none, also
// with code 0. Bodies are written in the server's key order; the pay password goes into bodies only.
// Every id is one percent-encoded path segment; an empty id sends nothing and answers code -1.

#include "core/services/api/api_response.h"
#include "core/state/provider.h"
#include "core/utils/decimal.h"
#include "features/wallet/models/recharge_method.h"
#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/models/transaction.h"
#include "features/wallet/models/transfer_info.h"
#include "features/wallet/models/wallet_info.h"
#include "features/wallet/models/withdraw_method.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class ApiClient;

// The answer of the pay-password check: the envelope (data: whether the password is right), and
// what made the reply unreadable when "valid" was neither a flag nor null.
struct PayPasswordCheck {
    ApiResponse<bool> reply;
    std::optional<QString> failure;
};

class WalletService {
public:
    static constexpr int kTransactionsPageSize = 20;

    explicit WalletService(ApiClient &api)
        : m_api(&api)
    {
    }

    // GET "/wallet".
    QCoro::Task<ApiResponse<WalletInfo>> getWallet();
    // POST "/wallet/pay-password" {"password", "old_password" only when changing}; no data read.
    QCoro::Task<ApiResponse<Json>> setPayPassword(QString password, std::optional<QString> oldPassword);
    // POST "/wallet/verify-password" {"password"}: data is the reply's "valid" (false when missing
    // or null, and false with any non-zero code).
    QCoro::Task<PayPasswordCheck> verifyPayPassword(QString password);
    // POST "/wallet/recharge" {"amount"}; the data object unchanged.
    QCoro::Task<ApiResponse<Json>> recharge(Decimal amount);
    // POST "/wallet/recharge-order" {"method_id", "amount", "proof_image" when given, "remark" when
    // not empty}; the data object unchanged.
    QCoro::Task<ApiResponse<Json>> createRechargeOrder(qint64 methodId, std::optional<QString> proofImage,
                                                       QString remark, Decimal amount);
    // GET "/wallet/recharge-orders": a list of objects, handed on unchanged.
    QCoro::Task<ApiResponse<QList<Json>>> getRechargeOrders();
    // GET "/wallet/recharge-methods".
    QCoro::Task<ApiResponse<QList<RechargeMethod>>> getRechargeMethods();
    // GET "/wallet/settings".
    QCoro::Task<ApiResponse<WalletSettings>> getWalletSettings();
    // POST "/wallet/red-packet/send" {"chat_id", "type", "total_amount", "total_count", "message",
    // "pay_password"}.
    QCoro::Task<ApiResponse<RedPacketInfo>> sendRedPacket(QString chatId, QString message,
                                                          QString payPassword, qint64 count,
                                                          RedPacketType type, Decimal amount);
    // GET "/wallet/transactions?page=<page>&page_size=20": the entries of the data's "list", or of
    // the data itself when it is a list.
    QCoro::Task<ApiResponse<QList<Transaction>>> getTransactions(qint64 page);
    // POST "/wallet/transfer/send" {"receiver_id", "amount", "remark" when given, "pay_password"}.
    QCoro::Task<ApiResponse<TransferInfo>> transfer(QString payPassword, QString receiverId,
                                                    std::optional<QString> remark, Decimal amount);
    // POST "/wallet/withdraw" {"method_id", "amount", "form_data" (a JSON text), "pay_password"}.
    QCoro::Task<ApiResponse<Json>> createWithdrawRequest(QString formData, qint64 methodId,
                                                         QString payPassword, Decimal amount);
    // GET "/wallet/withdraw/methods".
    QCoro::Task<ApiResponse<QList<WithdrawMethod>>> getWithdrawMethods();

    // GET "/wallet/red-packet/<id>".
    QCoro::Task<ApiResponse<RedPacketInfo>> getRedPacket(QString id);
    // POST "/wallet/red-packet/<id>/claim" without a body; data holds "amount".
    QCoro::Task<ApiResponse<Json>> claimRedPacket(QString id);
    // GET "/wallet/transfer/<id>".
    QCoro::Task<ApiResponse<TransferInfo>> getTransfer(QString id);
    // POST "/wallet/transfer/<id>/accept" and ".../reject" without a body; no data read.
    QCoro::Task<ApiResponse<Json>> acceptTransfer(QString id);
    QCoro::Task<ApiResponse<Json>> rejectTransfer(QString id);

private:
    QCoro::Task<ApiResponse<Json>> postAction(QString pattern, QString id);

    ApiClient *m_api;
};

// The one service of the process, on the shared client (built again when the client is).
extern const Provider<WalletService> walletServiceProvider;

// The service of the running container; none when no container runs.
WalletService *sharedWalletService();
// The answer of a call that found no service to go through: code -1, nothing sent.
QCoro::Task<ApiResponse<Json>> noWalletService();

// The server's record of one id, asked through the shared client: none with the reason for a
// failure, a reply without a record and a record of another id.
template <typename Info> struct WalletRecordFetch {
    std::optional<Info> record;
    QString error;
};
QCoro::Task<WalletRecordFetch<RedPacketInfo>> fetchRedPacket(QString id);
QCoro::Task<WalletRecordFetch<TransferInfo>> fetchTransfer(QString id);

} // namespace nimbrel
