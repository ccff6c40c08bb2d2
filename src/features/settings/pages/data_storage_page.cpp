/*
 * Shows how much storage the app uses, lets the user clear the cache, and edits the download,
 * gallery and network usage settings. Two sources feed the page: the watched settings store, and
 * the result of a folder scan that runs on a worker thread; `rebuild` puts both into the rows. A
 * tap on a row spawns a coroutine that may open a sheet or a dialog, wait for the answer and then
 * start a change in the store or a clearing of the cache. The page can be destroyed during such a
 * wait, so coroutines that use it afterwards hold a `QPointer` and test it first. Clearing ends
 * with a new scan, which brings the sizes up to date.
 */
#include "features/settings/pages/data_storage_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/services/alert_feedback.h"
#include "core/services/cache_clearing.h"
#include "core/services/folder_clearing.h"
#include "core/services/temp_files.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/settings_colors.h"
#include "features/settings/widgets/chat_settings_parts.h"
#include "features/settings/widgets/profile_kit.h"
#include "features/settings/widgets/settings_confirm_dialog.h"
#include "features/settings/widgets/settings_rows.h"
#include "features/settings/widgets/settings_section_list.h"
#include "features/settings/widgets/storage_summary.h"
#include "shared/widgets/label_style.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDataStoragePageArea = u"DataStorage";
constexpr int kDataStoragePagePagePadding = 16;
constexpr int kDataStoragePageSheetRowHeight = 52;
constexpr int kDataStoragePageIconTile = 36;

// One worker for the folder walks and the clear: they are heavy on the disk, not on the processor.
QThreadPool &storagePool()
{
    // Made on first use and never deleted, so no destructor runs at exit, which for a
    // `QThreadPool` would wait for a walk still under way. With a single thread the jobs run in
    // the order they were queued, so a scan and a clear started here do not overlap.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// One row of the management sheet: a tinted square with the category's mark, the label, the size.
class StorageRow : public QWidget {
public:
    // The label is translated and the size formatted once, here. The row therefore shows the state
    // at the moment the sheet was opened and does not follow later scans; the theme, in contrast,
    // is read on each paint.
    StorageRow(const QString &labelKey, const QColor &color, qint64 bytes, QWidget *parent)
        : QWidget(parent)
        , m_label(nimbrel::tr(labelKey))
        , m_color(color)
        , m_size(formatStorageSize(bytes))
    {
        setObjectName(u"storageRow_"_s + labelKey);
        setFixedHeight(kDataStoragePageSheetRowHeight);
    }
    QString sizeText() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(kDataStoragePagePagePadding, (height() - kDataStoragePageIconTile) / 2.0,
                          kDataStoragePageIconTile, kDataStoragePageIconTile);
        QColor tint = m_color;
        // The square behind the mark is the category's colour at 16% opacity, so one colour per
        // category is enough for both shapes.
        tint.setAlphaF(0.16f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(tile, 8, 8);
        p.setBrush(m_color);
        // Shrinks the tile of 36 by 11 on each side, which leaves a mark of 14 in the full colour.
        p.drawRoundedRect(tile.adjusted(11, 11, -11, -11), 3, 3);
        p.setFont(theme.text(TextRole::BodyLarge).font(font()));
        p.setPen(theme.textColor);
        // Label and size share this one rectangle and are aligned to opposite ends of it. The tile
        // ends at 16 + 36 = 52, so in a row 400 wide the text runs from 64 to 384.
        const QRectF text(tile.right() + 12, 0, width() - tile.right() - 12 - kDataStoragePagePagePadding,
                          height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_label);
        p.setPen(theme.secondaryText);
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, m_size);
    }

private:
    QString m_label;
    QColor m_color;
    QString m_size;
};

QLabel *sheetTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(u"sheetTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    styleLabel(title, AppTheme::current().text(TextRole::TitleMedium), AppTheme::current().textColor);
    return title;
}

