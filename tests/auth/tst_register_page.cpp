/*
 * Drives the registration page with real key and mouse events and compares its hints, marks,
 * errors and routing with the requests a local server received. Each test or data row gets a new
 * environment from init, opens a page in its window and types into the fields. Timers move only
 * when a test advances the clock, which lets it stop just short of the username check or go past
 * it. Replies still arrive on their own, so tests advance first and then settle until the page
 * shows the result. A canned reply has to be set before the typing that leads to its request.
 */
#include "auth/auth_test_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <features/auth/pages/agreement_page.h>
#include <features/auth/pages/register_page.h>
#include <features/auth/widgets/auth_agreement_row.h>
#include <features/auth/widgets/auth_field_icon.h>
#include <features/auth/widgets/auth_palette.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/auth/widgets/auth_sheets.h>
#include <features/auth/widgets/auth_text_field.h>
#include <shared/widgets/desktop/auth_desktop_layout.h>

#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;
using Availability = RegisterPage::Availability;

namespace {

// Used both to set canned replies and to count requests, so they must match the paths the page
// posts to; with a wrong path, the tests that expect no request would pass without proving
// anything.
const QString kCheckPath = u"/auth/check-username"_s;
const QString kRegisterPath = u"/auth/register"_s;

// Looked up at each call, so the text follows the language in force at that moment. The 5 is
// written out here, while fill reads RegisterPage::kMinUsernameLength; a change of the minimum has
// to reach both.
QString minLength()
{
    return nimbrel::tr(u"ui_username_min_length"_s, {{u"count", 5}});
}

} // namespace

// The registration screen against the local server, in virtual time.
class TestRegisterPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row as well as each plain test, so no row
    // sees the requests, accounts or haptics of the one before.
    void init();
    void cleanup();

    void oneCheckHalfASecondAfterTheFifthCharacter();
    void anOlderAnswerIsDropped();
    void answersShowAsHintAndMark_data();
    void answersShowAsHintAndMark();
    void checksRunInOrder_data();
    void checksRunInOrder();
    void buttonWaitsForAllThreeFields();
    void withoutTheTickTheSheetAsks_data();
    void withoutTheTickTheSheetAsks();
    void registersAsTypedAndLeavesForHome();
    void aRefusedRegistrationKeepsTheForm();
    void anUndecidedNameDoesNotBlock();
    void nicknamesAreFiveDigitNumbers();
    void backGoesToLogin();
    void screenshots_data();
    void screenshots();

private:
    RegisterPage *open();
    // Adds to what the field already holds: "carl" followed by "o" leaves "carlo".
    void type(AuthTextField *field, const QString &text);
    // Fills the form and settles the availability check with the server's own answer.
    void fill(RegisterPage *page, const QString &name, const QString &password, const QString &confirmation);
    void waitForSheet();
    int checks() const { return int(m_env->server->requestsTo("POST", kCheckPath).size()); }

    std::unique_ptr<AuthTestEnv> m_env;
    // Collects haptics in order. Tests compare the whole list, so a stray extra one fails them
    // too.
    std::unique_ptr<RecordingAlertFeedback> m_feedback;
};

// A _data function runs before init, while m_env is still empty, yet it already calls nimbrel::tr
// for its expected texts. Building and dropping an environment here comes before all of them.
void TestRegisterPage::initTestCase()
{
    // The interface language settles before the first table is written in it.
    AuthTestEnv settle;
}

void TestRegisterPage::init()
{
    // The cache is static and would otherwise carry agreement texts from one test into the next.
    AgreementPage::clearCache();
    m_env = std::make_unique<AuthTestEnv>();
    m_feedback = std::make_unique<RecordingAlertFeedback>();
    // The one account that exists beforehand. At seven characters it passes the length rule, so
    // typing it reaches the server and gets the backend's own "taken" answer.
    m_env->server.backend().addUser({u"taken_1"_s, u"secret1"_s, u"Taken"_s, {}, {}, {}});
}

