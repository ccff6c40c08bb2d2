/*
 * Exercises wallet payments from the key press to the request body, against a server running with
 * the test. Before each test a fresh account with ¥100.00 and a pay password is set up, and
 * afterwards the window is dropped ahead of the account. A typical test pushes a page into a new
 * window, waits for the wallet to load, sets an amount, sends, types the PIN on the sheet, then
 * checks the request, the page's result or the message shown. Waiting also moves the account's
 * clock, so code that depends on that clock gets on only while a test waits or advances it by
 * hand.
 */
#include "support/conversation_screen.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"
#include "support/wallet_window.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/theme/app_theme.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <features/wallet/pages/send_red_packet_page.h>
#include <features/wallet/pages/set_pay_password_page.h>
#include <features/wallet/pages/transfer_page.h>
#include <features/wallet/providers/wallet_provider.h>
#include <features/wallet/utils/amount_keys.h>
#include <features/wallet/widgets/amount_keypad_sheet.h>
#include <features/wallet/widgets/pay_password_sheet.h>
#include <features/wallet/widgets/red_packet_bubble.h>
#include <features/wallet/widgets/transfer_bubble.h>
#include <routes/app_routes.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// The PIN that init() stores on the server and that sendWithPin() types. It needs six digits
// because the sheet completes on the sixth, and the expected JSON in two tests spells it out as a
// literal, so a change here must be made there too.
const QString kWalletPaymentsPin = u"246810"_s;

} // namespace

// The pay-password sheet, the amount keypad, and the red-packet and transfer pages against the
// local server.
class TestWalletPayments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void amountKeys_data();
    void amountKeys();
    void paySheetHandsBackTheSixDigits();
    void paySheetCancelledGivesNothing();
    void paySheetIgnoresASeventhDigitAndBuzzesPerKey();
    void amountSheetConfirmsOrDrops();
    void redPacketChecks_data();
    void redPacketChecks();
    void withoutAPayPasswordThePromptNeverOpensTheSheet();
    void withoutAWalletEveryAmountIsTooMuch();
    void oneToOnePacketIsOneNormalPacket();
    void greetingIsSentAsTypedOrDefault_data();
    void greetingIsSentAsTypedOrDefault();
    void groupKindAndEmptyCount();
    void transferSendsAndCloses();
    void remarkLimitsAndBody();
    void aRefusalWhileAnotherPaymentRuns();
    void unreadableRecordReturnsNothing();
    void emptyErrorShowsThePagesOwnText();
    void pageClosedMidRequestHandsNothing();
    void redPacketCardStatus_data();
    void redPacketCardStatus();
    void transferCardStatus_data();
    void transferCardStatus();
    void cardTapBuzzesThenActs();
    void screenshots_data();
    void screenshots();
    void cardScreenshots_data();
    void cardScreenshots();

private:
    // Gives direct access to the wallet data on the server side. A change made here sends no
    // request, so a page that has already loaded its wallet keeps the old balance; set the data
    // before open().
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    // Each poll first moves the account's clock on by 20 ms and then tests the condition, so
    // timers on that clock run while the test waits. The condition may be called many times and
    // must be harmless to repeat. Returns false when the 10 s limit passes without success.
    bool waitMoving(const std::function<bool()> &condition)
    {
        return TestServer::waitUntil(
            [&] {
                m_account->clock().advance(20ms);
                return condition();
            },
            10s);
    }
    // A window with a navigator at the wallet home and `page` pushed over it.
    void open(QWidget *page, bool waitForWallet = true)
    {
        // Assigning the new window destroys the one before, so pointers into an earlier window
        // must not be used after a second open(). QVERIFY returns from this helper alone by
        // default: a failure is recorded, but the calling test goes on.
        m_wallet = std::make_unique<WalletWindow>();
        m_window = m_wallet->window();
        m_navigator = m_wallet->navigator();
        QVERIFY(m_wallet->push(page, m_account->clock()));
        QVERIFY(waitMoving([&] {
            const WalletState &s = m_account->container().read(walletProvider).state();
            // Not loading is not enough on its own, since that is also the state before the load
            // begins; a present wallet shows that it has finished. Pass waitForWallet as false
            // when the load is meant to fail, or this waits until the limit.
            return (s.wallet || !waitForWallet) && !s.isLoading;
        }));
    }
    // Searches the window afresh on each call, so it gives null both before the sheet opens and
    // after it is gone. Tests use that null to show that a payment was stopped before the PIN was
    // asked for.
    PayPasswordInput *paySheet() const
    {
        return m_window ? m_window->findChild<PayPasswordInput *>() : nullptr;
    }
    // Presses send and types the PIN on the sheet.
    bool sendWithPin(WalletPaymentPage *page, const QString &pin = kWalletPaymentsPin)
    {
        page->send();
        if (!waitMoving([&] { return paySheet() != nullptr; })) {
            return false;
        }
        for (const QChar c : pin) {
            paySheet()->pressKey(QString(c));
        }
        return true;
    }
    QString snack() { return m_window ? snackText(m_navigator) : QString(); }
    QList<server::ServerRequest> posts(const QString &path)
    {
        return m_account->server()->requestsTo("POST", path);
    }
    // Gives a null Json both when nothing was posted to the path and when the last body can't be
    // parsed. Wait for the request or the page's result first, or the body read may be missing or
    // belong to an earlier payment.
    Json lastBody(const QString &path)
    {
        const auto sent = posts(path);
        return sent.isEmpty() ? Json() : parseJson(sent.last().body).value_or(Json());
    }

    std::unique_ptr<SignedInAccount> m_account;
    // No widget is handed this recorder, yet the haptics of sheets and cards used while it lives
    // end up in its list. A new one per test makes the list start empty, which the exact counts
    // rely on.
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
    std::unique_ptr<WalletWindow> m_wallet;
    // This pointer and the navigator below belong to m_wallet and are valid only as long as it is.
    // open() sets them and cleanup() clears them.
    QWidget *m_window = nullptr;
    Navigator *m_navigator = nullptr;
    // Bob's user id, which transfers name as the receiver; red packets name the private chat in
    // m_chat instead.
    QString m_bob;
    QString m_chat;
};

