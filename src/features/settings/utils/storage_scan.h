#pragma once

// How much disk the application's files take, for the data and storage page, and the emptying of
// its private temporary folder. Pure file work, meant for a worker thread:
//
//   const StorageFolders folders = StorageFolders::of(AppDirectories::standard());
//   const StorageScan scan = scanStorage(folders);          // images, videos, files and the cache
//   formatStorageSize(scan.info.total + scan.info.cache);   // "12.3 MB"
//
// No walk follows a link: a link counts nothing and a clear removes the link itself.

#include <QString>
#include <QStringList>

#include <functional>

namespace nimbrel {

struct AppDirectories;

struct StorageInfo {
    qint64 total = 0; // images + videos + files, without the cache
    qint64 images = 0;
    qint64 videos = 0;
    qint64 files = 0;
    qint64 cache = 0;

    bool operator==(const StorageInfo &) const = default;
};

// Where the counted files are: what the user keeps (the store, downloaded attachments) and what the
// cache clear empties (the cache folder, the private temporary folder, the media cache).
struct StorageFolders {
    QStringList kept;
    QStringList cache;

    static StorageFolders of(const AppDirectories &directories);
};

struct StorageScan {
    StorageInfo info;
    QStringList errors; // a walk that ended early, one line each
};

enum class StorageCategory { Image, Video, File };

// By the whole path in lower case: ".jpg", ".jpeg", ".png", ".gif", ".webp" are images, ".mp4",
// ".mov", ".avi", ".mkv" videos, anything else a file.
StorageCategory storageCategoryOf(const QString &path);

// What the walk asks of the disk; unset parts ask the disk itself (tests fail one folder or file).
struct StorageProbe {
    std::function<bool(const QString &folder)> canList;
    std::function<bool(const QString &file)> canRead;
};

StorageScan scanStorage(const StorageFolders &folders, const StorageProbe &probe = {});

// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB", "1.00 GB".
QString formatStorageSize(qint64 bytes);

} // namespace nimbrel
