#pragma once

#include <core/platform/photo_library.h>

class QThreadPool;

namespace nimbrel::host {

// The pictures of a folder (the user's Pictures folder and its subfolders) as the photo library:
// listed and thumbnailed on worker threads. Reading needs no permission.
class LinuxPhotoLibrary final : public PhotoLibraryService {
    Q_OBJECT
public:
    explicit LinuxPhotoLibrary(QString folder);
    ~LinuxPhotoLibrary() override;

    QCoro::Task<QList<PhotoAsset>> recentImages(int limit) override;
    QCoro::Task<QImage> thumbnail(PhotoAsset asset, QSize size) override;

    // What the two calls do on their worker.
    static QList<PhotoAsset> listNow(const QString &folder, int limit);
    static QImage thumbnailNow(const QString &path, QSize size);

private:
    QString m_folder;
    QThreadPool *m_pool;
};

} // namespace nimbrel::host
