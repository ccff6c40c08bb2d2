/*
 * Opens the wallet home in a real window, works it with mouse events, and checks what it shows,
 * what it stores and what it asks of the server. Each test starts from a new signed-in account
 * whose desk has a recharge method and a notice; tests about order cards add six orders before the
 * page is made, because the page loads them as it opens. Time is split in two: network replies are
 * waited for in real time, while animations move when the test advances the account's manual
 * clock. A step that involves both, such as a dismissal by dragging, needs both.
 */
#include "support/conversation_screen.h"
#include "support/recording_alert_feedback.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/theme/theme_service.h>
#include <core/widgets/overlay_host.h>
#include <features/wallet/pages/set_pay_password_page.h>
#include <features/wallet/pages/transaction_list_page.h>
#include <features/wallet/pages/wallet_page.h>
#include <features/wallet/providers/wallet_provider.h>
#include <routes/app_routes.h>
#include <shared/widgets/qq_refresh_control.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// Gives up after 10 seconds of real time and returns false. It doesn't move the manual clock, so a
// condition that depends on an animation needs the clock advanced first, or waitAdvancing.
bool walletPageWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// Waits while moving the manual clock on, so page transitions and animations end.
bool waitAdvancing(ManualClock &clock, const std::function<bool()> &condition)
{
    return TestServer::waitUntil(
        [&] {
            // Moves the clock before each check, so an animation of 250 ms is over by the 13th
            // check (13 × 20 = 260).
            clock.advance(20ms);
            return condition();
        },
        10s);
}

} // namespace

// The wallet home against the local server: its loads, the order cards and their dismissal, the
// balance, the security rows and the embedded form.
class TestWalletPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void showsTheFirstThreeOrdersOfAKnownStatus();
    void draggingACardPastAThirdDismissesIt();
    void aShortDragKeepsTheCard();
    void dismissalSurvivesReopenRestartAndOtherAccounts();
    void aFailedWriteHidesTheOrderOnlyWhileOpen();
    void anOrderWithoutIdComesBackOnReopen();
    void failedLoadsShowNothing();
    void balanceLineFollowsTheWallet();
    void embeddedHasNoBar();
    void pullRefreshesOnlyWalletAndLedger();
    void payPasswordRowOpensTheSetPageAndReadsSetAfterASave();
    void buttonsOpenTheirPages();
    void aboutDialogOpensAndCloses();
    void screenshots_data();
    void screenshots();

private:
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    // The cast holds as long as the registered store is the recording one, and the dereference as
    // long as one is registered.
    RecordingPreferenceStore &prefs()
    {
        return static_cast<RecordingPreferenceStore &>(*platform().find<PreferenceStore>());
    }
    // Counts requests since the server was started for this account.
    int count(const char *method, const QString &path)
    {
        return int(m_account->server()->requestsTo(method, path).size());
    }
    // Six orders, listed in this order: approved, an unknown status, pending, rejected (with a
    // remark), pending, approved; ids 6 down to 1.
    void seedSixOrders(bool lastPendingWithoutId = false);
    // Kept apart from init because a test that changes accounts gets a new server and has to fill
    // it again.
    void seedDesk();
    // Makes a page and waits until its orders and notice are there. The page pointer comes back
    // through the parameter; callers hold on to the window while they use the page, and let it go
    // to close the page.
    std::unique_ptr<QWidget> open(WalletPage *&page, Presentation presentation = Presentation::Standalone);
    // Drags a card to the left by a share of its width less 32 pixels. Returns false if no card
    // has that key.
    static bool dragCard(WalletPage &page, const QString &key, double share);

    std::unique_ptr<SignedInAccount> m_account;
    // Records the haptic feedback that the tests compare after a tap.
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
};

// The desk is filled last, since it belongs to the account's server, but before any page is
// opened.
void TestWalletPage::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    m_alerts = std::make_unique<RecordingAlertFeedback>();
    seedDesk();
}

void TestWalletPage::seedDesk()
{
    // The id 1 is what the seeded orders refer to, and the name is what their cards show.
    desk().rechargeMethods() = Json::array(
        {{{"id", 1}, {"name", "Bank"}, {"type", "bank"}, {"min_amount", 10}, {"max_amount", 500}}});
    // open() waits for a notice that isn't empty, so without this text it would run into its time
    // limit.
    desk().settings() = {{"wallet_notice", "Points only: nothing here is real money."}};
}