// English is set first because the tests compare whole messages. Bob has to be signed in before
// his id can be read, and the private chat needs that id. The balance is in cents: 10000 is
// ¥100.00.
void TestWalletPayments::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    m_alerts = std::make_unique<RecordingAlertFeedback>();
    m_account->server().signIn(u"bob"_s);
    m_bob = m_account->server().userId(u"bob"_s);
    m_chat = m_account->server().backend().addPrivateChat(m_account->uuid(), m_bob);
    desk().account(m_account->uuid()).balanceCents = 10000;
    desk().setPayPassword(m_account->uuid(), kWalletPaymentsPin);
}

void TestWalletPayments::cleanup()
{
    // The window goes first, so its pages are destroyed while the account, its clock and its
    // provider container still exist.
    m_wallet.reset();
    m_window = nullptr;
    m_navigator = nullptr;
    m_alerts.reset();
    m_account.reset();
}

// Each row is a series of keys and the text they must leave. At most eight whole digits and two
// decimals are kept: the ninth 9 is dropped, yet after eight nines a point and two decimals still
// fit. In the last row "7." loses its point to delete, so the 5 then gives "75".
void TestWalletPayments::amountKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("point first") << QStringList{u"."_s, u"5"_s} << u"0.5"_s;
    QTest::newRow("one point") << QStringList{u"1"_s, u"."_s, u"."_s, u"2"_s} << u"1.2"_s;
    QTest::newRow("two decimals") << QStringList{u"1"_s, u"."_s, u"2"_s, u"3"_s, u"4"_s} << u"1.23"_s;
    QTest::newRow("eight whole digits") << QStringList(9, u"9"_s) << u"99999999"_s;
    QTest::newRow("delete on empty") << QStringList{u"delete"_s} << QString();
    QTest::newRow("leading zeros kept") << QStringList{u"0"_s, u"0"_s} << u"00"_s;
    QTest::newRow("decimals after eight digits")
        << (QStringList(8, u"9"_s) << u"."_s << u"9"_s << u"9"_s) << u"99999999.99"_s;
    QTest::newRow("delete then type") << QStringList{u"7"_s, u"."_s, u"delete"_s, u"5"_s} << u"75"_s;
}

// Runs the same keys through the plain function and through the sheet, which must agree. The keys
// are played twice but the haptics equal one pass, so applyAmountKey() is silent and the sheet
// buzzes once per key, refused keys included.
void TestWalletPayments::amountKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QString typed;
    for (const QString &key : keys) {
        typed = applyAmountKey(typed, key);
    }
    QCOMPARE(typed, text);
    AmountKeypadSheet sheet(u"Amount"_s, QString(), Qt::red);
    for (const QString &key : keys) {
        sheet.pressKey(key);
    }
    QCOMPARE(sheet.pending(), text);
    QCOMPARE(m_alerts->haptics.size(), keys.size());
}

void TestWalletPayments::paySheetHandsBackTheSixDigits()
{
    auto window = showInWindow(new QWidget, {420, 820});
    // The outer optional says whether the dialog has answered at all, the inner one what it
    // answered. With a single optional, a cancelled dialog would look the same as one still open.
    std::optional<std::optional<QString>> result;
    // The widget and the result go in as parameters, not captures. A coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object, a temporary that is
    // gone once this statement ends. The result is passed by reference and must outlive the task.
    spawn(u"test", [](QWidget *context, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto asking = showPayPasswordDialog(context, u"Confirm"_s, u"To Bob"_s, u"¥8.88"_s);
        out = co_await asking;
    }(window->layout()->itemAt(0)->widget(), result));
    PayPasswordInput *input = window->findChild<PayPasswordInput *>();
    QVERIFY(input);
    for (const QChar c : u"135790"_s) {
        input->pressKey(QString(c));
    }
    QVERIFY(waitMoving([&] { return result.has_value(); }));
    QCOMPARE(*result, std::optional<QString>(u"135790"_s));
}

