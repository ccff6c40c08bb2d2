#include "main.h"

#include "app.h"
#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/router/router.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/token_storage.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/desktop/hotkey_service.h"
#include "core/services/desktop/tray_service.h"
#include "core/services/desktop/window_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/media_file_cache.h"
#include "core/services/offline_message_queue.h"
#include "core/services/storage/local_db.h"
#include "core/state/provider_container.h"
#include "core/theme/emoji_font.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/window_title_bar.h"
#include "routes/app_routes.h"
#include "session/session_root.h"
#include "shared/widgets/pattern_overlay.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kMainArea = u"Main";
// The tray icon and the shortcuts come a moment after the window, out of its way.
constexpr auto kTrayDelay = 1s;
constexpr int kStartupFailedStatus = 1;

// Without its store or its window the application cannot run: say so, then end the process.
void failStartup(const QString &reason)
{
    log(kMainArea, QStringLiteral("start-up failed: ") + reason);
    auto *box = new QMessageBox(QMessageBox::Critical, nimbrel::tr(QStringLiteral("app_name")),
                                nimbrel::tr(QStringLiteral("loading_failed")), QMessageBox::Close);
    box->setObjectName(QStringLiteral("startupFailedDialog"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(kStartupFailedStatus); });
    box->open();
}

// The sessions end as the application object starts to go, while its event dispatcher is still
// there: requests still in flight are aborted then, and the network layer hands their end to its
// own thread through it. As plain children of the application they would go only after the
// dispatcher, and what those requests hold would stay behind.
QList<QPointer<SessionRoot>> &sessionRoots()
{
    static QList<QPointer<SessionRoot>> roots;
    return roots;
}

void endSessions()
{
    const QList<QPointer<SessionRoot>> roots = std::exchange(sessionRoots(), {});
    for (const QPointer<SessionRoot> &root : roots) {
        delete root.data();
    }
}

SessionRoot *newSessionRoot()
{
    if (sessionRoots().isEmpty()) {
        qAddPostRoutine(endSessions);
    }
    auto *root = new SessionRoot(qApp);
    sessionRoots().append(root);
    return root;
}

QCoro::Task<> startTrayAndHotkeys()
{
    auto initializeTask = TrayService::instance().initialize();
    co_await initializeTask;
    auto initializeTask2 = HotkeyService::instance().initialize();
    co_await initializeTask2;
}

QCoro::Task<> start(QPointer<QWidget> view)
{
    PatternOverlay::preload();

    const QString documents = platform().directories().documents;
    auto openLocalDbWithRecoveryTask = storage::openLocalDbWithRecovery(documents);
    const auto store = co_await openLocalDbWithRecoveryTask;
    if (!store.ok()) {
        failStartup(store.error());
        co_return;
    }
    spawn(kMainArea, MediaFileCache::instance().warmup());

    auto initializeTask = WindowService::instance().initialize();
    const NativeResult window = co_await initializeTask;
    if (!window) {
        failStartup(window.error());
        co_return;
    }
    auto initializeTask2 = DesktopNotificationService::instance().initialize();
    co_await initializeTask2;
    Timer::singleShot(kTrayDelay, qApp, [] { spawn(kMainArea, startTrayAndHotkeys()); });

    SessionRoot *root = newSessionRoot();
    ProviderContainer &container = root->container();
    root->connectOfflineQueue();
    QCoro::Task<> queueReady = container.read(offlineMessageQueueProvider).initialize();
    co_await queueReady;
    root->followQueueOwner();

    if (!view) {
        co_return;
    }
    // The realtime link lives from the first frame on and follows the sign-in state.
    container.read(webSocketServiceProvider);
    Router *router =
        createAppRouter([&container] { return container.read(authServiceProvider).state().status; }, view)
            .release();
    // Every new sign-in state runs the redirect again.
    root->keep(container.listen(authServiceProvider, [router](const AuthState &) { router->refresh(); }));

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WindowTitleBar(container.read(windowServiceProvider), view));
    layout->addWidget(new TarvikIMApp(router, root->rootViewServices(), view), 1);
    // The splash is built above, also when the sign-in state settled before it: the redirect runs
    // again after that first screen, and leads on from it.
    Timer::singleShot(Millis(0), router, [router] { router->refresh(); });
    log(kMainArea, QStringLiteral("application started"));
}

} // namespace

void appMain(QWidget *view, PluginRegistry &registry)
{
    setPlatform(&registry);
    installColourEmojiFallback();
    registry.directories().ensureCreated();
    // The Secret Service answers while the store opens and the window comes up; the sign-in
    // restore takes what it read.
    TokenStorage::prefetchStoredToken();
    spawn(kMainArea, start(view));
}

} // namespace nimbrel
