/*
 * Runs the wallet service against a local server and checks both ends: the request that goes out
 * and the value each reply turns into. Each test gets a new signed-in account for alice, a second
 * user bob and a private chat between the two. Table rows name a call by a word; run() maps that
 * word to a service call with fixed arguments and folds the reply, whatever its type, into a plain
 * Outcome. Some tests replace the reply of a route with a prepared one, while others let the
 * server's wallet desk keep the books and compare balances in cents. The last two follow an
 * expired token through its renewal and, where that is refused, to the sign-out.
 */
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/api/auth_service.h>
#include <core/utils/json.h>
#include <core/utils/json_decimal.h>
#include <features/wallet/services/wallet_service.h>

#include <QTest>

#include <QCoroTask>

#include <functional>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// Used by the calls in run() and by the desk's setup. The expected request bodies spell the same
// digits out, so a change here has to be made in those rows too.
const QString kWalletServicePin = u"135790"_s;

// QCoro::waitFor runs an event loop until the task is done, so a test can be written as a plain
// sequence while network events are still handled.
template <typename T> T walletServiceWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// For amounts known to be readable: the optional is dereferenced unchecked, so the text must be
// one that parse() accepts.
Decimal amount(QStringView text)
{
    return *Decimal::parse(text);
}

// What a reply came to: the code, the message and a short account of the data.
struct Outcome {
    // Zero is success and other server codes pass through as they are. The tables use -1 for a
    // reply that could not be read, and run() returns -2 for a call it does not know.
    qint64 code = 0;
    QString message;
    QString data; // "none", a count of entries, a flag, ...
};

// Callers name T themselves, because a lambda is not yet a std::function and template deduction
// does not look through that conversion. describe runs only when there is data, so it may rely on
// a real value; without data the text is "none".
template <typename T>
Outcome outcomeOf(const ApiResponse<T> &reply, const std::function<QString(const T &)> &describe)
{
    return {reply.code, reply.message.value_or(QString()), reply.data ? describe(*reply.data) : u"none"_s};
}

// Describes a list by its size alone. An empty list gives "0 entries", which stays distinct from
// "none", the text for no list at all.
template <typename T> QString entries(const QList<T> &list)
{
    return u"%1 entries"_s.arg(list.size());
}

} // namespace

// The wallet's calls against the local server: what goes out and what each reply shape becomes.
class TestWalletService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requestsAsTheServerExpects_data();
    void requestsAsTheServerExpects();
    void replyShapes_data();
    void replyShapes();
    void paymentsMoveBalancesAndPostTheCard();
    void refusedPayments_data();
    void refusedPayments();
    void cardFetchRenewsOnceThroughTheSharedClient();
    void failedRenewalOfACardFetchSignsOut();

private:
    // Looked up through the current account at each use. init() builds a new account per test, so
    // a reference kept from an earlier one would dangle.
    WalletService &service() { return m_account->container().read(walletServiceProvider); }
    // The server's side of the wallet. Tests use it to prepare balances and to inspect the books
    // without going through the client being tested.
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    // Runs one call by its name, as a row of a table names it.
    Outcome run(const QString &call);

    // The service, the desk and the server are all reached through this object, so nothing
    // obtained from them may be used after cleanup().
    std::unique_ptr<SignedInAccount> m_account;
    // The id the server gave bob, and below it the id of the chat with him; both are set anew by
    // init() and belong to the current server only.
    QString m_bob;
    QString m_chat;
};

void TestWalletService::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    // A failed check in init() makes QTest skip the test function, so no test runs on an account
    // that is not ready.
    QVERIFY(m_account->isReady());
    // Bob has to be signed in before his id is looked up by name, and the chat in turn needs the
    // ids of both users.
    m_account->server().signIn(u"bob"_s);
    m_bob = m_account->server().userId(u"bob"_s);
    m_chat = m_account->server().backend().addPrivateChat(m_account->uuid(), m_bob);
}

