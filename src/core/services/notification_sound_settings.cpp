/*
 * Holds the rules behind the alert settings as plain functions of their input, without storage or
 * shared state. Numbers become sound options, event types are matched to the switch that governs
 * them, and copyWith lays a set of optional changes over existing settings.
 */
#include "core/services/notification_sound_settings.h"

#include "core/i18n/app_localizations.h"

#include <algorithm>

namespace nimbrel {

QString soundOptionLabelKey(SoundOption option)
{
    // Two-way choice: anything other than System gets the label for no sound, in line with
    // soundOptionHasSound.
    return option == SoundOption::System ? QStringLiteral("sv_sound_system_default")
                                         : QStringLiteral("sv_sound_none");
}

QString soundOptionLabel(SoundOption option)
{
    return tr(soundOptionLabelKey(option));
}

bool soundOptionHasSound(SoundOption option)
{
    return option == SoundOption::System;
}

SoundOption soundOptionFromIndex(qint64 index)
{
    // Clamped before the cast, so the result is always a named option: -3 becomes System and 5
    // becomes None. The bounds rely on System being the first option and None the last.
    return SoundOption(std::clamp<qint64>(index, qint64(SoundOption::System), qint64(SoundOption::None)));
}

// Names the same three types that allows() maps to momentNotification; a new moment event has to
// be added in both places.
bool isMomentNotification(NotificationType type)
{
    return type == NotificationType::MomentLike || type == NotificationType::MomentComment ||
           type == NotificationType::MomentReply;
}

NotificationSoundSettings NotificationSoundSettings::copyWith(const NotificationSoundChanges &changes) const
{
    // An empty optional keeps the present value, while a given false does replace a true. A field
    // added to both structs needs its own line below, or its change would be silently ignored.
    NotificationSoundSettings next = *this;
    next.messageNotification = changes.messageNotification.value_or(messageNotification);
    next.groupNotification = changes.groupNotification.value_or(groupNotification);
    next.channelNotification = changes.channelNotification.value_or(channelNotification);
    next.momentNotification = changes.momentNotification.value_or(momentNotification);
    next.showPreview = changes.showPreview.value_or(showPreview);
    next.soundEnabled = changes.soundEnabled.value_or(soundEnabled);
    next.vibrateEnabled = changes.vibrateEnabled.value_or(vibrateEnabled);
    next.momentSound = changes.momentSound.value_or(momentSound);
    next.inAppSound = changes.inAppSound.value_or(inAppSound);
    next.inAppVibrate = changes.inAppVibrate.value_or(inAppVibrate);
    next.selectedSound = changes.selectedSound.value_or(selectedSound);
    return next;
}

bool NotificationSoundSettings::allows(NotificationType type) const
{
    // There is no default label, so a compiler can warn about an event type left out. A value
    // matching no case falls through to false and does not alert.
    switch (type) {
    case NotificationType::PrivateMessage:
        return messageNotification;
    case NotificationType::GroupMessage:
        return groupNotification;
    case NotificationType::ChannelMessage:
        return channelNotification;
    case NotificationType::MomentLike:
    case NotificationType::MomentComment:
    case NotificationType::MomentReply:
        return momentNotification;
    }
    return false;
}

} // namespace nimbrel