// Five digits are one short of completing the sheet, so the answer can come only from the close
// button. The outer optional must be filled and the inner one empty, which shows that the typed
// digits are dropped.
void TestWalletPayments::paySheetCancelledGivesNothing()
{
    auto window = showInWindow(new QWidget, {420, 820});
    std::optional<std::optional<QString>> result;
    spawn(u"test", [](QWidget *context, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto asking = showPayPasswordDialog(context, u"Confirm"_s, u"To Bob"_s, u"¥8.88"_s);
        out = co_await asking;
    }(window->layout()->itemAt(0)->widget(), result));
    PayPasswordInput *input = window->findChild<PayPasswordInput *>();
    QVERIFY(input);
    for (const QChar c : u"13579"_s) {
        input->pressKey(QString(c));
    }
    QTest::mouseClick(input->findChild<QPushButton *>(u"payPasswordClose"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return result.has_value(); }));
    QCOMPARE(*result, std::optional<QString>());
}

void TestWalletPayments::paySheetIgnoresASeventhDigitAndBuzzesPerKey()
{
    QStringList completed;
    int cancelled = 0;
    PayPasswordInput input(
        u"Confirm"_s, u"To Bob"_s, u"¥1.00"_s, [&](const QString &digits) { completed << digits; },
        [&] { ++cancelled; });
    input.pressKey(u"delete"_s); // nothing to delete, still one haptic
    for (const QChar c : u"1234567"_s) {
        input.pressKey(QString(c));
    }
    // The sixth digit completes the entry by itself, with no confirm key. The seventh is ignored
    // and must not report a second time, since a second report could start a second payment.
    QCOMPARE(completed, QStringList{u"123456"_s});
    QCOMPARE(input.typedCount(), 6);
    // One delete and seven digits make eight light haptics, so the refused seventh digit buzzes
    // like the others.
    QCOMPARE(m_alerts->haptics, QList<HapticKind>(8, HapticKind::Light));
    input.pressKey(u"delete"_s);
    QCOMPARE(input.typedCount(), 5);
    // The bottom-left cell holds no key; no text of the widget shows a digit typed.
    QCOMPARE(input.findChildren<QPushButton *>(QRegularExpression(u"^payPasswordKey"_s)).size(), 10);
    for (QLabel *label : input.findChildren<QLabel *>()) {
        QVERIFY(!label->text().contains(u"12345"_s));
    }
    QCOMPARE(cancelled, 0);
}

// Closes the keypad once by cancel and once by confirm after the same key. Cancel leaves the page
// at "7"; confirm hands over "7." just as typed, which the page accepts and shows as ¥7.00. "0."
// is readable too, but comes to zero and so can't be sent.
void TestWalletPayments::amountSheetConfirmsOrDrops()
{
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    page->setAmountText(u"7"_s);
    page->editAmount();
    AmountKeypadSheet *sheet = nullptr;
    QVERIFY(waitMoving([&] { return (sheet = m_window->findChild<AmountKeypadSheet *>()) != nullptr; }));
    QCOMPARE(sheet->pending(), u"7"_s); // starts from the confirmed text
    sheet->pressKey(u"."_s);
    sheet->cancel();
    // The first sheet must be gone before the second is asked for, or the next search could find
    // the old one while it is still closing.
    QVERIFY(waitMoving([&] { return !m_window->findChild<AmountKeypadSheet *>(); }));
    QCOMPARE(page->amountText(), u"7"_s);
    page->editAmount();
    QVERIFY(waitMoving([&] { return (sheet = m_window->findChild<AmountKeypadSheet *>()) != nullptr; }));
    sheet->pressKey(u"."_s);
    sheet->confirm();
    QVERIFY(waitMoving([&] { return page->amountText() == u"7."_s; }));
    QVERIFY(page->canSend());
    QCOMPARE(page->findChild<QPushButton *>(u"transferPageSend"_s)->text(), u"Transfer ¥7.00"_s);
    page->setAmountText(u"0."_s);
    QVERIFY(!page->canSend());
    QVERIFY(!page->findChild<QPushButton *>(u"transferPageSend"_s)->isEnabled());
}