void TestWalletPage::cleanup()
{
    // Released in the reverse of the order in which init made them.
    m_alerts.reset();
    m_account.reset();
}

void TestWalletPage::seedSixOrders(bool lastPendingWithoutId)
{
    // Written from the oldest order to the newest: the first entry gets id 1 and the last id 6, so
    // the page lists them from the bottom up. The remark on the pending order is there to prove
    // that it isn't shown.
    const struct {
        const char16_t *status;
        qint64 cents;
        const char16_t *remark;
    } kOrders[] = {{u"approved", 1000, nullptr},   {u"pending", 2000, nullptr},
                   {u"rejected", 3000, u"Blurry"}, {u"pending", 4000, u"ignored"},
                   {u"refunded", 5000, nullptr},   {u"approved", 5000, nullptr}};
    // The desk lists its orders newest first: appended from the last shown to the first.
    qint64 id = 1;
    for (const auto &o : kOrders) {
        WalletDesk::RechargeOrder order;
        order.id = id++;
        order.userId = m_account->uuid();
        order.methodId = 1;
        order.cents = o.cents;
        order.status = QString::fromUtf16(o.status);
        order.remark = o.remark ? std::optional(QString::fromUtf16(o.remark)) : std::nullopt;
        // With the flag set, order 2 is the one listed without its id. It is pending, a status the
        // page does show.
        order.listedWithId = !(lastPendingWithoutId && order.id == 2);
        desk().rechargeOrders().append(order);
    }
}

std::unique_ptr<QWidget> TestWalletPage::open(WalletPage *&page, Presentation presentation)
{
    page = new WalletPage(presentation);
    auto window = showInWindow(page, {420, 900});
    // On a timeout the window is still returned, so the failure shows up in the caller's own
    // checks.
    if (!walletPageWaitUntil([&] { return page->ordersLoaded() && !page->notice().isEmpty(); })) {
        return window;
    }
    // Reached once both loads are in, so the tests begin with a page at rest.
    m_account->settle();
    return window;
}

bool TestWalletPage::dragCard(WalletPage &page, const QString &key, double share)
{
    // A card's object name is built from its order key, which works for made-up keys too.
    auto *card = page.findChild<QWidget *>(u"order_"_s + key);
    if (!card) {
        return false;
    }
    const int y = 30;
    const int start = card->width() - 30;
    // For a card 388 wide, start is 358. A share of 0.45 moves it int(0.45 × 356) = 160 to the
    // left, to 198; a share of 0.2 moves it 71, to 287.
    const int end = start - int(share * (card->width() - 32));
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(start, y));
    // Moves in steps of 10 as a hand would, rather than in one jump.
    for (int x = start; x >= end; x -= 10) {
        // Built by hand so that the move carries the left button as held down, which makes it a
        // drag and not a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), card->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &move);
    }
    // The steps may stop short of the end: from 358 to 287 the last one is 288. This move puts the
    // pointer on the exact end before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(end, y), card->mapToGlobal(QPointF(end, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(end, y));
    return true;
}

void TestWalletPage::showsTheFirstThreeOrdersOfAKnownStatus()
{
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    // Listed 6, 5 (unknown status), 4, 3, 2, 1: shown 6, 4, 3.
    QCOMPARE(page->shownOrderKeys(), (QStringList{u"6"_s, u"4"_s, u"3"_s}));
    // The order with the unknown status is still held, it just gets no card. That is why the
    // indexes below count it: 0 is order 6, 1 is order 5, 2 is order 4 and 3 is order 3.
    QCOMPARE(page->orders().size(), 6);
    const RechargeOrderCard &rejected = page->orders()[3];
    // 3000 cents shown with the name of method 1.
    QCOMPARE(rejected.firstLine(), u"Bank · ¥30.00"_s);
    QCOMPARE(rejected.secondLine(), u"Blurry"_s);
    QCOMPARE(page->orders()[2].secondLine(),
             u"Awaiting admin review"_s); // a pending order's remark is not shown
    QCOMPARE(page->orders()[0].secondLine(), u"Top-up successful"_s);
    QVERIFY(page->findChild<QWidget *>(u"order_6"_s)->isVisible());
    QVERIFY(!page->findChild<QWidget *>(u"order_5"_s));
    QCOMPARE(page->findChild<QLabel *>(u"walletNoticeText"_s)->text(),
             u"Points only: nothing here is real money."_s);
}

