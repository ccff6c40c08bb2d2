#include "core/services/image_cache_manager.h"

#include "core/platform/plugin_registry.h"
#include "core/services/file_download.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>

#include <cstdio>
#include <limits>
#include <utility>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kImageCacheManagerLogArea = u"ImageCache";
constexpr QStringView kIndexFileName = u"index.sqlite";
constexpr QStringView kFilesFolderName = u"files";
constexpr QStringView kPartialSuffix = u".tmp";
constexpr Millis kImageCacheManagerReceiveTimeout = 60s;
// New files are pruned in batches, this long after the last one arrived.
constexpr Millis kPruneDelay = 10s;
// A use is written to the index only when the recorded one is older than this, so that scrolling
// through pictures does not write on every frame.
constexpr qint64 kTouchGranularityMs = 60 * 60 * 1000;
constexpr int kJpegQuality = 90;

enum class ResizeOutcome { Written, Fits, Failed };

// Runs on a worker thread: pure file work.
ResizeOutcome writeResized(const QString &source, const QString &target, const QByteArray &format,
                           int maxWidth, int maxHeight)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
        return ResizeOutcome::Fits;
    }
    QSize size = reader.size();
    if (!size.isValid()) {
        return ResizeOutcome::Failed;
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    const QSize limit(maxWidth > 0 ? maxWidth : std::numeric_limits<int>::max(),
                      maxHeight > 0 ? maxHeight : std::numeric_limits<int>::max());
    if (size.width() <= limit.width() && size.height() <= limit.height()) {
        return ResizeOutcome::Fits;
    }
    QSize scaled = size.scaled(limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        scaled.transpose(); // the reader scales before it turns the picture
    }
    reader.setScaledSize(scaled);
    const QImage image = reader.read();
    if (image.isNull()) {
        return ResizeOutcome::Failed;
    }
    QImageWriter writer(target, format);
    if (format == "jpg") {
        writer.setQuality(kJpegQuality);
    }
    return writer.write(image) ? ResizeOutcome::Written : ResizeOutcome::Failed;
}

// Runs on a worker thread. Removes the given files of one folder (never following a link out of
// it); gives how many could not be removed.
int removeFiles(const QString &folder, const QStringList &names)
{
    int left = 0;
    for (const QString &name : names) {
        const QString path = folder + u"/"_s + name;
        const QFileInfo info(path);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path)) {
            ++left;
        }
    }
    return left;
}

// Runs on a worker thread: every entry of a folder (files and links, not sub-folders).
QStringList listFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList fileNamesOf(const QList<ImageCacheEntry> &entries)
{
    QStringList out;
    out.reserve(entries.size());
    for (const ImageCacheEntry &entry : entries) {
        out.append(entry.fileName);
    }
    return out;
}

QString resizedKey(const QString &key, int maxWidth, int maxHeight)
{
    return u"resized_w%1_h%2_%3"_s.arg(maxWidth).arg(maxHeight).arg(key);
}

struct SharedCaches {
    QHash<QString, QPointer<ImageCacheManager>> byKey;
    bool closeScheduled = false;
    bool closing = false;
};

SharedCaches &sharedCaches()
{
    static SharedCaches caches;
    return caches;
}

// Run by the application object as it starts to go, while its event dispatcher is still there: the
// requests in flight are aborted and the network objects deleted then, and the network layer hands
// their end to its own thread through that dispatcher. As plain children of the application they
// would go only after the dispatcher, and what those requests hold would stay behind.
void closeSharedCaches()
{
    SharedCaches &caches = sharedCaches();
    caches.closing = true;
    // Closing answers the waiting callers, which may ask for another cache: iterate over a copy.
    const QList<QPointer<ImageCacheManager>> open = caches.byKey.values();
    for (const QPointer<ImageCacheManager> &cache : open) {
        if (cache) {
            cache->close();
        }
    }
}

} // namespace

ImageCacheManager &ImageCacheManager::shared(const ImageCacheConfig &config)
{
    SharedCaches &caches = sharedCaches();
    QPointer<ImageCacheManager> &cache = caches.byKey[config.cacheKey];
    if (!cache) {
        QString root = platform().directories().cache;
        if (root.isEmpty()) {
            root = AppDirectories::standard().cache;
        }
        cache = new ImageCacheManager(config, root + u"/"_s + config.cacheKey, QCoreApplication::instance());
        if (caches.closing) {
            cache->close(); // asked for while the application goes: nothing more is fetched
        } else if (!std::exchange(caches.closeScheduled, true)) {
            qAddPostRoutine(closeSharedCaches);
        }
    }
    return *cache;
}

