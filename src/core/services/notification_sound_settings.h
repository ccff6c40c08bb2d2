#pragma once

#include <QString>

#include <optional>

namespace nimbrel {

// The alert sound; stored as its position.
enum class SoundOption { System = 0, None = 1 };

// The localisation key of the option's label, and the label itself.
QString soundOptionLabelKey(SoundOption option);
QString soundOptionLabel(SoundOption option);
// Whether choosing the option makes a sound.
bool soundOptionHasSound(SoundOption option);
// A stored position, clamped into the known options.
SoundOption soundOptionFromIndex(qint64 index);

// The kinds of event that may notify.
enum class NotificationType {
    PrivateMessage,
    GroupMessage,
    ChannelMessage,
    MomentLike,
    MomentComment,
    MomentReply
};

bool isMomentNotification(NotificationType type);

struct NotificationSoundChanges;

// The user's notification switches; every switch is on by default.
struct NotificationSoundSettings {
    bool messageNotification = true; // one-to-one messages may alert
    bool groupNotification = true;   // group messages may alert
    bool channelNotification = true; // channel messages may alert
    bool momentNotification = true;  // likes, comments and replies on moments may alert
    bool showPreview = true;         // notifications may show the message text
    bool soundEnabled = true;        // sounds while the app is not in front
    bool vibrateEnabled = true;      // haptics while the app is not in front
    bool momentSound = true;         // moment events make a sound
    bool inAppSound = true;          // sounds while the app is in front
    bool inAppVibrate = true;        // haptics while the app is in front, and all interface haptics
    SoundOption selectedSound = SoundOption::System;

    // These settings with the given fields replaced: `settings.copyWith({.soundEnabled = false})`.
    NotificationSoundSettings copyWith(const NotificationSoundChanges &changes) const;
    // The switch of an event type.
    bool allows(NotificationType type) const;

    bool operator==(const NotificationSoundSettings &) const = default;
};

// The fields copyWith() replaces; the others stay.
struct NotificationSoundChanges {
    std::optional<bool> messageNotification = std::nullopt;
    std::optional<bool> groupNotification = std::nullopt;
    std::optional<bool> channelNotification = std::nullopt;
    std::optional<bool> momentNotification = std::nullopt;
    std::optional<bool> showPreview = std::nullopt;
    std::optional<bool> soundEnabled = std::nullopt;
    std::optional<bool> vibrateEnabled = std::nullopt;
    std::optional<bool> momentSound = std::nullopt;
    std::optional<bool> inAppSound = std::nullopt;
    std::optional<bool> inAppVibrate = std::nullopt;
    std::optional<SoundOption> selectedSound = std::nullopt;
};

} // namespace nimbrel
