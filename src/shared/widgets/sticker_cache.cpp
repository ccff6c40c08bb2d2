/*
 * Keeps parsed sticker animations and their drawn frames in memory, above a cache of files.
 * prefetch() queues downloads with limited concurrency. load() joins a run already pending for the
 * same url or starts runLoad(), which reads the file, waits for a parse slot, decodes on a worker
 * and completes the shared result; peek() answers from the parsed animations alone. The loading
 * side shares one CacheState without a lock and must stay on one thread, while StickerFrameCache
 * locks because render workers read and fill it.
 */
#include "shared/widgets/sticker_cache.h"

#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/utils/pending_result.h"
#include "shared/widgets/lottie_animation.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using AnimationPtr = std::shared_ptr<LottieAnimation>;

constexpr auto kStickerCacheLogArea = u"Sticker";
constexpr std::chrono::seconds kStickerCacheStalePeriod = 365 * 24h;
// Frames are drawn by a few workers of their own, apart from the parses.
constexpr int kRenderWorkers = 3;

// A null animation means the parse failed, with the reason in error.
struct ParseOutcome {
    AnimationPtr animation;
    QString error;
};

// The jobs given to the thread pools do not touch this state; they return their results, and the
// coroutines record them here.
struct CacheState {
    std::deque<QString> prefetchQueue;
    // Urls queued, being fetched or already fetched; a failed one is removed so that a later
    // prefetch() can ask again.
    QSet<QString> prefetchSeen;
    int prefetchActive = 0;
    // One entry for a load under way, awaited by all callers that ask for its url meanwhile.
    QHash<QString, PendingResult<AnimationPtr>> pending;
    // Least recently used first.
    std::list<std::pair<QString, AnimationPtr>> compositions;
    // Holds iterators into compositions, which stay valid while other entries are moved or erased.
    // List and index have to change together.
    QHash<QString, std::list<std::pair<QString, AnimationPtr>>::iterator> compositionIndex;
    std::deque<PendingResult<bool>> parseWaiters;
    int parseActive = 0;
    // Cleared when a worker parse throws; from then on parses run on the calling thread under the
    // fallback limit.
    bool workersUsable = true;
    bool failNextWorker = false;
    int parses = 0;
    // Bumped by resetForTesting: a load begun before does not fill the memory cache after.
    quint64 epoch = 0;
};

CacheState &state()
{
    static CacheState s;
    return s;
}

QThreadPool &parsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(StickerCache::kWorkerParseSlots);
        return p;
    }();
    return *pool;
}

QThreadPool &renderPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(kRenderWorkers);
        return p;
    }();
    return *pool;
}

// Atomic because several render workers count at the same time.
std::atomic<qint64> renderedFrameCount{0};

void startPrefetches();

QCoro::Task<> prefetchOne(QString url)
{
    ImageCacheManager &files = StickerCache::manager();
    bool ok = true;
    if (!files.getFileFromCache(url)) {
        QCoro::Task<std::optional<CachedFile>> download = files.getSingleFile(url);
        ok = (co_await download).has_value();
    }
    CacheState &s = state();
    if (!ok) {
        s.prefetchSeen.remove(url);
    }
    // The slot is given back before startPrefetches() looks at the count, otherwise it would still
    // seem taken and the queue could stall.
    --s.prefetchActive;
    startPrefetches();
}

void startPrefetches()
{
    CacheState &s = state();
    if (!s.prefetchQueue.empty() && StickerCache::manager().isClosed()) {
        // The application is going: what is still queued would only be answered with nothing.
        s.prefetchQueue.clear();
        return;
    }
    while (s.prefetchActive < StickerCache::kPrefetchConcurrency && !s.prefetchQueue.empty()) {
        QString url = s.prefetchQueue.front();
        s.prefetchQueue.pop_front();
        // A QCoro task runs as soon as it is called, so a file already cached finishes inside the
        // next statement and re-enters this function. The url must be popped and counted before
        // that.
        ++s.prefetchActive;
        spawn(kStickerCacheLogArea, prefetchOne(std::move(url)));
    }
}

