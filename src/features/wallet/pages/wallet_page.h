#pragma once

// The wallet's home: the balance with its three actions (top up, withdraw, bills), the server's
// wallet notice, the latest recharge orders with their review status, and the pay-password and
// about rows.
//
//   navigator->pushPage(createPageRoute(new WalletPage(Presentation::Standalone)));   // own bar
//   new WalletPage(Presentation::Embedded);   // in the desktop panel, under the panel's bar
//
// The balance and the pay-password flag follow the wallet state holder; the notice and the orders
// are the page's own, loaded once after its first frame (pull-to-refresh reloads only the wallet
// and the ledger). An order card dragged from its end edge past 30 % of its width goes away for
// good on this installation: its key joins the list kept under "wallet_dismissed_order_ids".

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/wallet/utils/recharge_orders.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class QQRefreshControl;
class WalletNotifier;

class WalletPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDismissedOrdersKey = QStringLiteral("wallet_dismissed_order_ids");
    static constexpr int kShownOrders = 3;

    explicit WalletPage(Presentation presentation, QWidget *parent = nullptr);
    ~WalletPage() override;

    Presentation presentation() const { return m_presentation; }

    bool isBalanceVisible() const { return m_balanceVisible; }
    // "¥" and the balance with two decimals, "****" while hidden; empty while the spinner shows.
    QString balanceText() const;
    const QString &notice() const { return m_notice; }
    // The orders of the last load without the dismissed ones, and the keys of those shown.
    const QList<RechargeOrderCard> &orders() const { return m_orders; }
    QStringList shownOrderKeys() const;
    const QSet<QString> &dismissedOrderIds() const { return m_dismissed; }
    // True once the orders' answer (or failure) has come.
    bool ordersLoaded() const { return m_ordersLoaded; }

    // What a card dragged away does: hides every order of the key and writes the whole set back.
    void dismissOrder(const QString &key);
    // What the pull does: the wallet and the ledger again, nothing else.
    QCoro::Task<> refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class BalanceCard;
    class NoticeCard;
    class OrderCard;
    class SecurityRow;

    void startLoads();
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadDismissedThenOrders();
    QCoro::Task<> loadOrders();
    QCoro::Task<> saveDismissed(QStringList keys);
    void rebuildOrders();
    void walletChanged();
    void applyTheme();
    void open(QWidget *page);
    void showAbout();

    Presentation m_presentation;
    Watch<WalletNotifier> m_wallet;
    bool m_started = false;
    bool m_balanceVisible = true;
    QString m_notice;
    QList<RechargeOrderCard> m_orders;
    QSet<QString> m_dismissed;
    bool m_ordersLoaded = false;

    QWidget *m_bar = nullptr;
    QLabel *m_barTitle = nullptr;
    QScrollArea *m_scroll;
    QQRefreshControl *m_refresh;
    BalanceCard *m_balance;
    NoticeCard *m_noticeCard;
    QWidget *m_ordersBox;
    QVBoxLayout *m_ordersLayout;
    QWidget *m_security;
    SecurityRow *m_payPasswordRow;
    SecurityRow *m_aboutRow;
};

} // namespace nimbrel