void TestRegisterPage::cleanup()
{
    m_feedback.reset();
    m_env.reset();
    // The theme service is a singleton that outlives the environment; without this the dark
    // screenshot row would leave its theme to whatever runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

RegisterPage *TestRegisterPage::open()
{
    return m_env->show(new RegisterPage);
}

void TestRegisterPage::type(AuthTextField *field, const QString &text)
{
    QTest::keyClicks(field->input(), text);
}

void TestRegisterPage::fill(RegisterPage *page, const QString &name, const QString &password,
                            const QString &confirmation)
{
    type(page->usernameField(), name);
    m_env->advance(RegisterPage::kCheckDelay);
    // A name below the minimum starts no check, so the second half of the condition lets it
    // through at once. For longer names the passwords are typed only after the answer is in, and a
    // later press of the button cannot meet a pending check.
    QVERIFY(
        m_env->settle([&] { return !page->isChecking() || name.size() < RegisterPage::kMinUsernameLength; }));
    type(page->passwordField(), password);
    type(page->confirmField(), confirmation);
}

void TestRegisterPage::waitForSheet()
{
    QVERIFY(m_env->settle([this] { return m_env->window.findChild<AgreementConfirmSheet *>() != nullptr; }));
    m_env->clock.advance(400ms);
}

void TestRegisterPage::oneCheckHalfASecondAfterTheFifthCharacter()
{
    RegisterPage *page = open();
    type(page->usernameField(), u"carl"_s);
    QCOMPARE(page->usernameHint(), minLength());
    QCOMPARE(page->usernameHintColor(), AuthPalette::current().error);
    QCOMPARE(page->statusMark()->property("mark").toString(), u"none"_s);
    // Well past the check delay, so a count of zero means that four characters start no timer at
    // all, not that the request is merely late.
    m_env->advance(2s);
    QCOMPARE(checks(), 0);

    type(page->usernameField(), u"o"_s);
    // The ring shows at once; the request waits for the pause.
    QVERIFY(page->isChecking());
    QCOMPARE(page->statusMark()->property("mark").toString(), u"checking"_s);
    QCOMPARE(page->usernameHint(), nimbrel::tr(u"ui_checking_username"_s));
    // The delay is split in two: 100ms before its end nothing has been sent, and the last 100ms
    // brings the clock exactly to it.
    m_env->advance(RegisterPage::kCheckDelay - 100ms);
    QCOMPARE(checks(), 0);
    m_env->advance(100ms);
    QVERIFY(m_env->server.waitForRequests("POST", kCheckPath, 1));
    // The request carries the whole name, not just the last key. A missing "username" would read
    // as an empty string and fail the comparison.
    QCOMPARE(m_env->server->requestsTo("POST", kCheckPath).first().json->value("username", std::string()),
             std::string("carlo"));
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }));
    QCOMPARE(page->availability(), Availability::Free);
    QCOMPARE(page->statusMark()->property("mark").toString(), u"free"_s);
    // More idle time must not repeat the check for an unchanged name.
    m_env->advance(2s);
    QCOMPARE(checks(), 1);
}

// Guards against replies that arrive out of order: the answer for the first name comes after the
// answer for the second and must change neither the availability nor the hint.
void TestRegisterPage::anOlderAnswerIsDropped()
{
    RegisterPage *page = open();
    // The first name's answer is held until the name has changed.
    m_env->server->override("POST", kCheckPath, server::ServerReply::hang(), 1);
    // The hanging reply is limited to one request, so this name is held while the next one gets
    // the backend's normal answer.
    type(page->usernameField(), u"taken_1"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->server.waitForHanging(1));

    // The field now holds "taken_1x", which nobody has registered. The held request still counts,
    // hence the wait for two.
    type(page->usernameField(), u"x"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->server.waitForRequests("POST", kCheckPath, 2));
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }));
    QCOMPARE(page->availability(), Availability::Free);

    // "taken_1" is taken, but that answer is about a name no longer in the field.
    m_env->server->releaseHanging();
    m_env->advance(200ms);
    // That nothing changes can only be tested once the late reply has had its chance: the server
    // must have let go of it, and the page then gets another 200ms to receive it.
    QVERIFY(m_env->settle([&] { return m_env->server->hangingCount() == 0; }));
    m_env->advance(200ms);
    QCOMPARE(page->availability(), Availability::Free);
    QCOMPARE(page->usernameHint(), nimbrel::tr(u"ui_username_available"_s));
}

