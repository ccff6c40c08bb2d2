/*
 * Turns messages and ringing calls into desktop notifications through the LocalNotifications
 * plugin. initialize() looks the plugin up, prepares it and connects its click signal; from then
 * on notifications() hands it to the show and cancel methods, which log a failure instead of
 * passing it on. A click comes back through onNotificationResponse(), which restores the window
 * before the payload goes to onNotificationTap. Messages take ids from the clock, while a call
 * uses one fixed id by which it is later cancelled.
 */
#include "core/services/desktop_notification_service.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/local_notifications.h"
#include "core/platform/plugin_registry.h"
#include "core/services/desktop/window_service.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr auto kDesktopNotificationServiceArea = u"DesktopNotification";
// Message notifications take the time in milliseconds modulo this, so a new one does not replace
// an older one unless their times collide.
constexpr qint64 kMessageIdRange = 100000;
const QString kDesktopNotificationServiceIconPath = QStringLiteral(":/assets/logo.png");

// Not owned here; while set, it takes precedence over the service that instance() creates.
DesktopNotificationService *g_installed = nullptr;

int messageNotificationId()
{
    // The remainder lies in 0 to 99999, so it fits an int and can equal the call's id: a time
    // ending in 09999 ms gives 9999, which becomes 10000 below.
    const int id = int(clock().nowMs() % kMessageIdRange);
    // A message must never replace (or be removed with) the ringing call's notification.
    return id == DesktopNotificationService::kCallNotificationId ? id + 1 : id;
}

} // namespace

DesktopNotificationService &DesktopNotificationService::instance()
{
    if (g_installed) {
        return *g_installed;
    }
    // Created on the first call that finds no installed service, and never deleted, so no
    // destructor runs for it at program exit.
    static auto *service = new DesktopNotificationService(&WindowService::instance());
    return *service;
}

void DesktopNotificationService::setInstance(DesktopNotificationService *service)
{
    g_installed = service;
}

DesktopNotificationService::DesktopNotificationService(WindowService *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
}

LocalNotifications *DesktopNotificationService::notifications() const
{
    // The gate for the show and cancel methods. The QPointer also makes this null if the plugin
    // object is destroyed after a successful start, so callers must test the result each time.
    return m_initialized ? m_notifications.data() : nullptr;
}

QCoro::Task<> DesktopNotificationService::initialize()
{
    // A call made while the first is still waiting returns at once; its completion does not mean
    // the service is ready, so isInitialized() is what tells.
    if (m_initialized || m_initializing) {
        co_return;
    }
    auto *notifications = platform().find<LocalNotifications>();
    if (!notifications) {
        log(kDesktopNotificationServiceArea,
            QStringLiteral("Failed to initialize: ") + notAvailableError(Component::LocalNotifications));
        co_return;
    }
    m_initializing = true;
    const LocalNotificationSetup setup{nimbrel::tr(QStringLiteral("app_name")),
                                       QImage(kDesktopNotificationServiceIconPath)};
    // Both objects can be destroyed while the coroutine is suspended. After the await no member
    // may be touched until this pointer has been checked.
    const QPointer<DesktopNotificationService> alive(this);
    const QPointer<LocalNotifications> notificationsAlive(notifications);
    auto initializeTask = notifications->initialize(setup);
    const NativeResult ready = co_await initializeTask;
    if (!alive) {
        co_return;
    }
    // Cleared on success and failure alike; left set, it would make the guard above turn away
    // every later call.
    m_initializing = false;
    if (!notificationsAlive || !ready) {
        log(kDesktopNotificationServiceArea,
            QStringLiteral("Failed to initialize: ") +
                (notificationsAlive ? ready.error() : notAvailableError(Component::LocalNotifications)));
        co_return;
    }
    m_notifications = notifications;
    // Connected only after the plugin reported success, and the guard at the top keeps a second
    // successful run from connecting again, so one click reaches the handler once.
    connect(notifications, &LocalNotifications::clicked, this,
            &DesktopNotificationService::onNotificationResponse);
    m_initialized = true;
    log(kDesktopNotificationServiceArea, QStringLiteral("Initialized successfully"));
}

