/*
 * Sets up the application's surroundings from test doubles, runs its entry point on one host view,
 * and afterwards finds the running application among that view's children. The constructor fills
 * the platform's registry before start() hands it over, so a session must be stored between
 * create() and start() to be there at start-up. The look-ups accept a start-up that is not
 * finished, so a wait can poll them at once.
 */
#include "support/app_harness.h"

#include "support/manual_clock.h"

#include <app.h>
#include <core/router/router.h>
#include <core/services/api/token_storage.h>
#include <main.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace nimbrel::test {

namespace {
constexpr QSize kWindowSize{1100, 720};
} // namespace

AppHarness &AppHarness::create()
{
    // Never deleted: the application's state container lives until the process ends and reaches
    // the platform until then.
    static AppHarness *harness = new AppHarness();
    return *harness;
}

AppHarness::AppHarness()
{
    // The platform holds the doubles; these pointers only let a test reach them later.
    m_credentials = &m_platform.add<FakeCredentialStore>();
    m_notifications = &m_platform.add<RecordingLocalNotifications>();
    m_connectivity = &m_platform.add<FakeConnectivity>(true);
    m_platform.add<FakeTrayIcon>();
    m_platform.add<FakeGlobalHotkeys>();
    m_platform.registry().setDirectories(AppDirectories::under(QDir::home().filePath(u"app"_s)));
    m_view.setObjectName(u"hostView"_s);
    m_view.resize(kWindowSize);
}

void AppHarness::storeSession(const QString &username)
{
    m_credentials->values.insert(QString::fromLatin1(TokenStorage::kTokenKey), m_server.signIn(username));
    m_credentials->values.insert(QString::fromLatin1(TokenStorage::kUserIdKey), m_server.userId(username));
}

void AppHarness::start()
{
    appMain(&m_view, m_platform.registry());
    m_view.show();
}

TarvikIMApp *AppHarness::app() const
{
    return m_view.findChild<TarvikIMApp *>();
}

Router *AppHarness::router() const
{
    TarvikIMApp *root = app();
    return root ? root->router() : nullptr;
}

QString AppHarness::location() const
{
    Router *r = router();
    // Empty until there is a router, so a wait for "/home" keeps polling instead of failing.
    return r ? r->location() : QString();
}

bool AppHarness::waitForLocation(const QString &location, std::chrono::milliseconds timeout) const
{
    return TestServer::waitUntil([&] { return this->location() == location; }, timeout);
}

bool settleApp(ManualClock &clock, const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Tested before the timeout, so a condition met in the last pass still counts, even if that
    // pass ran late.
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count()) {
            return false;
        }
        // The manual clock gains no time here; only the sleep below gives the sockets real time.
        clock.advance(std::chrono::milliseconds(0));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace nimbrel::test
