/*
 * Holds the wallet's state and runs its server operations. Loads write their outcome into the
 * state through copyWith(), which notes a failure as the error text. The operations that change
 * something return their result to the caller and, once accepted, reload the wallet before they
 * finish. Sending a red packet, transferring and withdrawing also exclude one another through a
 * shared flag. After a wait, a coroutine checks that the notifier is still alive and not disposed
 * before it touches the state again.
 */
#include "features/wallet/providers/wallet_provider.h"

#include "core/i18n/app_localizations.h"
#include "core/state/account_session.h"
#include "core/state/ref.h"
#include "core/utils/log.h"
#include "features/wallet/services/wallet_service.h"

#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kWalletProviderArea = u"Wallet";

QString walletProviderFailureText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// One line for a failure: the operation and the failure's own text, never an argument.
void walletProviderLogFailure(const QString &operation, const QString &failure)
{
    log(kWalletProviderArea, operation + u" error: "_s + failure);
}

} // namespace

// Takes over only the values that are set, so a wallet once loaded cannot be removed this way,
// only replaced.
WalletState WalletState::copyWith(Changes changes) const
{
    WalletState next = *this;
    if (changes.wallet) {
        next.wallet = std::move(changes.wallet);
    }
    if (changes.transactions) {
        next.transactions = std::move(*changes.transactions);
    }
    if (changes.isLoading) {
        next.isLoading = *changes.isLoading;
    }
    if (changes.isTransactionsLoading) {
        next.isTransactionsLoading = *changes.isTransactionsLoading;
    }
    // The exception to that rule: the error is always overwritten. A change that names none clears
    // the last message, so an error lasts only until the next state change.
    next.error = std::move(changes.error);
    if (changes.transactionPage) {
        next.transactionPage = *changes.transactionPage;
    }
    if (changes.hasMoreTransactions) {
        next.hasMoreTransactions = *changes.hasMoreTransactions;
    }
    return next;
}

WalletState WalletState::withLedgerPage(const QList<Transaction> &entries, qint64 page, int pageSize) const
{
    // Page 1 replaces what was loaded; a later page is added to what is there now, which refresh()
    // may have emptied meanwhile.
    QList<Transaction> all = page > 1 ? transactions : QList<Transaction>{};
    all.append(entries);
    // A full page is taken to mean there may be more: with a page size of 20, 20 entries keep
    // hasMoreTransactions on and 19 turn it off. If the ledger ends exactly on a full page, one
    // more request brings an empty page and ends it.
    return copyWith({.transactions = std::move(all),
                     .isTransactionsLoading = false,
                     .transactionPage = page,
                     .hasMoreTransactions = entries.size() >= pageSize});
}

// Holds the money operations' flag for as long as one runs, the reload after it included; it lets
// go on every way out, also when the holder is gone by then.
class WalletNotifier::OperationGuard {
public:
    // Sets the flag without looking at it, so checkOperability() has to pass first. A second guard
    // beside a running one would release the flag too early.
    explicit OperationGuard(WalletNotifier *owner)
        : m_owner(owner)
    {
        owner->m_operationInProgress = true;
    }
    ~OperationGuard()
    {
        if (m_owner) {
            m_owner->m_operationInProgress = false;
        }
    }
    // A copy would clear the flag as soon as the first of the two was destroyed, with the
    // operation still running.
    OperationGuard(const OperationGuard &) = delete;
    OperationGuard &operator=(const OperationGuard &) = delete;

private:
    // Becomes null when the notifier is destroyed, which is what the destructor's test relies on.
    QPointer<WalletNotifier> m_owner;
};

WalletNotifier::WalletNotifier(Ref &ref)
    : m_service(ref.watch(walletServiceProvider))
{
    // The session's value is not used; the watch is there for the link to the account session
    // alone.
    ref.watch(accountSessionProvider);
    // Releases whoever waits in reloadAfterChange(), as a load that finds the notifier disposed
    // returns without doing so itself.
    ref.onDispose([this] { endVisibleLoad(); });
}

