#pragma once

// The whole application in the test process, started offscreen the way the host starts it, against
// a local server, with stand-ins only for what the desktop itself provides (window, tray, hotkeys,
// notifications, credential store, connectivity).
//
//   AppHarness &app = AppHarness::create();
//   app.credentials().values = {{u"auth_token"_s, app.server().signIn(u"alice"_s)}, ...};
//   app.start();
//   QVERIFY(app.waitForLocation(u"/home"_s));
//
// The application is started once per process and never torn down: like the real one it keeps its
// state container until the process ends, so the harness lives as long.

#include "support/fake_connectivity.h"
#include "support/fake_credential_store.h"
#include "support/fake_desktop_platform.h"
#include "support/fake_platform.h"
#include "support/test_server.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace nimbrel {
class Router;
class TarvikIMApp;
} // namespace nimbrel

namespace nimbrel::test {

class ManualClock;

// Lets the application's zero-delay timers (on the manual clock) and its sockets (in real time) run
// until the condition holds; false when it does not within the timeout.
bool settleApp(ManualClock &clock, const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

class AppHarness {
public:
    static constexpr std::chrono::milliseconds kStartTimeout{10000};

    // The process's one harness (made on the first call); its server is already listening.
    static AppHarness &create();

    TestServer &server() { return m_server; }
    FakePlatform &platform() { return m_platform; }
    FakeCredentialStore &credentials() { return *m_credentials; }
    RecordingLocalNotifications &notifications() { return *m_notifications; }
    FakeConnectivity &connectivity() { return *m_connectivity; }

    // Keeps a signed-in session of this user of the local server in the credential store, as a
    // previous run would have left it.
    void storeSession(const QString &username);
    // Runs the application's entry point on a shown offscreen view.
    void start();

    QWidget &view() { return m_view; }
    // Once the start-up has built them.
    TarvikIMApp *app() const;
    Router *router() const;
    QString location() const;
    // Real time: spins the event loop until the top page's location (with its query) is `location`.
    bool waitForLocation(const QString &location, std::chrono::milliseconds timeout = kStartTimeout) const;

private:
    AppHarness();

    TestServer m_server;
    FakePlatform m_platform;
    FakeCredentialStore *m_credentials = nullptr;
    RecordingLocalNotifications *m_notifications = nullptr;
    FakeConnectivity *m_connectivity = nullptr;
    QWidget m_view;
};

} // namespace nimbrel::test