// The rows fix both the limits and the order of the checks. The count is tested before the amount,
// so 0 packets of ¥0.01 complain about the count. Each packet needs at least one cent: 3 packets
// take ¥0.03 but not ¥0.02. The amount is the total, not the sum per packet, so 2 packets for
// ¥12.34 just fit a balance of 1234 cents.
void TestWalletPayments::redPacketChecks_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("balanceCents");
    QTest::addColumn<QString>("message"); // empty: the pay sheet opens
    QTest::newRow("count 0 before the cents rule")
        << u"0"_s << u"0.01"_s << qint64(10000) << u"Please enter the number of red packets"_s;
    QTest::newRow("count 00") << u"00"_s << u"5"_s << qint64(10000)
                              << u"Please enter the number of red packets"_s;
    QTest::newRow("3 x 0.02") << u"3"_s << u"0.02"_s << qint64(10000)
                              << u"Amount too small. 3 red packets require at least ¥0.03"_s;
    QTest::newRow("3 x 0.03") << u"3"_s << u"0.03"_s << qint64(10000) << QString();
    // This amount is exactly the minimum and must pass. In doubles 35 * 0.01 rounds to slightly
    // more than 0.35, so a comparison made in floating point would refuse it.
    QTest::newRow("35 x 0.35") << u"35"_s << u"0.35"_s << qint64(10000) << QString();
    QTest::newRow("35 x 0.34") << u"35"_s << u"0.34"_s << qint64(10000)
                               << u"Amount too small. 35 red packets require at least ¥0.35"_s;
    QTest::newRow("the whole balance") << u"2"_s << u"12.34"_s << qint64(1234) << QString();
    QTest::newRow("a cent more") << u"2"_s << u"12.35"_s << qint64(1234) << u"Insufficient balance"_s;
    QTest::newRow("nothing typed") << u"2"_s << QString() << qint64(1234) << u"Please enter a valid amount"_s;
}

void TestWalletPayments::redPacketChecks()
{
    QFETCH(QString, count);
    QFETCH(QString, amount);
    QFETCH(qint64, balanceCents);
    QFETCH(QString, message);
    // Has to come before open(), because the page checks against the wallet it loads then.
    desk().account(m_account->uuid()).balanceCents = balanceCents;
    auto *page = new SendRedPacketPage(m_chat, u"Lucky Draw"_s, std::nullopt, true);
    open(page);
    page->findChild<QLineEdit *>(u"redPacketCount"_s)->setText(count);
    page->setAmountText(amount);
    page->send();
    // A row that passes stops once the sheet is open, without typing the PIN. A refused row must
    // show its message, open no sheet and post nothing.
    if (message.isEmpty()) {
        QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
        QVERIFY(snack().isEmpty());
        return;
    }
    QVERIFY(waitMoving([&] { return snack() == message; }));
    QVERIFY(!paySheet());
    QVERIFY(posts(u"/wallet/red-packet/send"_s).isEmpty());
}

void TestWalletPayments::withoutAPayPasswordThePromptNeverOpensTheSheet()
{
    // With salt and hash both emptied, the account set up by init() counts as having no pay
    // password when the page loads the wallet.
    desk().account(m_account->uuid()).payPasswordSalt.clear();
    desk().account(m_account->uuid()).payPasswordHash.clear();
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    page->setAmountText(u"5"_s);
    page->send();
    QWidget *dialog = nullptr;
    QVERIFY(waitMoving(
        [&] { return (dialog = m_window->findChild<QWidget *>(u"walletSetPayPasswordDialog"_s)); }));
    QVERIFY(!paySheet());
    // Counted before the set-password page opens, so that the loads it causes can be told apart
    // from the earlier ones.
    const int walletLoads = int(m_account->server()->requestsTo("GET", u"/wallet"_s).size());
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"walletSetPayPasswordConfirm"_s), Qt::LeftButton);
    SetPayPasswordPage *set = nullptr;
    QVERIFY(waitMoving([&] { return (set = qobject_cast<SetPayPasswordPage *>(m_navigator->topPage())); }));
    QVERIFY(!set->hasPassword());
    // The six digits are entered twice, the second time as the repeat; after that the page closes
    // by itself and the transfer page is on top again.
    for (int i = 0; i < 2; ++i) {
        for (const QChar c : kWalletPaymentsPin) {
            set->pressKey(QString(c));
        }
    }
    QVERIFY(waitMoving([&] { return m_navigator->topPage() == page; }));
    // The wallet was loaded again; the transfer is not resumed by itself.
    QVERIFY(waitMoving([&] {
        // Waits for at least two further loads: with one load before, the third request satisfies
        // it. Checking that loading has ended as well ensures that the state read below comes from
        // a finished load.
        return int(m_account->server()->requestsTo("GET", u"/wallet"_s).size()) > walletLoads + 1 &&
               !m_account->container().read(walletProvider).state().isLoading;
    }));
    // Gives a transfer that resumed by itself the chance to show its sheet; without this pause the
    // next check could pass too early.
    m_account->settle();
    QVERIFY(!paySheet());
    QVERIFY(m_account->container().read(walletProvider).state().wallet->hasPayPassword);
    page->send();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
}

