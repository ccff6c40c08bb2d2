/*
 * Presents the user's Pictures and Videos folders as a photo library with albums, assets and
 * thumbnails. Disk work goes to static functions on the workers of m_pool, which get copies of the
 * paths and touch no members; video frames come from the video thumbnailer instead. albums() walks
 * the folders and keeps the outcome in m_scans, one scan for each request type, and assets()
 * serves its pages from there. The stored scan is replaced only by another call of albums(), so
 * pages stay consistent while files on disk change. Failures come back as empty values.
 */
#include "linux_photo_library.h"

#include <core/services/video_thumbnailer.h>
#include <core/utils/owned_future.h>

#include <QBuffer>
#include <QDataStream>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

// Listing and thumbnails share these; a picker asks for a screenful of thumbnails at once.
constexpr int kLinuxPhotoLibraryMaxWorkers = 2;
// The other album ids are absolute folder paths, so none of them can equal this word.
const QString kAllAlbumId = u"all"_s;

const QStringList &imageSuffixes()
{
    static const QStringList suffixes{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s,
                                      u"bmp"_s, u"gif"_s,  u"heic"_s};
    return suffixes;
}

const QStringList &videoSuffixes()
{
    static const QStringList suffixes{u"mp4"_s, u"m4v"_s, u"mov"_s, u"webm"_s, u"mkv"_s, u"avi"_s};
    return suffixes;
}

QStringList imagePatterns()
{
    QStringList patterns;
    for (const QString &s : imageSuffixes()) {
        patterns << u"*."_s + s;
    }
    return patterns;
}

// Assets of type Other match no request, which keeps files with unknown suffixes out of the
// albums.
bool wanted(PhotoAssetType type, PhotoRequestType request)
{
    switch (request) {
    case PhotoRequestType::Image:
        return type == PhotoAssetType::Image;
    case PhotoRequestType::Video:
        return type == PhotoAssetType::Video;
    case PhotoRequestType::Common:
        return type == PhotoAssetType::Image || type == PhotoAssetType::Video;
    }
    return false;
}

bool newerFirst(const PhotoAsset &a, const PhotoAsset &b)
{
    // Equal times are ordered by path. std::sort does not keep the order of equal items, so
    // without this rule pages could differ from one scan to the next.
    return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
}

// Fills the size completely and cuts off what sticks out evenly on both sides. 400x300 for a
// 100x100 thumbnail is scaled to 133x100, then 100 columns are taken from x = 16. Without a valid
// size the image comes back uncut.
QImage coverCut(QImage image, QSize size)
{
    if (image.isNull() || !size.isValid()) {
        return image;
    }
    image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect centre((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
                       size.height());
    return image.copy(centre);
}

QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray bytes;
    if (image.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the image is brought to plain RGB before saving.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace

LinuxPhotoLibrary::LinuxPhotoLibrary(QString picturesFolder, QString videosFolder, QString temporaryDir)
    : PhotoLibraryService(Component::PhotoLibrary)
    , m_pictures(std::move(picturesFolder))
    , m_videos(std::move(videosFolder))
    , m_temporary(std::move(temporaryDir))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kLinuxPhotoLibraryMaxWorkers);
}

LinuxPhotoLibrary::~LinuxPhotoLibrary()
{
    // Jobs not started are dropped and the running ones finished; the requests waiting for either end
    // with the library (ownedFuture), those of the finished ones with what they made.
    m_pool->clear();
    m_pool->waitForDone();
}

QCoro::Task<QList<PhotoAsset>> LinuxPhotoLibrary::recentImages(int limit)
{
    // The folder is copied so that the worker does not read a member of this object.
    const QString folder = m_pictures;
    QFuture<QList<PhotoAsset>> work =
        QtConcurrent::run(m_pool, [folder, limit] { return listNow(folder, limit); });
    auto waiting = ownedFuture(work, this);
    const std::optional<QList<PhotoAsset>> listed = co_await waiting;
    co_return listed.value_or(QList<PhotoAsset>());
}

QCoro::Task<QImage> LinuxPhotoLibrary::thumbnail(PhotoAsset asset, QSize size)
{
    if (asset.type == PhotoAssetType::Video) {
        QCoro::Task<QImage> frame = videoFrame(asset.path, size);
        co_return co_await frame;
    }
    const QString path = asset.path;
    QFuture<QImage> work = QtConcurrent::run(m_pool, [path, size] { return thumbnailNow(path, size); });
    auto waiting = ownedFuture(work, this);
    const std::optional<QImage> made = co_await waiting;
    co_return made.value_or(QImage());
}

