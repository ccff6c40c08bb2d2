#pragma once

// Downloaded media files (videos above all) kept on disk, so that an address is fetched once and
// then played from the file:
//
//   MediaFileCache &cache = MediaFileCache::instance();
//   if (auto path = cache.cachedPathSync(url)) { play(*path); }
//   else { playFromNetwork(url); spawn(u"MediaFileCache", cache.getOrDownload(url)); }
//
// Files live in "media_cache" under the application's support folder, one per address without its
// query, named by the SHA-1 of that address and its extension. They stay across runs and sign-outs.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/pending_result.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace nimbrel {

class MediaFileCache : public QObject {
    Q_OBJECT
public:
    // The one cache of the process, in the application's support folder; made on first use.
    static MediaFileCache &instance();

    // A cache in the given folder (created on first use).
    explicit MediaFileCache(QString directory, QObject *parent = nullptr);
    ~MediaFileCache() override;

    const QString &directory() const { return m_directory; }

    // Locates and creates the cache folder; false (logged) when it cannot be created.
    QCoro::Task<bool> warmup();

    // The cached file's path, downloading it first when it is not on disk yet. None for an empty or
    // non-web address and for a failed, empty or non-200 download (the caller falls back to the
    // network); a later call tries again. Calls for addresses that share a cache file while one
    // download runs wait for that download.
    QCoro::Task<std::optional<QString>> getOrDownload(QString address);

    // The cached file's path when the file is already on disk, at once; none before the folder is
    // known (warmup or a first download).
    std::optional<QString> cachedPathSync(const QString &address) const;

    // Deletes every cached file (links are removed, never followed); a download that was running
    // keeps nothing. False when a file stays.
    QCoro::Task<bool> clear();

    // The cache file name of an address: SHA-1 (hex) of the address without its query, ".", and its
    // extension (cacheFileExtension).
    static QString fileNameFor(const QString &address);

private:
    std::optional<QString> cacheDir();
    QString pathIn(const QString &dir, const QString &address) const;

    QString m_directory;
    std::optional<QString> m_dir;
    // Downloads in flight by cache file path.
    QHash<QString, PendingResult<std::optional<QString>>> m_downloads;
    // Raised by clear(): a download started before it does not keep its file.
    quint64 m_generation = 0;
    QNetworkAccessManager *m_http;
};

} // namespace nimbrel