// With no wallet loaded the balance counts as zero, so even one cent is refused as too much. The
// page thus fails closed and never gets as far as asking for the PIN.
void TestWalletPayments::withoutAWalletEveryAmountIsTooMuch()
{
    server().override("GET", u"/wallet"_s, ServerReply::failure(500, 500, u"down"_s));
    auto *page = new SendRedPacketPage(m_chat, u"Bob"_s, std::nullopt, false);
    open(page, false);
    // The request is awaited before the end of loading, because the loading flag is also false
    // before the load starts.
    QVERIFY(waitMoving([&] { return !m_account->server()->requestsTo("GET", u"/wallet"_s).isEmpty(); }));
    QVERIFY(waitMoving([&] { return !m_account->container().read(walletProvider).state().isLoading; }));
    QCOMPARE(page->findChild<QLabel *>(u"sendRedPacketPageBalance"_s)->text(), u"Balance ¥0.00"_s);
    page->setAmountText(u"0.01"_s);
    page->send();
    QVERIFY(waitMoving([&] { return snack() == u"Insufficient balance"_s; }));
    QVERIFY(!paySheet());
}

// The whole body is compared as text, which also fixes the order of its fields and sends the
// amount as a number. The page's own kind stays lucky, but a one-to-one send goes out as "normal"
// with a count of 1. The server then holds 10000 - 888 = 9112 cents.
void TestWalletPayments::oneToOnePacketIsOneNormalPacket()
{
    auto *page = new SendRedPacketPage(m_chat, u"Bob"_s, std::nullopt, false);
    open(page);
    QVERIFY(!page->findChild<QLineEdit *>(u"redPacketCount"_s));
    QVERIFY(page->isLucky()); // starts lucky, yet one-to-one sends one normal packet
    page->setAmountText(u"8.88"_s);
    QCOMPARE(page->findChild<QPushButton *>(u"sendRedPacketPageSend"_s)->text(), u"Send ¥8.88"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return page->result().has_value(); }));
    const Json body = lastBody(u"/wallet/red-packet/send"_s);
    QCOMPARE(
        dumpJsonText(body),
        uR"({"chat_id":"%1","type":"normal","total_amount":8.88,"total_count":1,"message":"Best wishes!","pay_password":"246810"})"_s
            .arg(m_chat));
    QVERIFY(waitMoving([&] { return m_navigator->topPage() != page; }));
    QCOMPARE(desk().account(m_account->uuid()).balanceCents, 10000 - 888);
}

// Nothing is trimmed: even a greeting of spaces goes out as typed. The default text stands in for
// a truly empty field alone.
void TestWalletPayments::greetingIsSentAsTypedOrDefault_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("untrimmed") << u"  hi  "_s << u"  hi  "_s;
    QTest::newRow("spaces only") << u"   "_s << u"   "_s;
    QTest::newRow("emptied") << QString() << u"Best wishes!"_s;
}

void TestWalletPayments::greetingIsSentAsTypedOrDefault()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    auto *page = new SendRedPacketPage(m_chat, u"Bob"_s, std::nullopt, false);
    open(page);
    page->findChild<QLineEdit *>(u"redPacketGreeting"_s)->setText(typed);
    page->setAmountText(u"1"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return !posts(u"/wallet/red-packet/send"_s).isEmpty(); }));
    QCOMPARE(QString::fromStdString(lastBody(u"/wallet/red-packet/send"_s).value("message", std::string())),
             sent);
}

// An empty count is taken as one packet, whereas a typed "0" is refused in redPacketChecks(). A
// real group is created here because this payment reaches the server, and switching the kind to
// normal and back checks that the last choice is the one sent.
void TestWalletPayments::groupKindAndEmptyCount()
{
    const QString group = m_account->server().backend().addChat({.type = server::Backend::ChatType::Group,
                                                                 .name = u"Lucky Draw"_s,
                                                                 .ownerId = m_account->uuid(),
                                                                 .memberIds = {m_bob}});
    auto *page = new SendRedPacketPage(group, u"Lucky Draw"_s, std::nullopt, true);
    open(page);
    auto *count = page->findChild<QLineEdit *>(u"redPacketCount"_s);
    count->setText(QString());
    QTest::mouseClick(page->findChild<QPushButton *>(u"redPacketNormal"_s), Qt::LeftButton);
    QVERIFY(!page->isLucky());
    QTest::mouseClick(page->findChild<QPushButton *>(u"redPacketLucky"_s), Qt::LeftButton);
    QVERIFY(page->isLucky());
    page->setAmountText(u"2"_s);
    page->send();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
    QCOMPARE(paySheet()->findChild<QLabel *>(u"payPasswordSubtitle"_s)->text(), u"1 red packets"_s);
    for (const QChar c : kWalletPaymentsPin) {
        paySheet()->pressKey(QString(c));
    }
    QVERIFY(waitMoving([&] { return page->result().has_value(); }));
    const Json body = lastBody(u"/wallet/red-packet/send"_s);
    QCOMPARE(body.value("type", std::string()), std::string("lucky"));
    QCOMPARE(body.value("total_count", 0), 1);
}

