#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace nimbrel {

class LocalNotifications;
class WindowService;

// The desktop's notifications for new messages and other events, and for a ringing call. A click
// brings the main window to the front and hands the notification's payload to onNotificationTap.
// Until initialize() has succeeded every operation does nothing; none fails to its caller, and
// callers need not wait for the show operations.
class DesktopNotificationService : public QObject {
    Q_OBJECT
public:
    // A ringing call's notification; a second call replaces the first.
    static constexpr int kCallNotificationId = 9999;

    // The process-wide instance: the application's unless a test installed another.
    static DesktopNotificationService &instance();
    // Installs a service for the process (tests); nullptr restores the application's. The caller
    // keeps ownership and must reset it before the service is destroyed.
    static void setInstance(DesktopNotificationService *service);

    explicit DesktopNotificationService(WindowService *window = nullptr, QObject *parent = nullptr);

    // Once: prepares the desktop's notifications and routes clicks. A failure is logged and leaves
    // the service silent for the rest of the run.
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    // A new notification; earlier ones stay.
    QCoro::Task<> showMessageNotification(QString title, QString body, std::optional<QString> payload,
                                          bool withSound);
    QCoro::Task<> showIncomingCallNotification(QString callerName, bool isVideo, QString payload);
    QCoro::Task<> cancelCallNotification();
    QCoro::Task<> cancelAll();

    // Receives the payload of a clicked notification (none when it had none).
    std::function<void(const std::optional<QString> &payload)> onNotificationTap;

private:
    void onNotificationResponse(const std::optional<QString> &payload);
    LocalNotifications *notifications() const;

    QPointer<WindowService> m_window;
    QPointer<LocalNotifications> m_notifications;
    bool m_initialized = false;
    bool m_initializing = false;
};

// The one DesktopNotificationService of the process, as code reaches it.
inline const Provider<DesktopNotificationService> desktopNotificationServiceProvider(
    Borrowed<DesktopNotificationService>{&DesktopNotificationService::instance},
    "desktopNotificationService");

} // namespace nimbrel