// Code 0 stands for a successful reply with the given data, any other code for a failed one.
// Availability has three outcomes: only a boolean true is Free, other objects are Taken, and a
// failure or missing data is Undecided, with neither hint nor mark.
void TestRegisterPage::answersShowAsHintAndMark_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("data"); // JSON; empty: none
    QTest::addColumn<Availability>("availability");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("mark");

    QTest::newRow("free") << 0 << uR"({"available":true})"_s << Availability::Free
                          << nimbrel::tr(u"ui_username_available"_s) << u"free"_s;
    QTest::newRow("free with a message") << 0 << uR"({"available":true,"message":"Nice one"})"_s
                                         << Availability::Free << u"Nice one"_s << u"free"_s;
    QTest::newRow("taken with a message") << 0 << uR"({"available":false,"message":"Gone"})"_s
                                          << Availability::Taken << u"Gone"_s << u"taken"_s;
    QTest::newRow("taken without one") << 0 << uR"({"available":false})"_s << Availability::Taken
                                       << nimbrel::tr(u"ui_username_taken"_s) << u"taken"_s;
    // An empty object is still an answer and lacks the yes, unlike the last row, where there is no
    // data at all and the name stays undecided.
    QTest::newRow("no answer counts as taken")
        << 0 << uR"({})"_s << Availability::Taken << nimbrel::tr(u"ui_username_taken"_s) << u"taken"_s;
    QTest::newRow("a text is not a yes") << 0 << uR"({"available":"true"})"_s << Availability::Taken
                                         << nimbrel::tr(u"ui_username_taken"_s) << u"taken"_s;
    QTest::newRow("a failure leaves it undecided")
        << 500 << QString() << Availability::Undecided << QString() << u"none"_s;
    QTest::newRow("no data leaves it undecided")
        << 0 << QString() << Availability::Undecided << QString() << u"none"_s;
}

void TestRegisterPage::answersShowAsHintAndMark()
{
    QFETCH(int, code);
    QFETCH(QString, data);
    QFETCH(Availability, availability);
    QFETCH(QString, hint);
    QFETCH(QString, mark);

    // An empty text is not valid JSON, so it becomes a null value without going through the
    // parser.
    const Json payload = data.isEmpty() ? Json() : Json::parse(data.toStdString());
    m_env->server->override("POST", kCheckPath,
                            code == 0 ? server::ServerReply::ok(payload)
                                      : server::ServerReply::failure(code, code, u"down"_s));
    RegisterPage *page = open();
    // Not a registered name; each expected result comes from the canned reply alone.
    type(page->usernameField(), u"someone"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }, 10s));
    QCOMPARE(page->availability(), availability);
    QCOMPARE(page->usernameHint(), hint);
    QCOMPARE(page->statusMark()->property("mark").toString(), mark);
}

