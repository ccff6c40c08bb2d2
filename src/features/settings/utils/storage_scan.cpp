/*
 * Adds up the disk space of a set of folders and turns byte counts into text. StorageFolders::of()
 * picks the folders, scanStorage() sends each existing one through walk(), and the callback it
 * passes adds the length of each reported file to a total. Folders fail one by one: a walk that
 * breaks off leaves a line in the errors and keeps what it had counted, and the next folder is
 * still walked.
 */
#include "features/settings/utils/storage_scan.h"

#include "core/platform/app_directories.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr qint64 kStorageScanKiB = 1024;
constexpr qint64 kStorageScanMiB = kStorageScanKiB * 1024;
constexpr qint64 kStorageScanGiB = kStorageScanMiB * 1024;
// Hidden and system entries are listed too, so dot files are in the totals. Without NoDotAndDotDot
// the walk would enter ".." and climb out of its root.
const QDir::Filters kStorageScanEntries =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString storageScanCleaned(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps siblings apart: "/a/cache2" starts with "/a/cache" but is not inside
    // it.
    return path == folder || path.startsWith(folder + u'/');
}

// Walks one folder tree; calls `count` with every file's path and length. Stops at the first folder
// that cannot be listed and says why.
template <typename Count> QString walk(const QString &root, const StorageProbe &probe, Count count)
{
    // A list of open folders instead of recursion, so a deep tree costs no call stack. The folder
    // added last is walked first.
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const QDir dir(folder);
        if (!(probe.canList ? probe.canList(folder) : dir.isReadable())) {
            return u"cannot list %1"_s.arg(folder);
        }
        const QFileInfoList entries = dir.entryInfoList(kStorageScanEntries);
        for (const QFileInfo &entry : entries) {
            // Tested before isDir(), which follows links: a link to a parent folder would
            // otherwise send the walk round in circles.
            if (entry.isSymLink()) {
                continue;
            }
            if (entry.isDir()) {
                pending.append(entry.filePath());
            } else if (entry.isFile()) {
                const qint64 length = entry.size();
                // A file that cannot be read is left out without an error; only a folder that
                // cannot be listed ends the walk.
                if (length >= 0 && (probe.canRead ? probe.canRead(entry.filePath()) : entry.isReadable())) {
                    count(entry.filePath(), length);
                }
            }
        }
    }
    return {};
}

} // namespace

StorageFolders StorageFolders::of(const AppDirectories &directories)
{
    StorageFolders folders;
    if (!directories.documents.isEmpty()) {
        folders.kept << directories.documents;
    }
    if (!directories.support.isEmpty()) {
        folders.kept << directories.downloads();
    }
    // A folder inside one already listed is dropped, because the walk of the outer one reaches its
    // files and they would count twice: with "/a/c" listed, "/a/c/media" is left out.
    for (const QString &cache : {directories.cache, directories.temporary, directories.mediaCache()}) {
        const bool counted = std::any_of(folders.cache.cbegin(), folders.cache.cend(), [&](const QString &f) {
            return isInside(storageScanCleaned(cache), storageScanCleaned(f));
        });
        if (!counted && !cache.isEmpty()) {
            folders.cache << cache;
        }
    }
    return folders;
}

StorageCategory storageCategoryOf(const QString &path)
{
    // Only the ending decides: "A.JPG" is an image, "a.jpg.part" a plain file.
    const QString lower = path.toLower();
    for (const char16_t *ext : {u".jpg", u".jpeg", u".png", u".gif", u".webp"}) {
        if (lower.endsWith(QStringView(ext))) {
            return StorageCategory::Image;
        }
    }
    for (const char16_t *ext : {u".mp4", u".mov", u".avi", u".mkv"}) {
        if (lower.endsWith(QStringView(ext))) {
            return StorageCategory::Video;
        }
    }
    return StorageCategory::File;
}

StorageScan scanStorage(const StorageFolders &folders, const StorageProbe &probe)
{
    StorageScan scan;
    StorageInfo &info = scan.info;
    for (const QString &folder : folders.kept) {
        // A folder that does not exist adds no bytes and no error.
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        const QString error = walk(folder, probe, [&info](const QString &path, qint64 length) {
            switch (storageCategoryOf(path)) {
            case StorageCategory::Image:
                info.images += length;
                break;
            case StorageCategory::Video:
                info.videos += length;
                break;
            case StorageCategory::File:
                info.files += length;
                break;
            }
        });
        if (!error.isEmpty()) {
            scan.errors << error;
        }
    }
    for (const QString &folder : folders.cache) {
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        const QString error =
            walk(folder, probe, [&info](const QString &, qint64 length) { info.cache += length; });
        if (!error.isEmpty()) {
            scan.errors << error;
        }
    }
    info.total = info.images + info.videos + info.files;
    return scan;
}

QString formatStorageSize(qint64 bytes)
{
    if (bytes < kStorageScanKiB) {
        return QString::number(bytes) + u" B"_s;
    }
    // The unit is chosen before rounding: 1048575 bytes are still under one MiB, so they divide to
    // 1023.999 and print as "1024.0 KB".
    if (bytes < kStorageScanMiB) {
        return QString::number(double(bytes) / double(kStorageScanKiB), 'f', 1) + u" KB"_s;
    }
    if (bytes < kStorageScanGiB) {
        return QString::number(double(bytes) / double(kStorageScanMiB), 'f', 1) + u" MB"_s;
    }
    return QString::number(double(bytes) / double(kStorageScanGiB), 'f', 2) + u" GB"_s;
}

} // namespace nimbrel