// A label and its value on one line of the network usage sheet.
QWidget *usageLine(const QString &labelKey, const QString &value, const QColor &valueColor, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *line = new QWidget(parent);
    line->setObjectName(u"usage_"_s + labelKey);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(kDataStoragePagePagePadding, 6, kDataStoragePagePagePadding, 6);
    auto *label = new QLabel(nimbrel::tr(labelKey), line);
    styleLabel(label, theme.text(TextRole::BodyLarge), theme.textColor);
    auto *shown = new QLabel(value, line);
    shown->setObjectName(u"usageValue_"_s + labelKey);
    styleLabel(shown, theme.text(TextRole::BodyLarge), valueColor);
    // The stretch gives the spare width to the label, which pushes the value to the right end of
    // the line.
    layout->addWidget(label, 1);
    layout->addWidget(shown);
    return line;
}

} // namespace

DataStoragePage::DataStoragePage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(u"dataStoragePage"_s);
    m_sections = new SettingsSectionList(this, presentation, u"dataStorage"_s, u"data_and_storage"_s);
    // Sections and rows appear in the order of these calls. The title keys also serve as the names
    // under which rows and switches are looked up later, so a key changed here must be changed in
    // the `connect` calls below and in `rebuild` too.
    const auto section = [this](const QString &titleKey) { return m_sections->addSection(titleKey); };
    const auto note = [this](const QString &key) { m_sections->addNote(key); };

    ProfileCard *storage = section(u"storage"_s);
    m_summary = new StorageSummary(storage);
    storage->rows()->addWidget(m_summary);
    addRow(storage, u"manage_storage_space"_s)->setChevronAlways(true);
    addRow(storage, u"clear_cache"_s);

    ProfileCard *downloads = section(u"auto_download_media"_s);
    addSwitch(downloads, u"images"_s, {}, &DataStorageService::updateAutoDownloadPhoto);
    addSwitch(downloads, u"videos"_s, {}, &DataStorageService::updateAutoDownloadVideo);
    addSwitch(downloads, u"files"_s, {}, &DataStorageService::updateAutoDownloadFile);
    note(u"auto_download_hint"_s);

    ProfileCard *network = section(u"network"_s);
    addRow(network, u"when_using_wifi"_s);
    addRow(network, u"when_using_mobile"_s);
    addRow(network, u"when_roaming"_s);

    ProfileCard *save = section(u"save_settings"_s);
    addSwitch(save, u"save_to_gallery"_s, u"auto_save_to_gallery"_s,
              &DataStorageService::updateSaveToGallery);

    ProfileCard *usage = section(u"data_usage"_s);
    addRow(usage, u"network_usage_stats"_s);
    addRow(usage, u"reset_network_usage"_s, true);
    m_sections->finish();

    // The handlers are attached by key once the rows exist. Each one spawns its coroutine, so the
    // click returns at once while a sheet or a dialog stays open.
    connect(row(u"manage_storage_space"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showManageStorageSheet()); });
    connect(row(u"clear_cache"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showClearCacheConfirm()); });
    connect(row(u"when_using_wifi"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showNetworkPicker(Network::Wifi)); });
    connect(row(u"when_using_mobile"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showNetworkPicker(Network::Mobile)); });
    connect(row(u"when_roaming"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showNetworkPicker(Network::Roaming)); });
    connect(row(u"network_usage_stats"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showNetworkUsageDetail()); });
    connect(row(u"reset_network_usage"_s), &QAbstractButton::clicked, this,
            [this] { spawn(kDataStoragePageArea, showResetDataConfirm()); });
    // Comes after the rows, the switches and the summary have been built, because `rebuild` uses
    // them without testing for null.
    m_store = providerContainer().watch(dataStorageProvider, [this] { rebuild(); });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
    // The scan starts on the next turn of the event loop: a small tree can be walked before the
    // worker's answer is awaited, and the page would otherwise never be seen calculating.
    QTimer::singleShot(0, this, [this] { spawn(kDataStoragePageArea, calculateStorage()); });
}

DataStoragePage::~DataStoragePage() = default;

// Makes a tappable row and registers it under its key. `card` must really be a `ProfileCard`: the
// cast is not checked at run time.
SettingsTapRow *DataStoragePage::addRow(QWidget *card, const QString &titleKey, bool danger)
{
    auto *tile =
        new SettingsTapRow(titleKey, danger ? SettingsTapRow::Tone::Danger : SettingsTapRow::Tone::Normal,
                           card, TapHaptic::Platform);
    static_cast<ProfileCard *>(card)->rows()->addWidget(tile);
    // A second row with the same key would replace the first in this map, and the first would no
    // longer be retranslated or given a value. Keys must be unique among the page's rows.
    m_rows.insert(titleKey, tile);
    return tile;
}

