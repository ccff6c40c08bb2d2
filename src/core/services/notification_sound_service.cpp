/*
 * Turns the stored notification switches into yes-or-no answers and plays the sound or haptic
 * pulse they permit. The constructor loads the switches into the notifier's state, and the
 * should... methods read nothing else. saveSettings replaces that state first, writes the keys one
 * after another, and starts syncPushSettingsToServer when the preview switch changed. A refusal by
 * the server turns that switch back in both the state and the store.
 */
#include "core/services/notification_sound_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/platform/window_manager.h"
#include "core/services/alert_feedback.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

#include <QGuiApplication>

namespace nimbrel {
namespace {

constexpr auto kNotificationSoundServiceArea = u"NotificationService";
const QString kSoundTypeKey = QStringLiteral("notification_sound_type_v2");
const QString kPushSettingsPath = QStringLiteral("/user/push-settings");

// The stored switches, in the order they are written.
using Switch = bool NotificationSoundSettings::*;
const QList<std::pair<QString, Switch>> &switches()
{
    // Loading and saving both walk this table, so a new switch needs one row here to be read and
    // written. The selected sound is not a bool and is handled apart in both places.
    static const QList<std::pair<QString, Switch>> table = {
        {QStringLiteral("notification_message"), &NotificationSoundSettings::messageNotification},
        {QStringLiteral("notification_group"), &NotificationSoundSettings::groupNotification},
        {QStringLiteral("notification_channel"), &NotificationSoundSettings::channelNotification},
        {QStringLiteral("notification_moment"), &NotificationSoundSettings::momentNotification},
        {QStringLiteral("notification_preview"), &NotificationSoundSettings::showPreview},
        {QStringLiteral("notification_sound"), &NotificationSoundSettings::soundEnabled},
        {QStringLiteral("notification_vibrate"), &NotificationSoundSettings::vibrateEnabled},
        {QStringLiteral("notification_moment_sound"), &NotificationSoundSettings::momentSound},
        {QStringLiteral("notification_inapp_sound"), &NotificationSoundSettings::inAppSound},
        {QStringLiteral("notification_inapp_vibrate"), &NotificationSoundSettings::inAppVibrate},
    };
    return table;
}

} // namespace

NotificationSoundService::NotificationSoundService(ServerCalls server)
    : m_server(std::move(server))
{
    // Loaded during construction, so the first question asked already sees the stored choices.
    loadSettings();
}

void NotificationSoundService::loadSettings()
{
    const auto *prefs = platform().find<PreferenceStore>();
    // Without a store the notifier keeps the state it began with.
    if (!prefs) {
        return;
    }
    NotificationSoundSettings settings;
    for (const auto &[key, field] : switches()) {
        // A switch with no stored value counts as on, matching the defaults of
        // NotificationSoundSettings.
        settings.*field = prefs->getBool(key).valueOr(true);
    }
    // With nothing stored the default sound stays; a number outside the known options is clamped,
    // not rejected.
    if (const auto index = prefs->getInt(kSoundTypeKey).value) {
        settings.selectedSound = soundOptionFromIndex(*index);
    }
    setState(settings);
}

bool NotificationSoundService::shouldShowNotification(NotificationType type) const
{
    return state().allows(type);
}

bool NotificationSoundService::shouldShowPreview() const
{
    return state().showPreview;
}

bool NotificationSoundService::shouldPlaySound(NotificationType type, bool appActive) const
{
    const NotificationSoundSettings &s = state();
    // appActive picks which one of the two general switches counts; the other is ignored. With
    // soundEnabled off and inAppSound on, a message sounds only while the app is in front.
    if (appActive ? !s.inAppSound : !s.soundEnabled) {
        return false;
    }
    // Moment events need a second switch: with momentNotification on and momentSound off they may
    // still notify, but silently.
    return isMomentNotification(type) ? s.momentNotification && s.momentSound : s.allows(type);
}

// Built like shouldPlaySound, but moments have no vibration switch of their own, so allows()
// decides for every type.
bool NotificationSoundService::shouldVibrate(NotificationType type, bool appActive) const
{
    const NotificationSoundSettings &s = state();
    if (appActive ? !s.inAppVibrate : !s.vibrateEnabled) {
        return false;
    }
    return s.allows(type);
}

bool NotificationSoundService::isAppActive()
{
    const Qt::ApplicationState lifecycle = QGuiApplication::applicationState();
    // The window's own status outranks Qt's application state, which serves only when there is no
    // window manager or it reports no status.
    if (auto *window = platform().find<WindowManager>()) {
        if (const std::optional<WindowStatus> status = window->status()) {
            // A minimized or hidden window is not in front, even if its status still claims the
            // focus.
            if (status->minimized || !status->visible) {
                return false;
            }
            return status->focused;
        }
    }
    return lifecycle == Qt::ApplicationActive;
}

void NotificationSoundService::playNotificationSound(NotificationType type, bool appActive)
{
    // Two separate conditions: the switches must allow the event, and the chosen option must be
    // one that sounds. With None selected the pulse of playVibration is unaffected.
    if (shouldPlaySound(type, appActive) && soundOptionHasSound(state().selectedSound)) {
        alertFeedback().playSystemSound();
    }
}

void NotificationSoundService::playVibration(NotificationType type, bool appActive)
{
    if (shouldVibrate(type, appActive)) {
        alertFeedback().haptic(HapticKind::Medium);
    }
}

void NotificationSoundService::playNotification(NotificationType type, bool appActive)
{
    playNotificationSound(type, appActive);
    playVibration(type, appActive);
}

void NotificationSoundService::playAlert(NotificationType type)
{
    playNotification(type, isAppActive());
}

void NotificationSoundService::previewSound(SoundOption option)
{
    if (soundOptionHasSound(option)) {
        alertFeedback().playSystemSound();
    }
}

QCoro::Task<bool> NotificationSoundService::saveSettings(NotificationSoundSettings settings)
{
    // Compared before setState, because afterwards the former value is gone.
    const bool previewChanged = settings.showPreview != state().showPreview;
    setState(settings);

    auto *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        log(kNotificationSoundServiceArea,
            QStringLiteral("Failed to save settings: ") + notAvailableError(Component::PreferenceStore));
        co_return false;
    }
    // The service may be destroyed while a write is awaited. The settings are held by value in the
    // coroutine, so the remaining writes do not need it; only the call to the server does.
    const QPointer<NotificationSoundService> alive(this);
    for (const auto &[key, field] : switches()) {
        const bool value = settings.*field;
        auto setBoolTask = prefs->setBool(key, value);
        if (!co_await setBoolTask) {
            log(kNotificationSoundServiceArea,
                QStringLiteral("Failed to save settings: cannot write ") + key);
            co_return false;
        }
    }
    // Stored as the enum's number, 0 for System and 1 for None, which loadSettings turns back into
    // an option.
    const qint64 soundIndex = qint64(settings.selectedSound);
    auto setIntTask = prefs->setInt(kSoundTypeKey, soundIndex);
    if (!co_await setIntTask) {
        log(kNotificationSoundServiceArea,
            QStringLiteral("Failed to save settings: cannot write ") + kSoundTypeKey);
        co_return false;
    }
    // Reached only when every key was written, so a failed save never tells the server. The sync
    // is spawned, not awaited: the caller's answer says whether the settings were stored, not
    // whether the server agreed.
    if (previewChanged && alive) {
        spawn(kNotificationSoundServiceArea, syncPushSettingsToServer(settings.showPreview));
    }
    co_return true;
}

