#pragma once

// The user's picture and video library: the newest pictures for the photo sheet, and albums of
// pictures, videos or both with their items, thumbnails, files and source bytes for the moment
// composer's picker. On the desktop reading is always allowed.
//
//   auto *photos = platform().find<PhotoLibraryService>();
//   const QList<PhotoAsset> newest = co_await photos->recentImages(200);
//   const QImage thumb = co_await photos->thumbnail(newest.first(), QSize(300, 300));
//
//   const QList<PhotoAlbum> albums = co_await photos->albums(PhotoRequestType::Image);
//   const QList<PhotoAsset> first = co_await photos->assets(albums.first(), 0, 2000);
//   const QByteArray jpeg = co_await photos->thumbnailData(first.first(), QSize(300, 300), 85);
//   const std::optional<QString> file = co_await photos->file(first.first());

#include "core/platform/native_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

enum class PhotoAssetType { Other, Image, Video, Audio };

// Which items an album lists.
enum class PhotoRequestType { Image, Video, Common /* pictures and videos */ };

// One picture or video of the library.
struct PhotoAsset {
    QString id;   // stable for the library's lifetime
    QString path; // the local file
    QDateTime modified;
    PhotoAssetType type = PhotoAssetType::Image;
    int durationSeconds = 0; // videos; 0 when unknown

    bool operator==(const PhotoAsset &) const = default;
};

// A group of items of one request type; the first album of a list holds every item.
struct PhotoAlbum {
    QString id;
    QString name; // empty for the album of every item (the screen names it)
    bool isAll = false;
    int count = 0; // items of the album's request type
    PhotoRequestType type = PhotoRequestType::Image;

    bool operator==(const PhotoAlbum &) const = default;
};

enum class PhotoAccess { Granted, Limited, Denied };

class PhotoLibraryService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::PhotoLibrary;
    using NativeService::NativeService;

    // The newest `limit` pictures of the whole library, newest first; empty when there are none.
    virtual QCoro::Task<QList<PhotoAsset>> recentImages(int limit) = 0;
    // The picture (a video's first frame) scaled down to cover `size` (cut to it, centred), decoded
    // off the GUI thread; a null image when it cannot be read.
    virtual QCoro::Task<QImage> thumbnail(PhotoAsset asset, QSize size) = 0;

    // Read and write access to the library; the desktop grants it without asking.
    virtual QCoro::Task<PhotoAccess> requestAccess() { co_return PhotoAccess::Granted; }
    // The albums holding items of `type`, the album of every item first (when there is any item);
    // each with its count.
    virtual QCoro::Task<QList<PhotoAlbum>> albums(PhotoRequestType type) = 0;
    // The album's items in [start, end), newest first; fewer when the album holds fewer.
    virtual QCoro::Task<QList<PhotoAsset>> assets(PhotoAlbum album, int start, int end) = 0;
    // thumbnail() as JPEG bytes of `quality`; empty when it cannot be made.
    virtual QCoro::Task<QByteArray> thumbnailData(PhotoAsset asset, QSize size, int quality) = 0;
    // The item's file as it is now; none when it is gone.
    virtual QCoro::Task<std::optional<QString>> file(PhotoAsset asset) = 0;
    // The bytes of the item's unedited source; empty when it cannot be read.
    virtual QCoro::Task<QByteArray> sourceBytes(PhotoAsset asset) = 0;
};

} // namespace nimbrel
