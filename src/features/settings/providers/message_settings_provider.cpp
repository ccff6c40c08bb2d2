/*
 * Holds the message display and download choices and keeps them in step with the preference store.
 * The constructor restores them key by key, and each setter publishes the new state before it
 * writes. A failed write is logged but not rolled back, so the choice lasts until the process
 * ends. The flag setters share one coroutine; the font size has its own because its type differs.
 */
#include "features/settings/providers/message_settings_provider.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/utils/check.h"
#include "core/utils/log.h"

namespace nimbrel {
namespace {

constexpr auto kMessageSettingsProviderLogArea = u"MessageSettings";

PreferenceStore *messageSettingsProviderPreferences()
{
    // A missing platform and a missing store both end as null, so callers need a single test.
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

void reportUnstored(bool stored, const char *key)
{
    if (!stored) {
        log(kMessageSettingsProviderLogArea,
            QStringLiteral("%1 not stored; it applies to this run only").arg(QLatin1String(key)));
    }
}

} // namespace

const Provider<MessageSettingsNotifier>
    messageSettingsProvider([](Ref &) { return std::make_unique<MessageSettingsNotifier>(); },
                            "messageSettings");

MessageSettingsNotifier::MessageSettingsNotifier()
{
    loadSettings();
}

void MessageSettingsNotifier::loadSettings()
{
    const PreferenceStore *prefs = messageSettingsProviderPreferences();
    if (!prefs) {
        log(kMessageSettingsProviderLogArea,
            QStringLiteral("settings not restored: ") + notAvailableError(Component::PreferenceStore));
        return;
    }
    const auto flag = [prefs](const char *key, bool fallback) {
        return prefs->getBool(QString::fromLatin1(key)).valueOr(fallback);
    };
    // Supplies the fallback for each key, so the defaults are written only in the struct. An
    // absent key affects its own field and leaves the others as stored.
    const MessageSettings defaults;
    setState({.showPreview = flag(kShowPreviewKey, defaults.showPreview),
              .showLinkPreview = flag(kShowLinkPreviewKey, defaults.showLinkPreview),
              .autoDownloadImages = flag(kAutoDownloadImagesKey, defaults.autoDownloadImages),
              .autoDownloadVideos = flag(kAutoDownloadVideosKey, defaults.autoDownloadVideos),
              .autoPlayGif = flag(kAutoPlayGifKey, defaults.autoPlayGif),
              .fontSize = prefs->getDouble(QString::fromLatin1(kFontSizeKey)).valueOr(defaults.fontSize)});
}

// The field pointer and the key must name the same setting; nothing checks the pair. A mismatch
// would change one choice now and restore another at the next start.
QCoro::Task<> MessageSettingsNotifier::setFlag(bool MessageSettings::*field, const char *key, bool value)
{
    MessageSettings next = state();
    next.*field = value;
    setState(next);
    PreferenceStore *prefs = messageSettingsProviderPreferences();
    if (!prefs) {
        co_return;
    }
    QCoro::Task<bool> write = prefs->setBool(QString::fromLatin1(key), value);
    // Nothing after the await touches the notifier: the key is a parameter held by the coroutine
    // and points to a static literal.
    reportUnstored(co_await write, key);
}

QCoro::Task<> MessageSettingsNotifier::setShowPreview(bool value)
{
    // Not a coroutine itself; it hands the caller the task of setFlag(), which the other flag
    // setters do too.
    return setFlag(&MessageSettings::showPreview, kShowPreviewKey, value);
}

QCoro::Task<> MessageSettingsNotifier::setShowLinkPreview(bool value)
{
    return setFlag(&MessageSettings::showLinkPreview, kShowLinkPreviewKey, value);
}

QCoro::Task<> MessageSettingsNotifier::setAutoDownloadImages(bool value)
{
    return setFlag(&MessageSettings::autoDownloadImages, kAutoDownloadImagesKey, value);
}

QCoro::Task<> MessageSettingsNotifier::setAutoDownloadVideos(bool value)
{
    return setFlag(&MessageSettings::autoDownloadVideos, kAutoDownloadVideosKey, value);
}

QCoro::Task<> MessageSettingsNotifier::setAutoPlayGif(bool value)
{
    return setFlag(&MessageSettings::autoPlayGif, kAutoPlayGifKey, value);
}

QCoro::Task<> MessageSettingsNotifier::setFontSize(double value)
{
    MessageSettings next = state();
    // No clamping or rounding happens here, so a caller passing 17.5 has 17.5 published and
    // stored. Any limit belongs to the caller.
    next.fontSize = value;
    setState(next);
    PreferenceStore *prefs = messageSettingsProviderPreferences();
    if (!prefs) {
        co_return;
    }
    QCoro::Task<bool> write = prefs->setDouble(QString::fromLatin1(kFontSizeKey), value);
    reportUnstored(co_await write, kFontSizeKey);
}

} // namespace nimbrel
