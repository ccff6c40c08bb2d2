/*
 * Drives the wallet's transaction list page with canned ledger replies and checks what the page,
 * the wallet provider and the server's request log show afterwards. A test queues its replies
 * first, then opens the page in a window, because opening it sends the first ledger request. After
 * that it waits on a condition instead of a fixed delay, and counts requests to prove that paging
 * did or did not go on. The signed-in account, with its server, clock and provider container, is
 * rebuilt around each test, so nothing loaded or counted carries over. Time texts are also checked
 * directly through the formatting function, with a fixed current time.
 */
#include "support/conversation_screen.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/wallet/models/transaction.h>
#include <features/wallet/models/wallet_time.h>
#include <features/wallet/pages/transaction_list_page.h>
#include <features/wallet/providers/wallet_provider.h>
#include <features/wallet/utils/ledger_format.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;

namespace {

// Gives up after 10 seconds and returns false, so the call has to sit inside QVERIFY or a timeout
// passes unnoticed.
bool transactionListPageWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// A missing remark is sent as an explicit JSON null, not left out and not as an empty string.
Json entry(int id, const char *type, double amount, const QString &createdAt, const char *remark = nullptr)
{
    return {{"id", id},
            {"type", type},
            {"amount", amount},
            {"remark", remark ? Json(remark) : Json(nullptr)},
            {"created_at", createdAt.toStdString()}};
}

// Row i gets id firstId + i, amount 10 + i and the type at i % 5; odd rows carry a remark. With
// the default firstId, i = 6 gives id 7, "withdraw", 16 and no remark. A count of 0 gives an empty
// list. The reply holds no total and no has-more flag, so the number of rows is all the client can
// judge the end of the ledger by.
Json transactionListPagePage(int count, int firstId = 1)
{
    Json list = Json::array();
    const char *types[] = {"recharge", "withdraw", "transfer_out", "transfer_in", "red_packet_send"};
    for (int i = 0; i < count; ++i) {
        list.push_back(
            entry(firstId + i, types[i % 5], 10 + i, u"2026-01-14T08:30:00Z"_s, i % 2 ? "Lunch" : nullptr));
    }
    return {{"list", list}};
}

} // namespace

// The ledger page against the local server: its bodies, paging by scrolling, the rows' texts.
class TestTransactionListPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void timeText_data();
    void timeText();
    void fullPageThenEmptyPageEndsThePaging();
    void aShortFirstPageEndsThePagingAtOnce();
    void rowsThatDoNotFillTheWindowAskForNothing();
    void emptyAndLoadingBodies();
    void aSecondVisitShowsTheEntriesAtOnce();
    void signAndColourByType_data();
    void signAndColourByType();
    void rowTimeFollowsTheClock();
    void screenshots_data();
    void screenshots();

private:
    server::LocalServer &server() { return m_account->server().server(); }
    int ledgerRequests()
    {
        // Counts since init(), so a test that opens the page twice sees the requests of both
        // visits added up.
        return int(m_account->server()->requestsTo("GET", u"/wallet/transactions"_s).size());
    }
    // Answers the next ledger requests with these replies, in order.
    void answerLedger(const QList<Json> &pages)
    {
        // Registered back to front: the override added last is used first, so the first page has
        // to go in last. Each one serves a single request.
        for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
            server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(*it), 1);
        }
    }
    // Hands the page back through the reference while the caller keeps the window. The tests use
    // that pointer only as long as the returned window lives. In this body the parameter hides the
    // free function of the same name.
    std::unique_ptr<QWidget> open(TransactionListPage *&transactionListPagePage, QSize size = {420, 500})
    {
        transactionListPagePage = new TransactionListPage;
        return showInWindow(transactionListPagePage, size);
    }
    // Waits for the provider's loading flag to drop, which a failed request does too, so true
    // means finished and not succeeded.
    bool loaded()
    {
        return transactionListPageWaitUntil(
            [&] { return !m_account->container().read(walletProvider).state().isTransactionsLoading; });
    }

    std::unique_ptr<SignedInAccount> m_account;
};

void TestTransactionListPage::init()
{
    // The tests compare English texts such as "Yesterday" and "No transactions yet", so the
    // language is pinned before any page exists.
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
}