void TestWalletService::cleanup()
{
    // Ends this account before the next init() creates its own, so two of them do not exist side
    // by side.
    m_account.reset();
}

Outcome TestWalletService::run(const QString &call)
{
    WalletService &s = service();
    const auto flag = [](const bool &b) { return b ? u"true"_s : u"false"_s; };
    const auto object = [](const Json &j) { return dumpJsonText(j); };
    if (call == u"getWallet") {
        return outcomeOf<WalletInfo>(walletServiceWait(s.getWallet()),
                                     [](const WalletInfo &w) { return w.balance.toString(); });
    }
    if (call == u"setPayPassword") {
        return outcomeOf<Json>(walletServiceWait(s.setPayPassword(kWalletServicePin, std::nullopt)), object);
    }
    if (call == u"changePayPassword") {
        // The second argument is the old password. With std::nullopt, as in the call before, the
        // body has no old_password; with a value the same route carries both.
        return outcomeOf<Json>(walletServiceWait(s.setPayPassword(kWalletServicePin, u"000000"_s)), object);
    }
    if (call == u"verifyPayPassword") {
        // This call returns a reply together with a separate failure. A failure replaces the data
        // text, so a row can tell a check that went wrong from one that simply answered false.
        const PayPasswordCheck check = walletServiceWait(s.verifyPayPassword(kWalletServicePin));
        Outcome out = outcomeOf<bool>(check.reply, flag);
        if (check.failure) {
            out.data = u"failure"_s;
        }
        return out;
    }
    if (call == u"recharge") {
        // A whole number is passed here and a Decimal in the next call; both have to leave as JSON
        // decimals.
        return outcomeOf<Json>(walletServiceWait(s.recharge(10)), object);
    }
    if (call == u"rechargeHalf") {
        return outcomeOf<Json>(walletServiceWait(s.recharge(amount(u"12.5"))), object);
    }
    if (call == u"rechargeOrderBare") {
        // Neither a proof nor a remark: the first is std::nullopt, the second an empty text, and
        // the body must contain neither key.
        return outcomeOf<Json>(
            walletServiceWait(s.createRechargeOrder(1, std::nullopt, QString(), amount(u"0.01"))), object);
    }
    if (call == u"rechargeOrderFull") {
        return outcomeOf<Json>(
            walletServiceWait(s.createRechargeOrder(2, u"/uploads/p.png"_s, u"note"_s, 50)), object);
    }
    if (call == u"getRechargeOrders") {
        return outcomeOf<QList<Json>>(walletServiceWait(s.getRechargeOrders()), &entries<Json>);
    }
    if (call == u"getRechargeMethods") {
        return outcomeOf<QList<RechargeMethod>>(walletServiceWait(s.getRechargeMethods()),
                                                &entries<RechargeMethod>);
    }
    if (call == u"getWalletSettings") {
        return outcomeOf<WalletSettings>(walletServiceWait(s.getWalletSettings()),
                                         [](const WalletSettings &w) { return w.walletNotice; });
    }
    if (call == u"sendRedPacket") {
        return outcomeOf<RedPacketInfo>(
            walletServiceWait(s.sendRedPacket(u"c1"_s, u" hi "_s, kWalletServicePin, 3, RedPacketType::Lucky,
                                              amount(u"8.88"))),
            [](const RedPacketInfo &p) { return p.id; });
    }
    if (call == u"getTransactions") {
        return outcomeOf<QList<Transaction>>(walletServiceWait(s.getTransactions(2)), &entries<Transaction>);
    }
    if (call == u"transfer") {
        return outcomeOf<TransferInfo>(
            walletServiceWait(s.transfer(kWalletServicePin, u"u2"_s, std::nullopt, 20)),
            [](const TransferInfo &t) { return t.id; });
    }
    if (call == u"transferRemark") {
        return outcomeOf<TransferInfo>(
            walletServiceWait(s.transfer(kWalletServicePin, u"u2"_s, u""_s, amount(u"0.5"))),
            [](const TransferInfo &t) { return t.id; });
    }
    if (call == u"withdraw") {
        // The form data is JSON text that travels as one string inside the JSON body, so its
        // quotation marks arrive escaped.
        return outcomeOf<Json>(
            walletServiceWait(s.createWithdrawRequest(uR"({"a":"b"})"_s, 3, kWalletServicePin, 10)), object);
    }
    if (call == u"getWithdrawMethods") {
        return outcomeOf<QList<WithdrawMethod>>(walletServiceWait(s.getWithdrawMethods()),
                                                &entries<WithdrawMethod>);
    }
    if (call == u"claimRedPacket") {
        return outcomeOf<Json>(walletServiceWait(s.claimRedPacket(u"rp9"_s)), object);
    }
    if (call == u"acceptTransfer") {
        return outcomeOf<Json>(walletServiceWait(s.acceptTransfer(u"tf9"_s)), object);
    }
    if (call == u"rejectTransfer") {
        return outcomeOf<Json>(walletServiceWait(s.rejectTransfer(u"tf9"_s)), object);
    }
    // A code of its own, so a mistyped name in a table row is not mistaken for a refusal by the
    // server.
    return {-2, u"no such call"_s, {}};
}

