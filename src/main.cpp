#include "main.h"

#include "app.h"
#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/router/app_routes.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/desktop/hotkey_service.h"
#include "core/services/desktop/tray_service.h"
#include "core/services/desktop/window_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/global_haptics.h"
#include "core/services/media_file_cache.h"
#include "core/services/offline_message_queue.h"
#include "core/services/offline_send_handler.h"
#include "core/services/storage/local_db.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/widgets/snack_bar_host.h"
#include "core/widgets/window_title_bar.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/home/desktop_session_reset.h"
#include "features/home/desktop_state.h"
#include "shared/widgets/pattern_overlay.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kArea = u"Main";
// The tray icon and the shortcuts come a moment after the window, out of its way.
constexpr auto kTrayDelay = 1s;
constexpr int kStartupFailedStatus = 1;
// What a queued text is sent as.
constexpr qint64 kTextMessageType = 1;

// Without its store or its window the application cannot run: say so, then end the process.
void failStartup(const QString &reason)
{
    log(kArea, QStringLiteral("start-up failed: ") + reason);
    auto *box = new QMessageBox(QMessageBox::Critical, nimbrel::tr(QStringLiteral("app_name")),
                                nimbrel::tr(QStringLiteral("loading_failed")), QMessageBox::Close);
    box->setObjectName(QStringLiteral("startupFailedDialog"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QCoreApplication::exit(kStartupFailedStatus); });
    box->open();
}

QCoro::Task<> startTrayAndHotkeys()
{
    auto initializeTask = TrayService::instance().initialize();
    co_await initializeTask;
    auto initializeTask2 = HotkeyService::instance().initialize();
    co_await initializeTask2;
}

// Owns the state container of the process and the subscriptions the start-up makes on it. It goes
// with the application object, after every window.
class ContainerOwner : public QObject {
public:
    explicit ContainerOwner(QObject *parent)
        : QObject(parent)
    {
        setProviderContainer(&m_container);
    }
    ~ContainerOwner() override
    {
        m_subscriptions.clear();
        GlobalHaptics::setContainer(nullptr);
        setProviderContainer(nullptr);
    }

    ProviderContainer &container() { return m_container; }
    void keep(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }

private:
    ProviderContainer m_container;
    std::vector<Subscription> m_subscriptions;
};

// Queued texts go out through the message-send call of the chat service.
QCoro::Task<qint64> sendQueuedText(QueuedText text)
{
    if (!hasProviderContainer()) {
        co_return -1;
    }
    ChatService &chats = providerContainer().read(chatServiceProvider);
    std::optional<wire::ReplyInfo> reply;
    if (text.replyTo) {
        reply = wire::ReplyInfo::fromJson(*text.replyTo);
    }
    wire::MessageContent content;
    content.text = text.text;
    auto sendMessageTask = chats.sendMessage(text.chatId, text.clientMsgId, std::move(content),
                                             kTextMessageType, std::move(reply));
    const auto sent = co_await sendMessageTask;
    co_return sent.code;
}

void connectOfflineQueue()
{
    OfflineMessageQueue &queue = OfflineMessageQueue::instance();
    queue.onSend = makeOfflineSendHandler(&sendQueuedText);
    queue.onNetworkChange = makeOfflineNetworkHandler([] {
        if (hasProviderContainer()) {
            spawn(kArea, providerContainer().read(authServiceProvider).retryLoadUserIfNeeded());
        }
    });
}

// The queue sends the queued items of the signed-in user only. Reading the sign-in state here
// creates it, and it starts restoring the stored sign-in at once.
void followQueueOwner(ContainerOwner &owner)
{
    owner.keep(owner.container().listen(
        authServiceProvider,
        [](const std::optional<AuthState> &, const AuthState &state) {
            std::optional<QString> uuid;
            if (state.status == AuthStatus::Authenticated && state.user && !state.user->uuid.isEmpty()) {
                uuid = state.user->uuid;
            }
            OfflineMessageQueue::instance().setOwner(uuid);
        },
        FireImmediately::Yes));
}