void TestTransactionListPage::cleanup()
{
    // The windows are locals of the test functions, so they are already destroyed when the account
    // they read from goes.
    m_account.reset();
}

void TestTransactionListPage::timeText_data()
{
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("expected");
    // Now is 2026-03-10 12:00 UTC.
    QTest::newRow("same hour") << u"2026-03-10T11:05:00Z"_s << u"11:05"_s;
    // The bands go by elapsed time, not by calendar day: 23 hours back is the previous date yet
    // shows the bare time, and 47 hours back is two dates earlier yet still reads "Yesterday".
    QTest::newRow("23 h") << u"2026-03-09T13:00:00Z"_s << u"13:00"_s;
    QTest::newRow("30 h") << u"2026-03-09T06:00:00Z"_s << u"Yesterday 06:00"_s;
    QTest::newRow("47 h") << u"2026-03-08T13:00:00Z"_s << u"Yesterday 13:00"_s;
    QTest::newRow("6 d") << u"2026-03-04T09:00:00Z"_s << u"6d ago"_s;
    // 7 days and 3 hours back, past the day count, so the month and day appear without a year,
    // even for the December row below.
    QTest::newRow("7 d") << u"2026-03-03T09:00:00Z"_s << u"3/3"_s;
    QTest::newRow("months") << u"2025-12-25T09:00:00Z"_s << u"12/25"_s;
    // A time ahead of now shows as a bare clock time however far ahead it is.
    QTest::newRow("ahead by a day") << u"2026-03-11T15:30:00Z"_s << u"15:30"_s;
    QTest::newRow("ahead by three days") << u"2026-03-13T08:00:00Z"_s << u"08:00"_s;
    // 13:45 at +02:00 is 11:45 UTC, and the text uses the UTC value.
    QTest::newRow("offset shown in UTC") << u"2026-03-10T13:45:00+02:00"_s << u"11:45"_s;
}

void TestTransactionListPage::timeText()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, expected);
    const std::optional<WalletTime> time = WalletTime::parse(createdAt);
    QVERIFY(time);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    QCOMPARE(ledgerTimeText(*time, now), expected);
}

void TestTransactionListPage::fullPageThenEmptyPageEndsThePaging()
{
    answerLedger({transactionListPagePage(20), transactionListPagePage(0)});
    TransactionListPage *p = nullptr;
    auto window = open(p);
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 20; }));
    QVERIFY(loaded());
    QCOMPARE(ledgerRequests(), 1);
    QScrollBar *bar = p->list()->verticalScrollBar();
    QVERIFY(bar->maximum() > TransactionListPage::kLoadMoreDistance);
    // Stops 10 pixels outside the load distance, so the next check proves that scrolling alone
    // does not ask for a page.
    bar->setValue(bar->maximum() - TransactionListPage::kLoadMoreDistance - 10); // not near enough
    // Lets pending work run first; without it the unchanged count would prove nothing, as a
    // request might still be on its way.
    idle(m_account->clock());
    QCOMPARE(ledgerRequests(), 1);
    bar->setValue(bar->maximum());
    QVERIFY(transactionListPageWaitUntil([&] { return ledgerRequests() == 2; }));
    QCOMPARE(m_account->server()->requestsTo("GET", u"/wallet/transactions"_s).last().queryValue(u"page"_s),
             u"2"_s);
    QVERIFY(loaded());
    QVERIFY(!m_account->container().read(walletProvider).state().hasMoreTransactions);
    QCOMPARE(p->rowCount(), 20); // the spinner row went with the answer
    // Going to the top first makes the next line a real change of value, since a scroll bar
    // signals nothing when set to the value it already has.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    idle(m_account->clock());
    QCOMPARE(ledgerRequests(), 2);
}

void TestTransactionListPage::aShortFirstPageEndsThePagingAtOnce()
{
    // One row below the 20 that count as a full page, so the provider needs no second, empty
    // answer to know the ledger has ended.
    answerLedger({transactionListPagePage(19)});
    TransactionListPage *p = nullptr;
    auto window = open(p);
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 19; }));
    QVERIFY(loaded());
    QScrollBar *bar = p->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    idle(m_account->clock());
    QCOMPARE(ledgerRequests(), 1);
}

