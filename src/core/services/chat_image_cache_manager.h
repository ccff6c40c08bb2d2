#pragma once

// The one image cache of the conversations' and the moments' pictures: every cached network picture
// of chat media, the moments and the chat background loads through it, and the thumbnail warm-up of
// the message lists fills it.
//
//   const auto file = co_await ChatImageCacheManager::instance().getSingleFile(url);

#include "core/services/image_cache_manager.h"
#include "core/state/provider.h"

namespace nimbrel {

class ChatImageCacheManager {
public:
    ChatImageCacheManager() = delete;

    static const ImageCacheConfig &config();
    static ImageCacheManager &instance();
};

// The same cache as features reach it.
inline const Provider<ImageCacheManager>
    chatImageCacheProvider(Borrowed<ImageCacheManager>{&ChatImageCacheManager::instance}, "chatImageCache");

} // namespace nimbrel