void TestWalletService::requestsAsTheServerExpects_data()
{
    // The query and the body are compared as exact text, so the order of the keys counts, and a
    // call without a body must send none.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");
    QTest::newRow("wallet") << u"getWallet"_s << u"GET"_s << u"/wallet"_s << QString() << QString();
    QTest::newRow("set pay password") << u"setPayPassword"_s << u"POST"_s << u"/wallet/pay-password"_s
                                      << QString() << uR"({"password":"135790"})"_s;
    QTest::newRow("change pay password")
        << u"changePayPassword"_s << u"POST"_s << u"/wallet/pay-password"_s << QString()
        << uR"({"password":"135790","old_password":"000000"})"_s;
    QTest::newRow("verify") << u"verifyPayPassword"_s << u"POST"_s << u"/wallet/verify-password"_s
                            << QString() << uR"({"password":"135790"})"_s;
    QTest::newRow("recharge whole") << u"recharge"_s << u"POST"_s << u"/wallet/recharge"_s << QString()
                                    << uR"({"amount":10.0})"_s;
    QTest::newRow("recharge half") << u"rechargeHalf"_s << u"POST"_s << u"/wallet/recharge"_s << QString()
                                   << uR"({"amount":12.5})"_s;
    // The method's id stays an integer while the amount is a decimal: 1 beside 0.01 here, 2 beside
    // 50.0 in the next row.
    QTest::newRow("order without proof or remark")
        << u"rechargeOrderBare"_s << u"POST"_s << u"/wallet/recharge-order"_s << QString()
        << uR"({"method_id":1,"amount":0.01})"_s;
    QTest::newRow("order with both")
        << u"rechargeOrderFull"_s << u"POST"_s << u"/wallet/recharge-order"_s << QString()
        << uR"({"method_id":2,"amount":50.0,"proof_image":"/uploads/p.png","remark":"note"})"_s;
    QTest::newRow("orders") << u"getRechargeOrders"_s << u"GET"_s << u"/wallet/recharge-orders"_s << QString()
                            << QString();
    QTest::newRow("methods") << u"getRechargeMethods"_s << u"GET"_s << u"/wallet/recharge-methods"_s
                             << QString() << QString();
    QTest::newRow("settings") << u"getWalletSettings"_s << u"GET"_s << u"/wallet/settings"_s << QString()
                              << QString();
    QTest::newRow("red packet, greeting untrimmed")
        << u"sendRedPacket"_s << u"POST"_s << u"/wallet/red-packet/send"_s << QString()
        << uR"({"chat_id":"c1","type":"lucky","total_amount":8.88,"total_count":3,"message":" hi ","pay_password":"135790"})"_s;
    // The call names only the page; the page size of 20 is added by the service.
    QTest::newRow("ledger page") << u"getTransactions"_s << u"GET"_s << u"/wallet/transactions"_s
                                 << u"page=2&page_size=20"_s << QString();
    QTest::newRow("transfer without remark")
        << u"transfer"_s << u"POST"_s << u"/wallet/transfer/send"_s << QString()
        << uR"({"receiver_id":"u2","amount":20.0,"pay_password":"135790"})"_s;
    QTest::newRow("transfer with an empty remark")
        << u"transferRemark"_s << u"POST"_s << u"/wallet/transfer/send"_s << QString()
        << uR"({"receiver_id":"u2","amount":0.5,"remark":"","pay_password":"135790"})"_s;
    // In a raw string the backslashes stand for themselves, so this is the escaped form as it
    // appears in the bytes sent.
    QTest::newRow("withdraw")
        << u"withdraw"_s << u"POST"_s << u"/wallet/withdraw"_s << QString()
        << uR"({"method_id":3,"amount":10.0,"form_data":"{\"a\":\"b\"}","pay_password":"135790"})"_s;
    QTest::newRow("withdraw methods")
        << u"getWithdrawMethods"_s << u"GET"_s << u"/wallet/withdraw/methods"_s << QString() << QString();
    // Claiming, accepting and rejecting put the record's id into the path and send an empty body,
    // not even an empty JSON object.
    QTest::newRow("claim") << u"claimRedPacket"_s << u"POST"_s << u"/wallet/red-packet/rp9/claim"_s
                           << QString() << QString();
    QTest::newRow("accept") << u"acceptTransfer"_s << u"POST"_s << u"/wallet/transfer/tf9/accept"_s
                            << QString() << QString();
    QTest::newRow("reject") << u"rejectTransfer"_s << u"POST"_s << u"/wallet/transfer/tf9/reject"_s
                            << QString() << QString();
}

