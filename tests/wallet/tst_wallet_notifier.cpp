/*
 * Runs the wallet state holder of one signed-in account through loads, payments, password saves
 * and sign-out, and checks both the state it shows and the requests it sends. Each test gets a
 * fresh account and server from init, with a balance of 100 and a known PIN. A test usually
 * scripts a reply with an override, starts a coroutine on the holder, and then compares state or
 * counts requests. Where timing matters it hangs a reply, waits until the request has arrived,
 * looks at the state in between, and releases the reply before awaiting the task. That order
 * matters: awaiting a task whose reply is still held would block.
 */
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/state/account_session.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/wallet/providers/wallet_provider.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// Serves as the right PIN in the tests and as the text that must not appear in the logs. Tests
// that want a refusal pass 000000 instead.
const QString kWalletNotifierPin = u"135790"_s;

// Runs the event loop until the coroutine ends and hands back its result. It takes an rvalue, so a
// task kept in a variable has to be moved in, which marks the point where a test stops working
// alongside it.
template <typename T> T walletNotifierWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// A ledger page of `count` entries.
Json walletNotifierPage(int count)
{
    // Starting from an explicit array makes a count of 0 an empty list, which the "0 ends it" row
    // needs.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(
            {{"id", i + 1}, {"type", "refund"}, {"amount", 1.5}, {"created_at", "2024-05-01T12:30:05Z"}});
    }
    return {{"list", list}};
}

} // namespace

// The wallet's state holder against the local server, with replies held back where the order of
// events matters.
class TestWalletNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void visibleLoadSetsTheWalletAndClearsTheError();
    void failedLoads_data();
    void failedLoads();
    void silentLoadKeepsTheErrorAndJoinsNoVisibleLoad();
    void ledgerPages_data();
    void ledgerPages();
    void noNextPageWhenNoneIsLeft();
    void lockedWalletRefusesOnlyPayments();
    void secondPaymentIsRefusedUntilTheReloadEnds();
    void saveDuringALoadFetchesAgainAfterIt();
    void replyAfterSignOutChangesNothing();
    void verifyIsTrueOnlyForAValidFlag_data();
    void verifyIsTrueOnlyForAValidFlag();
    void logsHoldNoPin();

private:
    // Reads the provider at each call, so after a sign-out it yields the new session's holder. A
    // test that needs the old one must take its address beforehand.
    WalletNotifier &wallet() { return m_account->container().read(walletProvider); }
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    // Counts the requests recorded since the test began or since the last clearRequests.
    int count(QByteArrayView method, const QString &path) const
    {
        return int(m_account->server()->requestsTo(method, path).size());
    }

    std::unique_ptr<SignedInAccount> m_account;
    // Bob's user id, the receiver in the transfers.
    QString m_bob;
    // A private chat between the account and Bob, where the red packets are sent.
    QString m_chat;
};

// Qt Test runs this before each test and each data row, so no balance, override or request count
// carries over from one row to the next.
void TestWalletNotifier::init()
{
    // The expected texts of the app's own errors are English. Messages from the server are
    // compared as the server words them.
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    m_account->server().signIn(u"bob"_s);
    m_bob = m_account->server().userId(u"bob"_s);
    m_chat = m_account->server().backend().addPrivateChat(m_account->uuid(), m_bob);
    // The amount is in cents: 10000 gives the balance of 100 that the tests start from.
    desk().post(m_account->uuid(), u"recharge"_s, 10000, std::nullopt, m_account->clock().now());
    desk().setPayPassword(m_account->uuid(), kWalletNotifierPin);
}

void TestWalletNotifier::cleanup()
{
    m_account.reset();
}