// Most rows break several rules at once and expect only the first error, which fixes the order:
// name length, pending check, taken name, password length, confirmation. "abcd" with "abc" and "x"
// breaks three of them and reports the name length.
void TestRegisterPage::checksRunInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<QString>("error");

    QTest::newRow("four characters") << u"abcd"_s << u"abc"_s << u"x"_s << false << minLength();
    QTest::newRow("still checking") << u"abcde"_s << u"abc"_s << u"x"_s << true
                                    << nimbrel::tr(u"ui_checking_username_wait"_s);
    // No reply is canned here; this text comes from the backend, for the account added in init.
    QTest::newRow("taken: the server's message")
        << u"taken_1"_s << u"abc"_s << u"x"_s << false << u"This username is already taken"_s;
    // Password and confirmation match, so the length is the only rule broken: five characters are
    // too few, while the six in the next row pass.
    QTest::newRow("five-character password")
        << u"newbie"_s << u"abcde"_s << u"abcde"_s << false << nimbrel::tr(u"ui_password_min_length"_s);
    QTest::newRow("confirmation differs")
        << u"newbie"_s << u"abcdef"_s << u"abcdeg"_s << false << nimbrel::tr(u"password_not_match"_s);
}

void TestRegisterPage::checksRunInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, checking);
    QFETCH(QString, error);

    RegisterPage *page = open();
    type(page->usernameField(), name);
    // For the pending row the clock stays where it is, so the check is still waiting for its delay
    // when Enter is pressed.
    if (!checking) {
        m_env->advance(RegisterPage::kCheckDelay);
        QVERIFY(m_env->settle([&] { return !page->isChecking(); }));
    }
    type(page->passwordField(), password);
    type(page->confirmField(), confirmation);
    // Only the haptic of the refused submit should count, not one from the typing before it.
    m_feedback->haptics.clear();
    // Enter in the confirmation field runs the same checks as the button.
    QTest::keyClick(page->confirmField()->input(), Qt::Key_Return);
    QCOMPARE(page->errorText(), std::optional<QString>(error));
    QCOMPARE(m_feedback->haptics, QList<HapticKind>{HapticKind::Heavy});
    // The agreement is not ticked in these rows, so a missing sheet shows that the form is checked
    // before consent is asked for.
    QVERIFY(!m_env->window.findChild<AgreementConfirmSheet *>());
    // Proving that nothing was sent needs a short real wait; 50ms is spent on each row.
    QVERIFY(!m_env->server.waitForRequests("POST", kRegisterPath, 1, 50ms));
}

void TestRegisterPage::buttonWaitsForAllThreeFields()
{
    RegisterPage *page = open();
    QVERIFY(!page->registerButton()->isActionEnabled());
    // None of these values would pass the checks, yet together they enable the button: it asks
    // only for three non-empty fields and leaves the rules to the submit.
    type(page->usernameField(), u"ab"_s);
    type(page->passwordField(), u"a"_s);
    QVERIFY(!page->registerButton()->isActionEnabled());
    // The eye that reveals a password exists only while its field has text; the accessor returns
    // null otherwise.
    QVERIFY(page->passwordEye());
    QVERIFY(!page->confirmEye());
    type(page->confirmField(), u"b"_s);
    QVERIFY(page->registerButton()->isActionEnabled());
    // The mismatch line shows as soon as the confirmation differs, and keeps its height.
    QCOMPARE(page->mismatchLine()->text(), nimbrel::tr(u"password_not_match"_s));
    // Measured while the text is showing, to compare with the empty line after Backspace has
    // removed the single "b". A line that collapsed would shift the form below it.
    const int height = page->mismatchLine()->height();
    QTest::keyClick(page->confirmField()->input(), Qt::Key_Backspace);
    QCOMPARE(page->mismatchLine()->text(), QString());
    QCOMPARE(page->mismatchLine()->height(), height);
    QVERIFY(!page->registerButton()->isActionEnabled());
    QVERIFY(!page->confirmEye());
}

void TestRegisterPage::withoutTheTickTheSheetAsks_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("disagree: nothing happens") << false;
    QTest::newRow("agree: ticks and registers at once") << true;
}