// Checks the whole path of a swipe: the card goes, order 2 moves up into the third place, and the
// id lands in the page's set and in the preference store.
void TestWalletPage::draggingACardPastAThirdDismissesIt()
{
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    QVERIFY(dragCard(*page, u"6"_s, 0.45));
    m_account->clock().advance(300ms); // the space closes over 250 ms
    QVERIFY(walletPageWaitUntil([&] {
        return page->shownOrderKeys() == QStringList({u"4"_s, u"3"_s, u"2"_s});
    }));
    QVERIFY(page->dismissedOrderIds().contains(u"6"_s));
    QCOMPARE(prefs().value(WalletPage::kDismissedOrdersKey).toStringList(), QStringList{u"6"_s});
    // A dismissal is a local matter, so nothing is posted for it.
    QVERIFY(m_account->server()->requestsTo("POST", u"/wallet/recharge-orders"_s).isEmpty());
}

void TestWalletPage::aShortDragKeepsTheCard()
{
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    QVERIFY(dragCard(*page, u"6"_s, 0.2));
    m_account->clock().advance(300ms);
    // Lets a late dismissal or write happen before the checks that neither did.
    idle(m_account->clock());
    QCOMPARE(page->shownOrderKeys(), (QStringList{u"6"_s, u"4"_s, u"3"_s}));
    // Asks for the keys written rather than the value, so even a write of an empty list would be
    // noticed.
    QVERIFY(!prefs().writtenKeys().contains(WalletPage::kDismissedOrdersKey));
}

