#pragma once

// What the sign-in screens need around them in a test: the manual clock, a fake platform with a
// credential store, the local server, the state container, and a window with an overlay (sheets,
// snack bars, the agreement page) and a router whose "/home" counts how often it was opened.
//
//   AuthTestEnv env;
//   auto *page = env.show(new LoginPage);
//   QVERIFY(env.settle([&] { return env.router.location() == u"/home"_s; }));

#include "support/app_harness.h"
#include "support/fake_credential_store.h"
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/test_server.h"

#include <core/i18n/language_notifier.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/widgets/overlay_host.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace nimbrel::test {

class AuthTestEnv {
public:
    static constexpr QSize kWindowSize{1100, 720};

    AuthTestEnv()
        : credentials(platform.add<FakeCredentialStore>())
        , router(routes(), QStringLiteral("/login"))
    {
        // Under the application's palette and style sheet, as the screens are in the application.
        ThemeService::instance().attachToApplication();
        window.resize(kWindowSize);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Out of the layout: it only carries the router the screens navigate with.
        navigator = new Navigator(&router, &rootNavigatorKey, &window);
        navigator->setGeometry(0, 0, 1, 1);
        navigator->lower();
        OverlayHost::install(&window);
        // The interface language settles (the system's) before a screen looks its texts up.
        container.read(languageProvider);
        // The sign-in state settles (signed out) before a screen signs in.
        container.read(authServiceProvider);
        settle([this] {
            return container.read(authServiceProvider).state().status == AuthStatus::Unauthenticated;
        });
    }

    ~AuthTestEnv()
    {
        delete page;
        drainEvents();
    }

    // Puts the screen in the window and shows it.
    template <typename Page> Page *show(Page *screen)
    {
        delete page;
        page = screen;
        window.layout()->addWidget(screen);
        window.show();
        // Focus moves only inside the active window.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        drainEvents();
        return screen;
    }

    bool settle(const std::function<bool()> &condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return settleApp(clock, condition, timeout);
    }

    // Advances the clock in steps, letting the sockets answer after each.
    void advance(Millis by, Millis step = Millis(100))
    {
        for (Millis done{0}; done < by; done += step) {
            clock.advance(std::min(step, by - done));
            settle([] { return true; });
            QTest::qWait(1);
        }
    }

    ScopedManualClock clock;
    FakePlatform platform;
    FakeCredentialStore &credentials;
    TestServer server;
    int homeOpened = 0;
    Router router;
    ScopedContainer container;
    QWidget window;
    Navigator *navigator = nullptr;
    QPointer<QWidget> page;

private:
    RouteTable routes()
    {
        RouteTable table;
        const auto blank = [](const QString &name) {
            return [name](const RouterState &) {
                auto *w = new QWidget;
                w->setObjectName(name);
                return w;
            };
        };
        table
            .add(Route(QStringLiteral("/login"), QStringLiteral("login"), PageKind::None,
                       blank(QStringLiteral("login"))))
            .add(Route(QStringLiteral("/register"), QStringLiteral("register"), PageKind::None,
                       blank(QStringLiteral("register"))))
            .add(Route(QStringLiteral("/home"), QStringLiteral("home"), PageKind::None,
                       [this](const RouterState &) {
                           ++homeOpened;
                           return new QWidget;
                       }));
        return table;
    }
};

} // namespace nimbrel::test