// The form is valid and only the tick is missing, so pressing the button brings up the sheet.
// Agreeing goes on to register without a second press; disagreeing leaves the form filled and
// sends nothing.
void TestRegisterPage::withoutTheTickTheSheetAsks()
{
    QFETCH(bool, agree);

    RegisterPage *page = open();
    fill(page, u"newbie"_s, u"secret1"_s, u"secret1"_s);
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    waitForSheet();
    auto *sheet = m_env->window.findChild<AgreementConfirmSheet *>();
    if (agree) {
        QTest::mouseClick(sheet->agreeButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(static_cast<QAbstractButton *>(sheet->disagreeButton()), Qt::LeftButton);
    }
    m_env->advance(400ms);
    QCOMPARE(page->isAgreed(), agree);
    QCOMPARE(page->agreementRow()->isTicked(), agree);
    // Declining is a choice, not a mistake, so neither answer leaves an error.
    QCOMPARE(page->errorText(), std::nullopt);
    if (agree) {
        QVERIFY(m_env->server.waitForRequests("POST", kRegisterPath));
        QVERIFY(m_env->settle([&] { return m_env->router.location() == u"/home"_s; }));
    } else {
        QVERIFY(!m_env->server.waitForRequests("POST", kRegisterPath, 1, 50ms));
        QCOMPARE(page->usernameField()->text(), u"newbie"_s);
    }
}

void TestRegisterPage::registersAsTypedAndLeavesForHome()
{
    RegisterPage *page = open();
    // Ticked beforehand, so the submit goes straight to the server without the sheet.
    QTest::mouseClick(page->agreementRow()->tick(), Qt::LeftButton);
    QVERIFY(page->isAgreed());
    // Six characters with the trailing blank. If the page trimmed it, "pass1" would have five and
    // fail the length rule, so both the check and the request have to keep it.
    fill(page, u"newbie"_s, u"pass1 "_s, u"pass1 "_s);
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    QVERIFY(m_env->server.waitForRequests("POST", kRegisterPath));
    const Json body = *m_env->server->requestsTo("POST", kRegisterPath).first().json;
    QCOMPARE(body["username"].get<QString>(), u"newbie"_s);
    QCOMPARE(body["password"].get<QString>(), u"pass1 "_s);
    // Two fixed characters and a five-digit number without a leading zero; the anchors rule out
    // anything before or after.
    QVERIFY(QRegularExpression(u"^用户[1-9][0-9]{4}$"_s).match(body["nickname"].get<QString>()).hasMatch());
    QVERIFY(body.contains("device_id") && body.contains("device_type") && body.contains("device_name"));
    QVERIFY(m_env->settle([&] { return m_env->router.location() == u"/home"_s; }));
    QCOMPARE(m_env->homeOpened, 1);

    // The account signs in again with the password as it was typed, trailing blank included.
    QVERIFY(m_env->server.backend().checkPassword(u"newbie"_s, u"pass1 "_s));
    QVERIFY(!m_env->server.backend().checkPassword(u"newbie"_s, u"pass1"_s));
}

void TestRegisterPage::aRefusedRegistrationKeepsTheForm()
{
    m_env->server->override("POST", kRegisterPath,
                            server::ServerReply::failure(403, 403, u"Registration is closed"_s));
    RegisterPage *page = open();
    QTest::mouseClick(page->agreementRow()->tick(), Qt::LeftButton);
    fill(page, u"newbie"_s, u"secret1"_s, u"secret1"_s);
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    // The error marks the end of the request, so the loading state and the kept input are read
    // only after it.
    QVERIFY(m_env->settle([&] { return page->errorText().has_value(); }));
    QCOMPARE(page->errorText(), std::optional<QString>(u"Registration is closed"_s));
    QVERIFY(!page->isLoading());
    QVERIFY(page->isAgreed());
    QCOMPARE(page->passwordField()->text(), u"secret1"_s);
    QCOMPARE(m_env->homeOpened, 0);
}

// Only the check route fails here; registration still gets the backend's own reply. A name that
// could not be checked must be allowed through, or an outage of the check would stop all sign-ups.
void TestRegisterPage::anUndecidedNameDoesNotBlock()
{
    m_env->server->override("POST", kCheckPath, server::ServerReply::failure(500, 500, u"down"_s));
    RegisterPage *page = open();
    QTest::mouseClick(page->agreementRow()->tick(), Qt::LeftButton);
    type(page->usernameField(), u"newbie"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }, 10s));
    QCOMPARE(page->availability(), Availability::Undecided);
    QCOMPARE(page->statusMark()->property("mark").toString(), u"none"_s);
    type(page->passwordField(), u"secret1"_s);
    type(page->confirmField(), u"secret1"_s);
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    QVERIFY(m_env->server.waitForRequests("POST", kRegisterPath));
    QVERIFY(m_env->settle([&] { return m_env->router.location() == u"/home"_s; }));
}