void TestWalletPayments::transferSendsAndCloses()
{
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    QCOMPARE(page->findChild<QLabel *>(u"transferPageBalance"_s)->text(), u"Balance ¥100.00"_s);
    page->setAmountText(u"20"_s);
    page->findChild<QLineEdit *>(u"transferRemark"_s)->setText(u"Lunch"_s);
    page->send();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
    QCOMPARE(paySheet()->findChild<QLabel *>(u"payPasswordTitle"_s)->text(), u"Confirm Transfer"_s);
    QCOMPARE(paySheet()->findChild<QLabel *>(u"payPasswordSubtitle"_s)->text(), u"Transfer to Bob"_s);
    // Read through the property system, so the test does not depend on which widget class draws
    // the amount.
    QCOMPARE(paySheet()->findChild<QWidget *>(u"payPasswordAmount"_s)->property("text").toString(),
             u"¥20.00"_s);
    for (const QChar c : kWalletPaymentsPin) {
        paySheet()->pressKey(QString(c));
    }
    // The result is awaited before the page's departure. Once the navigator has left the page, the
    // test compares its pointer but no longer reads through it.
    QVERIFY(waitMoving([&] { return page->result().has_value(); }));
    QCOMPARE(page->result()->remark, std::optional<QString>(u"Lunch"_s));
    QCOMPARE(dumpJsonText(lastBody(u"/wallet/transfer/send"_s)),
             uR"({"receiver_id":"%1","amount":20.0,"remark":"Lunch","pay_password":"246810"})"_s.arg(m_bob));
    QVERIFY(waitMoving([&] { return m_navigator->topPage() != page; }));
}

void TestWalletPayments::remarkLimitsAndBody()
{
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    auto *remark = page->findChild<QLineEdit *>(u"transferRemark"_s);
    // The limit counts characters as a reader sees them. The family is three emoji held together
    // by two joiners, 8 UTF-16 units in all, so this string has a size of 57 but 50 characters,
    // and must still be accepted whole.
    const QString fifty = QString(49, u'a') + u"👨‍👩‍👧"_s; // the family is one character
    remark->setText(fifty);
    QCOMPARE(remark->text(), fifty);
    QTest::keyClick(remark, Qt::Key_B);
    QCOMPARE(remark->text(), fifty); // the 51st is refused
    remark->setText(u"   "_s);
    page->setAmountText(u"1"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return page->result().has_value(); }));
    QCOMPARE(QString::fromStdString(lastBody(u"/wallet/transfer/send"_s).value("remark", std::string())),
             u"   "_s);

    auto *second = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    // Replaces the window and with it the first page, so `page` and `remark` are not used from
    // here on. The second transfer leaves the remark empty, and then the field is missing from the
    // body; a remark of spaces was sent as it stood.
    open(second);
    second->setAmountText(u"1"_s);
    QVERIFY(sendWithPin(second));
    QVERIFY(waitMoving([&] { return second->result().has_value(); }));
    QVERIFY(!lastBody(u"/wallet/transfer/send"_s).contains("remark"));
}

void TestWalletPayments::aRefusalWhileAnotherPaymentRuns()
{
    server().override("POST", u"/wallet/transfer/send"_s, ServerReply::hang(), 1);
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    // Started straight on the provider, so that the page itself is idle while another payment
    // runs. The page must be open already, since open() waits for loading to end and this transfer
    // hangs.
    auto running = m_account->container()
                       .read(walletProvider)
                       .transfer(kWalletPaymentsPin, m_bob, std::nullopt, Decimal(1));
    // The first transfer has to reach the server and hang there before the page sends, or the
    // page's own request could be the one that is held.
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/transfer/send"_s));
    page->setAmountText(u"2"_s);
    page->findChild<QLineEdit *>(u"transferRemark"_s)->setText(u"Kept"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return snack() == u"Operation in progress, please wait"_s; }));
    // A refusal keeps what the user typed, and the page's own loading flag goes back to false
    // although the provider is still busy with the other payment.
    QCOMPARE(page->amountText(), u"2"_s);
    QCOMPARE(page->findChild<QLineEdit *>(u"transferRemark"_s)->text(), u"Kept"_s);
    QVERIFY(!page->isLoading());
    // Lets the held transfer finish, so that no payment is still running when cleanup() takes the
    // account apart.
    server().releaseHanging();
    QVERIFY(waitMoving([&] { return !m_account->container().read(walletProvider).state().isLoading; }));
}

// The server reports success, but the id is an array and no transfer record can be read from it.
// The page must show a message, stay on top with its amount and hold no result.
void TestWalletPayments::unreadableRecordReturnsNothing()
{
    server().override("POST", u"/wallet/transfer/send"_s, ServerReply::ok(Json{{"id", Json::array()}}), 1);
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    page->setAmountText(u"3"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return !snack().isEmpty(); }));
    QVERIFY(!page->result());
    QCOMPARE(m_navigator->topPage(), page);
    QCOMPARE(page->amountText(), u"3"_s);
}