void DesktopNotificationService::onNotificationResponse(const std::optional<QString> &payload)
{
    log(kDesktopNotificationServiceArea,
        QStringLiteral("Notification clicked, payload: ") + payload.value_or(QStringLiteral("(none)")));
    // The window comes back first, so the tap handler runs after the restore was requested.
    // Without a window the payload is still delivered.
    if (m_window) {
        m_window->restoreFromTray();
    }
    if (onNotificationTap) {
        onNotificationTap(payload);
    }
}

QCoro::Task<> DesktopNotificationService::showMessageNotification(QString title, QString body,
                                                                  std::optional<QString> payload,
                                                                  bool withSound)
{
    // Used only before the await. Afterwards the coroutine touches just its own locals and
    // by-value parameters, so it needs no check that the service is still alive.
    LocalNotifications *target = notifications();
    if (!target) {
        co_return;
    }
    LocalNotification notification;
    notification.id = messageNotificationId();
    // Copied, unlike body and payload, because the log line below still reads the title.
    notification.title = title;
    notification.body = std::move(body);
    notification.payload = std::move(payload);
    notification.urgency = LocalNotification::Urgency::Normal;
    notification.silent = !withSound;
    notification.category = QStringLiteral("im.received");
    log(kDesktopNotificationServiceArea, QStringLiteral("Showing notification: ") + title);
    auto showTask = target->show(std::move(notification));
    const NativeResult shown = co_await showTask;
    if (!shown) {
        log(kDesktopNotificationServiceArea, QStringLiteral("Failed to show notification: ") + shown.error());
    }
}

QCoro::Task<> DesktopNotificationService::showIncomingCallNotification(QString callerName, bool isVideo,
                                                                       QString payload)
{
    LocalNotifications *target = notifications();
    if (!target) {
        co_return;
    }
    LocalNotification notification;
    // The same id on every call lets cancelCallNotification() find the notification without any
    // stored state.
    notification.id = kCallNotificationId;
    notification.title = nimbrel::tr(isVideo ? QStringLiteral("sv_incoming_video_call")
                                             : QStringLiteral("sv_incoming_voice_call"));
    notification.body =
        nimbrel::tr(QStringLiteral("sv_caller_is_calling_you"), {{QStringLiteral("name"), callerName}});
    // Always sets the optional, so a click on a call notification delivers a payload even when the
    // string is empty.
    notification.payload = std::move(payload);
    notification.urgency = LocalNotification::Urgency::Critical;
    // The incoming-call page rings; the notification stays quiet.
    notification.silent = true;
    notification.category = QStringLiteral("call.incoming");
    auto showTask = target->show(std::move(notification));
    const NativeResult shown = co_await showTask;
    if (!shown) {
        log(kDesktopNotificationServiceArea,
            QStringLiteral("Failed to show call notification: ") + shown.error());
    }
}

QCoro::Task<> DesktopNotificationService::cancelCallNotification()
{
    LocalNotifications *target = notifications();
    if (!target) {
        co_return;
    }
    // Removes only the ringing call; messages stay, because messageNotificationId() never hands
    // out this id.
    auto cancelTask = target->cancel(kCallNotificationId);
    const NativeResult cancelled = co_await cancelTask;
    if (!cancelled) {
        log(kDesktopNotificationServiceArea,
            QStringLiteral("Failed to cancel the call notification: ") + cancelled.error());
    }
}

QCoro::Task<> DesktopNotificationService::cancelAll()
{
    LocalNotifications *target = notifications();
    if (!target) {
        co_return;
    }
    auto cancelAllTask = target->cancelAll();
    const NativeResult cancelled = co_await cancelAllTask;
    if (!cancelled) {
        log(kDesktopNotificationServiceArea,
            QStringLiteral("Failed to cancel notifications: ") + cancelled.error());
    }
}

} // namespace nimbrel
