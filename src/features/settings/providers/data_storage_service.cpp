/*
 * Keeps the data and storage choices in memory and mirrors them to the preference store.
 * Construction reads every key into one settings object and publishes it only if all the reads
 * succeed. Later changes copy the current state, alter it, publish it and then write the affected
 * keys, so watchers see a change before it is stored. Without a preference store the same changes
 * still apply in memory.
 */
#include "features/settings/providers/data_storage_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDataStorageServiceArea = u"DataStorage";

// One failed read abandons the whole load.
struct LoadFailure {
    // Text for the log line that loadSettings() writes when it catches this.
    QString why;
};

// A missing key gives the fallback, while a value of the wrong type throws and so ends the whole
// load. Callers pass the field's own default as the fallback, which keeps the defaults in the
// struct alone.
template <typename T> T readOr(const PrefRead<T> &read, const char *key, T fallback)
{
    if (read.wrongType) {
        throw LoadFailure{QString::fromLatin1(key) + u" holds a value of another type"_s};
    }
    return read.valueOr(std::move(fallback));
}

} // namespace

// These texts are the stored values as well as the labels' source. Rewording one makes
// modeLabelKey() return none for a value saved under the old wording. They must be initialised
// before any DataStorageSettings is built, because its default members copy them.
const QString DataStorageSettings::kAllMedia = u"下载所有媒体"_s;
const QString DataStorageSettings::kImagesOnly = u"仅下载图片"_s;
const QString DataStorageSettings::kSmallFilesOnly = u"仅下载小文件"_s;
const QString DataStorageSettings::kNoDownload = u"不下载"_s;

QStringList DataStorageSettings::modes()
{
    return {kAllMedia, kImagesOnly, kSmallFilesOnly, kNoDownload};
}

std::optional<QString> DataStorageSettings::modeLabelKey(const QString &mode)
{
    if (mode == kAllMedia) {
        return u"download_all_media"_s;
    }
    if (mode == kImagesOnly) {
        return u"download_images_only"_s;
    }
    if (mode == kSmallFilesOnly) {
        return u"download_small_files_only"_s;
    }
    if (mode == kNoDownload) {
        return u"no_download"_s;
    }
    // Reachable with real data: updateText() and the load accept any text without comparing it to
    // the four modes.
    return std::nullopt;
}

DataStorageService::DataStorageService()
{
    loadSettings();
}

void DataStorageService::loadSettings()
{
    auto *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        log(kDataStorageServiceArea, u"Error loading: "_s + notAvailableError(Component::PreferenceStore));
        return;
    }
    try {
        // Filled locally and published once at the end. If the ninth key has the wrong type, the
        // eight values already read are dropped with this object and the state keeps its defaults.
        DataStorageSettings s;
        s.autoDownloadPhoto =
            readOr(prefs->getBool(QString::fromLatin1(kAutoPhotoKey)), kAutoPhotoKey, s.autoDownloadPhoto);
        s.autoDownloadVideo =
            readOr(prefs->getBool(QString::fromLatin1(kAutoVideoKey)), kAutoVideoKey, s.autoDownloadVideo);
        s.autoDownloadFile =
            readOr(prefs->getBool(QString::fromLatin1(kAutoFileKey)), kAutoFileKey, s.autoDownloadFile);
        s.saveToGallery =
            readOr(prefs->getBool(QString::fromLatin1(kSaveGalleryKey)), kSaveGalleryKey, s.saveToGallery);
        s.wifiDownloadMode =
            readOr(prefs->getString(QString::fromLatin1(kWifiModeKey)), kWifiModeKey, s.wifiDownloadMode);
        s.mobileDownloadMode = readOr(prefs->getString(QString::fromLatin1(kMobileModeKey)), kMobileModeKey,
                                      s.mobileDownloadMode);
        s.roamingDownloadMode = readOr(prefs->getString(QString::fromLatin1(kRoamingModeKey)),
                                       kRoamingModeKey, s.roamingDownloadMode);
        s.networkUsageSent =
            readOr(prefs->getInt(QString::fromLatin1(kSentKey)), kSentKey, s.networkUsageSent);
        s.networkUsageReceived =
            readOr(prefs->getInt(QString::fromLatin1(kReceivedKey)), kReceivedKey, s.networkUsageReceived);
        // Read without readOr() because this field has no default text to fall back on: when no
        // reset was ever stored it stays empty, which differs from an empty string.
        const PrefRead<QString> reset = prefs->getString(QString::fromLatin1(kResetDateKey));
        if (reset.wrongType) {
            throw LoadFailure{QString::fromLatin1(kResetDateKey) + u" holds a value of another type"_s};
        }
        s.networkUsageLastReset = reset.value;
        setState(s);
    } catch (const LoadFailure &failure) {
        log(kDataStorageServiceArea, u"Error loading: "_s + failure.why);
    }
}

QCoro::Task<> DataStorageService::updateBool(bool DataStorageSettings::*field, const char *key, bool value)
{
    // Copy, change and publish happen before the first suspension, so overlapping updates do not
    // undo each other. If photo is switched off and video on while the first write is pending, the
    // second copy already contains the photo change.
    DataStorageSettings next = state();
    next.*field = value;
    setState(next);
    if (auto *prefs = platform().find<PreferenceStore>()) {
        QCoro::Task<bool> writing = prefs->setBool(QString::fromLatin1(key), value);
        co_await writing;
    }
}

// The text is taken by value so that the coroutine owns it while the write is suspended; a
// reference could outlive the caller's string.
QCoro::Task<> DataStorageService::updateText(QString DataStorageSettings::*field, const char *key,
                                             QString value)
{
    DataStorageSettings next = state();
    next.*field = value;
    setState(next);
    if (auto *prefs = platform().find<PreferenceStore>()) {
        QCoro::Task<bool> writing = prefs->setString(QString::fromLatin1(key), value);
        co_await writing;
    }
}

QCoro::Task<> DataStorageService::resetNetworkUsage()
{
    // Taken once, so the published moment and the stored one are the same text.
    const QString now = clock().now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    DataStorageSettings next = state();
    next.networkUsageSent = 0;
    next.networkUsageReceived = 0;
    next.networkUsageLastReset = now;
    setState(next);
    auto *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        co_return;
    }
    QCoro::Task<bool> sent = prefs->setInt(QString::fromLatin1(kSentKey), 0);
    co_await sent;
    QCoro::Task<bool> received = prefs->setInt(QString::fromLatin1(kReceivedKey), 0);
    co_await received;
    // Written last, after both counter writes have been awaited.
    QCoro::Task<bool> date = prefs->setString(QString::fromLatin1(kResetDateKey), now);
    co_await date;
}

} // namespace nimbrel
