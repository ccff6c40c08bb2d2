#pragma once

// What the contacts screens need around them in a test: a signed-in account of the local server,
// the application's router on "/home" with the root navigator, and a window with an overlay (snack
// bars) that shows one screen.
//
//   ContactsScreenEnv env;
//   env.start(u"alice"_s);
//   auto *page = env.show(new ContactsPage(Presentation::Embedded), QSize(400, 640));
//   QCOMPARE(env.router().location(), u"/home"_s);

#include "support/manual_clock.h"
#include "support/signed_in_account.h"

#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/services/api/auth_state.h>
#include <core/theme/theme_service.h>
#include <core/widgets/overlay_host.h>
#include <routes/app_routes.h>

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace nimbrel::test {

class ContactsScreenEnv {
public:
    ~ContactsScreenEnv() { reset(); }

    // False when the account could not sign in.
    bool start(const QString &username)
    {
        m_account = std::make_unique<SignedInAccount>(username);
        m_router = createAppRouter([] { return AuthStatus::Authenticated; });
        m_router->go(QStringLiteral("/home"));
        m_navigator = std::make_unique<Navigator>(m_router.get(), &rootNavigatorKey);
        return m_account->isReady();
    }

    template <class Screen> Screen *show(Screen *screen, QSize size)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        OverlayHost::install(m_window.get());
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen->setParent(m_window.get());
        layout->addWidget(screen);
        m_window->show();
        drainEvents();
        return screen;
    }

    // Everything goes, the window first; the theme is light again.
    void reset()
    {
        m_window.reset();
        m_navigator.reset();
        m_router.reset();
        if (m_account) {
            m_account->server()->releaseHanging();
        }
        m_account.reset();
        ThemeService::instance().setThemeMode(ThemeMode::Light);
    }

    bool isStarted() const { return m_account != nullptr; }
    SignedInAccount &account() { return *m_account; }
    Router &router() { return *m_router; }
    Navigator &navigator() { return *m_navigator; }
    QWidget &window() { return *m_window; }

private:
    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<QWidget> m_window;
};

} // namespace nimbrel::test
