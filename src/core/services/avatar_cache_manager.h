#pragma once

// The disk cache of avatar pictures, apart from the other picture caches: keyed by the avatar's
// address, at most 3000 files, a file unused for 90 days goes. The sign-in state fills and empties
// it, lists prefetch what they load, and AvatarWidget draws from it:
//
//   AvatarCacheManager::prefetchUrls(avatarUrlsOfTheLoadedRows);   // downloads side by side
//   if (auto file = AvatarCacheManager::instance().getFileFromCache(url)) { ... }
//   co_await AvatarCacheManager::clearAll();                        // at sign-out

#include <QCoroTask>

#include "core/services/image_cache_manager.h"

#include <QString>
#include <QStringList>

namespace nimbrel {

class AvatarCacheManager {
public:
    AvatarCacheManager() = delete;

    static const ImageCacheConfig &config();
    static ImageCacheManager &instance();

    // Makes sure the picture of `url` is in the cache (downloading it when missing or stale). Every
    // failure is swallowed; an empty address does nothing.
    static QCoro::Task<> prefetch(QString url);
    // Starts prefetch() for each distinct non-empty address, in list order, without waiting.
    static void prefetchUrls(const QStringList &urls);
    // The addresses prefetchUrls() starts with, in order (empty ones and repeats dropped).
    static QStringList distinctUrls(const QStringList &urls);

    // Removes the entry of `url` and its file; false when the cache could not be changed.
    static QCoro::Task<bool> removeFile(QString url);
    // Empties the cache; false when an entry or a file stays.
    static QCoro::Task<bool> clearAll();
};

} // namespace nimbrel
