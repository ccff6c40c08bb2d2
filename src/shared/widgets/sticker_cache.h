#pragma once

// What makes many stickers on screen cheap, for the whole process:
//
//   StickerCache::prefetch({url1, url2});             // downloads ahead, 3 at a time, each once
//   if (auto animation = StickerCache::peek(url)) { ...parsed already... }
//   else { auto loadTask = StickerCache::load(url); auto animation = co_await loadTask; }
//
// - one disk cache of sticker files ("stickerCache": 20000 files, kept 365 days), for animations
//   and still pictures alike;
// - one load per address at a time: every caller of load() for it shares the same result;
// - parsed animations kept in memory by address, the 80 most recently used;
// - parsing off the GUI thread in a bounded pool, 3 at a time; after one worker failure every later
//   parse runs on the GUI thread, one at a time, for the rest of the process;
// - the frame cache (StickerFrameCache): frames rasterised by the render workers while a sticker
//   plays, shared by every view of the same animation and size, 20,000,000 bytes at most.
//
// Addresses given here are absolute (ApiConfig::getMediaUrl). Everything but the workers runs on the
// GUI thread. Nothing is cleared at sign-out.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/image_cache_manager.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QStringList>

#include <list>
#include <memory>

namespace nimbrel {

class LottieAnimation;

class StickerCache {
public:
    static constexpr int kMaxFiles = 20000;
    static constexpr int kPrefetchConcurrency = 3;
    static constexpr int kMaxCompositions = 80;
    static constexpr int kWorkerParseSlots = 3;
    static constexpr int kFallbackParseSlots = 1;

    StickerCache() = delete;

    static const ImageCacheConfig &config();
    static ImageCacheManager &manager();

    // Queues the files for download (empty and already queued addresses are skipped); a failed
    // download is forgotten, so a later prefetch may try it again. Failures are silent.
    static void prefetch(const QStringList &urls);
    // The parsed animation of an address, loading and parsing it once for every caller meanwhile;
    // none when the file cannot be had or is not an animation. Does not consult the memory cache.
    static QCoro::Task<std::shared_ptr<LottieAnimation>> load(QString url);
    // The parsed animation from memory (now the most recently used), or none.
    static std::shared_ptr<LottieAnimation> peek(const QString &url);

    // What the cache holds and does, for tests and benchmarks.
    struct Stats {
        int parses = 0;            // parses started since the last reset
        int compositions = 0;      // parsed animations held
        int prefetchActive = 0;    // downloads under way
        int prefetchQueued = 0;    // waiting to start
        int parseActive = 0;       // parses under way
        int parseWaiting = 0;      // waiting for a slot
        int pendingLoads = 0;      // loads under way
        bool workersUsable = true; // parses still go to the workers
    };
    static Stats stats();
    // Forgets the memory caches, the prefetch queue and the parse count and makes the workers usable
    // again; work under way finishes by itself (tests).
    static void resetForTesting();
    // Puts a parsed animation in the memory cache under an address (tests and benchmarks).
    static void putForTesting(const QString &url, std::shared_ptr<LottieAnimation> animation);
    // The next worker parse fails as if its thread could not run it (tests).
    static void failNextWorkerForTesting();
};

// The frames of playing stickers, rasterised off the GUI thread and painted by it. Least recently
// used frames go first once the budget is reached. Safe to use from any thread.
class StickerFrameCache {
public:
    static constexpr qint64 kBudgetBytes = 20'000'000;

    struct Key {
        quint64 animation = 0; // LottieAnimation::serial()
        QSize pixels;
        int frame = 0;

        friend bool operator==(const Key &, const Key &) = default;
    };

    explicit StickerFrameCache(qint64 budgetBytes = kBudgetBytes);
    static StickerFrameCache &shared();

    QImage find(const Key &key);
    void insert(const Key &key, const QImage &frame);
    qint64 bytes() const;
    int count() const;
    void clear();

private:
    struct Entry {
        Key key;
        QImage image;
    };
    using Order = std::list<Entry>;

    mutable QMutex m_lock;
    qint64 m_budget;
    qint64 m_bytes = 0;
    Order m_order; // least recently used first
    QHash<Key, Order::iterator> m_index;
};

size_t qHash(const StickerFrameCache::Key &key, size_t seed = 0);

// Draws sticker frames in the render workers. The future answers the frame (stored in the frame
// cache when `cache` is true); it never blocks the GUI thread.
class StickerFrameRenderer {
public:
    enum class UseCache { No, Yes };

    StickerFrameRenderer() = delete;
    static QFuture<QImage> render(std::shared_ptr<LottieAnimation> animation, int frame, QSize pixels,
                                  UseCache cache);
    // Frames rendered since start (for benchmarks).
    static qint64 renderedFrames();
};

} // namespace nimbrel