// Makes a switch whose changes go to the `update` member of the store. As in `addRow`, `card` must
// be a `ProfileCard` and the key must be unique among the switches.
void DataStoragePage::addSwitch(QWidget *card, const QString &titleKey, const QString &subtitleKey,
                                QCoro::Task<> (DataStorageService::*update)(bool))
{
    auto *tile = new SwitchTile(titleKey, subtitleKey, card);
    // The name goes on the inner toggle and not on the tile; the toggle is also what `switchOf`
    // returns.
    tile->toggle()->setObjectName(u"storageSwitch_"_s + titleKey);
    // The card gives its rows their side margins already.
    if (QLayout *inner = tile->layout()) {
        const QMargins margins = inner->contentsMargins();
        inner->setContentsMargins(0, margins.top(), 0, margins.bottom());
    }
    static_cast<ProfileCard *>(card)->rows()->addWidget(tile);
    m_switches.insert(titleKey, tile);
    // `update` is captured by value because the handler outlives this call. Without a store the
    // switch still gives its haptic tick, but nothing is saved.
    connect(tile, &SwitchTile::toggled, this, [this, update](bool on) {
        alertFeedback().haptic(HapticKind::Selection);
        if (m_store) {
            spawn(kDataStoragePageArea, ((**m_store).*update)(on));
        }
    });
}

// Null for an unknown key. `rowValue` and `switchOf` take unknown keys as well and answer with an
// empty string and null.
QAbstractButton *DataStoragePage::row(const QString &titleKey) const
{
    return m_rows.value(titleKey);
}

QString DataStoragePage::rowValue(const QString &titleKey) const
{
    SettingsTapRow *tile = m_rows.value(titleKey);
    return tile ? tile->value() : QString();
}

QAbstractButton *DataStoragePage::switchOf(const QString &titleKey) const
{
    SwitchTile *tile = m_switches.value(titleKey);
    return tile ? tile->toggle() : nullptr;
}

// A mode that has no label key is shown as its raw stored text, so an unexpected value stays
// visible instead of leaving the row blank.
QString DataStoragePage::downloadModeLabel(const QString &mode)
{
    const std::optional<QString> key = DataStorageSettings::modeLabelKey(mode);
    return key ? nimbrel::tr(*key) : mode;
}

