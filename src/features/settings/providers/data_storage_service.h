#pragma once

// The data-and-storage choices of this device: automatic downloads by kind, saving to the gallery,
// the download mode on each kind of network, and two network-usage counters with the moment of their
// last reset. Loaded once from the preference store; every change sets the state at once and then
// writes its own key only:
//
//   DataStorageService &storage = ref.read(dataStorageProvider);
//   spawn(u"DataStorage", storage.updateAutoDownloadVideo(true));
//   storage.state().wifiDownloadMode   // "下载所有媒体", or whatever text was stored
//
// The values are stored only: nothing else in the application reads them.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

struct DataStorageSettings {
    // The modes, stored as their display texts, in the order the pickers list them.
    static const QString kAllMedia;
    static const QString kImagesOnly;
    static const QString kSmallFilesOnly;
    static const QString kNoDownload;
    static QStringList modes();
    // The label key of a mode; none for a text that is none of the four.
    static std::optional<QString> modeLabelKey(const QString &mode);

    bool autoDownloadPhoto = true;
    bool autoDownloadVideo = false;
    bool autoDownloadFile = false;
    bool saveToGallery = false;
    QString wifiDownloadMode = kAllMedia;
    QString mobileDownloadMode = kImagesOnly;
    QString roamingDownloadMode = kNoDownload;
    qint64 networkUsageSent = 0;
    qint64 networkUsageReceived = 0;
    std::optional<QString> networkUsageLastReset; // local "yyyy-MM-ddTHH:mm:ss.zzz"

    bool operator==(const DataStorageSettings &) const = default;
};

class DataStorageService : public Notifier<DataStorageSettings> {
    Q_OBJECT
public:
    static constexpr const char *kAutoPhotoKey = "storage_auto_photo";
    static constexpr const char *kAutoVideoKey = "storage_auto_video";
    static constexpr const char *kAutoFileKey = "storage_auto_file";
    static constexpr const char *kSaveGalleryKey = "storage_save_gallery";
    static constexpr const char *kWifiModeKey = "storage_wifi_mode";
    static constexpr const char *kMobileModeKey = "storage_mobile_mode";
    static constexpr const char *kRoamingModeKey = "storage_roaming_mode";
    static constexpr const char *kSentKey = "storage_network_sent";
    static constexpr const char *kReceivedKey = "storage_network_received";
    static constexpr const char *kResetDateKey = "storage_network_reset_date";

    // Loads the stored values; any failure keeps every default.
    DataStorageService();

    QCoro::Task<> updateAutoDownloadPhoto(bool value)
    {
        return updateBool(&DataStorageSettings::autoDownloadPhoto, kAutoPhotoKey, value);
    }
    QCoro::Task<> updateAutoDownloadVideo(bool value)
    {
        return updateBool(&DataStorageSettings::autoDownloadVideo, kAutoVideoKey, value);
    }
    QCoro::Task<> updateAutoDownloadFile(bool value)
    {
        return updateBool(&DataStorageSettings::autoDownloadFile, kAutoFileKey, value);
    }
    QCoro::Task<> updateSaveToGallery(bool value)
    {
        return updateBool(&DataStorageSettings::saveToGallery, kSaveGalleryKey, value);
    }
    QCoro::Task<> updateWifiDownloadMode(QString mode)
    {
        return updateText(&DataStorageSettings::wifiDownloadMode, kWifiModeKey, std::move(mode));
    }
    QCoro::Task<> updateMobileDownloadMode(QString mode)
    {
        return updateText(&DataStorageSettings::mobileDownloadMode, kMobileModeKey, std::move(mode));
    }
    QCoro::Task<> updateRoamingDownloadMode(QString mode)
    {
        return updateText(&DataStorageSettings::roamingDownloadMode, kRoamingModeKey, std::move(mode));
    }
    // Both counters to 0 and the reset moment to now; three writes in order.
    QCoro::Task<> resetNetworkUsage();

private:
    void loadSettings();
    // Sets the field at once, then writes its key alone.
    QCoro::Task<> updateBool(bool DataStorageSettings::*field, const char *key, bool value);
    QCoro::Task<> updateText(QString DataStorageSettings::*field, const char *key, QString value);
};

inline const Provider<DataStorageService>
    dataStorageProvider([](Ref &) { return std::make_unique<DataStorageService>(); }, "dataStorage");

} // namespace nimbrel
