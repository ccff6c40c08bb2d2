#include "linux_photo_library.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

// Listing and thumbnails share these; a sheet asks for a screenful of thumbnails at once.
constexpr int kMaxWorkers = 2;

const QStringList &imagePatterns()
{
    static const QStringList patterns{u"*.jpg"_s, u"*.jpeg"_s, u"*.png"_s, u"*.webp"_s,
                                      u"*.bmp"_s, u"*.gif"_s,  u"*.heic"_s};
    return patterns;
}

} // namespace

LinuxPhotoLibrary::LinuxPhotoLibrary(QString folder)
    : PhotoLibraryService(Component::PhotoLibrary)
    , m_folder(std::move(folder))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kMaxWorkers);
}

LinuxPhotoLibrary::~LinuxPhotoLibrary()
{
    m_pool->clear();
    m_pool->waitForDone();
}

QCoro::Task<QList<PhotoAsset>> LinuxPhotoLibrary::recentImages(int limit)
{
    const QString folder = m_folder;
    QFuture<QList<PhotoAsset>> work =
        QtConcurrent::run(m_pool, [folder, limit] { return listNow(folder, limit); });
    co_return co_await work;
}

QCoro::Task<QImage> LinuxPhotoLibrary::thumbnail(PhotoAsset asset, QSize size)
{
    const QString path = asset.path;
    QFuture<QImage> work = QtConcurrent::run(m_pool, [path, size] { return thumbnailNow(path, size); });
    co_return co_await work;
}

QList<PhotoAsset> LinuxPhotoLibrary::listNow(const QString &folder, int limit)
{
    QList<PhotoAsset> assets;
    if (folder.isEmpty() || limit <= 0) {
        return assets;
    }
    // Links are not followed, so a loop of folders cannot trap the walk.
    QDirIterator it(folder, imagePatterns(), QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.size() > 0) {
            assets.append({info.absoluteFilePath(), info.absoluteFilePath(), info.lastModified()});
        }
    }
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset &a, const PhotoAsset &b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    if (assets.size() > limit) {
        assets.resize(limit);
    }
    return assets;
}

QImage LinuxPhotoLibrary::thumbnailNow(const QString &path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (full.isValid() && size.isValid() && !turned) {
        // Decoding at the needed size is much faster for large JPEG files.
        const QSize covered = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covered.width() < full.width()) {
            reader.setScaledSize(covered);
        }
    }
    QImage image = reader.read();
    if (image.isNull() || !size.isValid()) {
        return image;
    }
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect centre((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                       size.height());
    return image.copy(centre);
}

} // namespace nimbrel::host
