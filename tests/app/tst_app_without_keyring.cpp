#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <app.h>
#include <core/i18n/app_localizations.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/token_storage.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/widgets/snack_bar_host.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application on a desktop whose keyring never answers (a password prompt nobody types
// into) and then cannot keep anything: the start goes on signed out after the time limit and says
// why, and a sign-in that cannot be kept is told once.
class TestAppWithoutKeyring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void unansweredKeyringStartsSignedOutAndSaysWhy();
    void signInThatCannotBeKeptIsToldOnce();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    QString snackBarText() const
    {
        SnackBarHost *bars = SnackBarHost::of(&m_app->view());
        return bars ? bars->currentOptions().value_or(SnackBarOptions()).message : QString();
    }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppWithoutKeyring::initTestCase()
{
    // Both stay until the process ends, with the application they serve.
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_app->storeSession(u"alice"_s);
    m_app->credentials().hang = true;
    m_app->start();
}

void TestAppWithoutKeyring::unansweredKeyringStartsSignedOutAndSaysWhy()
{
    QVERIFY(settle([this] { return m_app->credentials().calls.contains(u"read auth_token"_s); }));
    QVERIFY(settle([this] { return m_app->app() && m_app->app()->isWired(); }));
    m_clock->advance(TokenStorage::kCredentialStoreTimeLimit - 1ms);
    QTest::qWait(50);
    // Still waiting on the splash: the keyring may yet answer.
    QCOMPARE(m_app->location(), u"/"_s);
    QCOMPARE(snackBarText(), QString());

    m_clock->advance(1ms);
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    QCOMPARE(snackBarText(), nimbrel::tr(u"sv_keyring_timed_out"_s));
    QVERIFY(!m_app->server().waitForRequests("GET", u"/user/me"_s, 1, 200ms));
    SnackBarHost::of(&m_app->view())->clear();

    // The keyring answers at last: the start has gone on, and stays signed out.
    m_app->credentials().answerWaitingCalls();
    QTest::qWait(50);
    QCOMPARE(m_app->location(), u"/login"_s);
}

void TestAppWithoutKeyring::signInThatCannotBeKeptIsToldOnce()
{
    FakeCredentialStore &keyring = m_app->credentials();
    keyring.failReads = true;
    keyring.failWrites = true;
    AuthService &auth = providerContainer().read(authServiceProvider);
    bool done = false;
    spawn(u"Test", [](AuthService &auth, bool &done) -> QCoro::Task<> {
        auto signingIn = auth.login(u"alice"_s, u"secret1"_s, u"device-1"_s, u"Test desktop"_s);
        co_await signingIn;
        done = true;
    }(auth, done));
    QVERIFY(settle([&done] { return done; }));
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    QCOMPARE(snackBarText(), nimbrel::tr(u"sv_keyring_unavailable"_s));
    SnackBarHost::of(&m_app->view())->clear();

    // Every later write fails the same way (the token is renewed): nothing more is said.
    auto saving = TokenStorage::saveToken(u"renewed"_s);
    QCoro::waitFor(saving);
    QTest::qWait(50);
    QCOMPARE(snackBarText(), QString());
    QCOMPARE(SnackBarHost::of(&m_app->view())->waiting(), 0);
}

NIMBREL_TEST_MAIN(TestAppWithoutKeyring)
#include "tst_app_without_keyring.moc"
