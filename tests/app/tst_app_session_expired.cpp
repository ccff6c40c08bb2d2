#include "support/app_harness.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/user_notices.h>
#include <core/widgets/snack_bar_host.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application started with a stored sign-in that the server no longer accepts: the
// login page comes up and says why, instead of looking like a first start.
class TestAppSessionExpired : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedStoredSignInLandsOnLoginAndSaysWhy();
};

void TestAppSessionExpired::refusedStoredSignInLandsOnLoginAndSaysWhy()
{
    AppHarness &app = AppHarness::create();
    app.storeSession(u"alice"_s);
    app.server()->override("GET", u"/user/me"_s, server::ServerReply::failure(401, 401, u"Unauthorized"_s));
    app.server()->override("POST", u"/auth/refresh"_s,
                           server::ServerReply::failure(401, 401, u"Unauthorized"_s));
    app.start();

    QVERIFY(app.waitForLocation(u"/login"_s));
    QVERIFY(UserNotices::instance().wasPosted(UserNotice::SessionExpired));
    QVERIFY(TestServer::waitUntil(
        [&app] {
            SnackBarHost *bars = SnackBarHost::of(&app.view());
            return bars && bars->currentOptions().value_or(SnackBarOptions()).message ==
                               nimbrel::tr(u"session_expired"_s);
        },
        5s));
}

NIMBREL_TEST_MAIN(TestAppSessionExpired)
#include "tst_app_session_expired.moc"
