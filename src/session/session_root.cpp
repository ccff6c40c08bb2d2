/*
 * Connects the process's services to each other and to the root view through one container. The
 * wiring consists of closures: handlers placed on the queue, the API client and the call service,
 * listeners on the sign-in state, and the table of functions that the root view calls. These
 * closures refer back to this object or its container, so the destructor takes down handlers and
 * subscriptions before the container member dies. The hooks and the call handler are kept in
 * members and looked up when an event arrives, so the root view can set or replace them after the
 * wiring is in place.
 */
#include "session/session_root.h"

#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/call_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/global_haptics.h"
#include "core/services/offline_message_queue.h"
#include "core/services/offline_send_handler.h"
#include "core/utils/async.h"
#include "core/widgets/snack_bar_host.h"
#include "features/announcement/providers/announcement_provider.h"
#include "features/call/utils/call_navigation.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/contacts/providers/contact_list_provider.h"
#include "features/contacts/providers/friend_request_provider.h"
#include "features/real_name/providers/real_name_gate.h"
#include "features/real_name/providers/real_name_provider.h"
#include "shared/navigation/desktop_state.h"

#include <optional>

namespace nimbrel {
namespace {

constexpr auto kSessionRootArea = u"Main";

// Cuts the call record down to what the root view needs. Any call type other than Video is
// reported as not video.
IncomingCallInfo incomingCallInfo(const CallInfo &call)
{
    return {
        .callId = call.callId, .callerName = call.callerName, .isVideo = call.callType == CallType::Video};
}

} // namespace

SessionRoot::SessionRoot(QObject *parent)
    : QObject(parent)
{
    // The destructor undoes these two installations in the opposite order, so neither global
    // pointer is left on a dead container.
    setProviderContainer(&m_container);
    GlobalHaptics::setContainer(&m_container);
}

SessionRoot::~SessionRoot()
{
    // The body runs while m_container is still alive, as members are destroyed after it. The
    // queue's handlers and the refusal hook capture this object or its container, so they are
    // emptied first.
    OfflineMessageQueue &queue = m_container.read(offlineMessageQueueProvider);
    queue.onSend = {};
    queue.onNetworkChange = {};
    if (ApiClient *api = m_container.find(apiClientProvider)) {
        api->setRefusalHook({});
    }
    // Dropped by hand, before the container stops being the one of the process, instead of waiting
    // for the member's own destruction.
    m_subscriptions.clear();
    GlobalHaptics::setContainer(nullptr);
    setProviderContainer(nullptr);
}

void SessionRoot::connectOfflineQueue()
{
    OfflineMessageQueue &queue = m_container.read(offlineMessageQueueProvider);
    queue.onSend = makeOfflineSendHandler(makeChatServiceSender(m_container));
    // The reload is spawned because the handler is an ordinary function and cannot await it. The
    // service is read at each call, not captured when the handler is made.
    queue.onNetworkChange = makeOfflineNetworkHandler(
        [this] { spawn(kSessionRootArea, m_container.read(authServiceProvider).retryLoadUserIfNeeded()); });
}

void SessionRoot::followQueueOwner()
{
    OfflineMessageQueue *queue = &m_container.read(offlineMessageQueueProvider);
    keep(m_container.listen(
        authServiceProvider,
        [queue](const std::optional<AuthState> &, const AuthState &state) {
            // Stays empty unless the user is signed in and has a uuid. An Authenticated state with
            // an empty uuid therefore gives the queue no owner, just as a signed-out state does.
            std::optional<QString> uuid;
            if (state.status == AuthStatus::Authenticated && state.user && !state.user->uuid.isEmpty()) {
                uuid = state.user->uuid;
            }
            queue->setOwner(uuid);
        },
        FireImmediately::Yes));
}

void SessionRoot::handOverIncomingCalls()
{
    // Both setIncomingCallHandler and followCallService end up here. Without the flag the second
    // of them would add another listener, and the follower would be told of each change twice.
    if (m_followsCalls) {
        return;
    }
    m_followsCalls = true;
    keep(m_container.listen(
        authServiceProvider,
        [this](const std::optional<AuthState> &, const AuthState &state) {
            if (state.status != AuthStatus::Authenticated) {
                // Tells the follower to let go of the service it was given, as no user is signed
                // in now.
                if (m_callServiceFollower) {
                    m_callServiceFollower(nullptr);
                }
                return;
            }
            // Built here at every sign-in: its server-event handlers must listen before any screen
            // asks for calls.
            CallService &calls = m_container.read(callServiceProvider);
            // The handler is looked up when a call rings, not copied here, so one that is set
            // later is used without wiring the service again.
            calls.onIncomingCall = [this](const CallInfo &call) {
                if (m_incomingCallHandler) {
                    m_incomingCallHandler(incomingCallInfo(call));
                }
            };
            if (m_callServiceFollower) {
                m_callServiceFollower(&calls);
            }
        },
        FireImmediately::Yes));
}

void SessionRoot::hearRefusals()
{
    if (m_hearsRefusals) {
        return;
    }
    m_hearsRefusals = true;
    m_container.read(apiClientProvider)
        .setRefusalHook([this](ApiClient::BusinessRefusal refusal, const std::optional<QString> &message) {
            // Only RealNameRequired goes to the real-name hook; every other refusal goes to the
            // friendship hook, so a new kind would need its own branch here. Reading the members
            // at this point lets one installation serve hooks that are set later.
            const RootViewServices::MessageHook &hook =
                refusal == ApiClient::BusinessRefusal::RealNameRequired ? m_realNameHook : m_friendshipHook;
            if (hook) {
                hook(message);
            }
        });
}

RootViewServices SessionRoot::rootViewServices()
{
    // A closure that captures these local references by reference is bound to the objects they
    // name, not to the locals. The returned functions thus stay valid after this method returns,
    // for as long as the SessionRoot lives.
    ProviderContainer &container = m_container;
    SessionRoot &owner = *this;
    RootViewServices services;
    services.authStatus = [&container] { return container.read(authServiceProvider).state().status; };
    services.listenAuthStatus = [&owner](RootViewServices::StatusListener listener) {
        owner.keep(owner.container().listen(
            authServiceProvider, [listener = std::move(listener)](const std::optional<AuthState> &previous,
                                                                  const AuthState &next) {
                // The two statuses are passed on without being compared, so a listener that acts
                // on a change must compare them itself. An absent previous state stays absent.
                listener(previous ? std::optional<AuthStatus>(previous->status) : std::nullopt, next.status);
            }));
    };
    services.logout = [&container]() -> QCoro::Task<> {
        // The capture is used only before the co_await. Code added after it that touches container
        // would need the closure itself to live until the sign-out ends.
        AuthService &auth = container.read(authServiceProvider);
        QCoro::Task<> signingOut = auth.logout();
        co_await signingOut;
    };
    services.onServerEvent = [&container](const QString &event, RootViewServices::EventHandler handler) {
        container.read(webSocketServiceProvider).registry().registerHandler(event, std::move(handler));
    };
    services.setRealNameRequiredHook = [this](RootViewServices::MessageHook hook) {
        m_realNameHook = std::move(hook);
        hearRefusals();
    };
    services.setFriendshipRequiredHook = [this](RootViewServices::MessageHook hook) {
        m_friendshipHook = std::move(hook);
        hearRefusals();
    };
    services.setNotificationTapHandler = [&container](RootViewServices::PayloadHandler handler) {
        container.read(desktopNotificationServiceProvider).onNotificationTap = std::move(handler);
    };
    services.setIncomingCallHandler = [this](RootViewServices::CallHandler handler) {
        m_incomingCallHandler = std::move(handler);
        handOverIncomingCalls();
    };
    services.followCallService = [this](RootViewServices::CallServiceFollower follower) {
        m_callServiceFollower = std::move(follower);
        // Once the listener exists, handOverIncomingCalls returns early and tells the new follower
        // nothing, so it gets the present service here, or nullptr if none was built. On the first
        // call that method's immediate firing informs it instead.
        if (m_followsCalls) {
            m_callServiceFollower(m_container.find(callServiceProvider));
        }
        handOverIncomingCalls();
    };
    services.openIncomingCallPage = [&container](Navigator &navigator, const IncomingCallInfo &) {
        // The page shows the whole record of the call that rings now.
        if (CallService *calls = container.find(callServiceProvider)) {
            CallNavigation::openIncomingCallPage(navigator, *calls);
        }
    };
    services.ringingCall = [&container]() -> std::optional<IncomingCallInfo> {
        const CallService *calls = container.find(callServiceProvider);
        // All three must hold for a call to be reported: a built service, the Incoming state and a
        // call record. A call that has left the Incoming state gives nullopt even if its record is
        // still there.
        if (!calls || calls->state().state != CallState::Incoming || !calls->state().callInfo) {
            return std::nullopt;
        }
        return incomingCallInfo(*calls->state().callInfo);
    };
    services.showIncomingCallNotification = [&container](const IncomingCallInfo &call,
                                                         const QString &payload) {
        // callId is not passed on, so a caller that needs it after a tap has to put it in the
        // payload.
        spawn(kSessionRootArea, container.read(desktopNotificationServiceProvider)
                                    .showIncomingCallNotification(call.callerName, call.isVideo, payload));
    };
    // A list that was never built has nothing to empty.
    services.resetChatList = [&container] {
        if (ChatListNotifier *chats = container.find(chatListProvider)) {
            chats->reset();
        }
    };
    // A friendship the server now requires changes what every conversation allows.
    services.invalidateChatDetails = [&container] { container.invalidate(chatDetailProvider); };
    services.resetContactList = [&container] {
        if (ContactListNotifier *contacts = container.find(contactListProvider)) {
            contacts->reset();
        }
    };
    services.openFriendRequestsPanel = [&container] {
        // The id is fixed, so a panel key containing "%1" comes out the same at every request.
        container.read(desktopProfileProvider)
            .set(DesktopProfileInfo{.type = DesktopPanelType::friendRequests,
                                    .id = QStringLiteral("friend_requests")});
    };
    services.loadFriendRequestUnread = [&container] {
        spawn(kSessionRootArea, container.read(friendRequestProvider).loadUnread());
    };
    services.markRealNameRequired = [&container] { container.read(realNameGateProvider).markRequired(); };
    services.promptRealName = [&container] {
        spawn(kSessionRootArea, container.read(realNameGateProvider).prompt());
    };
    services.refreshRealName = [&container] {
        spawn(kSessionRootArea, container.read(realNameProvider).refresh());
    };
    services.resetRealName = [&container] { container.read(realNameProvider).reset(); };
    services.refreshAnnouncements = [&container] {
        spawn(kSessionRootArea, container.read(announcementSummaryProvider).refresh());
    };
    services.resetAnnouncements = [&container] { container.read(announcementSummaryProvider).reset(); };
    services.showSnackBar = [](QWidget *context, const QString &text) {
        SnackBarHost::show(context, SnackBarOptions(text));
    };
    return services;
}

} // namespace nimbrel