WalletNotifier::~WalletNotifier()
{
    endVisibleLoad();
}

// Wakes those waiting for the visible load; without one it does nothing, so calling it twice is
// harmless.
void WalletNotifier::endVisibleLoad()
{
    // The member is emptied before the result is completed, so a waiter that wakes up finds no
    // finished load to wait for again.
    if (std::optional<PendingResult<bool>> done = std::exchange(m_visibleLoad, std::nullopt)) {
        done->complete(true);
    }
}

// Changes the error and leaves the wallet and the ledger as they were.
void WalletNotifier::fail(QString error)
{
    setState(state().copyWith({.error = std::move(error)}));
}

// Gives the reason for a refusal, or nothing when the operation may start. A running operation is
// named before a lock, and a wallet that has not been loaded refuses nothing here.
std::optional<QString> WalletNotifier::checkOperability() const
{
    if (m_operationInProgress) {
        return nimbrel::tr(u"wa_operation_in_progress"_s);
    }
    if (state().wallet && state().wallet->isLocked) {
        return nimbrel::tr(u"wa_wallet_locked"_s);
    }
    return std::nullopt;
}

// Fetches the wallet and stores it or the error. Only a visible load announces itself through
// isLoading and m_visibleLoad; a silent one just delivers its result. Either kind returns at once
// while isLoading is set.
QCoro::Task<> WalletNotifier::loadWallet(Visibility visibility)
{
    if (state().isLoading) {
        co_return;
    }
    const QPointer<WalletNotifier> self(this);
    const bool visible = visibility == Visibility::Visible;
    if (visible) {
        // Set before the state changes, so whoever reacts to isLoading already finds something to
        // wait for.
        m_visibleLoad.emplace();
        setState(state().copyWith({.isLoading = true}));
    }
    try {
        auto getting = m_service.getWallet();
        const ApiResponse<WalletInfo> reply = co_await getting;
        if (!self || isDisposed()) {
            co_return;
        }
        if (!reply.isSuccess() || !reply.data) {
            setState(state().copyWith({.isLoading = false, .error = reply.message.value_or(QString())}));
        } else {
            setState(state().copyWith({.wallet = *reply.data, .isLoading = false}));
        }
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return;
        }
        walletProviderLogFailure(u"Load wallet"_s, walletProviderFailureText(e));
        setState(state().copyWith({.isLoading = false, .error = nimbrel::tr(u"wa_load_wallet_failed"_s)}));
    }
    if (visible) {
        // Comes after the state is set, so those woken here see isLoading cleared and the new
        // wallet or error in place.
        endVisibleLoad();
    }
}

// Used after each accepted change, so the state shows the result of the change and not a balance
// read before it.
QCoro::Task<> WalletNotifier::reloadAfterChange()
{
    const QPointer<WalletNotifier> self(this);
    // A load that began before the change may bring the old balance: wait for it, then load again.
    while (self && !isDisposed() && state().isLoading && m_visibleLoad) {
        // A copy of the pending result, since endVisibleLoad() empties the member during the wait.
        const PendingResult<bool> running = *m_visibleLoad;
        co_await running;
    }
    if (!self || isDisposed()) {
        co_return;
    }
    auto loading = loadWallet();
    co_await loading;
}

QCoro::Task<> WalletNotifier::loadTransactions(LedgerPage which)
{
    const bool next = which == LedgerPage::Next;
    // One ledger request at a time, and none for a next page once a short page has marked the end.
    if (state().isTransactionsLoading || (next && !state().hasMoreTransactions)) {
        co_return;
    }
    const QPointer<WalletNotifier> self(this);
    setState(state().copyWith({.isTransactionsLoading = true}));
    // The page is counted up in the state only on success: with page 1 loaded this asks for 2, and
    // after a failure the next try asks for 2 again.
    const qint64 page = next ? state().transactionPage + 1 : 1;
    try {
        auto getting = m_service.getTransactions(page);
        const ApiResponse<QList<Transaction>> reply = co_await getting;
        if (!self || isDisposed()) {
            co_return;
        }
        if (!reply.isSuccess() || !reply.data) {
            setState(state().copyWith(
                {.isTransactionsLoading = false, .error = reply.message.value_or(QString())}));
            co_return;
        }
        setState(state().withLedgerPage(*reply.data, page, WalletService::kTransactionsPageSize));
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return;
        }
        walletProviderLogFailure(u"Load transactions"_s, walletProviderFailureText(e));
        setState(state().copyWith(
            {.isTransactionsLoading = false, .error = nimbrel::tr(u"wa_load_transactions_failed"_s)}));
    }
}