QString DataStoragePage::lastResetText(const std::optional<QString> &stored)
{
    // A missing value and a text that cannot be parsed both end as an invalid `QDateTime`, and so
    // both read as "never reset".
    const QDateTime moment = stored ? QDateTime::fromString(*stored, Qt::ISODateWithMs) : QDateTime();
    if (!moment.isValid()) {
        return nimbrel::tr(u"never_reset"_s);
    }
    const QDate day = moment.date();
    // Month and day are padded to two digits with zeros, so day 5 of month 3 ends in "03-05". The
    // date is taken as stored, without conversion to another time zone.
    return u"%1-%2-%3"_s.arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Brings the whole page in line with the settings, the last scan and the two flags `m_calculating`
// and `m_clearing`. Code that changes one of these members has to call it afterwards, since
// nothing else refreshes the rows.
void DataStoragePage::rebuild()
{
    const DataStorageSettings settings = m_store ? (*m_store)->state() : DataStorageSettings{};
    m_summary->show(m_info, m_calculating);
    SettingsTapRow *clear = m_rows.value(u"clear_cache"_s);
    // Until a scan has delivered its result there is no `m_info`, and outside the calculating
    // state the size then reads as that of 0 bytes.
    clear->setValue(m_calculating ? nimbrel::tr(u"calculating"_s)
                                  : formatStorageSize(m_info ? m_info->cache : 0));
    clear->setLoading(m_clearing);
    m_switches.value(u"images"_s)->setValue(settings.autoDownloadPhoto);
    m_switches.value(u"videos"_s)->setValue(settings.autoDownloadVideo);
    m_switches.value(u"files"_s)->setValue(settings.autoDownloadFile);
    m_switches.value(u"save_to_gallery"_s)->setValue(settings.saveToGallery);
    m_rows.value(u"when_using_wifi"_s)->setValue(downloadModeLabel(settings.wifiDownloadMode));
    m_rows.value(u"when_using_mobile"_s)->setValue(downloadModeLabel(settings.mobileDownloadMode));
    m_rows.value(u"when_roaming"_s)->setValue(downloadModeLabel(settings.roamingDownloadMode));
    // The value is assembled from translated words and formatted sizes, so it has to be built
    // again after a change of language as well as after a change of the counters.
    m_rows.value(u"network_usage_stats"_s)
        ->setValue(nimbrel::tr(u"sent"_s) + u": "_s + formatStorageSize(settings.networkUsageSent) +
                   u" / "_s + nimbrel::tr(u"received"_s) + u": "_s +
                   formatStorageSize(settings.networkUsageReceived));
}

// Retranslating the rows is not enough, because their values also contain translated words, such
// as the mode labels; `rebuild` sets those again. The summary is repainted separately so that it
// picks up the new theme.
void DataStoragePage::retranslateAndRestyle()
{
    m_sections->retranslate();
    for (SettingsTapRow *tile : std::as_const(m_rows)) {
        tile->retranslate();
    }
    rebuild();
    m_summary->update();
}

// Measures the folders on the worker and returns the sizes. After the wait it uses local values
// and no members, so the rest of it does not depend on the page still being there; the caller
// makes that check. If the folders are not known, the result is a default `StorageInfo`, not an
// error.
QCoro::Task<StorageInfo> DataStoragePage::scan()
{
    const AppDirectories directories = platform().directories();
    if (directories.documents.isEmpty() || directories.temporary.isEmpty()) {
        log(kDataStoragePageArea, u"Calculate error: the application's folders are not known"_s);
        co_return StorageInfo{};
    }
    // The folders are worked out here and copied into the job, so the worker does not touch the
    // page.
    const StorageFolders folders = StorageFolders::of(directories);
    // Made outside the co_await expression, which may otherwise destroy its temporaries twice.
    QFuture<StorageScan> job = QtConcurrent::run(&storagePool(), [folders] { return scanStorage(folders); });
    const StorageScan result = co_await job;
    // A folder that could not be measured is logged, and the sizes that were found are still
    // returned.
    for (const QString &error : result.errors) {
        log(kDataStoragePageArea, u"Dir size error: "_s + error);
    }
    co_return result.info;
}

// Runs once after the page is made and again at the end of `clearCache`. It does not set
// `m_calculating` itself, so during the second run the old sizes stay in view until the new ones
// replace them.
QCoro::Task<> DataStoragePage::calculateStorage()
{
    const QPointer<DataStoragePage> self(this);
    QCoro::Task<StorageInfo> scanning = scan();
    const StorageInfo info = co_await scanning;
    // The page may have been closed during the walk. The pointer is then null, and touching
    // `m_info` would write to freed memory.
    if (!self) {
        co_return;
    }
    m_info = info;
    m_calculating = false;
    rebuild();
}

// Works in a fixed order: the registered clearing steps, then the temporary folder on the worker,
// then a new scan, and last the message. `m_clearing` is set for the whole run; it shows the row
// as loading and makes a second call return at once.
QCoro::Task<> DataStoragePage::clearCache()
{
    if (m_clearing) {
        co_return;
    }
    const QPointer<DataStoragePage> self(this);
    m_clearing = true;
    rebuild();
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // The steps run one after another, each awaited before the next starts. One that reports false
    // is logged and does not stop the others.
    for (const CacheClearStep &step : cacheClearSteps()) {
        QCoro::Task<bool> clearing = step.run(providerContainer());
        if (!co_await clearing) {
            log(kDataStoragePageArea, u"the %1 kept files"_s.arg(QString::fromLatin1(step.name)));
        }
    }
    const QString temporary = platform().directories().temporary;
    // Collected before the job is queued and copied into it, so the worker has its own list of the
    // files to leave alone.
    const QSet<QString> inUse = filesInUse();
    QFuture<FolderClear> job = QtConcurrent::run(
        &storagePool(), [temporary, inUse] { return clearFolderEntries(temporary, inUse); });
    const FolderClear cleared = co_await job;
    if (!self) {
        co_return;
    }
    // The folder could not even be listed, so there is nothing new to measure. The flag has to be
    // dropped on this path too, or the row would stay in its loading state and later clears would
    // return at the first test.
    if (!cleared.listed) {
        m_clearing = false;
        rebuild();
        SnackBarHost::show(
            this, SnackBarOptions(nimbrel::tr(u"st_clear_failed_detail"_s, {{u"error"_s, cleared.error}}))
                      .withKind(SnackBarKind::Error));
        co_return;
    }
    // Awaited while `m_clearing` is still set, so the row goes on loading until the new sizes are
    // there, and the success message does not appear beside old figures.
    QCoro::Task<> rescanning = calculateStorage();
    co_await rescanning;
    if (!self) {
        co_return;
    }
    m_clearing = false;
    rebuild();
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"cache_cleared"_s)));
}

