#pragma once

// The wallet's ledger, one row per entry in the server's order, further pages appended as the list
// is scrolled near its end. The entries, the paging and the loading flag are the wallet state
// holder's, so a ledger loaded before shows at once; the first page is asked for again after the
// page's first frame.
//
//   navigator->pushPage(createPageRoute(new TransactionListPage));

#include "core/state/watch.h"

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace nimbrel {

class LazyListView;
class QQRefreshControl;
class TransactionListModel;
class WalletNotifier;

class TransactionListPage : public QWidget {
    Q_OBJECT
public:
    // Within this distance of the end, a scroll asks for the next page.
    static constexpr int kLoadMoreDistance = 200;

    enum class Body { Loading, Empty, List };

    explicit TransactionListPage(QWidget *parent = nullptr);
    ~TransactionListPage() override;

    Body body() const;
    LazyListView *list() const { return m_list; }
    // Rows of the list: the entries, and the spinner row while a page loads.
    int rowCount() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void stateChanged();
    void onScroll();
    void applyTheme();

    Watch<WalletNotifier> m_wallet;
    bool m_started = false;
    QLabel *m_title;
    QStackedWidget *m_stack;
    QWidget *m_spinnerView;
    QWidget *m_emptyView;
    QLabel *m_emptyText;
    TransactionListModel *m_model;
    LazyListView *m_list;
    QQRefreshControl *m_refresh;
};

} // namespace nimbrel