QCoro::Task<QList<PhotoAlbum>> LinuxPhotoLibrary::albums(PhotoRequestType type)
{
    QStringList folders;
    for (const QString &f : {m_pictures, m_videos}) {
        // When both folders are the same one, it is walked once; otherwise each file would be
        // listed twice.
        if (!f.isEmpty() && !folders.contains(f)) {
            folders << f;
        }
    }
    const QPointer<LinuxPhotoLibrary> self(this);
    QFuture<Scan> work = QtConcurrent::run(m_pool, [folders, type] { return scanNow(folders, type); });
    auto waiting = ownedFuture(work, this);
    std::optional<Scan> scan = co_await waiting;
    // The library may have been destroyed during the wait; m_scans can then no longer be written.
    if (!self || !scan) {
        co_return QList<PhotoAlbum>();
    }
    // The album list is copied out first, because the scan is moved into m_scans on the next line.
    const QList<PhotoAlbum> albums = scan->albums;
    m_scans.insert(int(type), std::move(*scan));
    co_return albums;
}

QCoro::Task<QList<PhotoAsset>> LinuxPhotoLibrary::assets(PhotoAlbum album, int start, int end)
{
    // Lists the albums first when this type was not scanned yet, so assets() also works without an
    // earlier call of albums().
    if (!m_scans.contains(int(album.type))) {
        const QPointer<LinuxPhotoLibrary> self(this);
        QCoro::Task<QList<PhotoAlbum>> listing = albums(album.type);
        co_await listing;
        if (!self) {
            co_return QList<PhotoAsset>();
        }
    }
    // An unknown album id, or a scan that came to nothing, gives an empty list here.
    const QList<PhotoAsset> items = m_scans.value(int(album.type)).items.value(album.id);
    // end is exclusive, and both are forced into the list: with 10 items, 8 to 20 becomes 8 to 10
    // and returns two items. An end before start gives an empty page.
    start = std::clamp(start, 0, int(items.size()));
    end = std::clamp(end, start, int(items.size()));
    co_return items.mid(start, end - start);
}

QCoro::Task<QByteArray> LinuxPhotoLibrary::thumbnailData(PhotoAsset asset, QSize size, int quality)
{
    if (asset.type == PhotoAssetType::Video) {
        QCoro::Task<QImage> frame = videoFrame(asset.path, size);
        const QImage image = co_await frame;
        co_return jpegOf(image, quality);
    }
    const QString path = asset.path;
    // Scaling and encoding share one job, so the image does not have to come back to the caller's
    // thread in between.
    QFuture<QByteArray> work = QtConcurrent::run(
        m_pool, [path, size, quality] { return jpegOf(thumbnailNow(path, size), quality); });
    auto waiting = ownedFuture(work, this);
    const std::optional<QByteArray> made = co_await waiting;
    co_return made.value_or(QByteArray());
}

QCoro::Task<std::optional<QString>> LinuxPhotoLibrary::file(PhotoAsset asset)
{
    const QFileInfo info(asset.path);
    // The file may have been deleted or locked since the scan, so it is checked again at the time
    // of the request.
    if (!info.isFile() || !info.isReadable()) {
        co_return std::nullopt;
    }
    co_return info.absoluteFilePath();
}

