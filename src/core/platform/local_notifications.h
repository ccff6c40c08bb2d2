#pragma once

#include "core/platform/native_result.h"
#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace nimbrel {

// Who the notifications come from.
struct LocalNotificationSetup {
    QString appName;
    QImage icon;
};

// One notification. Title and body are plain text: nothing in them is read as markup.
struct LocalNotification {
    enum class Urgency { Low, Normal, Critical };

    // The application's own id: showing a notification with the id of one still shown replaces it.
    int id = 0;
    QString title;
    QString body;
    // Handed back when the user clicks the notification.
    std::optional<QString> payload;
    Urgency urgency = Urgency::Normal;
    bool silent = false;
    // The system's category ("im.received", "call.incoming", ...).
    QString category;
};

// The desktop's notifications.
class LocalNotifications : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::LocalNotifications;
    using NativeService::NativeService;

    virtual QCoro::Task<NativeResult> initialize(LocalNotificationSetup setup) = 0;
    virtual QCoro::Task<NativeResult> show(LocalNotification notification) = 0;
    virtual QCoro::Task<NativeResult> cancel(int id) = 0;
    // Removes every notification the application has shown.
    virtual QCoro::Task<NativeResult> cancelAll() = 0;

Q_SIGNALS:
    // The user clicked a notification; its payload, or none.
    void clicked(const std::optional<QString> &payload);
};

} // namespace nimbrel
