#pragma once

#include "core/services/notification_sound_settings.h"
#include "core/services/server_calls.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>

#include <memory>

namespace nimbrel {

class Ref;

// The user's notification switches, kept in the preference store, and the answers the alerting
// code asks of them: may this event notify, sound, vibrate or show its text. Plays the alert sound
// and haptic pulse of an event, previews a sound, and tells the server when the preview switch
// changes.
class NotificationSoundService : public Notifier<NotificationSoundSettings> {
    Q_OBJECT
public:
    explicit NotificationSoundService(ServerCalls server);

    bool shouldShowNotification(NotificationType type) const;
    bool shouldShowPreview() const;
    bool shouldPlaySound(NotificationType type, bool appActive) const;

    // Whether the main window is in front and has the keyboard.
    static bool isAppActive();

    void playNotificationSound(NotificationType type, bool appActive);
    void playVibration(NotificationType type, bool appActive);
    // The sound and the haptic pulse, each when allowed.
    void playNotification(NotificationType type, bool appActive);
    // playNotification for the window's present state.
    void playAlert(NotificationType type);
    // Plays the option's sound once, whatever the settings.
    static void previewSound(SoundOption option);

    // Publishes the settings at once, then stores them; false when storing failed (the settings
    // stay published, the keys after the failed one are not written).
    QCoro::Task<bool> saveSettings(NotificationSoundSettings settings);

Q_SIGNALS:
    // The server refused the new preview switch, which went back to its former value.
    void pushSettingsRefused(const QString &message);

private:
    bool shouldVibrate(NotificationType type, bool appActive) const;
    void loadSettings();
    QCoro::Task<> syncPushSettingsToServer(bool showPreview);

    ServerCalls m_server;
};

inline const Provider<NotificationSoundService> notificationSoundServiceProvider(
    [](Ref &ref) { return std::make_unique<NotificationSoundService>(ServerCalls::fromContainer(ref)); },
    "notificationSoundService");

} // namespace nimbrel