RootViewServices rootViewServices(ContainerOwner &owner)
{
    ProviderContainer &container = owner.container();
    RootViewServices services;
    services.authStatus = [&container] { return container.read(authServiceProvider).state().status; };
    services.listenAuthStatus = [&owner](RootViewServices::StatusListener listener) {
        owner.keep(owner.container().listen(
            authServiceProvider, [listener = std::move(listener)](const std::optional<AuthState> &previous,
                                                                  const AuthState &next) {
                listener(previous ? std::optional<AuthStatus>(previous->status) : std::nullopt, next.status);
            }));
    };
    services.logout = [&container]() -> QCoro::Task<> {
        AuthService &auth = container.read(authServiceProvider);
        auto logoutTask = auth.logout();
        co_await logoutTask;
    };
    services.onServerEvent = [&container](const QString &event, RootViewServices::EventHandler handler) {
        container.read(webSocketServiceProvider).registry().registerHandler(event, std::move(handler));
    };
    services.setRealNameRequiredHook = [](RootViewServices::MessageHook hook) {
        ApiClient::onRealNameRequired = std::move(hook);
    };
    services.setFriendshipRequiredHook = [](RootViewServices::MessageHook hook) {
        ApiClient::onFriendshipRequired = std::move(hook);
    };
    services.setNotificationTapHandler = [](RootViewServices::PayloadHandler handler) {
        DesktopNotificationService::instance().onNotificationTap = std::move(handler);
    };
    services.showIncomingCallNotification = [](const IncomingCallInfo &call, const QString &payload) {
        spawn(kArea, DesktopNotificationService::instance().showIncomingCallNotification(
                         call.callerName, call.isVideo, payload));
    };
    services.resetChatList = [&container] { container.read(chatListProvider).reset(); };
    services.openFriendRequestsPanel = [&container] {
        container.read(desktopProfileProvider)
            .set(DesktopProfileInfo{.type = DesktopPanelType::friendRequests,
                                    .id = QStringLiteral("friend_requests")});
    };
    services.showSnackBar = [](QWidget *context, const QString &text) {
        SnackBarHost::show(context, SnackBarOptions(text));
    };
    return services;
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
    spawn(kArea, MediaFileCache::instance().warmup());

    auto initializeTask = WindowService::instance().initialize();
    const NativeResult window = co_await initializeTask;
    if (!window) {
        failStartup(window.error());
        co_return;
    }
    auto initializeTask2 = DesktopNotificationService::instance().initialize();
    co_await initializeTask2;
    Timer::singleShot(kTrayDelay, qApp, [] { spawn(kArea, startTrayAndHotkeys()); });

    auto *owner = new ContainerOwner(qApp);
    GlobalHaptics::setContainer(&owner->container());

    connectOfflineQueue();
    auto initializeTask3 = OfflineMessageQueue::instance().initialize();
    co_await initializeTask3;
    followQueueOwner(*owner);

    if (!view) {
        co_return;
    }
    ProviderContainer &container = owner->container();
    // The realtime link lives from the first frame on and follows the sign-in state.
    container.read(webSocketServiceProvider);
    // A signed-out window never keeps the last account's selection.
    container.read(desktopSessionResetProvider);
    Router *router =
        createAppRouter([&container] { return container.read(authServiceProvider).state().status; }, view)
            .release();
    // Every new sign-in state runs the redirect again.
    owner->keep(container.listen(authServiceProvider, [router](const AuthState &) { router->refresh(); }));

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WindowTitleBar(WindowService::instance(), view));
    layout->addWidget(new TarvikIMApp(router, rootViewServices(*owner), view), 1);
    log(kArea, QStringLiteral("application started"));
}

} // namespace

void appMain(QWidget *view, PluginRegistry &registry)
{
    setPlatform(&registry);
    registry.directories().ensureCreated();
    spawn(kArea, start(view));
}

} // namespace nimbrel