void TestRegisterPage::nicknamesAreFiveDigitNumbers()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString nickname = RegisterPage::randomNickname();
        QVERIFY(nickname.startsWith(u"用户"_s));
        // Skips the two leading characters. If the rest is not a number toInt gives 0, which the
        // range below rejects as well.
        const int number = nickname.mid(2).toInt();
        QVERIFY2(number >= 10000 && number <= 99999, qPrintable(nickname));
        seen.insert(nickname);
    }
    // Two hundred draws from 90000 numbers should give about 0.2 repeated pairs, so this limit
    // leaves ample room for chance but catches a constant or a very narrow range.
    QVERIFY(seen.size() > 150);
}

void TestRegisterPage::backGoesToLogin()
{
    // Sets the starting location, so that "/login" afterwards is the work of the back button.
    m_env->router.go(u"/register"_s);
    RegisterPage *page = open();
    QVERIFY(page->layoutFrame()->backButton());
    QTest::mouseClick(page->layoutFrame()->backButton(), Qt::LeftButton);
    QCOMPARE(m_env->router.location(), u"/login"_s);
    QCOMPARE(m_feedback->haptics, QList<HapticKind>{HapticKind::Selection});
}

void TestRegisterPage::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Takes four pictures per theme and checks only that each one is saved; nothing is compared with a
// reference image. The theme is set before the page is built.
void TestRegisterPage::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString suffix = dark ? u"_dark"_s : u"_light"_s;
    RegisterPage *page = open();
    m_env->advance(500ms);
    QVERIFY(saveScreenshot(m_env->window, u"auth_register_empty"_s + suffix));
    // Already five characters, so the check is pending, and with the clock left alone the picture
    // catches the ring. Adding "_1" then turns it into the registered name.
    type(page->usernameField(), u"taken"_s);
    QVERIFY(saveScreenshot(m_env->window, u"auth_register_checking"_s + suffix));
    type(page->usernameField(), u"_1"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }));
    m_env->advance(300ms);
    type(page->passwordField(), u"secret1"_s);
    // Differs from the password on purpose, so the picture also shows the mismatch line. Both
    // fields stay as they are for the last picture.
    type(page->confirmField(), u"secret2"_s);
    QVERIFY(saveScreenshot(m_env->window, u"auth_register_taken"_s + suffix));
    // Typing only appends, so the old name has to be removed first.
    page->usernameField()->input()->clear();
    type(page->usernameField(), u"newbie"_s);
    m_env->advance(RegisterPage::kCheckDelay);
    QVERIFY(m_env->settle([&] { return !page->isChecking(); }));
    m_env->advance(300ms);
    QVERIFY(saveScreenshot(m_env->window, u"auth_register_free"_s + suffix));
}

// Supplies the main function. The moc include after it is needed because the Q_OBJECT class is
// defined in this source file and not in a header.
NIMBREL_TEST_MAIN(TestRegisterPage)
#include "tst_register_page.moc"