// The reply is an error whose message is empty. The page then falls back to its own wording, so
// the user does not get a blank message.
void TestWalletPayments::emptyErrorShowsThePagesOwnText()
{
    server().override("POST", u"/wallet/transfer/send"_s, ServerReply::envelope(40012, QString()), 1);
    auto *page = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(page);
    page->setAmountText(u"3"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return !snack().isEmpty(); }));
    QCOMPARE(snack(), u"Transfer failed"_s);
    QVERIFY(!page->result());
}

// The reply is held until the page has been popped, then released with a usable id and chat. The
// provider must still finish and stop loading, while the closed page neither takes a result nor
// shows a message.
void TestWalletPayments::pageClosedMidRequestHandsNothing()
{
    server().override("POST", u"/wallet/red-packet/send"_s, ServerReply::hang(), 1);
    // The pop may delete the page while the request is under way. A QPointer turns null in that
    // case, so the check at the end can accept either a deleted page or a living one without a
    // result.
    QPointer<SendRedPacketPage> page = new SendRedPacketPage(m_chat, u"Bob"_s, std::nullopt, false);
    open(page);
    page->setAmountText(u"1"_s);
    QVERIFY(sendWithPin(page));
    QVERIFY(waitMoving([&] { return !posts(u"/wallet/red-packet/send"_s).isEmpty(); }));
    QVERIFY(page->isLoading());
    m_navigator->maybePop();
    QVERIFY(waitMoving([&] { return m_navigator->topPage() != page; }));
    server().releaseHanging(ServerReply::ok(Json{{"id", "rp-late"}, {"chat_id", m_chat.toStdString()}}));
    QVERIFY(waitMoving([&] { return !m_account->container().read(walletProvider).state().isLoading; }));
    QVERIFY(!page || !page->result());
    QVERIFY(snack().isEmpty());
}

void TestWalletPayments::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestWalletPayments::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    // Set before any page is built, so that the pages are created under the theme being pictured.
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    auto *packet = new SendRedPacketPage(m_chat, u"Lucky Draw"_s, std::nullopt, true);
    open(packet);
    packet->setAmountText(u"8.88"_s);
    QVERIFY(saveScreenshot(*m_window, u"wallet_send_red_packet"_s + suffix));
    packet->editAmount();
    QVERIFY(waitMoving([&] { return m_window->findChild<AmountKeypadSheet *>() != nullptr; }));
    // Twenty steps of 20 ms move the clock on by 400 ms, with a short idle in each, so the sheet
    // can come to rest before the picture is taken. The same loop serves the pay sheet below.
    for (int i = 0; i < 20; ++i) {
        m_account->clock().advance(20ms);
        idle(m_account->clock(), 5ms);
    }
    QVERIFY(saveScreenshot(*m_window, u"wallet_amount_sheet"_s + suffix));
    m_window->findChild<AmountKeypadSheet *>()->cancel();
    QVERIFY(waitMoving([&] { return !m_window->findChild<AmountKeypadSheet *>(); }));
    packet->send();
    QVERIFY(waitMoving([&] { return paySheet() != nullptr; }));
    // Two digits of six show the sheet partly filled and can't complete it, so no payment is sent.
    paySheet()->pressKey(u"2"_s);
    paySheet()->pressKey(u"4"_s);
    for (int i = 0; i < 20; ++i) {
        m_account->clock().advance(20ms);
        idle(m_account->clock(), 5ms);
    }
    QVERIFY(saveScreenshot(*m_window, u"wallet_pay_sheet"_s + suffix));
    QTest::mouseClick(paySheet()->findChild<QPushButton *>(u"payPasswordClose"_s), Qt::LeftButton);
    QVERIFY(waitMoving([&] { return !paySheet(); }));
    auto *transfer = new TransferPage(m_bob, u"Bob"_s, std::nullopt);
    open(transfer);
    transfer->setAmountText(u"20"_s);
    transfer->findChild<QLineEdit *>(u"transferRemark"_s)->setText(u"Lunch on Friday"_s);
    QVERIFY(saveScreenshot(*m_window, u"wallet_transfer"_s + suffix));
    // The theme service is one shared instance that outlives the test, so the light mode is put
    // back for the tests that follow.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// A claim by this user outranks the packet's status: a claimed packet that has since expired still
// reads "Claimed", with or without a known amount. The status decides the text only for packets
// not claimed.
void TestWalletPayments::redPacketCardStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<bool>("withAmount");
    QTest::addColumn<QString>("text");
    const int active = int(RedPacketStatus::Active);
    const int finished = int(RedPacketStatus::Finished);
    const int expired = int(RedPacketStatus::Expired);
    QTest::newRow("claimable") << active << false << false << u"Claim red packet"_s;
    QTest::newRow("claimed, then expired") << expired << true << true << u"Claimed"_s;
    QTest::newRow("claimed without an amount") << finished << true << false << u"Claimed"_s;
    QTest::newRow("all claimed") << finished << false << false << u"All claimed"_s;
    QTest::newRow("expired") << expired << false << false << u"Expired"_s;
}

