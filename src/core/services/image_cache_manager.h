#pragma once

// A disk cache of downloaded pictures, looked up by key (the picture's address unless given), with
// an index, a bound on the number of files, an age after which an unused file is dropped, and a
// bound on how many downloads run at once. Views and warm-ups share one instance per cache:
//
//   ImageCacheManager &cache = ChatImageCacheManager::instance();
//   if (auto file = cache.getFileFromCache(url)) { show(file->path); }            // no download
//   const auto file = co_await cache.getSingleFile(url);                         // downloads if needed
//   const auto thumb = co_await cache.getImageFile(url, 800, 800);               // at most 800 x 800
//
// Another cache is one more configuration:
//
//   inline const ImageCacheConfig kAvatarCache{u"avatarCache"_s, 3000, 90 * 24h};
//   ImageCacheManager &avatars = ImageCacheManager::shared(kAvatarCache);
//
// Downloads are plain GETs without the bearer token. Files live in the application's cache folder,
// under a folder named by the cache key, and stay across runs until the limits drop them.
//
// The shared caches close as the application object starts to go, while its event dispatcher is
// still there: the downloads in flight end then, with their network objects, and a cache asked for
// later fetches nothing more.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/image_cache_index.h"
#include "core/utils/clock.h"
#include "core/utils/pending_result.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

class QNetworkAccessManager;

namespace nimbrel {

struct ImageCacheConfig {
    QString cacheKey;   // names the cache's folder
    int maxFiles = 200; // most files kept; the least recently used go first
    std::chrono::seconds stalePeriod{std::chrono::hours(24 * 30)}; // unused longer than this: dropped
    int maxConcurrentFetches = 10;                                 // downloads at once; more wait their turn
    qint64 maxFileBytes = 0; // a larger file is not fetched (0: any size)
};

// A picture in the cache.
struct CachedFile {
    QString path;
    QString key;
    QString url;
    qint64 length = 0;

    bool operator==(const CachedFile &) const = default;
};

class ImageCacheManager : public QObject {
    Q_OBJECT
public:
    // The process-wide cache of this configuration, made on first use under the application's
    // cache folder; closed (see close()) as the application object goes.
    static ImageCacheManager &shared(const ImageCacheConfig &config);

    // A cache in `directory` (created on first use).
    ImageCacheManager(ImageCacheConfig config, QString directory, QObject *parent = nullptr);
    ~ImageCacheManager() override;

    const ImageCacheConfig &config() const { return m_config; }
    const QString &directory() const { return m_directory; }

    // The cached file of a key without downloading: none when missing, gone from disk or stale.
    // Counts as a use of the file.
    std::optional<CachedFile> getFileFromCache(const QString &key);

    // The file of an address, downloaded into the cache when it is missing or stale. Concurrent
    // calls for one key share one download. None when it cannot be fetched (not http or https, a
    // failing status, an empty body, no network) or when the entry was removed while it downloaded.
    QCoro::Task<std::optional<CachedFile>> getSingleFile(QString url, QString key = {});

    // The picture scaled down to fit within maxWidth x maxHeight (0: that side is free), kept as a
    // cache entry of its own. A picture that already fits, an animated one or one that cannot be
    // decoded is answered with the original file.
    QCoro::Task<std::optional<CachedFile>> getImageFile(QString url, int maxWidth, int maxHeight,
                                                        QString key = {});

    // Removes the entry of a key and its file (and its resized copies' entries stay until pruned).
    // False when the index cannot be changed.
    QCoro::Task<bool> removeFile(QString key);

    // Removes every entry and file. False when the index cannot be changed or a file stays.
    QCoro::Task<bool> emptyCache();

    // Drops the stale entries and the least recently used beyond the file limit, with their files;
    // gives how many were dropped. Runs by itself shortly after new files arrive and at first use.
    QCoro::Task<int> prune();

    // Entries in the index.
    int fileCount();

    // Ends the downloads in flight and those waiting for their turn (their callers get none) and
    // releases the network objects; every later download is answered with none at once. Files
    // already in the cache stay readable and removable.
    void close();
    bool isClosed() const { return m_closed; }

private:
    using FetchResult = PendingResult<std::optional<CachedFile>>;

    bool ensureOpen();
    QString filesDir() const;
    CachedFile fileOf(const ImageCacheEntry &entry) const;
    bool isStale(const ImageCacheEntry &entry, qint64 nowMs) const;
    // Work in flight per key: a second caller waits for the first one's answer.
    std::optional<FetchResult> runningFetch(const QString &key) const;
    FetchResult beginFetch(const QString &key);
    void endFetch(const QString &key, const FetchResult &result);
    QCoro::Task<std::optional<CachedFile>> download(QString url, QString key);
    QCoro::Task<std::optional<CachedFile>> resize(CachedFile original, QString key, int maxWidth,
                                                  int maxHeight);
    std::optional<CachedFile> store(const QString &key, const QString &url, const QString &path,
                                    qint64 length, quint64 generation);
    quint64 generationOf(const QString &key) const;
    QCoro::Task<> acquireFetchSlot();
    void releaseFetchSlot();
    void schedulePrune();
    QCoro::Task<> sweepOrphans();

    ImageCacheConfig m_config;
    QString m_directory;
    ImageCacheIndex m_index;
    bool m_opened = false;
    bool m_openFailureLogged = false;
    bool m_closed = false;
    QNetworkAccessManager *m_http; // none once closed
    QHash<QString, FetchResult> m_inFlight;
    // Bumped by removeFile (per key) and emptyCache (all): a download that began before does not
    // bring its entry back.
    QHash<QString, quint64> m_keyGenerations;
    quint64 m_generation = 0;
    int m_activeFetches = 0;
    std::deque<PendingResult<bool>> m_waitingFetches;
    Timer m_pruneTimer;
};

} // namespace nimbrel