void TestWalletService::requestsAsTheServerExpects()
{
    QFETCH(QString, call);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, body);
    // Drops whatever init() caused, so that the count below speaks for this call alone.
    server().clearRequests();
    const Outcome outcome = run(call);
    // The outcome is otherwise ignored, since this test is about the request. The check only makes
    // sure that the row named a call run() knows.
    QVERIFY(outcome.code != -2);
    // Exactly one request: a retry or an extra fetch would show up here, and first() needs a list
    // that is not empty.
    QCOMPARE(server().requests().size(), 1);
    const server::ServerRequest &sent = server().requests().first();
    QCOMPARE(QString::fromLatin1(sent.method), method);
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.query.toString(), query);
    QCOMPARE(QString::fromUtf8(sent.body), body);
}

void TestWalletService::replyShapes_data()
{
    // The code column holds what the caller gets, not what the server sent: a reply that says 0
    // but whose data has the wrong shape becomes -1.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("data");
    const QString entry = uR"({"id":1,"type":"refund","amount":3,"created_at":"2024-05-01T12:30:05Z"})"_s;
    // A list of null inside the object is an empty page, while data that is null as a whole, three
    // rows down, is no data at all.
    QTest::newRow("ledger list null")
        << u"getTransactions"_s << u"/wallet/transactions"_s << uR"({"code":0,"data":{"list":null}})"_s
        << qint64(0) << u"0 entries"_s;
    // The ledger may come as a bare array or as an object with a list. The recharge orders and
    // methods below accept the bare array only and turn the object form into an error.
    QTest::newRow("ledger bare array")
        << u"getTransactions"_s << u"/wallet/transactions"_s << uR"({"code":0,"data":[%1,%1]})"_s.arg(entry)
        << qint64(0) << u"2 entries"_s;
    QTest::newRow("ledger object") << u"getTransactions"_s << u"/wallet/transactions"_s
                                   << uR"({"code":0,"data":{"list":[%1,%1],"total":2}})"_s.arg(entry)
                                   << qint64(0) << u"2 entries"_s;
    QTest::newRow("ledger no data") << u"getTransactions"_s << u"/wallet/transactions"_s
                                    << uR"({"code":0,"data":null})"_s << qint64(0) << u"none"_s;
    // One unreadable entry fails the whole reply; a shortened list is not handed out.
    QTest::newRow("ledger bad entry")
        << u"getTransactions"_s << u"/wallet/transactions"_s << uR"({"code":0,"data":[{"amount":"3"}]})"_s
        << qint64(-1) << u"none"_s;
    QTest::newRow("orders as an object")
        << u"getRechargeOrders"_s << u"/wallet/recharge-orders"_s
        << uR"({"code":0,"data":{"list":[{"id":1}]}})"_s << qint64(-1) << u"none"_s;
    // Orders stay raw JSON, so objects with quite different keys are accepted. The row after this
    // one shows that an entry still has to be an object.
    QTest::newRow("orders bare") << u"getRechargeOrders"_s << u"/wallet/recharge-orders"_s
                                 << uR"({"code":0,"data":[{"id":1},{"status":"x"}]})"_s << qint64(0)
                                 << u"2 entries"_s;
    QTest::newRow("orders of non-objects") << u"getRechargeOrders"_s << u"/wallet/recharge-orders"_s
                                           << uR"({"code":0,"data":[1]})"_s << qint64(-1) << u"none"_s;
    QTest::newRow("methods as an object") << u"getRechargeMethods"_s << u"/wallet/recharge-methods"_s
                                          << uR"({"code":0,"data":{"list":[]}})"_s << qint64(-1) << u"none"_s;
    // The first method reads well, but the list in the second one's fields fails both.
    QTest::newRow("withdraw fields as a list")
        << u"getWithdrawMethods"_s << u"/wallet/withdraw/methods"_s
        << uR"({"code":0,"data":[{"id":1,"fields":"[]"},{"id":2,"fields":[]}]})"_s << qint64(-1) << u"none"_s;
    // Code 0 without data still counts as success, so a caller has to look at the data as well as
    // the code.
    QTest::newRow("wallet without data")
        << u"getWallet"_s << u"/wallet"_s << uR"({"code":0,"message":"ok"})"_s << qint64(0) << u"none"_s;
    QTest::newRow("wallet balance as text")
        << u"getWallet"_s << u"/wallet"_s << uR"({"code":0,"data":{"balance":"1"}})"_s << qint64(-1)
        << u"none"_s;
    QTest::newRow("wallet exact balance")
        << u"getWallet"_s << u"/wallet"_s << uR"({"code":0,"data":{"balance":8.88}})"_s << qint64(0)
        << u"8.88"_s;
    // For this call null data means not valid, where the other calls report none. A missing answer
    // must not pass as a correct password.
    QTest::newRow("verify null data") << u"verifyPayPassword"_s << u"/wallet/verify-password"_s
                                      << uR"({"code":0,"data":null})"_s << qint64(0) << u"false"_s;
    QTest::newRow("verify valid") << u"verifyPayPassword"_s << u"/wallet/verify-password"_s
                                  << uR"({"code":0,"data":{"valid":true}})"_s << qint64(0) << u"true"_s;
    QTest::newRow("verify valid null") << u"verifyPayPassword"_s << u"/wallet/verify-password"_s
                                       << uR"({"code":0,"data":{"valid":null}})"_s << qint64(0) << u"false"_s;
    // A value that is not a boolean is taken neither as true nor as false but reported as a
    // failure with code -1.
    QTest::newRow("verify valid not a flag")
        << u"verifyPayPassword"_s << u"/wallet/verify-password"_s << uR"({"code":0,"data":{"valid":"yes"}})"_s
        << qint64(-1) << u"failure"_s;
    // The refusal outweighs the data: the reply claims valid is true, yet the result has to be
    // false.
    QTest::newRow("verify refused") << u"verifyPayPassword"_s << u"/wallet/verify-password"_s
                                    << uR"({"code":40012,"message":"no","data":{"valid":true}})"_s
                                    << qint64(40012) << u"false"_s;
    // The wallet notice is missing and reads as an empty text. The expected data is therefore
    // empty and not "none", because the settings themselves were read.
    QTest::newRow("settings partial")
        << u"getWalletSettings"_s << u"/wallet/settings"_s
        << uR"({"code":0,"data":{"recharge_notice":"r"}})"_s << qint64(0) << QString();
    // The keys come back in the order sent, z before a, so the raw data is not sorted on its way
    // through.
    QTest::newRow("recharge data kept")
        << u"recharge"_s << u"/wallet/recharge"_s << uR"({"code":0,"data":{"z":1,"a":2}})"_s << qint64(0)
        << uR"({"z":1,"a":2})"_s;
    // The server answered 0, but a total_count of 2.0 makes the record unreadable. A caller seeing
    // -1 here therefore cannot conclude that the packet was not sent.
    QTest::newRow("send with an unreadable record")
        << u"sendRedPacket"_s << u"/wallet/red-packet/send"_s
        << uR"({"code":0,"data":{"id":"p","total_count":2.0}})"_s << qint64(-1) << u"none"_s;
    // Whatever data the server adds to an accepted transfer is ignored, so not even an unexpected
    // object can fail the call.
    QTest::newRow("accept reads nothing") << u"acceptTransfer"_s << u"/wallet/transfer/tf9/accept"_s
                                          << uR"({"code":0,"data":{"x":1}})"_s << qint64(0) << u"none"_s;
}