ImageCacheManager::ImageCacheManager(ImageCacheConfig config, QString directory, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_directory(std::move(directory))
    , m_index(m_directory + u"/"_s + kIndexFileName.toString())
    , m_http(new QNetworkAccessManager(this))
{
    m_pruneTimer.setSingleShot(true);
    connect(&m_pruneTimer, &Timer::timeout, this, [this] { spawn(kImageCacheManagerLogArea, prune()); });
}

ImageCacheManager::~ImageCacheManager() = default;

void ImageCacheManager::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_pruneTimer.stop();
    // Each abort answers its download at once; the downloads waiting for a turn are then handed the
    // freed slots and end without fetching. Deleting the access manager takes the replies with it.
    const QList<QNetworkReply *> replies = m_http->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply> &reply :
         QList<QPointer<QNetworkReply>>(replies.begin(), replies.end())) {
        if (reply) {
            reply->abort();
        }
    }
    delete std::exchange(m_http, nullptr);
}

QString ImageCacheManager::filesDir() const
{
    return m_directory + u"/"_s + kFilesFolderName.toString();
}

bool ImageCacheManager::ensureOpen()
{
    if (m_opened) {
        return true;
    }
    const bool ready = QDir().mkpath(filesDir()) && m_index.open();
    if (!ready) {
        // Tried again at the next use; said once, not on every picture of a list.
        if (!m_openFailureLogged) {
            log(kImageCacheManagerLogArea,
                u"cannot open the cache "_s + m_config.cacheKey + u" in "_s + m_directory);
        }
        m_openFailureLogged = true;
        return false;
    }
    m_opened = true;
    // Files a previous run left half-written or unlisted go now; the limits at the next prune.
    spawn(kImageCacheManagerLogArea, sweepOrphans());
    schedulePrune();
    return true;
}

CachedFile ImageCacheManager::fileOf(const ImageCacheEntry &entry) const
{
    return CachedFile{filesDir() + u"/"_s + entry.fileName, entry.key, entry.url, entry.length};
}

bool ImageCacheManager::isStale(const ImageCacheEntry &entry, qint64 nowMs) const
{
    const qint64 staleMs = std::chrono::duration_cast<Millis>(m_config.stalePeriod).count();
    return nowMs - entry.touchedMs > staleMs;
}

int ImageCacheManager::fileCount()
{
    return ensureOpen() ? m_index.count() : 0;
}

std::optional<CachedFile> ImageCacheManager::getFileFromCache(const QString &key)
{
    if (key.isEmpty() || !ensureOpen()) {
        return std::nullopt;
    }
    const std::optional<ImageCacheEntry> entry = m_index.find(key);
    if (!entry) {
        return std::nullopt;
    }
    const qint64 now = clock().nowMs();
    if (isStale(*entry, now)) {
        return std::nullopt; // dropped by the next prune, or replaced by the next download
    }
    const CachedFile file = fileOf(*entry);
    if (!QFileInfo(file.path).isFile()) {
        m_index.remove(key);
        return std::nullopt;
    }
    if (now - entry->touchedMs >= kTouchGranularityMs) {
        m_index.touch(key, now);
    }
    return file;
}

std::optional<ImageCacheManager::FetchResult> ImageCacheManager::runningFetch(const QString &key) const
{
    const auto it = m_inFlight.constFind(key);
    return it == m_inFlight.cend() ? std::nullopt : std::optional<FetchResult>(*it);
}

ImageCacheManager::FetchResult ImageCacheManager::beginFetch(const QString &key)
{
    FetchResult result;
    m_inFlight.insert(key, result);
    return result;
}

void ImageCacheManager::endFetch(const QString &key, const FetchResult &result)
{
    if (const auto it = m_inFlight.constFind(key); it != m_inFlight.cend() && *it == result) {
        m_inFlight.erase(it);
    }
}

