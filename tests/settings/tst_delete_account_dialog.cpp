/*
 * Runs the account deletion dialog against the test server and checks when its buttons can be
 * used, what it sends and what answer it gives. Replies that a test needs are set before open(),
 * because the dialog asks for its info as it opens. open() starts the question as a coroutine of
 * its own, which stores the answer in m_result once the dialog closes. The clock is moved by hand
 * through tick() or waitFor() with Clock::Running, so countdowns can be checked second by second.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/widgets/delete_account_dialog.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

const QString kInfo = u"/user/account/delete-info"_s;
const QString kCode = u"/user/account/delete-code"_s;
const QString kDelete = u"/user/account/delete"_s;
constexpr auto kDeleteAccountDialogWait = 5s;

} // namespace

// The question before the account is deleted: the forced wait, the code for a bound phone with its
// cooldown, and what the deletion sends and does with the answer.
class TestDeleteAccountDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void waitsFiveSecondsAndForTheInfo();
    void withoutAPhoneTheBodyIsEmpty_data();
    void withoutAPhoneTheBodyIsEmpty();
    void aBoundPhoneNeedsFourCharactersTrimmed();
    void theCodeCooldown_data();
    void theCodeCooldown();
    void aRefusedDeletionKeepsTheCodeAndTheDialog();
    void aClickBesideItDoesNotCloseIt();
    void cancelIsDisabledWhileDeleting();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    // Opens the dialog over an empty page and waits until it shows.
    void open()
    {
        m_host = m_env.show(new QWidget, QSize(480, 800));
        // Clears the answer of an earlier dialog, since screenshots() opens two in one test.
        m_result.reset();
        // The test object is passed as a parameter instead of being captured. Captures live in the
        // lambda object, which is gone once open() returns, while parameters are kept in the
        // coroutine's own frame until the dialog is answered.
        const auto ask = [](TestDeleteAccountDialog *self) -> QCoro::Task<> {
            QCoro::Task<bool> asking = showDeleteAccountDialog(self->m_host);
            self->m_result = co_await asking;
        };
        spawn(u"test", ask(this));
        QVERIFY(TestServer::waitUntil(
            [this] { return (m_dialog = m_env.window().findChild<DeleteAccountDialog *>()) != nullptr; },
            kDeleteAccountDialogWait));
    }
    // A failed info request ends the loading too, so true means that an answer of some kind has
    // come, not that it was a good one.
    bool waitForInfo()
    {
        return TestServer::waitUntil(
            [this] {
                account().settle();
                return !m_dialog->isLoadingInfo();
            },
            kDeleteAccountDialogWait);
    }
    // Moves the clock one second at a time instead of in a single jump, so each step of a
    // countdown falls due in turn.
    void tick(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            account().clock().advance(1s);
        }
        drainEvents();
    }
    QString snack() const
    {
        SnackBarHost *host = SnackBarHost::of(m_host);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }
    // Held leaves countdowns where they are, so that theCodeCooldown() can read the exact starting
    // value. Running moves time on by 100 ms at each poll.
    enum class Clock { Held, Running };
    // With the clock running, the dialog's closing and a dropped request's retry go on meanwhile.
    bool waitFor(const std::function<bool()> &condition, Clock clock = Clock::Held)
    {
        return TestServer::waitUntil(
            [&] {
                if (clock == Clock::Running) {
                    account().clock().advance(std::chrono::milliseconds(100));
                }
                account().settle();
                return condition();
            },
            kDeleteAccountDialogWait);
    }
    // A default Json stands for no request as well as for a request without a JSON body, so
    // neither the empty list nor the empty body is read.
    Json lastDeleteBody()
    {
        const auto requests = account().server()->requestsTo("POST", kDelete);
        return requests.isEmpty() || !requests.last().json ? Json() : *requests.last().json;
    }
    // Must come before open(). The server sends the number already masked, and the hint is
    // expected to show it unchanged.
    void bindPhone()
    {
        account().server()->override("GET", kInfo,
                                     ServerReply::ok({{"has_phone", true}, {"phone", "138****5678"}}));
    }

    ContactsScreenEnv m_env;
    QWidget *m_host = nullptr;
    DeleteAccountDialog *m_dialog = nullptr;
    // Empty while the question is open, false after cancelling and true after a deletion.
    std::optional<bool> m_result;
};

void TestDeleteAccountDialog::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

// Both pointers refer to widgets in m_env's window, so they are dropped before it is reset.
void TestDeleteAccountDialog::cleanup()
{
    m_dialog = nullptr;
    m_host = nullptr;
    m_env.reset();
}

// Two conditions hold the confirm button back, the five-second wait and the info. The info is left
// hanging first, so that the wait can be seen to end without enabling the button.
void TestDeleteAccountDialog::waitsFiveSecondsAndForTheInfo()
{
    account().server()->override("GET", kInfo, ServerReply::hang());
    open();
    QStringList labels;
    for (int i = 0; i < DeleteAccountDialog::kWaitSeconds; ++i) {
        // The label is read before the tick, so the first one shows 5 and the last shows 1.
        labels << m_dialog->confirmButton()->text();
        QVERIFY(!m_dialog->confirmButton()->isEnabled());
        tick();
    }
    QCOMPARE(labels, QStringList({nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, u"5"_s}}),
                                  nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, u"4"_s}}),
                                  nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, u"3"_s}}),
                                  nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, u"2"_s}}),
                                  nimbrel::tr(u"st_del_wait"_s, {{u"s"_s, u"1"_s}})}));
    QCOMPARE(m_dialog->confirmButton()->text(), nimbrel::tr(u"st_del_confirm"_s));
    // The info has not come yet.
    QVERIFY(!m_dialog->confirmButton()->isEnabled());
    // The new reply is set before the hanging request is let go, so that a repeated request does
    // not hang again.
    account().server()->override("GET", kInfo, ServerReply::ok({{"has_phone", false}}));
    account().server()->releaseHanging();
    QVERIFY(waitForInfo());
    QVERIFY(m_dialog->confirmButton()->isEnabled());
    tick(10);
    QCOMPARE(m_dialog->waitSeconds(), 0); // the wait stopped after five ticks
}

// Only a real true for has_phone counts as a bound phone; the text "true" does not. A failed info
// request is treated like no phone, and the account can still be deleted without a code.
void TestDeleteAccountDialog::withoutAPhoneTheBodyIsEmpty_data()
{
    QTest::addColumn<ServerReply>("info");

    QTest::newRow("no phone") << ServerReply::ok({{"has_phone", false}, {"phone", nullptr}});
    QTest::newRow("has_phone as a text") << ServerReply::ok({{"has_phone", "true"}, {"phone", "1"}});
    QTest::newRow("the info failed") << ServerReply::failure(500, 500, u"boom"_s);
}

void TestDeleteAccountDialog::withoutAPhoneTheBodyIsEmpty()
{
    QFETCH(ServerReply, info);

    account().server()->override("GET", kInfo, info);
    open();
    QVERIFY(waitForInfo());
    QVERIFY(!m_dialog->hasPhone());
    QVERIFY(!m_dialog->codeArea()->isVisible());
    tick(DeleteAccountDialog::kWaitSeconds);
    m_dialog->confirmButton()->click();
    QVERIFY(account().server().waitForRequests("POST", kDelete));
    // The request carries an empty JSON object, without a code key.
    QCOMPARE(dumpJson(lastDeleteBody()), QByteArray("{}"));
    // Closing takes time, so the clock has to run until the answer arrives.
    QVERIFY(waitFor([this] { return m_result.has_value(); }, Clock::Running));
    QCOMPARE(*m_result, true);
}

void TestDeleteAccountDialog::aBoundPhoneNeedsFourCharactersTrimmed()
{
    bindPhone();
    open();
    QVERIFY(waitForInfo());
    // The forced wait is used up first, so from here only the code decides whether the button is
    // enabled.
    tick(DeleteAccountDialog::kWaitSeconds);
    QVERIFY(m_dialog->hasPhone());
    QVERIFY(m_dialog->codeArea()->isVisible());
    QCOMPARE(m_dialog->phoneHint()->text(),
             nimbrel::tr(u"st_del_phone_hint"_s, {{u"phone"_s, u"138****5678"_s}}));
    QTest::keyClicks(m_dialog->codeField(), u" 12"_s);
    QVERIFY(!m_dialog->confirmButton()->isEnabled()); // three characters
    // The field now holds " 1234 ", six characters, of which the four without the spaces are sent.
    QTest::keyClicks(m_dialog->codeField(), u"34 "_s);
    QVERIFY(m_dialog->confirmButton()->isEnabled());
    m_dialog->confirmButton()->click();
    QVERIFY(account().server().waitForRequests("POST", kDelete));
    QCOMPARE(dumpJson(lastDeleteBody()), QByteArray(R"({"code":"1234"})"));
}

void TestDeleteAccountDialog::theCodeCooldown_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<int>("cooldown");
    QTest::addColumn<QString>("message");

    QTest::newRow("30 s") << ServerReply::ok({{"cooldown", 30}}) << 30 << QString();
    QTest::newRow("absent: 60 s") << ServerReply::ok(Json::object()) << 60 << QString();
    QTest::newRow("no data: 60 s") << ServerReply::ok() << 60 << QString();
    QTest::newRow("a fraction is cut") << ServerReply::ok({{"cooldown", 12.9}}) << 12 << QString();
    QTest::newRow("0: at once") << ServerReply::ok({{"cooldown", 0}}) << 0 << QString();
    QTest::newRow("not a number") << ServerReply::ok({{"cooldown", "30"}}) << 0
                                  << nimbrel::tr(u"st_operation_failed_retry"_s);
    QTest::newRow("refused") << ServerReply::failure(429, 429, u"Too soon"_s) << 0 << u"Too soon"_s;
}

void TestDeleteAccountDialog::theCodeCooldown()
{
    QFETCH(ServerReply, reply);
    QFETCH(int, cooldown);
    QFETCH(QString, message);

    bindPhone();
    account().server()->override("POST", kCode, reply);
    open();
    QVERIFY(waitForInfo());
    m_dialog->codeButton()->click();
    QVERIFY(account().server().waitForRequests("POST", kCode));
    // Waits for either outcome: a cooldown has begun, or the button is free again after a zero or
    // a failure. The clock is held, so the cooldown still has its full value when it is compared.
    QVERIFY(waitFor([this] { return m_dialog->codeButton()->isEnabled() || m_dialog->cooldown() > 0; }));
    QCOMPARE(m_dialog->cooldown(), cooldown);
    if (!message.isEmpty()) {
        QVERIFY(waitFor([&] { return snack() == message; }));
    }
    if (cooldown > 0) {
        QVERIFY(!m_dialog->codeButton()->isEnabled());
        QCOMPARE(m_dialog->codeButton()->text(),
                 nimbrel::tr(u"st_del_resend"_s, {{u"s"_s, QString::number(cooldown)}}));
        // With 30 seconds, 29 ticks leave one and the button stays disabled; the tick after that
        // frees it.
        tick(cooldown - 1);
        QVERIFY(!m_dialog->codeButton()->isEnabled());
        tick();
    }
    QVERIFY(m_dialog->codeButton()->isEnabled());
    QCOMPARE(m_dialog->codeButton()->text(), nimbrel::tr(u"st_del_get_code"_s));
}

// After a refusal the user can correct the code and try again: the text stays, the forced wait
// does not start over, and the question remains unanswered.
void TestDeleteAccountDialog::aRefusedDeletionKeepsTheCodeAndTheDialog()
{
    bindPhone();
    account().server()->override("POST", kDelete,
                                 ServerReply::failure(400, 400, u"The code is not correct"_s));
    open();
    QVERIFY(waitForInfo());
    tick(DeleteAccountDialog::kWaitSeconds);
    QTest::keyClicks(m_dialog->codeField(), u"9999"_s);
    m_dialog->confirmButton()->click();
    QVERIFY(waitFor([this] { return snack() == u"The code is not correct"_s; }));
    QVERIFY(!m_result);
    QCOMPARE(m_dialog->codeField()->text(), u"9999"_s);
    QCOMPARE(m_dialog->waitSeconds(), 0);
    QVERIFY(m_dialog->confirmButton()->isEnabled());
    QCOMPARE(m_dialog->confirmButton()->text(), nimbrel::tr(u"st_del_confirm"_s));
}

void TestDeleteAccountDialog::aClickBesideItDoesNotCloseIt()
{
    open();
    QVERIFY(waitForInfo());
    // Finds the topmost widget in the window's corner, beside the dialog, and sends it the click
    // in its own coordinates.
    QWidget *top = m_env.window().childAt(5, 5);
    QVERIFY(top);
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&m_env.window(), QPoint(5, 5)));
    // Gives a closing dialog time to go, so the next check would notice it.
    tick();
    QVERIFY(m_env.window().findChild<DeleteAccountDialog *>());
    QVERIFY(!m_result);
    m_dialog->cancelButton()->click();
    QVERIFY(waitFor([this] { return m_result.has_value(); }, Clock::Running));
    QCOMPARE(*m_result, false);
    // Cancelling must not have sent a deletion.
    QCOMPARE(account().server()->requestsTo("POST", kDelete).size(), 0);
}

// Keeps the deletion unanswered to look at the dialog in between: with both buttons disabled, the
// user can neither leave nor send a second request.
void TestDeleteAccountDialog::cancelIsDisabledWhileDeleting()
{
    account().server()->override("POST", kDelete, ServerReply::hang());
    open();
    QVERIFY(waitForInfo());
    tick(DeleteAccountDialog::kWaitSeconds);
    m_dialog->confirmButton()->click();
    QVERIFY(account().server().waitForHanging());
    QVERIFY(!m_dialog->cancelButton()->isEnabled());
    QVERIFY(!m_dialog->confirmButton()->isEnabled());
    QVERIFY(m_dialog->confirmButton()->text().isEmpty()); // a spinner instead
    account().server()->releaseHanging(ServerReply::failure(503, 503, u"Busy"_s));
    // Time moves on here, so that delays between the failure and the button's return can pass. The
    // dialog stays open afterwards, without an answer.
    QVERIFY(waitFor([this] { return m_dialog->cancelButton()->isEnabled(); }, Clock::Running));
    QVERIFY(!m_result);
}

void TestDeleteAccountDialog::screenshots()
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        bindPhone();
        open();
        QVERIFY(waitForInfo());
        // Two of the five seconds pass, so the picture shows the countdown at 3.
        tick(2);
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"delete_account_"_s + suffix));
        m_dialog->cancelButton()->click();
        // Lets the cancelled dialog finish closing; otherwise the next open() could find the old
        // one.
        tick();
    }
}

NIMBREL_TEST_MAIN(TestDeleteAccountDialog)
#include "tst_delete_account_dialog.moc"