void TestWalletNotifier::visibleLoadSetsTheWalletAndClearsTheError()
{
    // Leaves an error in the state for the visible load to clear. No wallet has been loaded yet,
    // which does not stop a payment from being sent.
    walletNotifierWait(wallet().transfer(u"000000"_s, m_bob, std::nullopt, 1)); // refused by the server
    QCOMPARE(wallet().state().error, u"支付密码错误"_s);
    // The last argument limits the override to one request; later ones get the desk's own answer
    // again.
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    QCoro::Task<> loading = wallet().loadWallet();
    // Makes sure the request is out before the state is examined and the reply released.
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s));
    QVERIFY(wallet().state().isLoading);
    QVERIFY(!wallet().state().error);
    // Released without a reply of its own, the request is answered from the desk, hence the
    // balance of 100 below.
    server().releaseHanging();
    walletNotifierWait(std::move(loading));
    QVERIFY(!wallet().state().isLoading);
    QCOMPARE(wallet().state().wallet->balance, Decimal(100));
    QVERIFY(wallet().state().wallet->hasPayPassword);
}

// Each row is a reply that yields no wallet, with the error it must leave. A code of 0 is not
// enough: without data the server's message becomes the error, even when that is an empty string.
// Data that can't be parsed gives the app's general text instead.
void TestWalletNotifier::failedLoads_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << uR"({"code":500,"message":"down"})"_s << u"down"_s;
    QTest::newRow("no data") << uR"({"code":0,"message":"empty"})"_s << u"empty"_s;
    QTest::newRow("no data, no message") << uR"({"code":0})"_s << u""_s;
    QTest::newRow("unreadable") << uR"({"code":0,"data":{"balance":"x"}})"_s
                                << u"An unknown error occurred"_s;
}

void TestWalletNotifier::failedLoads()
{
    QFETCH(QString, reply);
    QFETCH(QString, error);
    // Loads a good wallet first, so there is something that a failed load could wrongly replace.
    walletNotifierWait(wallet().loadWallet());
    const WalletInfo before = *wallet().state().wallet;
    server().override("GET", u"/wallet"_s, ServerReply::json(*parseJson(reply.toUtf8())));
    walletNotifierWait(wallet().loadWallet());
    QCOMPARE(wallet().state().wallet, before); // kept
    QCOMPARE(wallet().state().error, error);
    QVERIFY(!wallet().state().isLoading);
}

// The first half holds a silent load and checks that neither the error nor the loading flag moves.
// The second holds a visible load and checks that further loads, silent or visible, end without a
// request of their own.
void TestWalletNotifier::silentLoadKeepsTheErrorAndJoinsNoVisibleLoad()
{
    walletNotifierWait(wallet().transfer(u"000000"_s, m_bob, std::nullopt, 1));
    QVERIFY(wallet().state().error);
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    QCoro::Task<> silent = wallet().loadWallet(WalletNotifier::Visibility::Silent);
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s));
    QVERIFY(wallet().state().error); // a silent load shows nothing while it runs, the error included
    QVERIFY(!wallet().state().isLoading);
    server().releaseHanging();
    walletNotifierWait(std::move(silent));
    QVERIFY(wallet().state().wallet);

    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    QCoro::Task<> visible = wallet().loadWallet();
    // The count includes the silent load's request from above, so the visible one is the second.
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s, 2));
    walletNotifierWait(wallet().loadWallet(WalletNotifier::Visibility::Silent)); // returns at once
    // If this call waited for the running load it would not come back, because the reply is
    // released further down.
    walletNotifierWait(wallet().loadWallet());
    QCOMPARE(count("GET", u"/wallet"_s), 2);
    server().releaseHanging();
    walletNotifierWait(std::move(visible));
    QVERIFY(!wallet().state().error);
}

// A page of 20 entries counts as full and means that there may be more; 19 or 0 ends the ledger.
void TestWalletNotifier::ledgerPages_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("more");
    QTest::newRow("19 ends it") << 19 << false;
    QTest::newRow("20 asks again") << 20 << true;
    QTest::newRow("0 ends it") << 0 << false;
}

