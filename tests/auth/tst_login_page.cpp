/*
 * Runs the password sign-in screen against a local server and follows input from the fields to the
 * request, the stored name, the session and the route. Local checks come first and stop at the
 * first failure; a request goes out only when all of them pass. Tests use the same small helpers
 * to open the page, type, agree and press, and then wait for the server or for a condition, since
 * replies arrive asynchronously. The QR mode is covered only as far as the page controls it:
 * entering, leaving and the agreement it asks for.
 */
#include "auth/auth_test_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/device_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/auth/pages/agreement_page.h>
#include <features/auth/pages/login_page.h>
#include <features/auth/widgets/auth_field_icon.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/auth/widgets/auth_text_field.h>
#include <features/auth/widgets/qr_login_panel.h>
#include <features/auth/widgets/tap_paragraph.h>
#include <shared/widgets/desktop/auth_desktop_layout.h>

#include <QCheckBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

const QString kLoginPath = u"/auth/login"_s;
// Seven characters, enough for the length check, so rows about the name cannot fail on the
// password.
const QString kPassword = u"secret1"_s;

} // namespace

// The password sign-in screen against the local server.
class TestLoginPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void checksRunInOrder_data();
    void checksRunInOrder();
    void signsInRemembersAndLeavesForHome();
    void aRefusedSignInShowsTheServersMessage();
    void enterDoesNotSignIn();
    void storedNameFillsOnlyAnEmptyField();
    void qrModeNeedsTheAgreement();
    void leavingQrModeStopsItsRequests();
    void agreementRowFlipsOutsideTheLinks_data();
    void agreementRowFlipsOutsideTheLinks();
    void openingPrefetchesBothAgreements();
    void screenshots_data();
    void screenshots();

private:
    LoginPage *open();
    void type(AuthTextField *field, const QString &text);
    // The box is a toggle, so a second call withdraws the agreement. qrModeNeedsTheAgreement()
    // relies on that.
    void agree(LoginPage *page) { page->agreementBox()->click(); }
    // Sends a real mouse click to the button and does not call a slot, so a button that refuses
    // presses also refuses this one.
    void press(LoginPage *page) { QTest::mouseClick(page->loginButton(), Qt::LeftButton); }

    std::unique_ptr<AuthTestEnv> m_env;
    // Records the haptic signals of the current row. It is created after the environment and
    // released before it.
    std::unique_ptr<RecordingAlertFeedback> m_feedback;
};

void TestLoginPage::init()
{
    // The agreement cache is static and survives the environment.
    // openingPrefetchesBothAgreements() would see no request if an earlier test had left it
    // filled.
    AgreementPage::clearCache();
    m_env = std::make_unique<AuthTestEnv>();
    m_feedback = std::make_unique<RecordingAlertFeedback>();
    // An account whose password ends with a blank.
    m_env->server.backend().addUser({u"bob"_s, u"pass1 "_s, u"Bob"_s, {}, {}, {}});
    // The names in the passing rows of checksRunInOrder() belong to real accounts, bob and ann_1,
    // and both are added afresh for each row because the backend goes with the environment.
    m_env->server.backend().addUser({u"ann_1"_s, kPassword, u"Ann"_s, {}, {}, {}});
}

