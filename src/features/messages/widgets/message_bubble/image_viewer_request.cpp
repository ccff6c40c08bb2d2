/*
 * Builds the picture viewer's request from a chat message; imageViewerSource alone decides between
 * file and server address, and its nullopt is passed on.
 */
#include "features/messages/widgets/message_bubble/image_viewer_request.h"

#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"

namespace nimbrel {

std::optional<ImageViewerRequest> imageViewerRequestFor(const MessageItem &item)
{
    const std::optional<MediaSource> source = imageViewerSource(item);
    if (!source) {
        return std::nullopt;
    }
    ImageViewerRequest request;
    request.address = source->location;
    // The flag tells how to read the address, so both must come from the same source.
    request.localMode = source->isLocal();
    if (!item->senderName.isEmpty()) {
        request.title = item->senderName;
    }
    request.subtitle = mediaSubtitle(item->createdAt);
    return request;
}

} // namespace nimbrel