void TestWalletPayments::redPacketCardStatus()
{
    QFETCH(int, status);
    QFETCH(bool, claimed);
    QFETCH(bool, withAmount);
    QFETCH(QString, text);
    RedPacketInfo info;
    info.message = u"A greeting long enough to be cut at the end of its one line, surely"_s;
    info.status = RedPacketStatus(status);
    info.isClaimed = claimed;
    if (withAmount) {
        info.claimedAmount = Decimal::fromCents(1000);
    }
    RedPacketBubble card(info, [] {});
    QCOMPARE(card.statusText(), text);
    // The width stays at 230 although the greeting is far too long for one line, so a long message
    // can't stretch the card.
    QCOMPARE(card.width(), 230);
}

// Sender and receiver read the same status differently, except for a rejected transfer, which is
// "Returned" for both. On expiry the sender is also told that the money came back.
void TestWalletPayments::transferCardStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<QString>("text");
    const int pending = int(TransferStatus::Pending);
    const int accepted = int(TransferStatus::Accepted);
    const int rejected = int(TransferStatus::Rejected);
    const int expired = int(TransferStatus::Expired);
    QTest::newRow("pending, sender") << pending << true << u"Awaiting recipient"_s;
    QTest::newRow("pending, receiver") << pending << false << u"Tap to accept"_s;
    QTest::newRow("accepted, sender") << accepted << true << u"Received"_s;
    QTest::newRow("accepted, receiver") << accepted << false << u"Accepted"_s;
    QTest::newRow("rejected, sender") << rejected << true << u"Returned"_s;
    QTest::newRow("rejected, receiver") << rejected << false << u"Returned"_s;
    QTest::newRow("expired, sender") << expired << true << u"Expired, returned"_s;
    QTest::newRow("expired, receiver") << expired << false << u"Expired"_s;
}

void TestWalletPayments::transferCardStatus()
{
    QFETCH(int, status);
    QFETCH(bool, isMe);
    QFETCH(QString, text);
    TransferInfo info;
    info.amount = Decimal::fromCents(123457);
    info.status = TransferStatus(status);
    info.remark = u"Concert"_s;
    TransferBubble card(info, isMe, [] {});
    QCOMPARE(card.statusText(), text); // the remark stays in the footer
}

void TestWalletPayments::cardTapBuzzesThenActs()
{
    QList<HapticKind> atTap;
    // Copies the haptics at the moment the callback runs. Had the callback come before the buzz,
    // the copy would be empty, so the one Light entry proves the order as well as the count.
    RedPacketBubble card(RedPacketInfo{}, [&] { atTap = m_alerts->haptics; });
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    QCOMPARE(atTap, QList<HapticKind>{HapticKind::Light});
}

void TestWalletPayments::cardScreenshots_data()
{
    screenshots_data();
}

void TestWalletPayments::cardScreenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    QWidget sheet;
    auto *grid = new QGridLayout(&sheet);
    int row = 0;
    // Fills one row of two cards and moves on to the next. The layout makes both cards children of
    // `sheet`, which deletes them when it goes out of scope.
    const auto add = [&](QWidget *left, QWidget *right) {
        grid->addWidget(left, row, 0);
        grid->addWidget(right, row++, 1);
    };
    for (RedPacketStatus status :
         {RedPacketStatus::Active, RedPacketStatus::Finished, RedPacketStatus::Expired}) {
        RedPacketInfo info;
        info.message = u"Happy new year to the whole family!"_s;
        info.status = status;
        RedPacketInfo mine = info;
        mine.isClaimed = true;
        mine.claimedAmount = Decimal::fromCents(888);
        // The left card is unclaimed and the right one claimed, each with the same status, so the
        // picture shows the claim taking precedence.
        add(new RedPacketBubble(info, [] {}), new RedPacketBubble(mine, [] {}));
    }
    for (TransferStatus status : {TransferStatus::Pending, TransferStatus::Accepted, TransferStatus::Rejected,
                                  TransferStatus::Expired}) {
        TransferInfo info;
        info.amount = Decimal::fromCents(123457);
        info.status = status;
        info.remark = u"Dinner on Friday with everyone"_s;
        // The left card is the receiver's view and the right one the sender's. With three packet
        // rows above, the four transfer rows bring the grid to seven.
        add(new TransferBubble(info, false, [] {}), new TransferBubble(info, true, [] {}));
    }
    QPalette pal = sheet.palette();
    // The colour is read after the mode was set, so the cards stand on the background of the theme
    // being pictured. The widget paints it itself because auto-fill is turned on below.
    pal.setColor(QPalette::Window, AppTheme::current().scaffoldBackground);
    sheet.setPalette(pal);
    sheet.setAutoFillBackground(true);
    sheet.show();
    QVERIFY(saveScreenshot(sheet,
                           u"wallet_card_statuses"_s + (mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s)));
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// The test class is declared in a source file, so moc's output for its Q_OBJECT has to be included
// below; without it the program would not link.
NIMBREL_TEST_MAIN(TestWalletPayments)
#include "tst_wallet_payments.moc"