QCoro::Task<std::optional<CachedFile>> ImageCacheManager::getSingleFile(QString url, QString key)
{
    if (key.isEmpty()) {
        key = url;
    }
    if (key.isEmpty()) {
        co_return std::nullopt;
    }
    if (auto hit = getFileFromCache(key)) {
        co_return hit;
    }
    if (const auto running = runningFetch(key)) {
        co_return co_await *running;
    }
    FetchResult result = beginFetch(key);
    const auto self = lifeGuard(this);
    auto downloadTask = download(url, key);
    const std::optional<CachedFile> answer = co_await downloadTask;
    if (self) {
        endFetch(key, result);
    }
    result.complete(answer);
    co_return answer;
}

QCoro::Task<std::optional<CachedFile>> ImageCacheManager::download(QString url, QString key)
{
    const QUrl address(url);
    if (m_closed || !isDownloadableUrl(address) || !ensureOpen()) {
        co_return std::nullopt;
    }
    const quint64 generation = generationOf(key);
    const auto self = lifeGuard(this);
    auto acquireFetchSlotTask = acquireFetchSlot();
    co_await acquireFetchSlotTask;
    if (!self) {
        co_return std::nullopt;
    }
    if (m_closed) {
        releaseFetchSlot(); // to the next one waiting, which ends the same way
        co_return std::nullopt;
    }
    const QString fileName =
        QUuid::createUuid().toString(QUuid::WithoutBraces) + u"."_s + cacheFileExtension(url);
    const QString path = filesDir() + u"/"_s + fileName;
    auto downloadToFileTask =
        downloadToFile(*m_http, address, path, kImageCacheManagerReceiveTimeout, {}, m_config.maxFileBytes);
    const FileDownload got = co_await downloadToFileTask;
    if (!self) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    releaseFetchSlot();
    if (!got.ok) {
        if (!m_closed) { // closing ends every download: no news
            log(kImageCacheManagerLogArea, u"download failed: "_s + got.error);
        }
        co_return std::nullopt;
    }
    co_return store(key, url, path, got.length, generation);
}

std::optional<CachedFile> ImageCacheManager::store(const QString &key, const QString &url,
                                                   const QString &path, qint64 length, quint64 generation)
{
    if (generation != generationOf(key)) {
        // The entry was removed (or the cache emptied) while this file was on its way.
        QFile::remove(path);
        return std::nullopt;
    }
    const std::optional<ImageCacheEntry> previous = m_index.find(key);
    const ImageCacheEntry entry{key, url, QFileInfo(path).fileName(), length, clock().nowMs()};
    if (!m_index.put(entry)) {
        QFile::remove(path);
        return std::nullopt;
    }
    if (previous && previous->fileName != entry.fileName) {
        QFile::remove(filesDir() + u"/"_s + previous->fileName);
    }
    schedulePrune();
    return fileOf(entry);
}

QCoro::Task<std::optional<CachedFile>> ImageCacheManager::getImageFile(QString url, int maxWidth,
                                                                       int maxHeight, QString key)
{
    if (key.isEmpty()) {
        key = url;
    }
    if (maxWidth <= 0 && maxHeight <= 0) {
        auto getSingleFileTask = getSingleFile(url, key);
        co_return co_await getSingleFileTask;
    }
    const QString variantKey = resizedKey(key, qMax(maxWidth, 0), qMax(maxHeight, 0));
    if (auto hit = getFileFromCache(variantKey)) {
        co_return hit;
    }
    if (const auto running = runningFetch(variantKey)) {
        co_return co_await *running;
    }
    FetchResult result = beginFetch(variantKey);
    const auto self = lifeGuard(this);
    auto getSingleFileTask2 = getSingleFile(url, key);
    std::optional<CachedFile> answer = co_await getSingleFileTask2;
    if (self && answer) {
        auto resizeTask = resize(*answer, variantKey, maxWidth, maxHeight);
        answer = co_await resizeTask;
    }
    if (self) {
        endFetch(variantKey, result);
    }
    result.complete(answer);
    co_return answer;
}