QCoro::Task<> DataStoragePage::showManageStorageSheet()
{
    alertFeedback().haptic(HapticKind::Selection);
    const QPointer<DataStoragePage> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(u"manageStorageSheet"_s);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(sheetTitle(nimbrel::tr(u"manage_storage_space"_s), sheet));
    // Before the first scan has finished there are no sizes, and the sheet then holds just its
    // title and the button.
    if (m_info) {
        layout->addWidget(new StorageRow(u"images"_s, StorageSummary::imageColor(), m_info->images, sheet));
        layout->addWidget(new StorageRow(u"videos"_s, StorageSummary::videoColor(), m_info->videos, sheet));
        layout->addWidget(
            new StorageRow(u"other_files"_s, StorageSummary::fileColor(), m_info->files, sheet));
        layout->addWidget(new StorageRow(u"cache"_s, StorageSummary::cacheColor(), m_info->cache, sheet));
    }
    auto *clearAll = new QPushButton(nimbrel::tr(u"clear_all_cache"_s), sheet);
    clearAll->setObjectName(u"clearAllCache"_s);
    clearAll->setMinimumHeight(44);
    clearAll->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; }"_s.arg(
            QColor(settings_colors::kDangerRed).name()));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(kDataStoragePagePagePadding, 8, kDataStoragePagePagePadding, 0);
    buttonRow->addWidget(clearAll);
    layout->addLayout(buttonRow);
    // Closes the sheet with `true`, the answer awaited below. The button clears nothing itself.
    QObject::connect(clearAll, &QPushButton::clicked, sheet, [sheet] { ModalRoute::of(sheet)->close(true); });
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet);
    const QVariant answer = co_await showing;
    // An invalid `QVariant` converts to false, so closing the sheet without an answer ends here.
    // With the button's `true` the user is still asked once more, through the same dialog as the
    // "clear_cache" row.
    if (self && answer.toBool()) {
        QCoro::Task<> asking = showClearCacheConfirm();
        co_await asking;
    }
}

