/*
 * Describes one image cache by name, file limit, age limit and number of parallel fetches, and
 * gets the manager for it from ImageCacheManager::shared().
 */
#include "core/services/chat_image_cache_manager.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kChatImageCacheManagerMaxFiles = 5000;
constexpr std::chrono::seconds kChatImageCacheManagerStalePeriod = 180 * 24h;
constexpr int kMaxConcurrentFetches = 10;

} // namespace

const ImageCacheConfig &ChatImageCacheManager::config()
{
    // Built on the first call and then shared, so callers may keep the reference.
    static const ImageCacheConfig config{u"chat_image_cache_v1"_s, kChatImageCacheManagerMaxFiles,
                                         kChatImageCacheManagerStalePeriod, kMaxConcurrentFetches};
    return config;
}

ImageCacheManager &ChatImageCacheManager::instance()
{
    return ImageCacheManager::shared(config());
}

} // namespace nimbrel
