#pragma once

// Decoded chat pictures in memory, by address and decode width, over the chat image file cache:
//
//   ChatPictureCache &pictures = providerContainer().read(chatPictureCacheProvider);
//   if (auto image = pictures.cached(source, width)) { ...draw it now... }
//   QCoro::Task<std::optional<QImage>> loading = pictures.load(source, width);
//   const std::optional<QImage> image = co_await loading;        // null image: it cannot be had
//
// Network pictures are downloaded into ChatImageCacheManager's folder (kept at most 1080 px wide);
// local files are read where they lie. Decoding runs on a small pool off the GUI thread, scaled
// down to the decode width, and callers asking for the same picture at the same width share one
// decode. The memory belongs to the account: sign-out drops it with the account's other state.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/provider.h"
#include "core/utils/pending_result.h"
#include "features/messages/widgets/message_bubble/media_source.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>

#include <optional>

namespace nimbrel {

class ImageCacheManager;

class ChatPictureCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinDecodeWidth = 200;       // pixels
    static constexpr int kMaxDecodeWidth = 1080;      // pixels
    static constexpr int kUnboundedDecodeWidth = 720; // pixels, when the layout gives no width
    static constexpr int kDiskMaxWidth = 1080;        // pixels of the copies kept on disk
    static constexpr int kDecodeThreads = 2;
    static constexpr int kMemoryKiB = 96 * 1024;

    explicit ChatPictureCache(ImageCacheManager &files, QObject *parent = nullptr);
    ~ChatPictureCache() override;

    // The decode width of a picture laid out `maxWidth` logical pixels wide on a screen of this
    // pixel ratio: rounded, clamped to 200 .. 1080; 720 when the width is unbounded or not positive.
    static int decodeWidthFor(double maxWidth, double devicePixelRatio);

    std::optional<QImage> cached(const MediaSource &source, int decodeWidth);
    // The picture scaled to at most `decodeWidth` pixels wide; a null image when there is no such
    // file, the download fails or the bytes do not decode; none when the cache ended first (the
    // account signed out), which says nothing about the picture.
    QCoro::Task<std::optional<QImage>> load(MediaSource source, int decodeWidth);

    void clear();
    // Pictures decoded so far (tests and benchmarks).
    qint64 decodeCount() const { return m_decodes; }

private:
    static QString keyOf(const MediaSource &source, int decodeWidth);
    QCoro::Task<QImage> fetch(MediaSource source, int decodeWidth);

    ImageCacheManager &m_files;
    QCache<QString, QImage> m_memory;
    QHash<QString, PendingResult<std::optional<QImage>>> m_inFlight;
    qint64 m_decodes = 0;
};

extern const Provider<ChatPictureCache> chatPictureCacheProvider;

} // namespace nimbrel
