/*
 * Builds the surroundings a moments screen runs in and takes them down again. start() must run
 * before the feed and push helpers, which use the account and navigator it creates. pushWidget()
 * shows a screen through the navigator, while showWidget() puts it in a second window without one.
 */
#include "support/moment_screen_env.h"

#include "support/server/demo_data.h"
#include "support/test_server.h"

#include <core/router/navigator_key.h>
#include <core/services/api/auth_state.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/widgets/overlay_host.h>
#include <features/moments/providers/moment_provider.h>
#include <routes/app_routes.h>

#include <QCoroTask>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace nimbrel::test {

MomentScreenEnv::MomentScreenEnv() = default;

MomentScreenEnv::~MomentScreenEnv()
{
    reset();
}

bool MomentScreenEnv::start(const QString &username)
{
    m_account = std::make_unique<SignedInAccount>(
        username, [](server::Backend &backend) { server::seedDemoData(backend); });
    // The router is told that the user is signed in, whatever the outcome of the sign-in above.
    m_router = createAppRouter([] { return AuthStatus::Authenticated; });
    m_router->go(QStringLiteral("/moments"));
    m_window = std::make_unique<QWidget>();
    m_window->resize(kWindow);
    OverlayHost::install(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(m_router.get(), &rootNavigatorKey, m_window.get());
    layout->addWidget(m_navigator);
    m_window->show();
    drainEvents();
    return m_account->isReady();
}

void MomentScreenEnv::reset()
{
    m_alone.reset();
    // Deletes the navigator as a child of the window, before the router it was given a pointer to.
    m_window.reset();
    m_navigator = nullptr;
    m_router.reset();
    // No account exists if start() never ran or reset() was called before.
    if (m_account) {
        m_account->server()->releaseHanging();
    }
    m_account.reset();
    // The theme service is shared by the whole process, so a test's choice would otherwise carry
    // over to the next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

std::optional<Moment> MomentScreenEnv::feedMoment(const QString &prefix)
{
    MomentNotifier &feed = m_account->container().read(momentProvider);
    QCoro::waitFor(feed.loadMoments());
    for (const Moment &m : feed.state().moments) {
        if (m.content.startsWith(prefix)) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<Moment> MomentScreenEnv::momentOutsideFeed(const QString &prefix)
{
    std::optional<Moment> found = feedMoment(prefix);
    // `found` holds its own Moment, so it outlives the emptied feed.
    m_account->container().read(momentProvider).reset();
    return found;
}

void MomentScreenEnv::pushWidget(QWidget *screen)
{
    m_navigator->pushPage(createPageRoute(screen, QStringLiteral("moment_test")));
    m_navigator->finishTransition();
    drainEvents();
}

void MomentScreenEnv::showWidget(QWidget *screen)
{
    // Replaces an earlier window of this kind together with the screen in it.
    m_alone = std::make_unique<QWidget>();
    m_alone->resize(kWindow);
    OverlayHost::install(m_alone.get());
    auto *layout = new QVBoxLayout(m_alone.get());
    layout->setContentsMargins(0, 0, 0, 0);
    screen->setParent(m_alone.get());
    layout->addWidget(screen);
    m_alone->show();
    drainEvents();
}

bool MomentScreenEnv::waitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 5s);
}

} // namespace nimbrel::test