// Releases in the reverse order of init(). The theme mode is reset last, as it belongs to a
// singleton and would carry over from a dark screenshot row.
void TestLoginPage::cleanup()
{
    m_feedback.reset();
    m_env.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

LoginPage *TestLoginPage::open()
{
    return m_env->show(new LoginPage);
}

// Clearing first removes a name the page may have filled in by itself. The text then goes in key
// by key and meets the same filtering as a user's typing; an empty text simply leaves the field
// empty.
void TestLoginPage::type(AuthTextField *field, const QString &text)
{
    field->input()->clear();
    QTest::keyClicks(field->input(), text);
}

// Rows with an error key expect that message and no request. Rows with an empty key expect a
// request, and the last two columns give the name and password it must carry.
void TestLoginPage::checksRunInOrder_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("errorKey"); // empty: sent
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QString>("sentPassword");

    // The name is too short and the password is missing as well, but the agreement is reported, so
    // it is checked before both.
    QTest::newRow("agreement first") << false << u"x"_s << QString() << u"please_agree_terms"_s << QString()
                                     << QString();
    QTest::newRow("no name") << true << QString() << kPassword << u"please_enter_username"_s << QString()
                             << QString();
    // The name is trimmed before it is checked. Three blanks become an empty name and get the
    // message for a missing one, not the format error.
    QTest::newRow("blanks only") << true << u"   "_s << kPassword << u"please_enter_username"_s << QString()
                                 << QString();
    // The expected format error shows that this field lets a hyphen in and that the check on
    // pressing reports it.
    QTest::newRow("a hyphen") << true << u"ann-1"_s << kPassword << u"username_format_error"_s << QString()
                              << QString();
    // Trimming touches only the ends, so the blank in the middle stays and breaks the format.
    QTest::newRow("a blank inside") << true << u"an n"_s << kPassword << u"username_format_error"_s
                                    << QString() << QString();
    QTest::newRow("two characters") << true << u"an"_s << kPassword << u"username_min_length"_s << QString()
                                    << QString();
    // This name breaks two rules, being two characters long and holding a hyphen. The format
    // message wins, while the row above with a well-formed "an" gets the length message.
    QTest::newRow("format before length")
        << true << u"a-"_s << kPassword << u"username_format_error"_s << QString() << QString();
    QTest::newRow("no password") << true << u"ann_1"_s << QString() << u"please_enter_password"_s << QString()
                                 << QString();
    QTest::newRow("five characters") << true << u"ann_1"_s << u"abcde"_s << u"password_min_length"_s
                                     << QString() << QString();
    QTest::newRow("blanks around the name are dropped")
        << true << u"  ann_1 "_s << kPassword << QString() << u"ann_1"_s << kPassword;
    // The password is sent exactly as typed. Trimming it would turn this one into a different
    // password and lock such an account out.
    QTest::newRow("a trailing blank is part of the password")
        << true << u"bob"_s << u"pass1 "_s << QString() << u"bob"_s << u"pass1 "_s;
    // Six blanks are neither trimmed nor taken as empty, and six characters meet the minimum that
    // five miss. They are not bob's password, but the row looks only at the request, not at the
    // reply.
    QTest::newRow("six blanks count as six characters")
        << true << u"bob"_s << u"      "_s << QString() << u"bob"_s << u"      "_s;
}

void TestLoginPage::checksRunInOrder()
{
    QFETCH(bool, agreed);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, errorKey);
    QFETCH(QString, sentName);
    QFETCH(QString, sentPassword);

    LoginPage *page = open();
    if (agreed) {
        agree(page);
    }
    type(page->usernameField(), username);
    type(page->passwordField(), password);
    // Agreeing and typing may have recorded signals of their own. After the reset the list holds
    // only what the press caused, so the failing rows can demand exactly one heavy signal.
    m_feedback->haptics.clear();
    press(page);

    if (!errorKey.isEmpty()) {
        QCOMPARE(page->errorText(), std::optional<QString>(nimbrel::tr(errorKey)));
        QCOMPARE(m_feedback->haptics, QList<HapticKind>{HapticKind::Heavy});
        // The test waits 50 ms for a request that must not come. Looking at the count right after
        // the press could pass simply because the request had not arrived yet.
        QVERIFY(!m_env->server.waitForRequests("POST", kLoginPath, 1, 50ms));
        return;
    }
    QVERIFY(m_env->server.waitForRequests("POST", kLoginPath));
    const Json body = *m_env->server->requestsTo("POST", kLoginPath).first().json;
    QCOMPARE(body["username"].get<QString>(), sentName);
    QCOMPARE(body["password"].get<QString>(), sentPassword);
    QCOMPARE(body["device_type"].get<QString>(), DeviceService::instance().deviceType());
    QVERIFY(!body["device_id"].get<QString>().isEmpty());
    QVERIFY(!body["device_name"].get<QString>().isEmpty());
    // Only the first signal is compared, since the server's reply may add others behind it.
    QCOMPARE(m_feedback->haptics.first(), HapticKind::Medium);
}

