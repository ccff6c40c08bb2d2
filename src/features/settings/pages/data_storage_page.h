#pragma once

// Data and storage: how much disk the application's files take (images, videos, other files and the
// cache), clearing the cache, and the choices of the data and storage store (automatic downloads,
// the download mode on each kind of network, saving to the gallery, the network usage counters).
//
//   navigator->pushPage(createPageRoute(new DataStoragePage(Presentation::Standalone)));
//   panel->setChild(new DataStoragePage(Presentation::Embedded));   // under the panel's title
//
// Every opening scans the folders again on a worker thread; the result lives in the page only.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/settings/providers/data_storage_service.h"
#include "features/settings/utils/storage_scan.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class SettingsSectionList;
class SettingsTapRow;
class StorageSummary;
class SwitchTile;

class DataStoragePage : public QWidget {
    Q_OBJECT
public:
    // Which network a picker is for.
    enum class Network { Wifi, Mobile, Roaming };

    explicit DataStoragePage(Presentation presentation, QWidget *parent = nullptr);
    ~DataStoragePage() override;

    Presentation presentation() const { return m_presentation; }

    // The last scan; none until the first one ends.
    const std::optional<StorageInfo> &storageInfo() const { return m_info; }
    bool isCalculating() const { return m_calculating; }
    bool isClearing() const { return m_clearing; }
    StorageSummary *summary() const { return m_summary; }

    // A row by its title key ("clear_cache", "when_using_wifi", ...) and the value it shows.
    QAbstractButton *row(const QString &titleKey) const;
    QString rowValue(const QString &titleKey) const;
    // The switch of "images", "videos", "files" or "save_to_gallery".
    QAbstractButton *switchOf(const QString &titleKey) const;

    QCoro::Task<> calculateStorage();
    QCoro::Task<> clearCache();
    QCoro::Task<> showManageStorageSheet();
    QCoro::Task<> showClearCacheConfirm();
    QCoro::Task<> showNetworkPicker(Network network);
    QCoro::Task<> showNetworkUsageDetail();
    QCoro::Task<> showResetDataConfirm();

    // The label of a mode; a text that is none of the four as it is.
    static QString downloadModeLabel(const QString &mode);
    // "yyyy-MM-dd" of a stored reset moment; "never_reset" when there is none or it cannot be read.
    static QString lastResetText(const std::optional<QString> &stored);

private:
    void rebuild();
    void retranslateAndRestyle();
    SettingsTapRow *addRow(QWidget *card, const QString &titleKey, bool danger = false);
    void addSwitch(QWidget *card, const QString &titleKey, const QString &subtitleKey,
                   QCoro::Task<> (DataStorageService::*update)(bool));
    QCoro::Task<StorageInfo> scan();

    Presentation m_presentation;
    std::optional<Watch<DataStorageService>> m_store;
    std::optional<StorageInfo> m_info;
    bool m_calculating = true;
    bool m_clearing = false;
    SettingsSectionList *m_sections = nullptr;
    StorageSummary *m_summary = nullptr;
    QHash<QString, SettingsTapRow *> m_rows;
    QHash<QString, SwitchTile *> m_switches;
};

} // namespace nimbrel
