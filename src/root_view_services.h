#pragma once

// Everything the root view reaches of the rest of the application: the sign-in state, the server's
// events, the REST client's business-code hooks, notifications, calls and the feature state it
// refreshes or resets. The start-up sequence fills it from the real services; tests fill it with
// recorders. An empty entry stands for a service that is not there: calling it does nothing (an
// empty query answers "signed out", "no call", "not running").

#include "core/services/api/auth_state.h"
#include "core/utils/json_fwd.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace nimbrel {

class CallService;
class Navigator;

// A call that has just started ringing, as the root view sees it.
struct IncomingCallInfo {
    qint64 callId = 0;
    QString callerName;
    bool isVideo = false;
};

struct RootViewServices {
    using MessageHook = std::function<void(const std::optional<QString> &message)>;
    using PayloadHandler = std::function<void(const std::optional<QString> &payload)>;
    using EventHandler = std::function<void(const Json &frame)>;
    using CallHandler = std::function<void(const IncomingCallInfo &call)>;
    using CallServiceFollower = std::function<void(CallService *calls)>;
    using StatusListener = std::function<void(std::optional<AuthStatus> previous, AuthStatus next)>;

    // The sign-in state: its status now, and every new state from now on (also when only the user
    // changed), for the life of the process.
    std::function<AuthStatus()> authStatus;
    std::function<void(StatusListener listener)> listenAuthStatus;
    std::function<QCoro::Task<>()> logout;

    // Registers a handler of a server event for the life of the process.
    std::function<void(const QString &event, EventHandler handler)> onServerEvent;
    // The REST client's process-wide hooks for business codes 40301 and 40302.
    std::function<void(MessageHook hook)> setRealNameRequiredHook;
    std::function<void(MessageHook hook)> setFriendshipRequiredHook;

    // Clicked desktop notifications, and ringing calls.
    std::function<void(PayloadHandler handler)> setNotificationTapHandler;
    std::function<void(CallHandler handler)> setIncomingCallHandler;
    std::function<void(const IncomingCallInfo &call, const QString &payload)> showIncomingCallNotification;
    // The call that rings now, if any.
    std::function<std::optional<IncomingCallInfo>()> ringingCall;
    // Hands over the call service of each sign-in (nullptr at sign-out), now and from now on.
    std::function<void(CallServiceFollower follower)> followCallService;
    // Pushes the incoming-call page (unless it or the call page is on top already).
    std::function<void(Navigator &navigator, const IncomingCallInfo &call)> openIncomingCallPage;

    // Feature state.
    std::function<void()> resetChatList;
    std::function<void()> resetContactList;
    std::function<void()> invalidateChatDetails;
    std::function<void()> openFriendRequestsPanel;
    std::function<void()> markRealNameRequired;
    std::function<void()> promptRealName;
    std::function<void()> refreshRealName;
    std::function<void()> resetRealName;
    std::function<void()> loadFriendRequestUnread;
    std::function<void()> refreshAnnouncements;
    std::function<void()> resetAnnouncements;

    // A floating snack bar over the window of `context` (the root navigator).
    std::function<void(QWidget *context, const QString &text)> showSnackBar;

    // Keeping the connection alive in the background.
    std::function<bool()> isBackgroundServiceRunning;
    std::function<void()> startBackgroundService;
};

} // namespace nimbrel
