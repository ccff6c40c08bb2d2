// The sticker files and their rasterised frames go when the user clears the caches.
#include "core/services/cache_clearing.h"
#include "core/services/image_cache_manager.h"
#include "shared/widgets/sticker_cache.h"

namespace nimbrel {

NIMBREL_CACHE_CLEAR_STEP("sticker files", [](ProviderContainer &) -> QCoro::Task<bool> {
    StickerFrameCache::shared().clear();
    QCoro::Task<bool> clearing = StickerCache::manager().emptyCache();
    co_return co_await clearing;
});

} // namespace nimbrel