void TestWalletService::replyShapes()
{
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QString, reply);
    QFETCH(qint64, code);
    QFETCH(QString, data);
    // The star stands for any method, so the table does not have to say whether a call is a GET or
    // a POST.
    server().override("*", path, ServerReply::json(*parseJson(reply.toUtf8())));
    const Outcome outcome = run(call);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.data, data);
    // The replies in these rows bring no message of their own, so the text has to be the client's
    // general one in the current language.
    if (code == -1) {
        QCOMPARE(outcome.message, nimbrel::tr(u"sv_unknown_error_occurred"_s));
    }
}

void TestWalletService::paymentsMoveBalancesAndPostTheCard()
{
    const QString alice = m_account->uuid();
    // The desk counts in cents, so this puts 100.00 into the account. It also leaves an entry in
    // the ledger, the oldest of the three counted further down.
    desk().post(alice, u"recharge"_s, 10000, std::nullopt, m_account->clock().now());
    // Set before the first payment, because sending without a pay password is refused with 40011.
    desk().setPayPassword(alice, kWalletServicePin);

    const ApiResponse<RedPacketInfo> packet = walletServiceWait(service().sendRedPacket(
        m_chat, u"Hi"_s, kWalletServicePin, 1, RedPacketType::Normal, amount(u"8.88")));
    QVERIFY(packet.isSuccess() && packet.data);
    QCOMPARE(packet.data->totalAmount, amount(u"8.88"));
    const ApiResponse<TransferInfo> transfer =
        walletServiceWait(service().transfer(kWalletServicePin, m_bob, u"Lunch"_s, amount(u"20")));
    QVERIFY(transfer.isSuccess() && transfer.data);
    // 10000 - 888 - 2000 leaves 7112 cents, the 71.12 that the wallet call has to report at the
    // end.
    QCOMPARE(desk().account(alice).balanceCents, 10000 - 888 - 2000);

    // Each send posted its card as the sender's message, keyed as the sender's local copy.
    const server::Backend::Chat *chat = m_account->server().backend().chat(m_chat);
    QCOMPARE(chat->messages.size(), 2);
    QCOMPARE(chat->messages[0].type, 12);
    // The key is a prefix and the record's id, rp: for a packet and tf: for a transfer, so a
    // packet and a transfer with equal ids would still have different keys.
    QCOMPARE(chat->messages[0].clientMsgId, u"rp:"_s + packet.data->id);
    QCOMPARE(chat->messages[1].clientMsgId, u"tf:"_s + transfer.data->id);

    // Bob takes both; every move is in the ledgers.
    QVERIFY(desk().claim(packet.data->id, m_bob).body().contains("8.88"));
    desk().accept(transfer.data->id, m_bob);
    // The packet was sent with a single share, so bob's claim takes the whole 8.88 and his balance
    // can be predicted to the cent.
    QCOMPARE(desk().account(m_bob).balanceCents, 888 + 2000);
    const ApiResponse<QList<Transaction>> ledger = walletServiceWait(service().getTransactions(1));
    QVERIFY(ledger.data);
    // The top-up and the two payments; what bob received is not in alice's ledger. The newest
    // entry comes first, so the transfer precedes the packet that was sent before it.
    QCOMPARE(ledger.data->size(), 3);
    QCOMPARE(ledger.data->first().type, TransactionType::TransferOut);
    // The amount is positive although the money left the account. The direction is told by the
    // type, not by a sign.
    QCOMPARE(ledger.data->first().amount, Decimal(20));
    QCOMPARE(ledger.data->at(1).type, TransactionType::RedPacketSend);
    const ApiResponse<WalletInfo> wallet = walletServiceWait(service().getWallet());
    QCOMPARE(wallet.data->balance, amount(u"71.12"));
    QVERIFY(wallet.data->hasPayPassword);
}

