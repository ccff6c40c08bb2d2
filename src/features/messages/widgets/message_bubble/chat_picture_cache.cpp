#include "features/messages/widgets/message_bubble/chat_picture_cache.h"

#include "core/services/chat_image_cache_manager.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/image_downscale.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace nimbrel {

const Provider<ChatPictureCache> chatPictureCacheProvider(
    [](Ref &ref) {
        ref.watch(accountSessionProvider);
        return std::make_unique<ChatPictureCache>(ref.read(chatImageCacheProvider));
    },
    "chatPictureCache");

namespace {

// The decoders run below the interface's priority: where a decode and the interface share a core,
// the interface gets most of it, so a frame seldom waits for a picture. They stay in the normal
// scheduling class, though: a thread of the idle class runs only while nothing else wants its core,
// and on a machine whose every core is busy (a build, a video export) the pictures would stay in
// their loading boxes for as long as that lasts.
QThreadPool &decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(ChatPictureCache::kDecodeThreads);
        // Lower where Qt maps it to the system's priorities; on Linux it leaves ordinary threads as
        // they are and the nice value below does the work.
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

// Once per decoding thread, on its first picture.
void lowerDecodeThread()
{
#ifdef Q_OS_LINUX
    constexpr int kDecodeNice = 10; // the interface thread's is 0
    thread_local bool lowered = false;
    if (!std::exchange(lowered, true)) {
        // Linux keeps a nice value per thread: this one only.
        setpriority(PRIO_PROCESS, id_t(gettid()), kDecodeNice);
    }
#endif
}

// How much a JPEG decoder shrinks the picture while decoding (1, 2, 4 or 8): the most that keeps it
// at least `decodeWidth` wide and divides both sides exactly, so the reader has nothing to rescale.
int jpegShrink(QSize size, int decodeWidth)
{
    for (int shrink = 8; shrink > 1; shrink /= 2) {
        if (size.width() % shrink == 0 && size.height() % shrink == 0 &&
            size.width() / shrink >= decodeWidth) {
            return shrink;
        }
    }
    return 1;
}

// Runs on the pool: the file decoded, scaled down to the width when wider. Everything happens on
// this thread (see image_downscale.h).
QImage decodeFile(const QString &path, int decodeWidth)
{
    lowerDecodeThread();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > decodeWidth && reader.format() == "jpeg") {
        if (const int shrink = jpegShrink(size, decodeWidth); shrink > 1) {
            reader.setScaledSize(size / shrink);
        }
    }
    return downscaledToWidth(reader.read(), decodeWidth);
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
    for (PendingResult<std::optional<QImage>> pending : inFlight) {
        pending.complete(std::nullopt);
    }
}

int ChatPictureCache::decodeWidthFor(double maxWidth, double devicePixelRatio)
{
    if (!std::isfinite(maxWidth) || maxWidth <= 0) {
        return kUnboundedDecodeWidth;
    }
    const double pixels = std::round(maxWidth * (devicePixelRatio > 0 ? devicePixelRatio : 1.0));
    return int(std::clamp(pixels, double(kMinDecodeWidth), double(kMaxDecodeWidth)));
}

QString ChatPictureCache::keyOf(const MediaSource &source, int decodeWidth)
{
    return (source.isLocal() ? u"f:"_s : u"n:"_s) + source.location + u'@' + QString::number(decodeWidth);
}

std::optional<QImage> ChatPictureCache::cached(const MediaSource &source, int decodeWidth)
{
    if (source.isNone()) {
        return std::nullopt;
    }
    if (const QImage *image = m_memory.object(keyOf(source, decodeWidth))) {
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
        const PendingResult<std::optional<QImage>> pending = *it;
        co_return co_await pending;
    }
    PendingResult<std::optional<QImage>> pending;
    m_inFlight.insert(key, pending);
    QPointer<ChatPictureCache> self(this);
    QCoro::Task<QImage> fetching = fetch(std::move(source), decodeWidth);
    const QImage image = co_await fetching;
    if (!self) {
        co_return std::nullopt;
    }
    if (!image.isNull()) {
        const int cost = std::max(1, int(image.sizeInBytes() / 1024));
        m_memory.insert(key, new QImage(image), cost);
    }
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
    m_memory.clear();
}

} // namespace nimbrel