// Empties the ledger first, then loads the wallet and the transactions one after the other. The
// wallet's failure does not stop the ledger from loading.
QCoro::Task<> WalletNotifier::refresh()
{
    const QPointer<WalletNotifier> self(this);
    setState(state().copyWith(
        {.transactions = QList<Transaction>{}, .transactionPage = 1, .hasMoreTransactions = true}));
    auto loading = loadWallet(Visibility::Silent);
    co_await loading;
    if (!self || isDisposed()) {
        co_return;
    }
    auto paging = loadTransactions();
    co_await paging;
}

// The result tells whether the server accepted the recharge. A reload that fails afterwards shows
// up as the state's error and does not turn true into false.
QCoro::Task<bool> WalletNotifier::recharge(Decimal amount)
{
    const QPointer<WalletNotifier> self(this);
    try {
        auto recharging = m_service.recharge(amount);
        const ApiResponse<Json> reply = co_await recharging;
        if (!self || isDisposed()) {
            co_return false;
        }
        if (!reply.isSuccess()) {
            fail(reply.message.value_or(QString()));
            co_return false;
        }
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return false;
        }
        walletProviderLogFailure(u"Recharge"_s, walletProviderFailureText(e));
        fail(nimbrel::tr(u"wa_recharge_failed"_s));
        co_return false;
    }
    auto reloading = reloadAfterChange();
    co_await reloading;
    co_return true;
}

QCoro::Task<bool> WalletNotifier::setPayPassword(QString password, std::optional<QString> oldPassword)
{
    const QPointer<WalletNotifier> self(this);
    try {
        // Both passwords are moved into the call, so this coroutine keeps no readable copy of them
        // while it waits.
        auto saving = m_service.setPayPassword(std::move(password), std::move(oldPassword));
        const ApiResponse<Json> reply = co_await saving;
        if (!self || isDisposed()) {
            co_return false;
        }
        if (!reply.isSuccess()) {
            fail(reply.message.value_or(QString()));
            co_return false;
        }
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return false;
        }
        walletProviderLogFailure(u"Set pay password"_s, walletProviderFailureText(e));
        fail(nimbrel::tr(u"wa_set_pay_password_failed"_s));
        co_return false;
    }
    auto reloading = reloadAfterChange();
    co_await reloading;
    co_return true;
}

// Gives true only for a successful reply that says true. A missing answer, a reported failure and
// an exception all give false and leave the state's error alone. No member is touched after the
// wait, so no check for a living notifier is needed.
QCoro::Task<bool> WalletNotifier::verifyPayPassword(QString password)
{
    try {
        auto checking = m_service.verifyPayPassword(std::move(password));
        const PayPasswordCheck check = co_await checking;
        if (check.failure) {
            walletProviderLogFailure(u"Verify pay password"_s, *check.failure);
            co_return false;
        }
        co_return check.reply.isSuccess() && check.reply.data.value_or(false);
    } catch (const std::exception &e) {
        walletProviderLogFailure(u"Verify pay password"_s, walletProviderFailureText(e));
        co_return false;
    }
}

