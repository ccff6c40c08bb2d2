#pragma once

// The composer's own picker over the photo library: the albums of pictures, of videos or of both,
// one album's first 2,000 items as a painted grid of four columns, a selection numbered in the order
// of choosing (kept across albums) up to a limit, and on "done" each chosen item as a local file.
// It covers the window as a modal page and answers the files, or none when closed with the cross:
//
//   const std::optional<QList<SelectedMedia>> picked =
//       co_await MediaPickerPage::open(this, {.dark = dark, .maxCount = 9 - images});
//
// Thumbnails of 300 x 300 are asked for the cells in sight and kept while the picker is open, so
// scrolling back asks the library nothing. An item whose file is gone is written from its source
// bytes into a new private "media_..." folder of the application's temporary folder.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/platform/photo_library.h"
#include "features/moments/utils/publish_rules.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QListView;
class QStackedWidget;

namespace nimbrel {

class PickerGridModel;
class ProgressSpinner;

struct SelectedMedia {
    QString path;
    bool isVideo = false;

    bool operator==(const SelectedMedia &) const = default;
};

struct MediaPickerOptions {
    bool dark = false;
    int maxCount = kMaxPublishImages;
    bool includeVideos = false;
    bool videoOnly = false;
};

class MediaPickerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kThumbnailSide = 300; // px asked of the library
    static constexpr int kThumbnailQuality = 85;
    static constexpr int kAlbumThumbnailSide = 120;

    // Shows the picker over `context`'s window and waits for it to close.
    static QCoro::Task<std::optional<QList<SelectedMedia>>> open(QWidget *context,
                                                                 MediaPickerOptions options);

    explicit MediaPickerPage(MediaPickerOptions options, QWidget *parent = nullptr);
    ~MediaPickerPage() override;

    const MediaPickerOptions &options() const { return m_options; }
    PhotoRequestType requestType() const;
    const QList<PhotoAlbum> &albums() const { return m_albums; }
    std::optional<PhotoAlbum> currentAlbum() const { return m_current; }
    const QList<PhotoAsset> &assets() const { return m_assets; }
    const PickerSelection &selection() const { return m_selection; }
    bool isLoading() const { return m_loading; }
    bool isConfirming() const { return m_confirming; }
    // What the picker closed with: unset while open; none for the cross.
    const std::optional<std::optional<QList<SelectedMedia>>> &outcome() const { return m_outcome; }
    // The thumbnails asked of the library so far (one per item unless two asks crossed).
    int thumbnailRequests() const { return m_thumbnailRequests; }
    bool hasThumbnail(const QString &assetId) const { return m_thumbnails.contains(assetId); }

    QListView *grid() const { return m_grid; }
    QAbstractButton *doneButton() const;
    QAbstractButton *closeButton() const;
    QAbstractButton *albumChip() const;
    QWidget *emptyView() const { return m_empty; }

    QCoro::Task<> loadAlbums();
    QCoro::Task<> loadAssets();
    // The album sheet's choice: the album becomes current and its items load.
    QCoro::Task<> switchAlbum(int albumIndex);
    // Selects or deselects the item of the grid's row; past the limit, says so for a second.
    void toggleSelect(int row);
    // The chosen items as files, one after the other, then closes with them.
    QCoro::Task<> confirm();
    // The cross: closes without a result.
    void closeWithoutResult();
    // Asks the thumbnails of the cells in sight that are not kept yet.
    void requestVisibleThumbnails();

Q_SIGNALS:
    void finished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PickerGridModel;
    QWidget *buildTopBar();
    QCoro::Task<> showAlbumPicker();
    QCoro::Task<> fetchThumbnail(PhotoAsset asset);
    QCoro::Task<std::optional<QString>> fileFor(PhotoAsset asset, QString *fallbackFolder);
    void finish(std::optional<QList<SelectedMedia>> result);
    void refresh();
    void layoutGrid();
    QString albumName(const PhotoAlbum &album) const;

    MediaPickerOptions m_options;
    QList<PhotoAlbum> m_albums;
    std::optional<PhotoAlbum> m_current;
    QList<PhotoAsset> m_assets;
    PickerSelection m_selection;
    QHash<QString, PhotoAsset> m_selectedAssets;
    bool m_loading = true;
    bool m_confirming = false;
    quint64 m_assetGeneration = 0;
    QHash<QString, QPixmap> m_thumbnails; // kept while the picker is open
    QSet<QString> m_asked;
    QSet<QString> m_broken;
    int m_thumbnailRequests = 0;
    std::optional<std::optional<QList<SelectedMedia>>> m_outcome;

    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_chip = nullptr;
    QLabel *m_chipLabel = nullptr;
    QAbstractButton *m_done = nullptr;
    ProgressSpinner *m_doneSpinner = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QListView *m_grid = nullptr;
    PickerGridModel *m_model = nullptr;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(QList<nimbrel::SelectedMedia>)