// The file's bytes, downloaded into the cache first when needed; none when it cannot be had or
// is larger than any animation may be.
QCoro::Task<std::optional<QByteArray>> readFile(QString url)
{
    ImageCacheManager &files = StickerCache::manager();
    std::optional<CachedFile> file = files.getFileFromCache(url);
    if (!file) {
        QCoro::Task<std::optional<CachedFile>> download = files.getSingleFile(url);
        file = co_await download;
    }
    if (!file) {
        co_return std::nullopt;
    }
    QFile in(file->path);
    // The size is checked before opening, and the read below is bounded as well, in case the file
    // grows in between.
    if (QFileInfo(in).size() > LottieAnimation::kMaxJsonBytes || !in.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    co_return in.read(LottieAnimation::kMaxJsonBytes + 1);
}

ParseOutcome decodeBytes(const QByteArray &bytes)
{
    ParseOutcome outcome;
    outcome.animation = LottieAnimation::decode(bytes, &outcome.error);
    return outcome;
}

QCoro::Task<> acquireParseSlot()
{
    // Each call must be paired with releaseParseSlot() once the parse is over, or the slot stays
    // taken and waiters are not woken.
    CacheState &s = state();
    const int limit = s.workersUsable ? StickerCache::kWorkerParseSlots : StickerCache::kFallbackParseSlots;
    if (s.parseActive >= limit) {
        PendingResult<bool> turn;
        // The queued copy refers to the same result as the local one, so completing it from
        // releaseParseSlot() resumes this coroutine.
        s.parseWaiters.push_back(turn);
        co_await turn;
    }
    ++s.parseActive;
}

void releaseParseSlot()
{
    CacheState &s = state();
    // Decrement first: the waiter woken below counts itself at once. With two slots busy and one
    // waiter, the count goes from 2 to 1 and back to 2.
    --s.parseActive;
    if (!s.parseWaiters.empty()) {
        PendingResult<bool> next = s.parseWaiters.front();
        s.parseWaiters.pop_front();
        next.complete(true); // runs the waiter up to its next wait, without checking the limit again
    }
}

QCoro::Task<ParseOutcome> parseOffMain(QByteArray bytes)
{
    CacheState &s = state();
    ++s.parses;
    if (s.workersUsable) {
        // Reads and clears the flag in one step, so a requested failure hits a single parse.
        const bool fail = std::exchange(s.failNextWorker, false);
        try {
            QFuture<ParseOutcome> work = QtConcurrent::run(&parsePool(), [bytes, fail] {
                if (fail) {
                    throw std::runtime_error("the worker could not run the parse");
                }
                return decodeBytes(bytes);
            });
            // An exception thrown on the worker is rethrown by this wait, so the wait has to stay
            // inside the try block.
            co_return co_await work;
        } catch (const std::exception &e) {
            // After the catch, control falls through to the decode below, so the load that met the
            // failure still gets an answer.
            s.workersUsable = false;
            log(kStickerCacheLogArea,
                QStringLiteral("worker parse unavailable, parsing on the GUI thread from now on: ") +
                    QString::fromUtf8(e.what()));
        } catch (...) {
            s.workersUsable = false;
            log(kStickerCacheLogArea,
                QStringLiteral("worker parse unavailable, parsing on the GUI thread from now on"));
        }
    }
    // Blocks the calling thread for the whole parse, which is why a separate slot limit applies
    // without workers.
    co_return decodeBytes(bytes);
}

void remember(const QString &url, const AnimationPtr &animation)
{
    CacheState &s = state();
    // An older entry for the url is dropped first, so the list holds it once and the new one
    // counts as most recent. The list node goes before the index entry that leads to it.
    if (auto it = s.compositionIndex.find(url); it != s.compositionIndex.end()) {
        s.compositions.erase(*it);
        s.compositionIndex.erase(it);
    }
    s.compositions.emplace_back(url, animation);
    s.compositionIndex.insert(url, std::prev(s.compositions.end()));
    while (int(s.compositions.size()) > StickerCache::kMaxCompositions) {
        // The key is read from the front node, so the index entry must go before the node is
        // popped.
        s.compositionIndex.remove(s.compositions.front().first);
        s.compositions.pop_front();
    }
}

QCoro::Task<AnimationPtr> loadNow(QString url)
{
    QCoro::Task<std::optional<QByteArray>> reading = readFile(url);
    const std::optional<QByteArray> bytes = co_await reading;
    // Even an empty JSON object takes two bytes, so anything shorter is treated as no file.
    if (!bytes || bytes->size() < 2) {
        log(kStickerCacheLogArea, QStringLiteral("load failed ") + url + QStringLiteral(": no file"));
        co_return AnimationPtr();
    }
    const quint64 epoch = state().epoch;
    QCoro::Task<> slot = acquireParseSlot();
    co_await slot;
    QCoro::Task<ParseOutcome> parsing = parseOffMain(*bytes);
    const ParseOutcome outcome = co_await parsing;
    // Given back before the outcome is examined, so a failed parse frees its slot too.
    releaseParseSlot();
    if (!outcome.animation) {
        log(kStickerCacheLogArea,
            QStringLiteral("load failed ") + url + QStringLiteral(": ") + outcome.error);
        co_return AnimationPtr();
    }
    if (state().epoch == epoch) {
        remember(url, outcome.animation);
    }
    co_return outcome.animation;
}

QCoro::Task<> runLoad(QString url, PendingResult<AnimationPtr> result)
{
    QCoro::Task<AnimationPtr> loading = loadNow(url);
    AnimationPtr animation = co_await loading;
    CacheState &s = state();
    // Erased before the result is completed: a caller resumed by it that loads the same url again
    // starts a new run instead of finding the finished one. The comparison spares an entry that
    // belongs to another run.
    if (auto it = s.pending.find(url); it != s.pending.end() && *it == result) {
        s.pending.erase(it);
    }
    result.complete(std::move(animation));
}

} // namespace

