// The decoded chat pictures and the map of fetched voice notes go when the user clears the caches
// (the notes' files are in the private temporary folder, which the clear empties itself).
#include "core/services/cache_clearing.h"
#include "core/state/provider_container.h"
#include "features/messages/widgets/message_bubble/chat_picture_cache.h"
#include "features/messages/widgets/message_bubble/voice_note_files.h"

namespace nimbrel {

NIMBREL_CACHE_CLEAR_STEP("chat pictures", [](ProviderContainer &container) -> QCoro::Task<bool> {
    container.read(chatPictureCacheProvider).clear();
    co_return true;
});
NIMBREL_CACHE_CLEAR_STEP("voice notes", [](ProviderContainer &) -> QCoro::Task<bool> {
    clearVoiceFileCache();
    co_return true;
});

} // namespace nimbrel