// Closes and reopens the page in separate scopes, then starts over with another account and the
// stored list. Orders are dismissed by call here, as the drag has its own test.
void TestWalletPage::dismissalSurvivesReopenRestartAndOtherAccounts()
{
    seedSixOrders();
    {
        WalletPage *page = nullptr;
        auto window = open(page);
        page->dismissOrder(u"4"_s);
        QCOMPARE(page->shownOrderKeys(), (QStringList{u"6"_s, u"3"_s, u"2"_s}));
        // Leaves time for the write before the page closes, as the next one has to read it.
        idle(m_account->clock());
    }
    {
        WalletPage *page = nullptr;
        auto window = open(page);
        QCOMPARE(page->shownOrderKeys(), (QStringList{u"6"_s, u"3"_s, u"2"_s}));
        page->dismissOrder(u"6"_s);
        idle(m_account->clock());
    }
    // A restart reads the list the store kept; the whole set is written, one list for all accounts.
    const QStringList stored = prefs().value(WalletPage::kDismissedOrdersKey).toStringList();
    QCOMPARE(stored, (QStringList{u"4"_s, u"6"_s}));
    // The old account is taken down before the new one is made. A plain assignment would build the
    // second while the first was still alive.
    m_account.reset();
    m_account = std::make_unique<SignedInAccount>(u"bob"_s);
    QVERIFY(m_account->isReady());
    // Put in before the page opens, because the page must find the list when it loads.
    prefs().seed(WalletPage::kDismissedOrdersKey, stored);
    seedDesk();
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    // Bob's orders get the same ids 1 to 6. With 4 and 6 dismissed by alice and 5 of an unknown
    // status, 3, 2 and 1 are left.
    QCOMPARE(page->shownOrderKeys(), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
}

void TestWalletPage::aFailedWriteHidesTheOrderOnlyWhileOpen()
{
    seedSixOrders();
    // Set before the page opens, so that the dismissal below meets a store that refuses the write.
    prefs().failWritesOf(WalletPage::kDismissedOrdersKey);
    {
        WalletPage *page = nullptr;
        auto window = open(page);
        page->dismissOrder(u"6"_s);
        idle(m_account->clock());
        QCOMPARE(page->shownOrderKeys(), (QStringList{u"4"_s, u"3"_s, u"2"_s}));
        QVERIFY(test::snackText(page).isEmpty()); // no message
    }
    WalletPage *page = nullptr;
    auto window = open(page);
    // Nothing was stored, so the new page shows order 6 again and order 2 drops back out of the
    // first three.
    QCOMPARE(page->shownOrderKeys(), (QStringList{u"6"_s, u"4"_s, u"3"_s}));
}

// Covers an order that the server lists without an id. The page gives it a key of its own, which
// works for a swipe while the page is open but doesn't match after a reopen.
void TestWalletPage::anOrderWithoutIdComesBackOnReopen()
{
    seedSixOrders(true);
    QString firstKey;
    {
        WalletPage *page = nullptr;
        auto window = open(page);
        const QStringList shown = page->shownOrderKeys();
        QCOMPARE(shown.size(), 3);
        // Clears away the three orders with ids above it, leaving the one without an id and order
        // 1.
        page->dismissOrder(u"6"_s);
        page->dismissOrder(u"4"_s);
        page->dismissOrder(u"3"_s);
        // The pending order without an id moved up; it can be swiped away too.
        firstKey = page->shownOrderKeys().value(0);
        // The key must exist, or the card couldn't be found, and must not be the id that the
        // server left out.
        QVERIFY(firstKey != u"2"_s && !firstKey.isEmpty());
        QVERIFY(dragCard(*page, firstKey, 0.5));
        m_account->clock().advance(300ms);
        QVERIFY(walletPageWaitUntil([&] { return page->shownOrderKeys() == QStringList{u"1"_s}; }));
        idle(m_account->clock());
    }
    WalletPage *page = nullptr;
    auto window = open(page);
    // Orders 6, 4 and 3 stay dismissed, while the one without an id is back ahead of order 1.
    QCOMPARE(page->shownOrderKeys().size(), 2);
    QCOMPARE(page->shownOrderKeys().last(), u"1"_s);
    // A new key on each opening is what keeps the earlier dismissal from matching.
    QVERIFY(page->shownOrderKeys().first() != firstKey);
}

void TestWalletPage::failedLoadsShowNothing()
{
    seedSixOrders();
    server().override("GET", u"/wallet/settings"_s, ServerReply::failure(500, 500, u"down"_s));
    server().override("GET", u"/wallet/recharge-orders"_s, ServerReply::failure(500, 500, u"down"_s));
    server().override("GET", u"/wallet"_s, ServerReply::failure(500, 500, u"down"_s));
    // Not made through open(), which would wait for a notice that can't arrive here.
    auto *page = new WalletPage(Presentation::Standalone);
    auto window = showInWindow(page, {420, 900});
    QVERIFY(walletPageWaitUntil([&] {
        // ordersLoaded turns true after a failed load as well; it says that the load has ended,
        // not that it brought orders.
        return page->ordersLoaded() && !m_account->container().read(walletProvider).state().isLoading;
    }));
    idle(m_account->clock());
    QVERIFY(page->shownOrderKeys().isEmpty());
    QVERIFY(!page->findChild<QWidget *>(u"walletNotice"_s)->isVisible());
    QCOMPARE(page->balanceText(), u"¥0.00"_s);
    // With no wallet loaded the row reads as if no password were set.
    QCOMPARE(page->findChild<QAbstractButton *>(u"walletPayPasswordRow"_s)->property("value").toString(),
             u"Not Set"_s);
    QVERIFY(test::snackText(page).isEmpty());
}

// Follows the balance from the spinner to the amount, through hiding it, a later load, and a
// second page.
void TestWalletPage::balanceLineFollowsTheWallet()
{
    desk().account(m_account->uuid()).balanceCents = 123450;
    // Has to be in place before the page is made, since the page asks for the wallet as it opens.
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    auto *page = new WalletPage(Presentation::Standalone);
    auto window = showInWindow(page, {420, 900});
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s));
    // The first load with no wallet yet: the spinner.
    QCOMPARE(page->balanceText(), QString());
    QVERIFY(page->findChild<QWidget *>(u"walletBalanceSpinner"_s)->isVisible());
    server().releaseHanging();
    // 123450 cents.
    QVERIFY(walletPageWaitUntil([&] { return page->balanceText() == u"¥1234.50"_s; }));
    QCOMPARE(page->findChild<QLabel *>(u"walletBalance"_s)->text(), u"¥1234.50"_s);
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"walletBalanceEye"_s), Qt::LeftButton);
    QCOMPARE(page->balanceText(), u"****"_s);
    QCOMPARE(m_alerts->haptics.last(), HapticKind::Light);
    // A later visible load keeps the old balance on screen.
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    // The task is kept in a variable while its reply is held; the test follows it through the
    // state instead of awaiting it.
    auto loading = m_account->container().read(walletProvider).loadWallet();
    QVERIFY(m_account->container().read(walletProvider).state().isLoading);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s, 2));
    // A wallet is already there, so loading alone must not bring the spinner back.
    QVERIFY(!page->findChild<QWidget *>(u"walletBalanceSpinner"_s)->isVisible());
    server().releaseHanging();
    QVERIFY(
        walletPageWaitUntil([&] { return !m_account->container().read(walletProvider).state().isLoading; }));
    // Reopened, the balance shows again.
    auto *again = new WalletPage(Presentation::Standalone);
    auto second = showInWindow(again, {420, 900});
    // The first page still hides its balance. The second showing the amount proves that hiding
    // belongs to one page and isn't remembered.
    QVERIFY(walletPageWaitUntil([&] { return again->balanceText() == u"¥1234.50"_s; }));
}