void TestTransactionListPage::rowsThatDoNotFillTheWindowAskForNothing()
{
    answerLedger({transactionListPagePage(20)});
    TransactionListPage *p = nullptr;
    // Tall enough for all 20 rows, which leaves the scroll range at 0. More entries are still
    // expected, so the single request shows that the page does not load on without scrolling.
    auto window = open(p, {420, 1700});
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 20; }));
    QVERIFY(loaded());
    idle(m_account->clock());
    QCOMPARE(p->list()->verticalScrollBar()->maximum(), 0);
    QVERIFY(m_account->container().read(walletProvider).state().hasMoreTransactions);
    QCOMPARE(ledgerRequests(), 1);
}

void TestTransactionListPage::emptyAndLoadingBodies()
{
    // The reply is held back so that the loading body can be observed; releaseHanging() below then
    // lets the same request finish.
    server().override("GET", u"/wallet/transactions"_s, ServerReply::hang(), 1);
    TransactionListPage *p = nullptr;
    auto window = open(p);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transactions"_s));
    QCOMPARE(p->body(), TransactionListPage::Body::Loading);
    server().releaseHanging(ServerReply::ok(transactionListPagePage(0)));
    QVERIFY(transactionListPageWaitUntil([&] { return p->body() == TransactionListPage::Body::Empty; }));
    QCOMPARE(p->findChild<QLabel *>(u"transactionListEmptyText"_s)->text(), u"No transactions yet"_s);
    QCOMPARE(p->findChild<QLabel *>(u"transactionListTitle"_s)->text(), u"Transactions"_s);
    // A failed first page with nothing loaded: the empty body, no message.
    server().override("GET", u"/wallet/transactions"_s, ServerReply::failure(500, 500, u"down"_s), 1);
    TransactionListPage *again = nullptr;
    auto second = open(again);
    // The empty body is already there from the first visit, so the test waits for the second
    // request before judging the result.
    QVERIFY(transactionListPageWaitUntil([&] { return ledgerRequests() == 2; }));
    QVERIFY(loaded());
    QCOMPARE(again->body(), TransactionListPage::Body::Empty);
    QVERIFY(snackText(again).isEmpty());
}

void TestTransactionListPage::aSecondVisitShowsTheEntriesAtOnce()
{
    answerLedger({transactionListPagePage(5)});
    {
        TransactionListPage *p = nullptr;
        auto window = open(p);
        QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 5; }));
        QVERIFY(loaded());
    }
    server().override("GET", u"/wallet/transactions"_s, ServerReply::hang(), 1);
    TransactionListPage *p = nullptr;
    auto window = open(p);
    QCOMPARE(p->body(), TransactionListPage::Body::List);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet/transactions"_s, 2));
    QCOMPARE(p->rowCount(), 6); // the entries and the spinner row
    // Ids from 100 differ from the earlier 1 to 5. Ending at 3 rows and not 8 shows that a
    // refreshed first page replaces the old entries.
    server().releaseHanging(ServerReply::ok(transactionListPagePage(3, 100)));
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 3; }));
}

void TestTransactionListPage::signAndColourByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("green");
    QTest::newRow("recharge") << u"recharge"_s << 12.5 << u"+12.50"_s << true;
    QTest::newRow("withdraw") << u"withdraw"_s << 20.0 << u"20.00"_s << false;
    QTest::newRow("transfer out") << u"transfer_out"_s << 3.0 << u"3.00"_s << false;
    QTest::newRow("transfer in") << u"transfer_in"_s << 3.0 << u"+3.00"_s << true;
    QTest::newRow("packet sent") << u"red_packet_send"_s << 8.88 << u"8.88"_s << false;
    QTest::newRow("packet received") << u"red_packet_receive"_s << 1234.5 << u"+1234.50"_s << true;
    QTest::newRow("refund") << u"refund"_s << 5.0 << u"+5.00"_s << true;
    QTest::newRow("system top-up") << u"admin_recharge"_s << 1.0 << u"+1.00"_s << true;
    // The minus comes from the amount itself; outgoing types with a positive amount get no sign,
    // as in the withdraw row.
    QTest::newRow("system deduction, negative") << u"admin_deduct"_s << -2.5 << u"-2.50"_s << false;
    QTest::newRow("rejected top-up") << u"recharge_rejected"_s << 0.0 << u"0.00"_s << false;
}