const ImageCacheConfig &StickerCache::config()
{
    // No sticker file larger than an animation may be is fetched at all.
    static const ImageCacheConfig value{.cacheKey = QStringLiteral("stickerCache"),
                                        .maxFiles = kMaxFiles,
                                        .stalePeriod = kStickerCacheStalePeriod,
                                        .maxFileBytes = LottieAnimation::kMaxJsonBytes};
    return value;
}

ImageCacheManager &StickerCache::manager()
{
    return ImageCacheManager::shared(config());
}

void StickerCache::prefetch(const QStringList &urls)
{
    CacheState &s = state();
    for (const QString &url : urls) {
        // Empty urls and those already seen are skipped, so a list may repeat urls or be passed
        // again without extra downloads.
        if (url.isEmpty() || s.prefetchSeen.contains(url)) {
            continue;
        }
        s.prefetchSeen.insert(url);
        s.prefetchQueue.push_back(url);
    }
    startPrefetches();
}

QCoro::Task<std::shared_ptr<LottieAnimation>> StickerCache::load(QString url)
{
    CacheState &s = state();
    if (const auto it = s.pending.constFind(url); it != s.pending.cend()) {
        const PendingResult<AnimationPtr> shared = *it;
        co_return co_await shared;
    }
    const PendingResult<AnimationPtr> result;
    // Registered before runLoad() is called, because that may finish without suspending; inserted
    // afterwards, the entry would stay behind for good.
    s.pending.insert(url, result);
    spawn(kStickerCacheLogArea, runLoad(url, result));
    co_return co_await result;
}

std::shared_ptr<LottieAnimation> StickerCache::peek(const QString &url)
{
    CacheState &s = state();
    const auto it = s.compositionIndex.find(url);
    if (it == s.compositionIndex.end()) {
        return nullptr;
    }
    AnimationPtr animation = (*it)->second;
    // Moves the entry to the most recent end. Splicing keeps the iterator valid, so the index
    // needs no update.
    s.compositions.splice(s.compositions.end(), s.compositions, *it);
    return animation;
}

StickerCache::Stats StickerCache::stats()
{
    const CacheState &s = state();
    // The values are matched by position, and several share a type, so a swapped pair would still
    // compile.
    return {s.parses,      int(s.compositions.size()), s.prefetchActive,      int(s.prefetchQueue.size()),
            s.parseActive, int(s.parseWaiters.size()), int(s.pending.size()), s.workersUsable};
}