void TestWalletPage::embeddedHasNoBar()
{
    WalletPage *page = nullptr;
    auto window = open(page, Presentation::Embedded);
    QVERIFY(!page->findChild<QWidget *>(u"walletBar"_s));
    WalletPage *standalone = nullptr;
    auto other = open(standalone);
    // The counterpart: the same lookup finds the bar on a standalone page, so its absence above
    // isn't down to a wrong name.
    QVERIFY(standalone->findChild<QWidget *>(u"walletBar"_s)->isVisible());
    QCOMPARE(standalone->findChild<QLabel *>(u"walletBarTitle"_s)->text(), u"Wallet"_s);
}

void TestWalletPage::pullRefreshesOnlyWalletAndLedger()
{
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    QCOMPARE(count("GET", u"/wallet/settings"_s), 1);
    QCOMPARE(count("GET", u"/wallet/recharge-orders"_s), 1);
    // Taken as a starting point, so the test depends on the pull adding one request and not on how
    // many the opening made.
    const int wallets = count("GET", u"/wallet"_s);
    auto *refresh = page->findChild<QQRefreshControl *>(u"walletRefresh"_s);
    // Goes 10 past the trigger distance, so the release starts a refresh.
    refresh->pullBy(QQRefreshControl::kTriggerDistance + 10);
    refresh->release();
    QVERIFY(walletPageWaitUntil([&] {
        // The ledger count of 1 also shows that opening the page had not asked for the ledger.
        return count("GET", u"/wallet/transactions"_s) == 1 && count("GET", u"/wallet"_s) == wallets + 1;
    }));
    // Gives an unwanted request for settings or orders time to turn up before the counts are
    // compared.
    idle(m_account->clock());
    QCOMPARE(count("GET", u"/wallet/settings"_s), 1);
    QCOMPARE(count("GET", u"/wallet/recharge-orders"_s), 1);
}

