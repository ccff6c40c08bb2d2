/*
 * Runs the avatar pictures' disk cache as one configured instance of the shared image cache. The
 * calls that touch the cache go through instance(), so they share the limits in config();
 * prefetchUrls() filters its list and starts one independent task per address.
 */
#include "core/services/avatar_cache_manager.h"

#include "core/utils/async.h"

#include <QSet>

#include <chrono>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr int kAvatarCacheManagerMaxFiles = 3000;
constexpr std::chrono::seconds kAvatarCacheManagerStalePeriod = std::chrono::hours(24 * 90);

} // namespace

const ImageCacheConfig &AvatarCacheManager::config()
{
    static const ImageCacheConfig value{QStringLiteral("avatarCache"), kAvatarCacheManagerMaxFiles,
                                        kAvatarCacheManagerStalePeriod};
    return value;
}

ImageCacheManager &AvatarCacheManager::instance()
{
    return ImageCacheManager::shared(config());
}

QCoro::Task<> AvatarCacheManager::prefetch(QString url)
{
    if (url.isEmpty()) {
        co_return;
    }
    // Covers both starting the download and waiting for it, so that a spawned prefetch ends
    // normally whatever is thrown.
    try {
        // The answer does not matter: the file is in the cache now, or it could not be fetched.
        auto getSingleFileTask = instance().getSingleFile(url, url);
        const std::optional<CachedFile> file = co_await getSingleFileTask;
        Q_UNUSED(file)
    } catch (...) {
        // A prefetch never fails its caller.
    }
}

QStringList AvatarCacheManager::distinctUrls(const QStringList &urls)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &url : urls) {
        // The set only answers the repeat test; the list keeps the order. From a, empty, b, a
        // comes a, b.
        if (!url.isEmpty() && !seen.contains(url)) {
            seen.insert(url);
            out.append(url);
        }
    }
    return out;
}

void AvatarCacheManager::prefetchUrls(const QStringList &urls)
{
    for (const QString &url : distinctUrls(urls)) {
        // prefetch() takes the address by value, so its coroutine keeps its own copy after this
        // loop and its temporary list are gone.
        spawn(u"Avatar", prefetch(url));
    }
}

QCoro::Task<bool> AvatarCacheManager::removeFile(QString url)
{
    auto removeFileTask = instance().removeFile(url);
    co_return co_await removeFileTask;
}

QCoro::Task<bool> AvatarCacheManager::clearAll()
{
    auto emptyCacheTask = instance().emptyCache();
    co_return co_await emptyCacheTask;
}

} // namespace nimbrel
