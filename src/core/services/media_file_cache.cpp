/*
 * Answers a media address with a file on disk, downloading it when needed. getOrDownload looks at
 * the disk first, then for a running download of the same file in m_downloads, and only then
 * starts one whose result later callers share. m_dir stays empty until warmup or getOrDownload has
 * made the folder, and cachedPathSync finds nothing before that. clear raises m_generation, by
 * which a download under way learns that its file must go.
 */
#include "core/services/media_file_cache.h"

#include "core/platform/plugin_registry.h"
#include "core/services/file_download.h"
#include "core/services/folder_clearing.h"
#include "core/services/temp_files.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kMediaFileCacheLogArea = u"MediaFileCache";
constexpr QStringView kFolderName = u"media_cache";
constexpr Millis kMediaFileCacheReceiveTimeout = 60s;

// A zero-byte file counts as absent, so it is fetched again instead of being handed to a player.
bool isCachedFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

} // namespace

MediaFileCache &MediaFileCache::instance()
{
    // The application object owns the cache. The QPointer turns null when the cache is deleted
    // with it, so no dangling pointer is left here.
    static QPointer<MediaFileCache> cache;
    if (!cache) {
        QString support = platform().directories().support;
        if (support.isEmpty()) {
            support = AppDirectories::standard().support;
        }
        cache = new MediaFileCache(support + u"/"_s + kFolderName.toString(), QCoreApplication::instance());
    }
    return *cache;
}

MediaFileCache::MediaFileCache(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_http(new QNetworkAccessManager(this))
{
}

MediaFileCache::~MediaFileCache() = default;

QCoro::Task<bool> MediaFileCache::warmup()
{
    co_return cacheDir().has_value();
}

std::optional<QString> MediaFileCache::cacheDir()
{
    // Set only after mkpath succeeded, so a failure is tried again on the next call, while a
    // success is not checked again.
    if (m_dir) {
        return m_dir;
    }
    if (!QDir().mkpath(m_directory)) {
        log(kMediaFileCacheLogArea, u"cannot create the cache folder "_s + m_directory);
        return std::nullopt;
    }
    m_dir = m_directory;
    return m_dir;
}

QString MediaFileCache::fileNameFor(const QString &address)
{
    // Addresses that differ only after the "?" get the same digest: a.mp4?x=1 and a.mp4?x=2 are
    // both hashed as a.mp4.
    const QString base = address.section(QLatin1Char('?'), 0, 0);
    const QByteArray digest = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest) + u"."_s + cacheFileExtension(address);
}

QString MediaFileCache::pathIn(const QString &dir, const QString &address) const
{
    return dir + u"/"_s + fileNameFor(address);
}

std::optional<QString> MediaFileCache::cachedPathSync(const QString &address) const
{
    if (!m_dir || address.isEmpty()) {
        return std::nullopt;
    }
    const QString path = pathIn(*m_dir, address);
    return isCachedFile(path) ? std::optional<QString>(path) : std::nullopt;
}

QCoro::Task<std::optional<QString>> MediaFileCache::getOrDownload(QString address)
{
    if (address.isEmpty()) {
        co_return std::nullopt;
    }
    const QUrl url(address);
    if (!isDownloadableUrl(url)) {
        log(kMediaFileCacheLogArea, u"not a web address; nothing downloaded"_s);
        co_return std::nullopt;
    }
    const std::optional<QString> dir = cacheDir();
    if (!dir) {
        co_return std::nullopt;
    }
    const QString path = pathIn(*dir, address);
    if (isCachedFile(path)) {
        co_return path;
    }
    if (const auto running = m_downloads.constFind(path); running != m_downloads.cend()) {
        // The first caller removes the entry from m_downloads when it finishes, so the wait is on
        // a copy and not on the iterator.
        const PendingResult<std::optional<QString>> shared = *running;
        co_return co_await shared;
    }

    PendingResult<std::optional<QString>> result;
    // Registered before the first suspension, so a second call for the same file cannot slip in
    // between the lookup and the download.
    m_downloads.insert(path, result);
    const auto self = lifeGuard(this);
    const quint64 generation = m_generation;
    auto downloadToFileTask = downloadToFile(*m_http, url, path, kMediaFileCacheReceiveTimeout);
    const FileDownload got = co_await downloadToFileTask;
    if (!got.ok) {
        log(kMediaFileCacheLogArea, u"download error: "_s + got.error);
    }
    std::optional<QString> answer = got.ok ? std::optional<QString>(got.path) : std::nullopt;
    // The cache may have been destroyed during the download, so members are touched only while the
    // guard holds. path and result live in the coroutine and stay usable either way.
    if (self) {
        m_downloads.remove(path);
        // A download started at generation 3 that ends after a clear() finds 4 here: its file is
        // deleted and the waiters get none too.
        if (answer && generation != m_generation) {
            QFile::remove(*answer);
            answer.reset();
        }
    }
    // Reached after failures as well, otherwise the callers sharing this result would wait
    // forever. The entry is already gone, so a new call starts afresh.
    result.complete(answer);
    co_return answer;
}

QCoro::Task<bool> MediaFileCache::clear()
{
    // Raised before the folder is looked at, so running downloads are disowned whichever way this
    // returns.
    ++m_generation;
    const QDir dir(m_directory);
    if (!dir.exists()) {
        co_return true;
    }
    // The attachments kept in a folder of their own per message go too; a file in use stays, and a
    // link is removed, never followed.
    const FolderClear cleared = clearFolderEntries(m_directory, filesInUse());
    co_return cleared.listed &&cleared.kept == 0;
}

} // namespace nimbrel