// Uses the app's real routes, because the point is the way from the row to the set page and back.
// The row's text has to change through the wallet state both pages share.
void TestWalletPage::payPasswordRowOpensTheSetPageAndReadsSetAfterASave()
{
    // Declared before the window, so it outlives the navigator, which holds a plain pointer to it.
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    router->go(u"/wallet"_s);
    QWidget window;
    window.resize(420, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(router.get());
    layout->addWidget(navigator);
    OverlayHost::install(&window);
    window.show();
    auto *page = qobject_cast<WalletPage *>(navigator->topPage());
    QVERIFY(page);
    QVERIFY(walletPageWaitUntil([&] { return page->ordersLoaded(); }));
    auto *row = page->findChild<QAbstractButton *>(u"walletPayPasswordRow"_s);
    QVERIFY(walletPageWaitUntil([&] { return row->property("value").toString() == u"Not Set"_s; }));
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(m_alerts->haptics.last(), HapticKind::Light);
    auto *set = qobject_cast<SetPayPasswordPage *>(navigator->topPage());
    QVERIFY(set);
    QVERIFY(!set->hasPassword());
    // The six digits go in twice, and after the second round the page saves and closes itself.
    for (int i = 0; i < 2; ++i) {
        for (const QChar c : u"246802"_s) {
            set->pressKey(QString(c));
        }
    }
    // The clock has to move while waiting, as the save needs the server and the way back needs the
    // transition.
    QVERIFY(waitAdvancing(m_account->clock(), [&] { return navigator->topPage() == page; }));
    QCOMPARE(row->property("value").toString(), u"Set"_s);
    QCOMPARE(count("GET", u"/wallet/settings"_s), 1); // nothing of the page's own was loaded again
    QTest::mouseClick(row, Qt::LeftButton);
    set = qobject_cast<SetPayPasswordPage *>(navigator->topPage());
    // Opened a second time, the page must know that there is a password now.
    QVERIFY(set && set->hasPassword());
    m_account->settle();
}

void TestWalletPage::buttonsOpenTheirPages()
{
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    router->go(u"/wallet"_s);
    Navigator navigator(router.get());
    navigator.resize(420, 900);
    navigator.show();
    auto *page = qobject_cast<WalletPage *>(navigator.topPage());
    QVERIFY(page);
    // Opens each page and goes back again, so each button is tried from the wallet page itself.
    for (const QString &name : {u"walletRecharge"_s, u"walletWithdraw"_s, u"walletBills"_s}) {
        QTest::mouseClick(page->findChild<QAbstractButton *>(name), Qt::LeftButton);
        QVERIFY(navigator.topPage() != page);
        navigator.maybePop();
        // Waits for the transition to end as well, so that the next click meets a page at rest.
        QVERIFY(waitAdvancing(m_account->clock(),
                              [&] { return navigator.topPage() == page && !navigator.isTransitioning(); }));
    }
    // Opened once more to check the kind of page, which the loop doesn't do.
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"walletBills"_s), Qt::LeftButton);
    QVERIFY(qobject_cast<TransactionListPage *>(navigator.topPage()));
    m_account->settle();
}

void TestWalletPage::aboutDialogOpensAndCloses()
{
    WalletPage *page = nullptr;
    auto window = open(page);
    QTest::mouseClick(page->findChild<QAbstractButton *>(u"walletAboutRow"_s), Qt::LeftButton);
    QWidget *about = nullptr;
    // Looks in the window and not in the page, and keeps the pointer it finds for the clicks
    // below.
    QVERIFY(walletPageWaitUntil(
        [&] { return (about = window->findChild<QWidget *>(u"walletAboutDialog"_s)) != nullptr; }));
    QCOMPARE(about->findChild<QLabel *>(u"walletAboutTitle"_s)->text(), u"Nimbrel Wallet"_s);
    QTest::mouseClick(about->findChild<QAbstractButton *>(u"walletAboutOk"_s), Qt::LeftButton);
    // Lets the closing animation run out; the wait below is for the dialog to be gone from the
    // window, not just hidden.
    m_account->clock().advance(400ms);
    QVERIFY(walletPageWaitUntil([&] { return !window->findChild<QWidget *>(u"walletAboutDialog"_s); }));
}

void TestWalletPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

// Takes three pictures for each theme: the page at rest, a card in mid-swipe, and the embedded
// page.
void TestWalletPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    desk().account(m_account->uuid()).balanceCents = 123450;
    desk().setPayPassword(m_account->uuid(), u"246810"_s);
    seedSixOrders();
    WalletPage *page = nullptr;
    auto window = open(page);
    QVERIFY(walletPageWaitUntil([&] { return page->balanceText() == u"¥1234.50"_s; }));
    idle(m_account->clock());
    QVERIFY(saveScreenshot(*window, u"wallet_home"_s + suffix));
    // The second of the three shown cards, so the picture has a resting card above and below it.
    auto *card = page->findChild<QWidget *>(u"order_4"_s);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(card->width() - 30, 30));
    // One move of 100 pixels to the left without a release, so the card stays displaced while the
    // picture is taken.
    QMouseEvent move(QEvent::MouseMove, QPointF(card->width() - 130, 30), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
    QVERIFY(saveScreenshot(*window, u"wallet_home_swipe"_s + suffix));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() - 130, 30));
    WalletPage *embedded = nullptr;
    auto panel = open(embedded, Presentation::Embedded);
    idle(m_account->clock());
    QVERIFY(saveScreenshot(*panel, u"wallet_home_embedded"_s + suffix));
    // The theme service is shared by the whole process, so the theme is put back to light for what
    // runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// As the Q_OBJECT class lives in this .cpp, the moc output is included below it.
NIMBREL_TEST_MAIN(TestWalletPage)
#include "tst_wallet_page.moc"