QCoro::Task<> NotificationSoundService::syncPushSettingsToServer(bool showPreview)
{
    const Json body = {{"show_preview", showPreview}};
    const QString value = showPreview ? QStringLiteral("true") : QStringLiteral("false");
    const QPointer<NotificationSoundService> alive(this);
    ServerCalls::Answer answer;
    // putAnswer is preferred because its answer can carry a message for pushSettingsRefused; plain
    // put yields just a code. In both cases 0 means accepted.
    if (m_server.putAnswer) {
        QCoro::Task<ServerCalls::Answer> syncing = m_server.putAnswer(kPushSettingsPath, body);
        answer = co_await syncing;
    } else {
        QCoro::Task<int> syncing = m_server.put(kPushSettingsPath, body);
        answer.code = co_await syncing;
    }
    if (answer.code == 0) {
        log(kNotificationSoundServiceArea, QStringLiteral("Push settings synced: showPreview=") + value);
        co_return;
    }
    log(kNotificationSoundServiceArea,
        QStringLiteral("Failed to sync push settings: code %1 for showPreview=%2")
            .arg(answer.code)
            .arg(value));
    // The server keeps the old choice: so does this device, unless the switch moved again meanwhile.
    if (!alive || state().showPreview != showPreview) {
        co_return;
    }
    // Starts from the present state, not from a copy taken before the request, so other switches
    // changed in the meantime survive.
    NotificationSoundSettings previous = state();
    // A sync is started only after the switch changed, so the former value is the opposite: a
    // refused false goes back to true.
    previous.showPreview = !showPreview;
    setState(previous);
    Q_EMIT pushSettingsRefused(answer.message);
    // Written straight to the store. Going through saveSettings would see a changed preview switch
    // and send the server another request. The key must stay the same as in switches().
    if (auto *prefs = platform().find<PreferenceStore>()) {
        QCoro::Task<bool> writing = prefs->setBool(QStringLiteral("notification_preview"), !showPreview);
        co_await writing;
    }
}

} // namespace nimbrel
