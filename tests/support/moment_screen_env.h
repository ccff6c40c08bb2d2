#pragma once

// What the moments screen tests need around a screen: a demo account of the local server signed in
// (the demo's moments, pictures, video and comments), the application's router with the root
// navigator inside a window that has the overlay host (menus, dialogs, snack bars, viewers).
//
//   MomentScreenEnv env;
//   QVERIFY(env.start(u"alice"_s));
//   const Moment post = env.feedMoment(u"Release day"_s);      // loaded into the feed
//   auto *page = env.push(new MomentDetailPage(post, false, Presentation::Standalone));

#include "support/manual_clock.h"
#include "support/signed_in_account.h"

#include <core/models/moment.h>
#include <core/router/navigator.h>
#include <core/router/router.h>

#include <QWidget>

#include <memory>
#include <optional>

namespace nimbrel::test {

class MomentScreenEnv {
public:
    static constexpr QSize kWindow{480, 760};

    MomentScreenEnv();
    ~MomentScreenEnv();

    // False when the account could not sign in.
    bool start(const QString &username);
    void reset();

    SignedInAccount &account() { return *m_account; }
    Router &router() { return *m_router; }
    Navigator &navigator() { return *m_navigator; }
    QWidget &window() { return *m_window; }

    // The feed's first page loaded; the first moment whose text starts with `prefix`.
    std::optional<Moment> feedMoment(const QString &prefix);
    // The same moment kept outside the feed (the feed emptied again).
    std::optional<Moment> momentOutsideFeed(const QString &prefix);

    // The screen pushed on the root navigator, the transition finished.
    template <class Screen> Screen *push(Screen *screen)
    {
        pushWidget(screen);
        return screen;
    }
    // The screen in a window of its own with an overlay (embedded screens).
    template <class Screen> Screen *showAlone(Screen *screen)
    {
        showWidget(screen);
        return screen;
    }
    // Lets the sockets and timers run until `condition` holds (real time, at most 5 s).
    bool waitUntil(const std::function<bool()> &condition);

private:
    void pushWidget(QWidget *screen);
    void showWidget(QWidget *screen);

    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    std::unique_ptr<QWidget> m_alone;
};

} // namespace nimbrel::test
