#pragma once

#include <core/platform/photo_library.h>

#include <QHash>

class QThreadPool;

namespace nimbrel::host {

// The user's Pictures and Videos folders as the photo library: each of the two folders and each of
// their subfolders that holds items is an album, after the album of every item. Listing, thumbnails
// and reading run on worker threads; a video's thumbnail is its first frame. Reading needs no
// permission.
class LinuxPhotoLibrary final : public PhotoLibraryService {
    Q_OBJECT
public:
    // `temporaryDir`: the application's private temporary folder, for the frames of videos.
    explicit LinuxPhotoLibrary(QString picturesFolder, QString videosFolder = {}, QString temporaryDir = {});
    ~LinuxPhotoLibrary() override;

    QCoro::Task<QList<PhotoAsset>> recentImages(int limit) override;
    QCoro::Task<QImage> thumbnail(PhotoAsset asset, QSize size) override;
    QCoro::Task<QList<PhotoAlbum>> albums(PhotoRequestType type) override;
    QCoro::Task<QList<PhotoAsset>> assets(PhotoAlbum album, int start, int end) override;
    QCoro::Task<QByteArray> thumbnailData(PhotoAsset asset, QSize size, int quality) override;
    QCoro::Task<std::optional<QString>> file(PhotoAsset asset) override;
    QCoro::Task<QByteArray> sourceBytes(PhotoAsset asset) override;

    // Every album of the folders and its items, newest first (what albums() and assets() read).
    struct Scan {
        QList<PhotoAlbum> albums;
        QHash<QString, QList<PhotoAsset>> items; // album id -> items
    };
    static Scan scanNow(const QStringList &folders, PhotoRequestType type);
    static QList<PhotoAsset> listNow(const QString &folder, int limit);
    static QImage thumbnailNow(const QString &path, QSize size);
    // The length of an MP4 or QuickTime file in whole seconds from its movie header; 0 when the
    // file is of another kind or does not say.
    static int videoDurationNow(const QString &path);
    static PhotoAssetType typeOf(const QString &path);

private:
    QCoro::Task<QImage> videoFrame(QString path, QSize size);

    QString m_pictures;
    QString m_videos;
    QString m_temporary;
    QThreadPool *m_pool;
    // The last scan of each request type; assets() reads it and albums() renews it.
    QHash<int, Scan> m_scans;
};

} // namespace nimbrel::host
