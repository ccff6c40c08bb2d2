#include "support/app_harness.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <app.h>
#include <core/services/offline_message_queue.h>
#include <core/services/storage/local_db.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application, started for the first time (nothing stored), against the local server.
class TestAppSignedOut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAStoredSessionLandsOnLogin();
};

void TestAppSignedOut::withoutAStoredSessionLandsOnLogin()
{
    AppHarness &app = AppHarness::create();
    app.start();

    QVERIFY(app.waitForLocation(u"/login"_s));
    // The splash came first, with the first network access, although nothing was to be restored.
    QVERIFY(app.server().waitForRequests("GET", u"/ping"_s, 1, 2s));
    QVERIFY(storage::localDb());
    QTRY_VERIFY(app.app()->isVisible());
    // Nothing to restore: the server is never asked who is signed in, and nobody owns the queue.
    QVERIFY(!app.server().waitForRequests("GET", u"/user/me"_s, 1, 200ms));
    QCOMPARE(OfflineMessageQueue::instance().owner(), std::nullopt);
    QVERIFY(app.credentials().values.isEmpty());
    QVERIFY(saveScreenshot(app.view(), u"app_first_start"_s));
}

NIMBREL_TEST_MAIN(TestAppSignedOut)
#include "tst_app_signed_out.moc"