void TestWalletNotifier::ledgerPages()
{
    QFETCH(int, first);
    QFETCH(bool, more);
    server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(walletNotifierPage(first)), 1);
    walletNotifierWait(wallet().loadTransactions());
    QCOMPARE(wallet().state().transactions.size(), first);
    QCOMPARE(wallet().state().hasMoreTransactions, more);
    QCOMPARE(wallet().state().transactionPage, 1);
    // Used up in the row with 20 entries alone. With 19 or 0 the next call sends nothing and this
    // reply stays unasked.
    server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(walletNotifierPage(0)), 1);
    walletNotifierWait(wallet().loadTransactions(WalletNotifier::LedgerPage::Next));
    // After a first page of 20 the second request brings an empty page, which ends the ledger
    // without dropping the 20 entries already held.
    QCOMPARE(count("GET", u"/wallet/transactions"_s), more ? 2 : 1);
    QCOMPARE(wallet().state().hasMoreTransactions, false);
    QCOMPARE(wallet().state().transactions.size(), first);
    // The page asked for last: 2 if a next page was fetched, otherwise still the 1 of the first
    // load.
    QCOMPARE(m_account->server()->requests().last().query.queryItemValue(u"page"_s), more ? u"2"_s : u"1"_s);
}

// A full page of 20 and then a page of 3 are joined to 23 entries at page 2. As 3 is less than a
// full page, a further request for the next page must do nothing at all.
void TestWalletNotifier::noNextPageWhenNoneIsLeft()
{
    server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(walletNotifierPage(20)), 1);
    walletNotifierWait(wallet().loadTransactions());
    server().override("GET", u"/wallet/transactions"_s, ServerReply::ok(walletNotifierPage(3)), 1);
    walletNotifierWait(wallet().loadTransactions(WalletNotifier::LedgerPage::Next));
    QCOMPARE(wallet().state().transactions.size(), 23);
    QCOMPARE(wallet().state().transactionPage, 2);
    walletNotifierWait(wallet().transfer(u"000000"_s, m_bob, std::nullopt, 1));
    // The error is kept to show that the idle call below doesn't clear it as a real load would.
    // The check that it is set stops two empty values from passing as equal.
    const std::optional<QString> error = wallet().state().error;
    QVERIFY(error);
    walletNotifierWait(wallet().loadTransactions(WalletNotifier::LedgerPage::Next));
    QCOMPARE(count("GET", u"/wallet/transactions"_s), 2);
    QCOMPARE(wallet().state().error, error);
    // refresh empties, then loads the first page again.
    walletNotifierWait(wallet().refresh());
    QCOMPARE(wallet().state().transactions.size(), 1); // the desk's own ledger: the first recharge
    QCOMPARE(wallet().state().transactionPage, 1);
    QVERIFY(!wallet().state().error);
}

void TestWalletNotifier::lockedWalletRefusesOnlyPayments()
{
    desk().account(m_account->uuid()).locked = true;
    // The holder learns of the lock from a load, so the lock has to be fetched before the payments
    // are tried.
    walletNotifierWait(wallet().loadWallet());
    QVERIFY(wallet().state().wallet->isLocked);
    // Drops the load's own request, so that the empty list below proves the three payments were
    // refused without asking the server.
    server().clearRequests();
    QVERIFY(!walletNotifierWait(
        wallet().sendRedPacket(m_chat, u"hi"_s, kWalletNotifierPin, 1, RedPacketType::Normal, 1)));
    QCOMPARE(wallet().state().error, u"Wallet is locked"_s);
    QVERIFY(!walletNotifierWait(wallet().transfer(kWalletNotifierPin, m_bob, std::nullopt, 1)));
    QVERIFY(!walletNotifierWait(wallet().createWithdrawRequest(u"{}"_s, 1, kWalletNotifierPin, 1)));
    QCOMPARE(wallet().state().error, u"Wallet is locked"_s);
    QVERIFY(server().requests().isEmpty());
    QVERIFY(walletNotifierWait(wallet().recharge(5)));
    // The new PIN comes first, then the current one.
    QVERIFY(walletNotifierWait(wallet().setPayPassword(u"111111"_s, kWalletNotifierPin)));
    QCOMPARE(count("POST", u"/wallet/recharge"_s), 1);
    QCOMPARE(count("POST", u"/wallet/pay-password"_s), 1);
}