void TestTransactionListPage::signAndColourByType()
{
    QFETCH(QString, type);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QFETCH(bool, green);
    answerLedger({Json{
        {"list", Json::array({entry(7, type.toUtf8().constData(), amount, u"2026-01-15T08:00:00Z"_s)})}}});
    TransactionListPage *p = nullptr;
    auto window = open(p);
    // The row count can be right before the row's widget exists, so both are awaited before the
    // widget is used.
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 1 && p->list()->rowWidget(0); }));
    QWidget *row = p->list()->rowWidget(0);
    QCOMPARE(row->property("amountText").toString(), text);
    const QColor colour = row->property("amountColor").value<QColor>();
    // Compares two booleans, so the rows marked false only require some colour other than this
    // green.
    QCOMPARE(colour == QColor(0x07, 0xC1, 0x60), green);
}

void TestTransactionListPage::rowTimeFollowsTheClock()
{
    const QDateTime now = m_account->clock().now().toUTC();
    // Thirty hours before the account's clock falls in the "Yesterday" band whatever the time of
    // day, so the expected text can be built from the same instant.
    const QString thirtyHours = formatIsoTime(now.addSecs(-30 * 3600));
    answerLedger({Json{{"list", Json::array({entry(1, "refund", 1, thirtyHours)})}}});
    TransactionListPage *p = nullptr;
    auto window = open(p);
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 1 && p->list()->rowWidget(0); }));
    QCOMPARE(p->list()->rowWidget(0)->property("timeText").toString(),
             u"Yesterday "_s + now.addSecs(-30 * 3600).time().toString(u"HH:mm"_s));
}

void TestTransactionListPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestTransactionListPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    const QDateTime now = m_account->clock().now().toUTC();
    const char *types[] = {"recharge",        "withdraw",           "transfer_out", "transfer_in",
                           "red_packet_send", "red_packet_receive", "refund",       "admin_recharge",
                           "admin_deduct",    "recharge_rejected"};
    const char *remarks[] = {nullptr, nullptr, "Dinner",        "Taxi share", "Good luck",
                             nullptr, nullptr, "Welcome bonus", "Adjustment", "The slip is unreadable"};
    // Hours before now, spread over the time formats: 2 and 20 are under a day, 30 is in the
    // "Yesterday" band, 150 is 6 days and 6 hours, and 200 upwards is past a week.
    const qint64 ages[] = {2, 20, 30, 50, 80, 130, 150, 200, 400, 900};
    Json list = Json::array();
    for (int i = 0; i < 10; ++i) {
        list.push_back(
            entry(i + 1, types[i], 10.5 * (i + 1), formatIsoTime(now.addSecs(-ages[i] * 3600)), remarks[i]));
    }
    answerLedger({Json{{"list", list}}});
    TransactionListPage *p = nullptr;
    auto window = open(p, {420, 800});
    QVERIFY(transactionListPageWaitUntil([&] { return p->rowCount() == 10; }));
    idle(m_account->clock());
    QVERIFY(saveScreenshot(*window, u"wallet_bills"_s + suffix));
    TransactionListPage *empty = nullptr;
    // The provider still holds the ten entries from the first page, so the empty body appears only
    // once this reply has replaced them.
    server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(transactionListPagePage(0)), 1);
    auto other = open(empty, {420, 800});
    QVERIFY(transactionListPageWaitUntil([&] { return empty->body() == TransactionListPage::Body::Empty; }));
    QVERIFY(saveScreenshot(*other, u"wallet_bills_empty"_s + suffix));
    // The theme service is shared by the whole process, so the dark mode would otherwise last
    // beyond this test.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// The class has Q_OBJECT inside a .cpp file, so its generated moc code must be included below,
// after the class definition, or the program does not link.
NIMBREL_TEST_MAIN(TestTransactionListPage)
#include "tst_transaction_list_page.moc"