QCoro::Task<> DataStoragePage::showClearCacheConfirm()
{
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DataStoragePage> self(this);
    QCoro::Task<bool> asking = askToConfirm(this, {.name = u"clearCache"_s,
                                                   .title = nimbrel::tr(u"clear_cache"_s),
                                                   .message = nimbrel::tr(u"confirm_clear_cache"_s),
                                                   .action = nimbrel::tr(u"clear"_s),
                                                   .actionColor = QColor(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    if (self && yes) {
        // Spawned and not awaited: the dialog's coroutine ends here while the clear goes on by
        // itself, with the row showing its progress.
        spawn(kDataStoragePageArea, clearCache());
    }
}

// One picker serves three rows; `network` decides the title, the marked option and the setter. In
// each of the three choices the last branch takes whatever is neither `Wifi` nor `Mobile`, so a
// new kind of network would be treated as roaming until it gets its own branch.
QCoro::Task<> DataStoragePage::showNetworkPicker(Network network)
{
    if (!m_store) {
        co_return;
    }
    alertFeedback().haptic(HapticKind::Selection);
    const QPointer<DataStoragePage> self(this);
    const DataStorageSettings settings = (*m_store)->state();
    const QString title = network == Network::Wifi     ? u"Wi-Fi"_s
                          : network == Network::Mobile ? nimbrel::tr(u"mobile_network"_s)
                                                       : nimbrel::tr(u"roaming"_s);
    const QString current = network == Network::Wifi     ? settings.wifiDownloadMode
                            : network == Network::Mobile ? settings.mobileDownloadMode
                                                         : settings.roamingDownloadMode;
    QList<SettingsOption> options;
    for (const QString &mode : DataStorageSettings::modes()) {
        // Pairs the stored mode with its translated label. The answer is later used as the mode,
        // so the first part must stay the untranslated value.
        options.append({mode, downloadModeLabel(mode)});
    }
    QCoro::Task<QVariant> picking =
        showModalBottomSheet(this, settingsOptionSheet(title, options, current, TapHaptic::Platform));
    const QVariant picked = co_await picking;
    // An invalid answer means that no option was picked, and the setting is left as it was. The
    // store is tested again because the wait may have been long.
    if (!self || !m_store || !picked.isValid()) {
        co_return;
    }
    DataStorageService &store = **m_store;
    const QString mode = picked.toString();
    // The conditional evaluates just the branch that matches, so a single update is started. The
    // row's text is not set here; it follows when the store's change calls `rebuild`.
    spawn(kDataStoragePageArea, network == Network::Wifi     ? store.updateWifiDownloadMode(mode)
                                : network == Network::Mobile ? store.updateMobileDownloadMode(mode)
                                                             : store.updateRoamingDownloadMode(mode));
}

QCoro::Task<> DataStoragePage::showNetworkUsageDetail()
{
    if (!m_store) {
        co_return;
    }
    alertFeedback().haptic(HapticKind::Selection);
    const AppTheme &theme = AppTheme::current();
    // A copy taken when the sheet opens, so the lines agree with one another: 300 bytes sent and
    // 700 received give a total of 1000, whatever is counted meanwhile.
    const DataStorageSettings settings = (*m_store)->state();
    auto *sheet = new QWidget;
    sheet->setObjectName(u"networkUsageSheet"_s);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(sheetTitle(nimbrel::tr(u"network_usage_stats"_s), sheet));
    layout->addWidget(
        usageLine(u"sent_data"_s, formatStorageSize(settings.networkUsageSent), theme.textColor, sheet));
    layout->addWidget(usageLine(u"received_data"_s, formatStorageSize(settings.networkUsageReceived),
                                theme.textColor, sheet));
    layout->addWidget(usageLine(u"total"_s,
                                formatStorageSize(settings.networkUsageSent + settings.networkUsageReceived),
                                theme.brand(), sheet));
    auto *divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    layout->addWidget(usageLine(u"last_reset"_s, lastResetText(settings.networkUsageLastReset),
                                theme.secondaryText, sheet));
    QCoro::Task<QVariant> showing = showModalBottomSheet(this, sheet);
    // Nothing of the page is used after this wait, so unlike the other sheets this one needs no
    // `QPointer`.
    co_await showing;
}

QCoro::Task<> DataStoragePage::showResetDataConfirm()
{
    alertFeedback().haptic(HapticKind::Medium);
    const QPointer<DataStoragePage> self(this);
    QCoro::Task<bool> asking = askToConfirm(this, {.name = u"resetUsage"_s,
                                                   .title = nimbrel::tr(u"reset_data_stats"_s),
                                                   .message = nimbrel::tr(u"confirm_reset_stats"_s),
                                                   .action = nimbrel::tr(u"reset"_s),
                                                   .actionColor = QColor(settings_colors::kDangerRed)});
    const bool yes = co_await asking;
    // Three reasons to stop: the page is gone, the user declined, or there is no store. The page
    // is tested first because `m_store` is its member.
    if (!self || !yes || !m_store) {
        co_return;
    }
    // The message below does not wait for the store to finish. The counters in the row change when
    // the store reports its new state through the watch.
    spawn(kDataStoragePageArea, (*m_store)->resetNetworkUsage());
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"stats_reset"_s)));
}

} // namespace nimbrel
