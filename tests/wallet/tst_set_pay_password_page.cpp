/*
 * Drives the pay-password page key by key and checks the requests that reach a local test server.
 * The page walks through CurrentPin, NewPin and Confirm, starting at NewPin when no password
 * exists; the sixth digit completes a step. Steps that need no server are checked right after the
 * key presses, while the password check and the save are waited for. Expected results are read
 * from three sides: the page, the request bodies and the password held by the server's WalletDesk.
 */
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/wallet_routes.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/theme_service.h>
#include <features/wallet/pages/set_pay_password_page.h>
#include <features/wallet/providers/wallet_provider.h>

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::WalletDesk;

namespace {

// Both PINs have six digits, the length that completes a step, and they differ so that a request
// body shows which one was sent.
const QString kOld = u"135790"_s;
const QString kNew = u"246802"_s;

// Returns false after ten seconds instead of failing by itself, so callers wrap it in QVERIFY and
// the failure points at their own line.
bool setPayPasswordPageWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

} // namespace

// The pay-password page driven by its keypad against the local server.
class TestSetPayPasswordPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void setModeSendsOnlyTheNewPin();
    void changeModeChecksTheCurrentPinFirst();
    void mismatchClearsOnlyTheRepetition();
    void keysDuringACheckDoNothing();
    void failedSaveKeepsTheNewPin();
    void extraDigitsAndDeleteStayInTheStep();
    void screenshots_data();
    void screenshots();

private:
    // The server's own wallet data: tests use it to plant an existing password and to see what a
    // save really stored.
    WalletDesk &desk() { return WalletDesk::of(m_account->server().backend()); }
    server::LocalServer &server() { return m_account->server().server(); }
    void type(SetPayPasswordPage &page, const QString &digits)
    {
        // Presses one key for each character without waiting in between. Typing a full PIN twice
        // in a row therefore works only while the step after the first six digits changes without
        // a request.
        for (const QChar c : digits) {
            page.pressKey(QString(c));
        }
    }
    QList<server::ServerRequest> saves() const
    {
        // Counts requests as they arrived, whatever the reply was: a save answered with an error
        // is in the list too.
        return m_account->server()->requestsTo("POST", u"/wallet/pay-password"_s);
    }

    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
};

void TestSetPayPasswordPage::init()
{
    // The tests compare visible texts, so the language is fixed to English.
    AppLocalizations::setCurrent(AppLanguage::en);
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
    m_alerts = std::make_unique<RecordingAlertFeedback>();
}

void TestSetPayPasswordPage::cleanup()
{
    // Torn down in the reverse order of init(), so the account is the last to go.
    m_alerts.reset();
    m_account.reset();
}

void TestSetPayPasswordPage::setModeSendsOnlyTheNewPin()
{
    SetPayPasswordPage page(SetPayPasswordPage::Existing::None);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::NewPin);
    QCOMPARE(page.findChild<QLabel *>(u"setPayPasswordTitle"_s)->text(), u"Set Payment Password"_s);
    type(page, kNew);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::Confirm); // no request for the sixth new digit
    QCOMPARE(page.filledBoxes(), 0);
    // Stricter than checking saves(): up to the confirmation the page has sent nothing at all.
    QVERIFY(m_account->server()->requests().isEmpty());
    type(page, kNew);
    // The server sees the request before the page has handled the reply, so both conditions are
    // needed before looking at the result.
    QVERIFY(setPayPasswordPageWaitUntil([&] { return saves().size() == 1 && !page.isLoading(); }));
    QCOMPARE(QString::fromUtf8(saves().first().body), uR"({"password":"246802"})"_s);
    // The save loaded the wallet again: the flag is there for every screen watching it.
    QVERIFY(setPayPasswordPageWaitUntil([&] {
        const WalletState &s = m_account->container().read(walletProvider).state();
        return s.wallet && s.wallet->hasPayPassword;
    }));
    QVERIFY(desk().checkPayPassword(m_account->uuid(), kNew));
}

void TestSetPayPasswordPage::changeModeChecksTheCurrentPinFirst()
{
    // The password is planted before the page starts checking; HasPassword only tells the page
    // which step to begin with.
    desk().setPayPassword(m_account->uuid(), kOld);
    SetPayPasswordPage page(SetPayPasswordPage::Existing::HasPassword);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::CurrentPin);
    QCOMPARE(page.findChild<QLabel *>(u"setPayPasswordTitle"_s)->text(), u"Verify Current Password"_s);
    type(page, u"111111"_s);
    QVERIFY(setPayPasswordPageWaitUntil([&] { return page.errorText().has_value(); }));
    QCOMPARE(*page.errorText(), u"Incorrect password, please try again"_s);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::CurrentPin);
    // A wrong PIN empties the boxes but stays in the step, so the right one can be typed straight
    // away.
    QCOMPARE(page.filledBoxes(), 0);
    QCOMPARE(m_alerts->haptics.last(), HapticKind::Heavy);

    type(page, kOld);
    QVERIFY(setPayPasswordPageWaitUntil([&] { return page.step() == SetPayPasswordPage::Step::NewPin; }));
    QVERIFY(!page.errorText());
    type(page, kNew);
    // The first entry fills NewPin, this one repeats it in Confirm and triggers the save.
    type(page, kNew);
    QVERIFY(setPayPasswordPageWaitUntil([&] { return saves().size() == 1 && !page.isLoading(); }));
    // The page keeps the PIN that passed the check and sends it along as old_password; without an
    // existing password the field is left out.
    QCOMPARE(QString::fromUtf8(saves().first().body), uR"({"password":"246802","old_password":"135790"})"_s);
    QVERIFY(desk().checkPayPassword(m_account->uuid(), kNew));
}