void TestWalletService::refusedPayments_data()
{
    // The setup column is a set of words searched for in the text: "pin" gives the account a pay
    // password, "locked" locks it, and an empty text does neither.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("amountText");
    QTest::addColumn<qint64>("code");
    QTest::newRow("wrong pin") << u"pin"_s << u"111111"_s << u"1"_s << qint64(40012);
    QTest::newRow("no pay password") << u""_s << kWalletServicePin << u"1"_s << qint64(40011);
    QTest::newRow("locked") << u"pin locked"_s << kWalletServicePin << u"1"_s << qint64(40013);
    // Zero, a negative amount and one with more than two decimals share the code 40010, so 0.001
    // is refused as an amount and not rounded to a cent.
    QTest::newRow("zero") << u"pin"_s << kWalletServicePin << u"0"_s << qint64(40010);
    QTest::newRow("three decimals") << u"pin"_s << kWalletServicePin << u"0.001"_s << qint64(40010);
    QTest::newRow("negative") << u"pin"_s << kWalletServicePin << u"-5"_s << qint64(40010);
    // The account holds 100.00, so 100.01 is refused as too much, and the next row shows that the
    // limit itself can still be paid.
    QTest::newRow("a cent more than the balance")
        << u"pin"_s << kWalletServicePin << u"100.01"_s << qint64(40014);
    QTest::newRow("exactly the balance") << u"pin"_s << kWalletServicePin << u"100"_s << qint64(0);
}