QCoro::Task<std::optional<RedPacketInfo>> WalletNotifier::sendRedPacket(QString chatId, QString message,
                                                                        QString payPassword, qint64 count,
                                                                        RedPacketType type, Decimal amount)
{
    // Has to come before the guard, which sets the very flag this reads. A refused call creates no
    // guard and so leaves the running operation's flag alone.
    if (std::optional<QString> refusal = checkOperability()) {
        fail(std::move(*refusal));
        co_return std::nullopt;
    }
    const QPointer<WalletNotifier> self(this);
    // Lives to the end of the coroutine, so the next operation can start only after the reload
    // below has finished.
    const OperationGuard guard(this);
    std::optional<RedPacketInfo> sent;
    try {
        auto sending = m_service.sendRedPacket(std::move(chatId), std::move(message), std::move(payPassword),
                                               count, type, amount);
        const ApiResponse<RedPacketInfo> reply = co_await sending;
        if (!self || isDisposed()) {
            co_return std::nullopt;
        }
        // A successful reply without the packet's data counts as a failure too, as the caller
        // needs that data.
        if (!reply.isSuccess() || !reply.data) {
            fail(reply.message.value_or(QString()));
            co_return std::nullopt;
        }
        sent = reply.data;
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return std::nullopt;
        }
        walletProviderLogFailure(u"Send red packet"_s, walletProviderFailureText(e));
        fail(nimbrel::tr(u"wa_send_red_packet_failed"_s));
        co_return std::nullopt;
    }
    auto reloading = reloadAfterChange();
    co_await reloading;
    // Returned even if the reload failed, because the packet has been sent by then.
    co_return sent;
}

QCoro::Task<std::optional<TransferInfo>> WalletNotifier::transfer(QString payPassword, QString receiverId,
                                                                  std::optional<QString> remark,
                                                                  Decimal amount)
{
    if (std::optional<QString> refusal = checkOperability()) {
        fail(std::move(*refusal));
        co_return std::nullopt;
    }
    const QPointer<WalletNotifier> self(this);
    // The same flag as for red packets and withdrawals, so a transfer cannot start while one of
    // those is running.
    const OperationGuard guard(this);
    std::optional<TransferInfo> sent;
    try {
        auto sending =
            m_service.transfer(std::move(payPassword), std::move(receiverId), std::move(remark), amount);
        const ApiResponse<TransferInfo> reply = co_await sending;
        if (!self || isDisposed()) {
            co_return std::nullopt;
        }
        if (!reply.isSuccess() || !reply.data) {
            fail(reply.message.value_or(QString()));
            co_return std::nullopt;
        }
        sent = reply.data;
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return std::nullopt;
        }
        walletProviderLogFailure(u"Transfer"_s, walletProviderFailureText(e));
        fail(nimbrel::tr(u"wa_transfer_failed"_s));
        co_return std::nullopt;
    }
    auto reloading = reloadAfterChange();
    co_await reloading;
    co_return sent;
}

// Withdraws under the same flag. The caller gets only true or false; the reason for a refusal or
// failure stays in the state's error.
QCoro::Task<bool> WalletNotifier::createWithdrawRequest(QString formData, qint64 methodId,
                                                        QString payPassword, Decimal amount)
{
    if (std::optional<QString> refusal = checkOperability()) {
        fail(std::move(*refusal));
        co_return false;
    }
    const QPointer<WalletNotifier> self(this);
    const OperationGuard guard(this);
    try {
        auto requesting =
            m_service.createWithdrawRequest(std::move(formData), methodId, std::move(payPassword), amount);
        const ApiResponse<Json> reply = co_await requesting;
        if (!self || isDisposed()) {
            co_return false;
        }
        // Unlike the two operations above, success alone is enough, and the reply's contents are
        // not read.
        if (!reply.isSuccess()) {
            fail(reply.message.value_or(QString()));
            co_return false;
        }
    } catch (const std::exception &e) {
        if (!self || isDisposed()) {
            co_return false;
        }
        walletProviderLogFailure(u"Create withdraw request"_s, walletProviderFailureText(e));
        fail(nimbrel::tr(u"wa_withdraw_request_failed"_s));
        co_return false;
    }
    auto reloading = reloadAfterChange();
    co_await reloading;
    co_return true;
}

const Provider<WalletNotifier> walletProvider([](Ref &ref) { return std::make_unique<WalletNotifier>(ref); },
                                              "wallet");

} // namespace nimbrel
