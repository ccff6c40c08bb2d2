/*
 * Loads message pictures as decoded images no wider than a requested width and keeps them in a
 * memory cache with a cost limit. load() answers from memory, joins a load of the same key already
 * under way, or starts fetch(), which downloads a network picture to a file and decodes it on a
 * small thread pool. Bookkeeping happens in load() after the wait; the pool thread touches no
 * member. An empty optional tells a waiter that the cache went away, a null image that there is no
 * picture.
 */
#include "features/chat/widgets/message_bubble/chat_picture_cache.h"

#include "core/services/chat_image_cache_manager.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {

const Provider<ChatPictureCache> chatPictureCacheProvider(
    [](Ref &ref) {
        // The value is not used; the watch ties this cache to the account session.
        ref.watch(accountSessionProvider);
        return std::make_unique<ChatPictureCache>(ref.read(chatImageCacheProvider));
    },
    "chatPictureCache");

namespace {

QThreadPool &decodePool()
{
    // The pool is a child of the application object, so that object must exist before the first
    // decode.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(ChatPictureCache::kDecodeThreads);
        return p;
    }();
    return *pool;
}

// Runs on the pool: the file decoded, scaled down to the width when wider.
QImage decodeFile(const QString &path, int decodeWidth)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > decodeWidth) {
        // Keeps the proportions, but no less than one row: 4000 x 2 scaled to 800 would round to
        // 0.
        const int height = std::max(1, int(std::lround(double(size.height()) * decodeWidth / size.width())));
        reader.setScaledSize(QSize(decodeWidth, height));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return image;
    }
    // The size above is the stored one, before rotation. A 600 x 2000 file turned by a quarter
    // passes the first check at width 800, comes out 2000 wide and is scaled here.
    if (image.width() > decodeWidth) {
        image = image.scaledToWidth(decodeWidth, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ChatPictureCache::ChatPictureCache(ImageCacheManager &files, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_memory(kMemoryKiB)
{
}

ChatPictureCache::~ChatPictureCache()
{
    // Waiters of unfinished work go on with nothing rather than waiting for ever.
    const auto inFlight = std::exchange(m_inFlight, {});
    // The member map was emptied first, so a waiter that resumes here cannot disturb the map being
    // walked.
    for (PendingResult<std::optional<QImage>> pending : inFlight) {
        pending.complete(std::nullopt);
    }
}

int ChatPictureCache::decodeWidthFor(double maxWidth, double devicePixelRatio)
{
    if (!std::isfinite(maxWidth) || maxWidth <= 0) {
        return kUnboundedDecodeWidth;
    }
    // For example 280 logical pixels at ratio 1.5 ask for 420, before the limits apply.
    const double pixels = std::round(maxWidth * (devicePixelRatio > 0 ? devicePixelRatio : 1.0));
    return int(std::clamp(pixels, double(kMinDecodeWidth), double(kMaxDecodeWidth)));
}

QString ChatPictureCache::keyOf(const MediaSource &source, int decodeWidth)
{
    // The prefix keeps a file and a network address with the same text apart; the width gives each
    // decoded size its own entry.
    return (source.isLocal() ? u"f:"_s : u"n:"_s) + source.location + u'@' + QString::number(decodeWidth);
}

std::optional<QImage> ChatPictureCache::cached(const MediaSource &source, int decodeWidth)
{
    if (source.isNone()) {
        return std::nullopt;
    }
    if (const QImage *image = m_memory.object(keyOf(source, decodeWidth))) {
        // The copy shares its pixels with the entry and stays valid after the entry is evicted.
        return *image;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> ChatPictureCache::load(MediaSource source, int decodeWidth)
{
    if (source.isNone()) {
        co_return QImage();
    }
    if (std::optional<QImage> hit = cached(source, decodeWidth)) {
        co_return *hit;
    }
    const QString key = keyOf(source, decodeWidth);
    if (const auto it = m_inFlight.constFind(key); it != m_inFlight.cend()) {
        // Copied out of the map, because the entry is removed while this waits.
        const PendingResult<std::optional<QImage>> pending = *it;
        co_return co_await pending;
    }
    PendingResult<std::optional<QImage>> pending;
    // Entered before the first wait, so a second request for the key joins this one.
    m_inFlight.insert(key, pending);
    QPointer<ChatPictureCache> self(this);
    QCoro::Task<QImage> fetching = fetch(std::move(source), decodeWidth);
    const QImage image = co_await fetching;
    if (!self) {
        co_return std::nullopt;
    }
    // A failure is not kept, so a later load tries again.
    if (!image.isNull()) {
        const int cost = std::max(1, int(image.sizeInBytes() / 1024));
        m_memory.insert(key, new QImage(image), cost);
    }
    // Removed before the waiters resume; one that asks again then finds the memory entry or starts
    // afresh.
    m_inFlight.remove(key);
    pending.complete(image);
    co_return image;
}

QCoro::Task<QImage> ChatPictureCache::fetch(MediaSource source, int decodeWidth)
{
    QString path = source.location;
    if (source.isNetwork()) {
        QPointer<ChatPictureCache> self(this);
        QCoro::Task<std::optional<CachedFile>> download =
            m_files.getImageFile(source.location, kDiskMaxWidth, 0);
        const std::optional<CachedFile> file = co_await download;
        if (!self || !file) {
            co_return QImage();
        }
        path = file->path;
    }
    ++m_decodes;
    QFuture<QImage> decoding = QtConcurrent::run(&decodePool(), decodeFile, path, decodeWidth);
    co_return co_await decoding;
}

void ChatPictureCache::clear()
{
    // Loads in flight are left alone and still store their pictures when they finish.
    m_memory.clear();
}

} // namespace nimbrel
