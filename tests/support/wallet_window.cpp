/*
 * Shows the app's router and navigator in a real window and drives page transitions from a test.
 * Transitions follow the manual clock while widgets need the real event loop, so both waits
 * advance the one while spinning the other.
 */
#include "support/wallet_window.h"

#include "support/manual_clock.h"
#include "support/test_server.h"

#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/widgets/overlay_host.h>
#include <routes/app_routes.h>

#include <QVBoxLayout>
#include <QWidget>

using namespace std::chrono_literals;

namespace nimbrel::test {
namespace {

constexpr auto kStep = 20ms;
constexpr auto kPatience = 10s;

// Each look first moves the manual clock by 20 ms, even when the condition already holds. The
// limit of 10 s is real time, not manual time.
bool waitMoving(ManualClock &clock, const std::function<bool()> &condition)
{
    return TestServer::waitUntil(
        [&] {
            clock.advance(kStep);
            return condition();
        },
        kPatience);
}

} // namespace

WalletWindow::WalletWindow(QSize size)
    : m_router(createAppRouter([] { return AuthStatus::Authenticated; }))
    , m_window(std::make_unique<QWidget>())
{
    m_router->go(QStringLiteral("/wallet"));
    m_window->resize(size);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(m_router.get());
    layout->addWidget(m_navigator);
    OverlayHost::install(m_window.get());
    m_window->show();
}

WalletWindow::~WalletWindow()
{
    // The navigator is a child of the window and was given a plain pointer to the router, so the
    // window goes first, while the router still exists.
    m_window.reset();
}

bool WalletWindow::push(QWidget *page, ManualClock &clock)
{
    m_navigator->pushPage(createPageRoute(page));
    // Both parts matter: the page can be on top while its slide is still running.
    return waitMoving(clock,
                      [&] { return !m_navigator->isTransitioning() && m_navigator->topPage() == page; });
}

bool WalletWindow::waitPopped(QWidget *page, ManualClock &clock)
{
    return waitMoving(
        clock, [&] { return !m_navigator->isTransitioning() && !m_navigator->pages().contains(page); });
}

} // namespace nimbrel::test
