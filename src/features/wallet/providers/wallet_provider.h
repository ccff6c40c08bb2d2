#pragma once

// The signed-in user's wallet: the balance, the ledger pages loaded so far and the last failure.
//
//   WalletNotifier &wallet = container.read(walletProvider);
//   co_await wallet.loadWallet();
//   const std::optional<RedPacketInfo> sent =
//       co_await wallet.sendRedPacket(chatId, greeting, pin, 3, RedPacketType::Lucky,
//       Decimal::fromCents(888));
//   if (!sent) { showSnackBar(wallet.state().error.value_or(fallback)); }
//
// The money operations (red packet, transfer, withdrawal) run one at a time and never while the
// wallet is locked; a refusal only sets `error`. After a change of the balance the wallet is loaded
// again before the operation returns. Nothing here throws; no log line carries an argument.
// The holder belongs to the account session: sign-out discards it, and a reply that comes after
// that changes nothing.

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/decimal.h"
#include "core/utils/pending_result.h"
#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/models/transaction.h"
#include "features/wallet/models/transfer_info.h"
#include "features/wallet/models/wallet_info.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class Ref;
class WalletService;

struct WalletState {
    std::optional<WalletInfo> wallet{};
    QList<Transaction> transactions{};
    bool isLoading = false;             // a visible wallet load runs
    bool isTransactionsLoading = false; // a ledger page load runs
    std::optional<QString> error{};     // the text of the last failure
    qint64 transactionPage = 1;         // the last ledger page loaded
    bool hasMoreTransactions = true;

    // The fields to replace; every other keeps its value, except `error`, which always takes the
    // given one (none when not given).
    struct Changes {
        std::optional<WalletInfo> wallet{};
        std::optional<QList<Transaction>> transactions{};
        std::optional<bool> isLoading{};
        std::optional<bool> isTransactionsLoading{};
        std::optional<QString> error{};
        std::optional<qint64> transactionPage{};
        std::optional<bool> hasMoreTransactions{};
    };
    WalletState copyWith(Changes changes) const;
    // The state after ledger page `page` arrived: appended to the entries loaded (or in their place
    // for the first page), with more expected when it was full. Clears the loading flag and error.
    WalletState withLedgerPage(const QList<Transaction> &entries, qint64 page, int pageSize) const;

    bool operator==(const WalletState &) const = default;
};

class WalletNotifier : public Notifier<WalletState> {
    Q_OBJECT
public:
    explicit WalletNotifier(Ref &ref);
    ~WalletNotifier() override;

    enum class Visibility { Visible, Silent };
    // A visible load raises isLoading and clears the error; a silent one keeps what is shown. Either
    // returns at once while a visible load runs.
    QCoro::Task<> loadWallet(Visibility visibility = Visibility::Visible);
    enum class LedgerPage { First, Next };
    // The first page (replacing the ledger) or the next one (appended); nothing while a page loads
    // or, for the next page, when none is left.
    QCoro::Task<> loadTransactions(LedgerPage which = LedgerPage::First);
    // Empties the ledger, loads the wallet silently, then the first page.
    QCoro::Task<> refresh();

    QCoro::Task<bool> recharge(Decimal amount);
    QCoro::Task<bool> setPayPassword(QString password, std::optional<QString> oldPassword);
    // True only when the server says the password is right; the state is not touched.
    QCoro::Task<bool> verifyPayPassword(QString password);

    QCoro::Task<std::optional<RedPacketInfo>> sendRedPacket(QString chatId, QString message,
                                                            QString payPassword, qint64 count,
                                                            RedPacketType type, Decimal amount);
    QCoro::Task<std::optional<TransferInfo>> transfer(QString payPassword, QString receiverId,
                                                      std::optional<QString> remark, Decimal amount);
    QCoro::Task<bool> createWithdrawRequest(QString formData, qint64 methodId, QString payPassword,
                                            Decimal amount);

private:
    class OperationGuard;

    // The refusal text of a money operation: one already runs, or the wallet is locked.
    std::optional<QString> checkOperability() const;
    // Loads the wallet visibly after an operation changed it, after any load already running.
    QCoro::Task<> reloadAfterChange();
    void fail(QString error);
    // Resumes whoever waits for the visible load to end.
    void endVisibleLoad();

    WalletService &m_service;
    bool m_operationInProgress = false;
    std::optional<PendingResult<bool>> m_visibleLoad; // while a visible load runs
};

extern const Provider<WalletNotifier> walletProvider;

} // namespace nimbrel
