/*
 * Drives the wallet pages in the running application by clicks, drags and key presses, with seeded
 * accounts on the local server behind them. The tests form one path: the first opens the home, the
 * swipe and the bills tests come back to it, the password test closes it at its end, and the last
 * one opens the wallet in the panel. The manual clock has to be moved for animations to end, so
 * the waiting helpers advance it as they go.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/wallet_routes.h"
#include "support/test_main.h"

#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <core/widgets/lazy_list_view.h>
#include <features/wallet/pages/set_pay_password_page.h>
#include <features/wallet/pages/transaction_list_page.h>
#include <features/wallet/pages/wallet_page.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The wallet inside the whole application, as Alice of the demo reaches it: the home by its route
// (balance, notice, orders), an order swiped away for good, the bills, the pay password changed,
// and the home in the desktop panel.
class TestAppWallet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theHomeShowsBalanceNoticeAndOrders();
    void aSwipedOrderStaysAway();
    void theBillsPageIn();
    void thePayPasswordIsChanged();
    void theHomeOpensInThePanel();

private:
    // Moves the manual clock on while waiting, so page transitions and animations end.
    bool settle(const std::function<bool()> &condition)
    {
        // Each round waits up to 30 ms for the condition and then moves the clock by 20 ms, so 300
        // rounds give up after 6,000 ms of virtual and about 9 s of real time. The condition is
        // tried before the clock moves, so one that already holds costs no such step.
        for (int i = 0; i < 300; ++i) {
            if (settleApp(*m_clock, condition, 30ms)) {
                return true;
            }
            m_clock->advance(20ms);
        }
        return false;
    }
    void finishTransitions()
    {
        // The condition is false on purpose, so that each wait uses its full 10 ms. The clock
        // moves 40 times by 50 ms, 2,000 ms in all.
        for (int i = 0; i < 40; ++i) {
            m_clock->advance(50ms);
            settleApp(
                *m_clock, [] { return false; }, 10ms);
        }
    }
    WalletPage *home() const
    {
        // Gives null while no standalone wallet page is visible, which the tests use to see that
        // the page was left. The page in the panel is Embedded and does not count.
        for (WalletPage *page : m_app->view().findChildren<WalletPage *>()) {
            if (page->presentation() == Presentation::Standalone && page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }
    Navigator *navigator() const
    {
        WalletPage *any = nullptr;
        // Hidden pages count here, unlike in home(), so the navigator is also found while another
        // page covers the wallet home. The result is null without a standalone page, so call this
        // only while one exists.
        for (WalletPage *page : m_app->view().findChildren<WalletPage *>()) {
            if (page->presentation() == Presentation::Standalone) {
                any = page;
            }
        }
        for (QWidget *w = any ? any->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto *n = qobject_cast<Navigator *>(w)) {
                return n;
            }
        }
        return nullptr;
    }
    bool openHome()
    {
        m_app->router()->push(u"/wallet"_s);
        return settle([this] { return home() && home()->ordersLoaded() && !home()->notice().isEmpty(); });
    }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
    QString m_swiped;
};

void TestAppWallet::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    // Seeded before start(), so the application's first wallet request already finds the accounts.
    server::seedWalletAccounts(m_app->server().backend());
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    m_app->view().resize(1200, 800);
}

void TestAppWallet::theHomeShowsBalanceNoticeAndOrders()
{
    QVERIFY(openHome());
    QVERIFY(settle([this] { return home()->balanceText().startsWith(u"¥"_s); }));
    QVERIFY(home()->balanceText() != u"¥0.00"_s);
    QCOMPARE(home()->notice(), u"Demo wallet: amounts are play money."_s);
    // The demo's orders, newest first: approved, an unknown status (not shown), pending, rejected.
    QCOMPARE(home()->shownOrderKeys().size(), 3);
    QCOMPARE(home()->shownOrderKeys().first(), u"9006"_s);
    finishTransitions();
    QVERIFY(saveScreenshot(m_app->view(), u"app_wallet_home"_s));
}

void TestAppWallet::aSwipedOrderStaysAway()
{
    QWidget *card = home()->findChild<QWidget *>(u"order_9006"_s);
    QVERIFY(card);
    const int y = card->height() / 2;
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(card->width() - 30, y));
    // On a card 600 pixels wide the drag starts at 570, moves in steps of 20 down to 210 and is
    // released at 200.
    for (int x = card->width() - 30; x > card->width() / 3; x -= 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), card->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &move);
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() / 3, y));
    QVERIFY(settle([this] { return !home()->shownOrderKeys().contains(u"9006"_s); }));
    // Leaving the home and opening it again shows that the order also stays away when the list is
    // loaded anew.
    navigator()->maybePop();
    QVERIFY(settle([this] { return !home(); }));
    QVERIFY(openHome());
    QVERIFY(!home()->shownOrderKeys().contains(u"9006"_s));
    // Three orders were shown with 9006 among them and three are shown without it, so another one
    // has taken the free place.
    QCOMPARE(home()->shownOrderKeys().size(), 3);
}

void TestAppWallet::theBillsPageIn()
{
    QTest::mouseClick(home()->findChild<QAbstractButton *>(u"walletBills"_s), Qt::LeftButton);
    TransactionListPage *bills = nullptr;
    QVERIFY(settle([&] {
        bills = m_app->view().findChild<TransactionListPage *>();
        return bills && bills->rowCount() >= 20 && !bills->list()->verticalScrollBar()->isSliderDown();
    }));
    QScrollBar *bar = bills->list()->verticalScrollBar();
    // Reaching the end of the list makes it fetch more: at least 20 rows become at least 40.
    bar->setValue(bar->maximum());
    QVERIFY(settle([&] { return bills->rowCount() >= 40; }));
    finishTransitions();
    QVERIFY(saveScreenshot(m_app->view(), u"app_wallet_bills"_s));
    // The popped page may be deleted during the wait; the QPointer then turns null, where the raw
    // pointer would dangle.
    const QPointer<TransactionListPage> shown(bills);
    navigator()->maybePop();
    QVERIFY(settle([&] { return (!shown || !shown->isVisible()) && home(); }));
}

void TestAppWallet::thePayPasswordIsChanged()
{
    auto *row = home()->findChild<QAbstractButton *>(u"walletPayPasswordRow"_s);
    QCOMPARE(row->property("value").toString(), u"Set"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    SetPayPasswordPage *set = nullptr;
    QVERIFY(settle([&] { return (set = m_app->view().findChild<SetPayPasswordPage *>()) != nullptr; }));
    QVERIFY(set->hasPassword());
    const auto type = [&](const QString &digits) {
        for (const QChar c : digits) {
            set->pressKey(QString(c));
        }
    };
    type(QString::fromLatin1(server::kDemoPayPassword));
    QVERIFY(settle([&] { return set->step() == SetPayPasswordPage::Step::NewPin; }));
    type(u"135791"_s);
    type(u"135791"_s);
    const QPointer<SetPayPasswordPage> shown(set);
    QVERIFY(settle([&] { return (!shown || !shown->isVisible()) && home(); }));
    const QString alice = m_app->server().userId(u"alice"_s);
    // Asks the server's side, because the row reads Set both before and after and cannot show that
    // the password changed.
    QVERIFY(server::WalletDesk::of(m_app->server().backend()).checkPayPassword(alice, u"135791"_s));
    QCOMPARE(row->property("value").toString(), u"Set"_s);
    // Closes the home, so that the last test starts without a standalone wallet page.
    navigator()->maybePop();
    QVERIFY(settle([this] { return !home() && m_app->location() == u"/home"_s; }));
}

void TestAppWallet::theHomeOpensInThePanel()
{
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::settingsWallet, .id = u"wallet"_s});
    WalletPage *panel = nullptr;
    QVERIFY(settle([&] {
        for (WalletPage *page : m_app->view().findChildren<WalletPage *>()) {
            if (page->presentation() == Presentation::Embedded && page->ordersLoaded()) {
                panel = page;
            }
        }
        return panel != nullptr;
    }));
    QVERIFY(!panel->findChild<QWidget *>(u"walletBar"_s));
    finishTransitions();
    QVERIFY(saveScreenshot(m_app->view(), u"app_wallet_panel"_s));
}

NIMBREL_TEST_MAIN(TestAppWallet)
#include "tst_app_wallet.moc"
