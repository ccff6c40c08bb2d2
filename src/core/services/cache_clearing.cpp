/*
 * Collects the cache clearing steps in one process-wide list and registers the common ones. The
 * registration objects add their steps during static initialisation; cacheClearSteps() later hands
 * out a copy for the caller to run.
 */
#include "core/services/cache_clearing.h"

#include "core/services/avatar_cache_manager.h"
#include "core/services/avatar_file_table.h"
#include "core/services/chat_image_cache_manager.h"
#include "core/services/image_cache_manager.h"
#include "core/services/media_file_cache.h"
#include "core/state/provider_container.h"

#include <QPixmapCache>

namespace nimbrel {
namespace {

std::vector<CacheClearStep> &cacheClearingRegistry()
{
    // Built at the first call, so a registration in another source file can add its step even if
    // that file's static objects are initialised before this one's.
    static std::vector<CacheClearStep> steps;
    return steps;
}

} // namespace

std::vector<CacheClearStep> cacheClearSteps()
{
    return cacheClearingRegistry();
}

detail::CacheClearStepRegistration::CacheClearStepRegistration(
    const char *name, std::function<QCoro::Task<bool>(ProviderContainer &)> run)
{
    cacheClearingRegistry().push_back({name, std::move(run)});
}

NIMBREL_CACHE_CLEAR_STEP("decoded pictures", [](ProviderContainer &) -> QCoro::Task<bool> {
    QPixmapCache::clear();
    co_return true;
});
NIMBREL_CACHE_CLEAR_STEP("avatars", [](ProviderContainer &container) -> QCoro::Task<bool> {
    // The remembered paths go before the files, so a view made while the files are being deleted
    // finds no path to them. Without a table the files are cleared all the same.
    if (AvatarFileTable *table = container.find(avatarFileTableProvider)) {
        table->clear();
    }
    QCoro::Task<bool> clearing = AvatarCacheManager::clearAll();
    co_return co_await clearing;
});
NIMBREL_CACHE_CLEAR_STEP("chat images", [](ProviderContainer &) -> QCoro::Task<bool> {
    QCoro::Task<bool> clearing = ChatImageCacheManager::instance().emptyCache();
    co_return co_await clearing;
});
NIMBREL_CACHE_CLEAR_STEP("media files", [](ProviderContainer &) -> QCoro::Task<bool> {
    QCoro::Task<bool> clearing = MediaFileCache::instance().clear();
    co_return co_await clearing;
});

} // namespace nimbrel