// Holds first the send and then the wallet reload that follows it, and tries another payment
// during each. Both must be refused before they reach the server.
void TestWalletNotifier::secondPaymentIsRefusedUntilTheReloadEnds()
{
    server().override("POST", u"/wallet/red-packet/send"_s, ServerReply::hang(), 1);
    QCoro::Task<std::optional<RedPacketInfo>> sending = wallet().sendRedPacket(
        m_chat, u"hi"_s, kWalletNotifierPin, 1, RedPacketType::Normal, Decimal::fromCents(888));
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/red-packet/send"_s));
    QVERIFY(!walletNotifierWait(wallet().transfer(kWalletNotifierPin, m_bob, std::nullopt, 1)));
    QCOMPARE(wallet().state().error, u"Operation in progress, please wait"_s);

    // Through the reload after the send, too.
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    // Lets the send finish. The hang for the reload is set before this, or the reload could be
    // answered before the test looks.
    server().releaseHanging();
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s));
    QVERIFY(!walletNotifierWait(wallet().createWithdrawRequest(u"{}"_s, 1, kWalletNotifierPin, 1)));
    QCOMPARE(wallet().state().error, u"Operation in progress, please wait"_s);
    server().releaseHanging();
    const std::optional<RedPacketInfo> sent = walletNotifierWait(std::move(sending));
    QVERIFY(sent);
    QCOMPARE(sent->totalAmount, Decimal::fromCents(888));
    QCOMPARE(count("POST", u"/wallet/transfer/send"_s), 0);
    QCOMPARE(count("POST", u"/wallet/withdraw"_s), 0);
    // 100.00 less 8.88 leaves 91.12, so the refused payments took nothing.
    QCOMPARE(wallet().state().wallet->balance, Decimal::fromCents(10000 - 888));
    // Free again.
    QVERIFY(walletNotifierWait(wallet().transfer(kWalletNotifierPin, m_bob, std::nullopt, 1)));
}

void TestWalletNotifier::saveDuringALoadFetchesAgainAfterIt()
{
    // Takes away the PIN set in init, so that the save below changes what the wallet reports.
    desk().account(m_account->uuid()).payPasswordHash.clear();
    server().override("GET", u"/wallet"_s, ServerReply::hang(), 1);
    QCoro::Task<> loading = wallet().loadWallet(); // asked before the save: no pay password yet
    QVERIFY(m_account->server().waitForRequests("GET", u"/wallet"_s));
    QCoro::Task<bool> saving = wallet().setPayPassword(kWalletNotifierPin, std::nullopt);
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/pay-password"_s));
    // Gives a reload that didn't wait its chance to go out, so the count of 1 means something.
    drainEvents();
    QCOMPARE(count("GET", u"/wallet"_s), 1); // waits for the running load
    // The held load answers with the state from before the save. Had the save settled for this
    // reply, hasPayPassword would end up false; the second request brings it to true.
    server().releaseHanging(ServerReply::ok({{"id", 1}, {"balance", 100.0}, {"has_pay_password", false}}));
    QVERIFY(walletNotifierWait(std::move(saving)));
    walletNotifierWait(std::move(loading));
    QCOMPARE(count("GET", u"/wallet"_s), 2);
    QVERIFY(wallet().state().wallet->hasPayPassword);
}