QCoro::Task<std::optional<CachedFile>> ImageCacheManager::resize(CachedFile original, QString key,
                                                                 int maxWidth, int maxHeight)
{
    const quint64 generation = generationOf(key);
    const QByteArray sourceFormat = QImageReader::imageFormat(original.path);
    const QByteArray format =
        sourceFormat == "jpeg" || sourceFormat == "jpg" ? QByteArray("jpg") : QByteArray("png");
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces) + u"."_s + QString::fromLatin1(format);
    const QString target = filesDir() + u"/"_s + name;
    const QString partial = target + kPartialSuffix.toString();
    const auto self = lifeGuard(this);
    // Every asynchronous step below is a named value awaited on its own: GCC 12 destroys
    // temporaries that share a full-expression with co_await twice.
    const QFuture<ResizeOutcome> resizing =
        QtConcurrent::run(writeResized, original.path, partial, format, maxWidth, maxHeight);
    const ResizeOutcome outcome = co_await resizing;
    if (outcome != ResizeOutcome::Written) {
        QFile::remove(partial);
        co_return original;
    }
    if (!self ||
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        co_return self ? std::optional<CachedFile>(original) : std::nullopt;
    }
    co_return store(key, original.url, target, QFileInfo(target).size(), generation);
}

quint64 ImageCacheManager::generationOf(const QString &key) const
{
    return m_generation + m_keyGenerations.value(key);
}

QCoro::Task<bool> ImageCacheManager::removeFile(QString key)
{
    if (!ensureOpen()) {
        co_return false;
    }
    ++m_keyGenerations[key];
    m_inFlight.remove(key);
    const std::optional<ImageCacheEntry> entry = m_index.find(key);
    if (!entry) {
        co_return true;
    }
    if (!m_index.remove(key)) {
        co_return false;
    }
    co_return removeFiles(filesDir(), {entry->fileName}) == 0;
}

QCoro::Task<bool> ImageCacheManager::emptyCache()
{
    if (!ensureOpen()) {
        co_return false;
    }
    ++m_generation;
    m_inFlight.clear();
    if (!m_index.removeAll()) {
        co_return false;
    }
    // Every file of the folder goes, listed or not; downloads still running keep their partial files
    // until they end.
    const QString folder = filesDir();
    const auto removeFinished = [folder] {
        QStringList names = listFiles(folder);
        names.removeIf([](const QString &name) { return name.endsWith(kPartialSuffix); });
        return removeFiles(folder, names);
    };
    const QFuture<int> removing = QtConcurrent::run(removeFinished);
    const int left = co_await removing;
    co_return left == 0;
}

QCoro::Task<int> ImageCacheManager::prune()
{
    if (!ensureOpen()) {
        co_return 0;
    }
    const qint64 staleMs = std::chrono::duration_cast<Millis>(m_config.stalePeriod).count();
    const QList<ImageCacheEntry> dropped =
        m_index.removeExpired(clock().nowMs() - staleMs, m_config.maxFiles);
    if (dropped.isEmpty()) {
        co_return 0;
    }
    const QFuture<int> removing = QtConcurrent::run(removeFiles, filesDir(), fileNamesOf(dropped));
    co_await removing;
    co_return int(dropped.size());
}

QCoro::Task<> ImageCacheManager::sweepOrphans()
{
    // Listed now, before any download of this run has begun: every name found is a file a
    // previous run left behind, half-written or unlisted, or one the index still holds.
    QStringList orphans = listFiles(filesDir());
    QSet<QString> listed;
    for (const ImageCacheEntry &entry : m_index.all()) {
        listed.insert(entry.fileName);
    }
    orphans.removeIf([&listed](const QString &name) { return listed.contains(name); });
    if (!orphans.isEmpty()) {
        const QFuture<int> removing = QtConcurrent::run(removeFiles, filesDir(), orphans);
        co_await removing;
    }
}

QCoro::Task<> ImageCacheManager::acquireFetchSlot()
{
    if (m_activeFetches < qMax(1, m_config.maxConcurrentFetches)) {
        ++m_activeFetches;
        co_return;
    }
    PendingResult<bool> turn;
    m_waitingFetches.push_back(turn);
    co_await turn; // the slot is handed over by releaseFetchSlot
}

void ImageCacheManager::releaseFetchSlot()
{
    if (m_waitingFetches.empty()) {
        --m_activeFetches;
        return;
    }
    PendingResult<bool> next = m_waitingFetches.front();
    m_waitingFetches.pop_front();
    next.complete(true);
}

void ImageCacheManager::schedulePrune()
{
    m_pruneTimer.start(kPruneDelay);
}

} // namespace nimbrel