void TestWalletService::refusedPayments()
{
    QFETCH(QString, setup);
    QFETCH(QString, pin);
    QFETCH(QString, amountText);
    QFETCH(qint64, code);
    const QString alice = m_account->uuid();
    desk().post(alice, u"recharge"_s, 10000, std::nullopt, m_account->clock().now());
    if (setup.contains(u"pin")) {
        desk().setPayPassword(alice, kWalletServicePin);
    }
    desk().account(alice).locked = setup.contains(u"locked");
    // Counted after the top-up, so the comparison at the end shows that a refused payment leaves
    // no entry behind.
    const qsizetype entries = desk().account(alice).ledger.size();

    // Both kinds of payment get the same pin and amount and must be refused with the same code.
    // The transfer has to go first: in the row that succeeds, it empties the account that the
    // withdrawal then draws on.
    const ApiResponse<TransferInfo> transfer =
        walletServiceWait(service().transfer(pin, m_bob, std::nullopt, amount(amountText)));
    const ApiResponse<Json> withdrawal =
        walletServiceWait(service().createWithdrawRequest(u"{}"_s, 1, pin, amount(amountText)));
    QCOMPARE(transfer.code, code);
    if (code == 0) {
        QCOMPARE(withdrawal.code, 40014); // the transfer took it all
        QCOMPARE(desk().account(alice).balanceCents, 0);
        return;
    }
    QCOMPARE(withdrawal.code, code);
    QCOMPARE(desk().account(alice).ledger.size(), entries);
    QCOMPARE(desk().account(alice).balanceCents, 10000);
}