void TestWalletNotifier::replyAfterSignOutChangesNothing()
{
    // Kept because wallet() gives another holder once the session has ended.
    WalletNotifier *before = &wallet();
    walletNotifierWait(before->loadWallet());
    server().override("POST", u"/wallet/transfer/send"_s, ServerReply::hang(), 1);
    QCoro::Task<std::optional<TransferInfo>> sending =
        before->transfer(kWalletNotifierPin, m_bob, std::nullopt, 1);
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/transfer/send"_s));
    endAccountSession(m_account->container());
    WalletNotifier &fresh = wallet();
    QCOMPARE(fresh.state(), WalletState{});
    // A reply with code 1 and a message would normally leave an error in the state, so a leak into
    // the new holder would show.
    server().releaseHanging(ServerReply::envelope(1, u"late"_s));
    QVERIFY(!walletNotifierWait(std::move(sending)));
    drainEvents();
    QCOMPARE(fresh.state(), WalletState{});
    // The one request is the load at the start: the late reply set off no reload.
    QCOMPARE(count("GET", u"/wallet"_s), 1);
    // The new holder is not held by the old operation's flag.
    QVERIFY(walletNotifierWait(fresh.transfer(kWalletNotifierPin, m_bob, std::nullopt, 1)));
}

// The answer is true for a code of 0 with a boolean true. In "refused" the flag is true but the
// code is 1, and in "not a flag" the number 1 is not taken for true.
void TestWalletNotifier::verifyIsTrueOnlyForAValidFlag_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << uR"({"code":0,"data":{"valid":true}})"_s << true;
    QTest::newRow("invalid") << uR"({"code":0,"data":{"valid":false}})"_s << false;
    QTest::newRow("no data") << uR"({"code":0})"_s << false;
    QTest::newRow("refused") << uR"({"code":1,"data":{"valid":true}})"_s << false;
    QTest::newRow("not a flag") << uR"({"code":0,"data":{"valid":1}})"_s << false;
}

void TestWalletNotifier::verifyIsTrueOnlyForAValidFlag()
{
    QFETCH(QString, reply);
    QFETCH(bool, valid);
    walletNotifierWait(wallet().loadWallet());
    // Taken after a load, so the comparison covers a filled wallet. Even a failed check must leave
    // no error here, since the result is the return value alone.
    const WalletState before = wallet().state();
    server().override("POST", u"/wallet/verify-password"_s, ServerReply::json(*parseJson(reply.toUtf8())));
    QCOMPARE(walletNotifierWait(wallet().verifyPayPassword(kWalletNotifierPin)), valid);
    QCOMPARE(wallet().state(), before);
}

void TestWalletNotifier::logsHoldNoPin()
{
    // Declared before the sink, so it is still there when the sink is taken down at the end of the
    // test.
    QStringList lines;
    const ScopedLogSink sink([&lines](const QString &line) { lines << line; });
    QVERIFY(walletNotifierWait(
        wallet().sendRedPacket(m_chat, u"hi"_s, kWalletNotifierPin, 1, RedPacketType::Normal, 1)));
    QVERIFY(walletNotifierWait(wallet().verifyPayPassword(kWalletNotifierPin)));
    QVERIFY(walletNotifierWait(wallet().createWithdrawRequest(u"{}"_s, 1, kWalletNotifierPin, 1)));
    // Text where a boolean belongs makes the check fail and log, which covers the error path too.
    server().override("POST", u"/wallet/verify-password"_s, ServerReply::ok({{"valid", "yes"}}));
    QVERIFY(!walletNotifierWait(wallet().verifyPayPassword(kWalletNotifierPin)));
    // Shows that the sink really caught lines; on an empty list the loop below would pass without
    // checking anything.
    QVERIFY(lines.join(u'\n').contains(u"[Wallet] Verify pay password error: "_s));
    for (const QString &line : std::as_const(lines)) {
        QVERIFY2(!line.contains(kWalletNotifierPin), qPrintable(line));
    }
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
NIMBREL_TEST_MAIN(TestWalletNotifier)
#include "tst_wallet_notifier.moc"