void TestSetPayPasswordPage::mismatchClearsOnlyTheRepetition()
{
    SetPayPasswordPage page(SetPayPasswordPage::Existing::None);
    type(page, kNew);
    type(page, u"999999"_s);
    // Read without waiting: the two entries are compared in the page, and no request is involved.
    QCOMPARE(*page.errorText(), u"Passwords do not match"_s);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::Confirm);
    QCOMPARE(page.filledBoxes(), 0);
    QVERIFY(saves().isEmpty());
    type(page, kNew); // the new PIN is kept: only the repetition again
    QVERIFY(setPayPasswordPageWaitUntil([&] { return saves().size() == 1 && !page.isLoading(); }));
    QCOMPARE(QString::fromUtf8(saves().first().body), uR"({"password":"246802"})"_s);
}

void TestSetPayPasswordPage::keysDuringACheckDoNothing()
{
    desk().setPayPassword(m_account->uuid(), kOld);
    // Holds back the reply to one check, which keeps the page in its loading state for as long as
    // the test needs.
    server().override("POST", u"/wallet/verify-password"_s, ServerReply::hang(), 1);
    SetPayPasswordPage page(SetPayPasswordPage::Existing::HasPassword);
    type(page, kOld);
    QVERIFY(m_account->server().waitForRequests("POST", u"/wallet/verify-password"_s));
    QVERIFY(page.isLoading());
    // Typing the PIN may already have left haptics behind, so the test compares against this count
    // and not against zero.
    const qsizetype haptics = m_alerts->haptics.size();
    page.pressKey(u"delete"_s);
    page.pressKey(u"7"_s);
    QCOMPARE(m_alerts->haptics.size(), haptics); // not even a haptic
    QCOMPARE(page.filledBoxes(), 6);
    server().releaseHanging();
    // The released check succeeds, and the ignored delete and 7 have left no trace: the new step
    // starts with empty boxes.
    QVERIFY(setPayPasswordPageWaitUntil([&] { return page.step() == SetPayPasswordPage::Step::NewPin; }));
    QCOMPARE(page.filledBoxes(), 0);
}

void TestSetPayPasswordPage::failedSaveKeepsTheNewPin()
{
    // Covers one request, so the first save fails and the second reaches the normal route.
    server().override("POST", u"/wallet/pay-password"_s, ServerReply::envelope(500, u"down"_s), 1);
    SetPayPasswordPage page(SetPayPasswordPage::Existing::None);
    type(page, kNew);
    type(page, kNew);
    QVERIFY(setPayPasswordPageWaitUntil([&] { return page.errorText().has_value(); }));
    QCOMPARE(*page.errorText(), u"Failed to set, please try again"_s);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::Confirm);
    QCOMPARE(page.filledBoxes(), 0);
    type(page, kNew);
    // Two saves: the failed one and the retry. Six digits were enough for the retry, because the
    // new PIN survived the error.
    QVERIFY(setPayPasswordPageWaitUntil([&] { return saves().size() == 2 && !page.isLoading(); }));
    QCOMPARE(QString::fromUtf8(saves().last().body), uR"({"password":"246802"})"_s);
    QVERIFY(!page.errorText());
}

void TestSetPayPasswordPage::extraDigitsAndDeleteStayInTheStep()
{
    SetPayPasswordPage page(SetPayPasswordPage::Existing::None);
    page.pressKey(u"delete"_s); // nothing to delete: no step back, one light haptic
    QCOMPARE(page.step(), SetPayPasswordPage::Step::NewPin);
    QCOMPARE(m_alerts->haptics, QList<HapticKind>{HapticKind::Light});
    type(page, u"12345"_s);
    page.pressKey(u"delete"_s);
    QCOMPARE(page.filledBoxes(), 4);
    // Four digits are left after the delete, so 5 and 6 make 123456 and complete the step.
    type(page, u"56"_s);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::Confirm);
    page.pressKey(u"delete"_s);
    QCOMPARE(page.step(), SetPayPasswordPage::Step::Confirm); // never back to the new PIN
    QCOMPARE(page.shakeOffset(), 0.0);
}

void TestSetPayPasswordPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestSetPayPasswordPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    // Keeps the pictures of the two rows in separate files.
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    SetPayPasswordPage change(SetPayPasswordPage::Existing::HasPassword);
    change.resize(420, 760);
    change.show();
    QVERIFY(saveScreenshot(change, u"set_pay_password_verify"_s + suffix));
    SetPayPasswordPage set(SetPayPasswordPage::Existing::None);
    set.resize(420, 760);
    set.show();
    type(set, u"1234"_s);
    QVERIFY(saveScreenshot(set, u"set_pay_password_typing"_s + suffix));
    type(set, u"56"_s);
    type(set, u"000000"_s); // a mismatch: the red boxes and the error line
    // The test's clock moves only when told to; this takes the picture 400 ms after the mismatch
    // and not in its first moment.
    m_account->clock().advance(400ms);
    QVERIFY(saveScreenshot(set, u"set_pay_password_mismatch"_s + suffix));
    // ThemeService is shared by the whole process, so the theme is set back for whatever runs
    // next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestSetPayPasswordPage)
#include "tst_set_pay_password_page.moc"