QCoro::Task<QByteArray> LinuxPhotoLibrary::sourceBytes(PhotoAsset asset)
{
    const QString path = asset.path;
    QFuture<QByteArray> work = QtConcurrent::run(m_pool, [path] {
        QFile f(path);
        // A file that cannot be opened and an empty file both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    });
    auto waiting = ownedFuture(work, this);
    const std::optional<QByteArray> read = co_await waiting;
    co_return read.value_or(QByteArray());
}

QCoro::Task<QImage> LinuxPhotoLibrary::videoFrame(QString path, QSize size)
{
    // The thumbnailer writes its picture to a file, so without a temporary folder there is no
    // frame.
    if (m_temporary.isEmpty()) {
        co_return QImage();
    }
    // The doubled width leaves enough pixels for the later cut: for 100x100 the frame is asked for
    // at up to 200 wide, and a 16:9 frame of that width is still 112 high.
    QCoro::Task<VideoThumbnailResult> making = videoThumbnailer().thumbnail(
        {.videoPath = path, .folder = m_temporary, .maxWidth = std::max(size.width(), size.height()) * 2});
    const VideoThumbnailResult made = co_await making;
    if (made.path.isEmpty()) {
        co_return QImage();
    }
    QImage frame(made.path);
    // The picture is in memory by now, so the temporary file is no longer needed.
    QFile::remove(made.path);
    co_return coverCut(std::move(frame), size);
}

PhotoAssetType LinuxPhotoLibrary::typeOf(const QString &path)
{
    // Goes by the name alone, in lower case, so IMG.JPG counts as an image; the content is not
    // looked at.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (imageSuffixes().contains(suffix)) {
        return PhotoAssetType::Image;
    }
    if (videoSuffixes().contains(suffix)) {
        return PhotoAssetType::Video;
    }
    return PhotoAssetType::Other;
}

// Walks the folders and sorts the matching files into one album for each folder that directly
// holds some, plus the album of everything. Runs on a worker thread, and for each video it also
// opens the file to read its length.
LinuxPhotoLibrary::Scan LinuxPhotoLibrary::scanNow(const QStringList &folders, PhotoRequestType type)
{
    Scan scan;
    QList<PhotoAsset> all;
    QStringList albumOrder;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            continue;
        }
        // Links are not followed, so a loop of folders cannot trap the walk.
        QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const PhotoAssetType kind = typeOf(info.fileName());
            // Empty files are left out, for instance those that another program has only just
            // created.
            if (info.size() <= 0 || !wanted(kind, type)) {
                continue;
            }
            PhotoAsset asset{.id = info.absoluteFilePath(),
                             .path = info.absoluteFilePath(),
                             .modified = info.lastModified(),
                             .type = kind,
                             .durationSeconds = kind == PhotoAssetType::Video
                                                    ? videoDurationNow(info.absoluteFilePath())
                                                    : 0};
            const QString album = info.absolutePath();
            // The folder is noted at its first file only, so albumOrder has no duplicates.
            if (!scan.items.contains(album)) {
                albumOrder << album;
            }
            scan.items[album].append(asset);
            all.append(std::move(asset));
        }
    }
    // With no matching files there is no album at all, not even the one of everything.
    if (all.isEmpty()) {
        return scan;
    }
    std::sort(all.begin(), all.end(), newerFirst);
    // The count is taken here, before the list is moved away at the end.
    scan.albums.append({.id = kAllAlbumId, .isAll = true, .count = int(all.size()), .type = type});
    std::sort(albumOrder.begin(), albumOrder.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    for (const QString &album : albumOrder) {
        // The reference stays valid through the loop as nothing is inserted into scan.items there;
        // the entry for all files is therefore added only afterwards.
        QList<PhotoAsset> &items = scan.items[album];
        std::sort(items.begin(), items.end(), newerFirst);
        scan.albums.append(
            {.id = album, .name = QFileInfo(album).fileName(), .count = int(items.size()), .type = type});
    }
    scan.items.insert(kAllAlbumId, std::move(all));
    return scan;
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
    // The whole tree has to be listed before cutting to the limit, since the walk does not go by
    // date.
    std::sort(assets.begin(), assets.end(), newerFirst);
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
    // reader.size() is the size as stored, before the orientation is applied. For a quarter turn
    // in either direction width and height would be swapped, so such pictures are decoded in full.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (full.isValid() && size.isValid() && !turned) {
        // Decoding at the needed size is much faster for large JPEG files.
        const QSize covered = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        // Never enlarges while decoding. A 4000x3000 picture for a 200x200 thumbnail is read at
        // 266x200, and coverCut then takes the middle.
        if (covered.width() < full.width()) {
            reader.setScaledSize(covered);
        }
    }
    return coverCut(reader.read(), size);
}

int LinuxPhotoLibrary::videoDurationNow(const QString &path)
{
    // Walks the top-level boxes to "moov", then its children to "mvhd": time scale and duration.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    QDataStream in(&f);
    in.setByteOrder(QDataStream::BigEndian);
    qint64 boxStart = 0;
    // Reads a box header at the current position, a 32-bit size and a four-letter kind, and leaves
    // the file just behind it. The stream does not buffer, so reads through it and through the
    // file can be mixed.
    auto readBox = [&](qint64 limit, quint64 &size, QByteArray &kind) {
        const qint64 at = f.pos();
        boxStart = at;
        if (limit - at < 8) {
            return false;
        }
        quint32 size32 = 0;
        in >> size32;
        kind = f.read(4);
        size = size32;
        // A size of 1 says that the real size follows as 64 bits; 0 says that the box reaches to
        // the end of the enclosing range.
        if (size32 == 1) {
            in >> size;
        } else if (size32 == 0) {
            size = quint64(limit - at);
        }
        return in.status() == QDataStream::Ok && kind.size() == 4 && size >= 8 && at + qint64(size) <= limit;
    };
    quint64 size = 0;
    QByteArray kind;
    qint64 end = f.size();
    bool inMovie = false;
    while (readBox(end, size, kind)) {
        if (!inMovie && kind == "moov") {
            inMovie = true;
            // Steps into the box instead of skipping it: the next header read is its first child,
            // and the end of the box becomes the new limit.
            end = boxStart + qint64(size);
            continue;
        }
        if (inMovie && kind == "mvhd") {
            quint8 version = 0;
            in >> version;
            // Skips the three bytes of flags behind the version.
            f.skip(3);
            quint32 scale = 0;
            quint64 duration = 0;
            if (version == 1) {
                // Two 64-bit time stamps come before the time scale in version 1, two 32-bit ones
                // otherwise; the duration has the same width as they do.
                f.skip(16);
                in >> scale >> duration;
            } else {
                f.skip(8);
                quint32 duration32 = 0;
                in >> scale >> duration32;
                duration = duration32;
            }
            // The duration counts units of the time scale, and the division drops the fraction:
            // 4500 units at 600 per second are 7 seconds. A scale of zero gives 0.
            return in.status() == QDataStream::Ok && scale > 0 ? int(duration / scale) : 0;
        }
        // Sizes count from the start of the header, so a box at 32 with a size of 100 is followed
        // by one at 132.
        f.seek(boxStart + qint64(size));
    }
    // Reached when the walk ends without finding the movie header; 0 then stands for an unknown
    // length.
    return 0;
}

} // namespace nimbrel::host