void StickerCache::resetForTesting()
{
    // Work under way (downloads, loads, parses and those waiting for a slot) finishes by itself and
    // keeps its counters right; what it parses is not remembered.
    CacheState &s = state();
    s.prefetchQueue.clear();
    s.prefetchSeen.clear();
    s.compositions.clear();
    s.compositionIndex.clear();
    s.parses = 0;
    s.workersUsable = true;
    s.failNextWorker = false;
    ++s.epoch;
    StickerFrameCache::shared().clear();
}

void StickerCache::putForTesting(const QString &url, std::shared_ptr<LottieAnimation> animation)
{
    if (animation) {
        // Goes through the same path as a real load, so it counts towards the limit and may evict
        // the oldest entry.
        remember(url, animation);
    }
}

void StickerCache::failNextWorkerForTesting()
{
    state().failNextWorker = true;
}

// --- frames --------------------------------------------------------------------------------------

size_t qHash(const StickerFrameCache::Key &key, size_t seed)
{
    return qHashMulti(seed, key.animation, key.pixels.width(), key.pixels.height(), key.frame);
}

StickerFrameCache::StickerFrameCache(qint64 budgetBytes)
    : m_budget(budgetBytes)
{
}

StickerFrameCache &StickerFrameCache::shared()
{
    static StickerFrameCache cache;
    return cache;
}

QImage StickerFrameCache::find(const Key &key)
{
    // A lookup also reorders the list, so it needs the lock as much as an insertion does.
    const QMutexLocker lock(&m_lock);
    const auto it = m_index.find(key);
    if (it == m_index.end()) {
        return {};
    }
    m_order.splice(m_order.end(), m_order, *it);
    return (*it)->image;
}

void StickerFrameCache::insert(const Key &key, const QImage &frame)
{
    const qint64 size = frame.sizeInBytes();
    // A frame larger than the whole budget would push out everything else and then itself, so it
    // is turned away at the start.
    if (frame.isNull() || size > m_budget) {
        return;
    }
    const QMutexLocker lock(&m_lock);
    if (const auto it = m_index.find(key); it != m_index.end()) {
        // Two workers can miss the same key and both insert it; without this subtraction the
        // replaced frame would stay in the total.
        m_bytes -= (*it)->image.sizeInBytes();
        m_order.erase(*it);
        m_index.erase(it);
    }
    m_order.push_back({key, frame});
    m_index.insert(key, std::prev(m_order.end()));
    m_bytes += size;
    // Evicts the least recently used frames until the total fits. With a budget of 1 MiB and 256 x
    // 256 frames of 4 bytes a pixel, four fit and a fifth removes the oldest.
    while (m_bytes > m_budget && !m_order.empty()) {
        m_bytes -= m_order.front().image.sizeInBytes();
        m_index.remove(m_order.front().key);
        m_order.pop_front();
    }
}

qint64 StickerFrameCache::bytes() const
{
    const QMutexLocker lock(&m_lock);
    return m_bytes;
}

int StickerFrameCache::count() const
{
    const QMutexLocker lock(&m_lock);
    return int(m_order.size());
}

void StickerFrameCache::clear()
{
    const QMutexLocker lock(&m_lock);
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

QFuture<QImage> StickerFrameRenderer::render(std::shared_ptr<LottieAnimation> animation, int frame,
                                             QSize pixels, UseCache cache)
{
    // The job holds its own reference to the animation, so evicting it from the composition list
    // does not end its life before the frame is drawn.
    return QtConcurrent::run(&renderPool(), [animation = std::move(animation), frame, pixels, cache] {
        const StickerFrameCache::Key key{animation->serial(), pixels, frame};
        if (cache == UseCache::Yes) {
            if (QImage hit = StickerFrameCache::shared().find(key); !hit.isNull()) {
                return hit;
            }
        }
        // Drawn without holding the cache's lock, so workers do not wait for one another's
        // rendering.
        QImage image = animation->render(frame, pixels);
        // Counts frames actually drawn; cache hits return earlier. Relaxed order is enough, as no
        // other data depends on the counter.
        renderedFrameCount.fetch_add(1, std::memory_order_relaxed);
        if (cache == UseCache::Yes) {
            StickerFrameCache::shared().insert(key, image);
        }
        return image;
    });
}

qint64 StickerFrameRenderer::renderedFrames()
{
    return renderedFrameCount.load(std::memory_order_relaxed);
}

} // namespace nimbrel