void TestLoginPage::signsInRemembersAndLeavesForHome()
{
    QStringList log;
    // Collects log lines until the end of the test, so both the expected messages and the absence
    // of personal data can be checked after the sign-in.
    ScopedLogSink sink([&log](const QString &line) { log.append(line); });
    LoginPage *page = open();
    agree(page);
    // Typed with a blank on each side. The stored name and the session below must both hold the
    // trimmed form.
    type(page->usernameField(), u" bob "_s);
    type(page->passwordField(), u"pass1 "_s);
    press(page);
    // Checked straight after the press, with no waiting in between: the page has to enter its
    // loading state at once, which keeps a second press from sending again.
    QVERIFY(page->isLoading());
    QVERIFY(page->loginButton()->isLoading());

    // The route changes only after the reply has been handled, so it marks the end of the whole
    // sign-in. The stored name and the session are read after that.
    QVERIFY(m_env->settle([&] { return m_env->router.location() == u"/home"_s; }));
    QCOMPARE(m_env->homeOpened, 1);
    QCOMPARE(m_env->platform.prefs().value(QString::fromLatin1(LoginPage::kLastUsernameKey)).toString(),
             u"bob"_s);
    const AuthState &state = m_env->container.read(authServiceProvider).state();
    QVERIFY(state.isAuthenticated());
    QCOMPARE(state.user->username, std::optional<QString>(u"bob"_s));

    const QStringList loginLines = log.filter(u"[Login] "_s);
    // These compare complete lines, because contains() on a string list matches whole entries. A
    // changed wording or prefix in the log breaks them.
    QVERIFY(loginLines.contains(u"[Login] response code: 0"_s));
    QVERIFY(loginLines.contains(u"[Login] success: true"_s));
    QVERIFY(loginLines.contains(u"[Login] navigating to /home"_s));
    // Goes through the entire log, not just the lines of the sign-in. The password is searched
    // without its trailing blank, so a trimmed copy would be found too.
    for (const QString &line : std::as_const(log)) {
        QVERIFY2(!line.contains(u"pass1"_s), qPrintable(line));
        QVERIFY2(!line.contains(u"bob"_s), qPrintable(line));
    }
}

void TestLoginPage::aRefusedSignInShowsTheServersMessage()
{
    LoginPage *page = open();
    agree(page);
    type(page->usernameField(), u"bob"_s);
    // The same password without its trailing blank is another password.
    type(page->passwordField(), u"pass1x"_s);
    press(page);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    // The server's own text is shown as it came. The local checks above use translated keys
    // instead.
    QCOMPARE(page->errorText(), std::optional<QString>(u"Invalid username or password"_s));
    QCOMPARE(page->usernameField()->text(), u"bob"_s);
    QCOMPARE(page->passwordField()->text(), u"pass1x"_s);
    // After a refusal the fields keep their text and the button can be pressed again, so the user
    // can correct one character and retry.
    QVERIFY(page->loginButton()->canPress());
    QCOMPARE(m_env->homeOpened, 0);
    // The name is remembered only after a successful sign-in. The check looks at the keys written,
    // so even an attempt that stored an empty value would show.
    QVERIFY(
        !m_env->platform.prefs().writtenKeys().contains(QString::fromLatin1(LoginPage::kLastUsernameKey)));

    // Editing either field takes the message away.
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Backspace);
    // The error is gone after a single Backspace, without another press of the button.
    QCOMPARE(page->errorText(), std::nullopt);
}

// The agreement is given and the name and password are correct, so the local checks would pass. If
// a request went out, the Return key alone would have caused it; only the button may start a
// sign-in.
void TestLoginPage::enterDoesNotSignIn()
{
    LoginPage *page = open();
    agree(page);
    type(page->usernameField(), u"bob"_s);
    type(page->passwordField(), u"pass1 "_s);
    QTest::keyClick(page->usernameField()->input(), Qt::Key_Return);
    QTest::keyClick(page->passwordField()->input(), Qt::Key_Return);
    QVERIFY(!m_env->server.waitForRequests("POST", kLoginPath, 1, 100ms));
    QVERIFY(!page->isLoading());
}

void TestLoginPage::storedNameFillsOnlyAnEmptyField()
{
    // Seeding puts the value in place before the page opens and does not count as a write. That is
    // why the list of writes can be expected empty at the end.
    m_env->platform.prefs().seed(QString::fromLatin1(LoginPage::kLastUsernameKey), u"ann_1"_s);
    LoginPage *page = open();
    QCOMPARE(page->usernameField()->text(), u"ann_1"_s);
    // The name is kept across sign-outs: nothing else writes or clears it.
    QVERIFY(m_env->platform.prefs().writes().isEmpty());
}

void TestLoginPage::qrModeNeedsTheAgreement()
{
    LoginPage *page = open();
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    QVERIFY(!page->isQrMode());
    QCOMPARE(page->errorText(), std::optional<QString>(nimbrel::tr(u"please_agree_terms"_s)));
    // A refused switch must not even create the panel, because opening a panel asks the server for
    // a session.
    QVERIFY(!page->qrPanel());

    agree(page);
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    QVERIFY(page->isQrMode());
    QVERIFY(page->qrPanel());
    // A successful switch also clears the message left by the refused one.
    QCOMPARE(page->errorText(), std::nullopt);
    QVERIFY(m_env->server.waitForRequests("POST", u"/auth/qr/create"_s));

    // Back to the password form needs nothing.
    agree(page);
    // The second agree() has withdrawn the agreement. The way back to the password form must work
    // all the same, and it removes the panel at once.
    QVERIFY(!page->isAgreed());
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    QVERIFY(!page->isQrMode());
    QVERIFY(!page->qrPanel());
}

