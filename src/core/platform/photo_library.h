#pragma once

// The user's picture library: the newest pictures and a small thumbnail of each, for the photo
// sheet. On the desktop no permission is asked; reading is always allowed.
//
//   auto *photos = platform().find<PhotoLibraryService>();
//   const QList<PhotoAsset> newest = co_await photos->recentImages(200);
//   const QImage thumb = co_await photos->thumbnail(newest.first(), QSize(300, 300));

#include "core/platform/native_service.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <QCoroTask>

namespace nimbrel {

// One picture of the library.
struct PhotoAsset {
    QString id;   // stable for the library's lifetime
    QString path; // the local file
    QDateTime modified;

    bool operator==(const PhotoAsset &) const = default;
};

class PhotoLibraryService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::PhotoLibrary;
    using NativeService::NativeService;

    // The newest `limit` pictures of the whole library, newest first; empty when there are none.
    virtual QCoro::Task<QList<PhotoAsset>> recentImages(int limit) = 0;
    // The picture scaled down to cover `size` (cut to it, centred), decoded off the GUI thread; a
    // null image when it cannot be read.
    virtual QCoro::Task<QImage> thumbnail(PhotoAsset asset, QSize size) = 0;
};

} // namespace nimbrel