void TestWalletService::cardFetchRenewsOnceThroughTheSharedClient()
{
    const QString id = desk().sendPacket({.chatId = m_chat, .senderId = m_bob, .total = 10, .count = 2},
                                         m_account->clock().now(), WalletDesk::Delivery::History);
    // The final 1 limits the replacement to a single use: the first fetch is told that its token
    // expired, and the repeated one reaches the real route and finds the packet.
    server().override("GET", u"/wallet/red-packet/:id"_s, ServerReply::failure(401, 401, u"expired"_s), 1);
    const WalletRecordFetch<RedPacketInfo> fetched = walletServiceWait(fetchRedPacket(id));
    QVERIFY2(fetched.record, qPrintable(fetched.error));
    // One renewal and two fetches, the refused one and its repetition. A higher count would mean
    // that the renewal or the retry loops.
    QCOMPARE(server().requestsTo("POST", u"/auth/refresh"_s).size(), 1);
    QCOMPARE(server().requestsTo("GET", u"/wallet/red-packet/"_s + id).size(), 2);
    // The renewed token is the shared client's: the next request carries it without renewing.
    const QString renewed = *m_account->container().read(apiClientProvider).token();
    // The result is dropped on purpose: this fetch only produces one more request whose token can
    // be compared.
    walletServiceWait(fetchTransfer(u"tf-none"_s));
    QCOMPARE(server().requests().last().bearerToken(), renewed);
    QCOMPARE(server().requestsTo("POST", u"/auth/refresh"_s).size(), 1);
}

void TestWalletService::failedRenewalOfACardFetchSignsOut()
{
    // Without a count the replacement stays in force, and the renewal below is refused too, so the
    // client has no way to get a working token.
    server().override("GET", u"/wallet/transfer/:id"_s, ServerReply::failure(401, 401, u"expired"_s));
    server().override("POST", u"/auth/refresh"_s, ServerReply::failure(401, 401, u"gone"_s));
    AuthService &auth = m_account->container().read(authServiceProvider);
    // Checked beforehand, so that the sign-out awaited further down is known to be a change and
    // not the starting state.
    QVERIFY(auth.state().isAuthenticated());
    const WalletRecordFetch<TransferInfo> fetched = walletServiceWait(fetchTransfer(u"tf1"_s));
    QVERIFY(!fetched.record);
    // The sign-out may finish after the fetch has returned, so the state is polled for up to five
    // seconds instead of being read once.
    QVERIFY(TestServer::waitUntil([&] { return !auth.state().isAuthenticated(); }, std::chrono::seconds(5)));
    QVERIFY(!m_account->container().read(apiClientProvider).token());
    // The refused renewal answers 401 itself, and that must not set off another renewal, so the
    // count stays at one.
    QCOMPARE(server().requestsTo("POST", u"/auth/refresh"_s).size(), 1);
}

NIMBREL_TEST_MAIN(TestWalletService)
#include "tst_wallet_service.moc"
