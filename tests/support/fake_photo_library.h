#pragma once

// A photo library in memory for tests: albums of generated items (no files unless a test gives
// them paths), answers that can be held back, and a record of what was asked.
//
//   FakePhotoLibrary library;                       // registered with platform.add<...>() or given
//   library.addAlbum(u"Trips"_s, 5000);             // 5000 pictures "Trips/0" ... "Trips/4999"
//   library.holdAssets = true;                      // assets() waits until releaseAssets(i)
//   library.missingFiles << u"Trips/2"_s;           // file() answers none, sourceBytes() the bytes

#include <core/platform/photo_library.h>
#include <core/utils/pending_result.h>

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

namespace nimbrel::test {

class FakePhotoLibrary final : public PhotoLibraryService {
    Q_OBJECT
public:
    struct AssetsCall {
        QString albumId;
        int start = 0;
        int end = 0;
    };

    FakePhotoLibrary()
        : PhotoLibraryService(Component::PhotoLibrary)
    {
    }

    // An album of `count` items named "<name>/<i>"; `videos` makes them videos of 65 s.
    PhotoAlbum addAlbum(const QString &name, int count, PhotoAssetType type = PhotoAssetType::Image)
    {
        QList<PhotoAsset> items;
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString id = name + u'/' + QString::number(i);
            items.append({.id = id,
                          .path = paths.value(id, QStringLiteral("/nonexistent/") + id),
                          .type = type,
                          .durationSeconds = type == PhotoAssetType::Video ? 65 : 0});
        }
        m_items.insert(name, items);
        m_order << name;
        return {.id = name, .name = name, .count = count};
    }
    // Makes an item's file `path` (one that exists, for file()).
    void setPath(const QString &albumName, int index, const QString &path)
    {
        m_items[albumName][index].path = path;
    }

    QCoro::Task<QList<PhotoAsset>> recentImages(int limit) override
    {
        QList<PhotoAsset> all;
        for (const QString &name : m_order) {
            all += m_items.value(name);
        }
        co_return all.mid(0, limit);
    }
    QCoro::Task<QImage> thumbnail(PhotoAsset asset, QSize size) override
    {
        thumbnailAsks << asset.id;
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(qHash(asset.id) % 360), 120, 220));
        co_return image;
    }
    QCoro::Task<PhotoAccess> requestAccess() override { co_return access; }
    // The albums whose items are of the kind asked for.
    QCoro::Task<QList<PhotoAlbum>> albums(PhotoRequestType type) override
    {
        ++albumCalls;
        QList<PhotoAlbum> list;
        for (const QString &name : m_order) {
            const QList<PhotoAsset> &items = m_items[name];
            const bool videos = !items.isEmpty() && items.first().type == PhotoAssetType::Video;
            if ((type == PhotoRequestType::Video && !videos) || (type == PhotoRequestType::Image && videos)) {
                continue;
            }
            list.append({.id = name, .name = name, .count = int(items.size()), .type = type});
        }
        co_return list;
    }
    QCoro::Task<QList<PhotoAsset>> assets(PhotoAlbum album, int start, int end) override
    {
        assetCalls.append({album.id, start, end});
        if (holdAssets) {
            m_held.emplace_back();
            PendingResult<bool> gate = m_held.back();
            co_await gate;
        }
        const QList<PhotoAsset> items = m_items.value(album.id);
        start = std::clamp(start, 0, int(items.size()));
        end = std::clamp(end, start, int(items.size()));
        co_return items.mid(start, end - start);
    }
    QCoro::Task<QByteArray> thumbnailData(PhotoAsset asset, QSize size, int quality) override
    {
        thumbnailAsks << asset.id;
        lastThumbnailSize = size;
        lastThumbnailQuality = quality;
        if (brokenThumbnails.contains(asset.id)) {
            co_return QByteArray();
        }
        co_return jpeg(asset.id);
    }
    QCoro::Task<std::optional<QString>> file(PhotoAsset asset) override
    {
        fileAsks << asset.id;
        if (missingFiles.contains(asset.id)) {
            co_return std::nullopt;
        }
        co_return asset.path;
    }
    QCoro::Task<QByteArray> sourceBytes(PhotoAsset asset) override
    {
        if (noSource.contains(asset.id)) {
            co_return QByteArray();
        }
        co_return QByteArray("source of ") + asset.id.toUtf8();
    }

    // Lets the i-th held assets() call answer.
    void releaseAssets(int i) { m_held.at(std::size_t(i)).complete(true); }
    int heldCount() const { return int(m_held.size()); }

    PhotoAccess access = PhotoAccess::Granted;
    bool holdAssets = false;
    QHash<QString, QString> paths;
    QSet<QString> missingFiles;
    QSet<QString> noSource;
    QSet<QString> brokenThumbnails;
    int albumCalls = 0;
    QList<AssetsCall> assetCalls;
    QStringList thumbnailAsks;
    QStringList fileAsks;
    QSize lastThumbnailSize;
    int lastThumbnailQuality = -1;

private:
    // A small real JPEG, its colour from the id.
    static QByteArray jpeg(const QString &id)
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(qHash(id) % 360), 120, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return bytes;
    }

    QStringList m_order;
    QHash<QString, QList<PhotoAsset>> m_items;
    std::vector<PendingResult<bool>> m_held;
};

} // namespace nimbrel::test