void TestLoginPage::leavingQrModeStopsItsRequests()
{
    LoginPage *page = open();
    agree(page);
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    QVERIFY(m_env->settle([&] { return page->qrPanel() && page->qrPanel()->isPolling(); }));
    // Copies the id out of the panel, since the panel is gone after the switch back and a new one
    // takes its place.
    const QString first = *page->qrPanel()->sessionId();
    m_env->advance(2s);
    QVERIFY(m_env->server.waitForRequests("GET", u"/auth/qr/status"_s, 1));

    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    // Taken after the panel has gone, this is the number that must not grow. Ten seconds leave
    // room for several polls if one were still scheduled.
    const int asked = int(m_env->server->requestsTo("GET", u"/auth/qr/status"_s).size());
    m_env->advance(10s);
    QCOMPARE(int(m_env->server->requestsTo("GET", u"/auth/qr/status"_s).size()), asked);

    // Coming back shows a new code.
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    QVERIFY(m_env->settle([&] { return page->qrPanel() && page->qrPanel()->sessionId(); }));
    QVERIFY(*page->qrPanel()->sessionId() != first);
    // Two sessions in all: one for each time the QR mode was entered, and none for leaving it.
    QCOMPARE(int(m_env->server->requestsTo("POST", u"/auth/qr/create"_s).size()), 2);
}

// Plain words in the sentence act like the box itself, while the two links open their page and
// leave the agreement alone.
void TestLoginPage::agreementRowFlipsOutsideTheLinks_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("flips");

    QTest::newRow("the leading words") << u"prefix"_s << true;
    QTest::newRow("the word between the links") << u"and"_s << true;
    QTest::newRow("the user agreement") << u"user"_s << false;
    QTest::newRow("the privacy policy") << u"privacy"_s << false;
}

void TestLoginPage::agreementRowFlipsOutsideTheLinks()
{
    QFETCH(QString, piece);
    QFETCH(bool, flips);

    LoginPage *page = open();
    TapParagraph *text = page->agreementText();
    QTest::mouseClick(text, Qt::LeftButton, {}, text->pointOf(piece));
    // The page's flag and the visible box are compared separately, so a click that changed just
    // one of them would be noticed.
    QCOMPARE(page->isAgreed(), flips);
    QCOMPARE(page->agreementBox()->isChecked(), flips);
    QCOMPARE(m_env->window.findChildren<AgreementPage *>().size(), flips ? 0 : 1);
}

void TestLoginPage::openingPrefetchesBothAgreements()
{
    open();
    QVERIFY(m_env->server.waitForRequests("GET", u"/app/user-agreement"_s));
    QVERIFY(m_env->server.waitForRequests("GET", u"/app/privacy-policy"_s));
    // A request seen by the server does not mean its reply has been stored. The cache has to be
    // filled before the second page opens, or that page would have a reason to ask again.
    QVERIFY(m_env->settle([] {
        return AgreementPage::cached(AgreementType::UserAgreement) &&
               AgreementPage::cached(AgreementType::PrivacyPolicy);
    }));
    // A second screen finds both cached and asks for nothing.
    m_env->show(new LoginPage);
    // The server counts from the start of the test, so the first request is already there and a
    // second one would make two.
    QVERIFY(!m_env->server.waitForRequests("GET", u"/app/user-agreement"_s, 2, 100ms));
}

void TestLoginPage::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestLoginPage::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString suffix = dark ? u"_dark"_s : u"_light"_s;
    LoginPage *page = open();
    // Gives the page time to finish its opening work, including the early loading of the
    // agreements, before the first picture is taken.
    m_env->advance(1s);
    type(page->usernameField(), u"alice"_s);
    type(page->passwordField(), u"nimbrel"_s);
    QVERIFY(saveScreenshot(m_env->window, u"auth_login"_s + suffix));
    // The agreement has not been given yet, so this press fails locally and brings up the error
    // for the second picture. No request is made.
    press(page);
    m_env->advance(300ms);
    QVERIFY(saveScreenshot(m_env->window, u"auth_login_error"_s + suffix));
    agree(page);
    QTest::mouseClick(page->modeToggle(), Qt::LeftButton);
    // Waits for a panel that is polling, which means its session and code are there. An earlier
    // picture could show the loading state.
    QVERIFY(m_env->settle([&] { return page->qrPanel() && page->qrPanel()->isPolling(); }));
    m_env->advance(300ms);
    QVERIFY(saveScreenshot(m_env->window, u"auth_login_qr"_s + suffix));
}

// Builds the program's entry point around the class. The moc output included below is needed
// because the Q_OBJECT class is declared in this .cpp.
NIMBREL_TEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
