#pragma once

// What a tap on a chat picture asks of the full-screen image viewer:
//
//   if (const auto request = imageViewerRequestFor(item)) { openImageViewer(this, *request); }
//
// The viewer itself is ImagePreviewPage (image_viewer_pages.h).

#include "features/chat/providers/message_item.h"

#include <QMetaType>
#include <QString>

#include <optional>

class QWidget;

namespace nimbrel {

struct ImageViewerRequest {
    QString address; // a local path in local mode, else a network address
    bool localMode = false;
    std::optional<QString> title; // the sender's name; none when empty
    QString subtitle;             // mediaSubtitle(createdAt)

    bool operator==(const ImageViewerRequest &) const = default;
};

// The viewer for a picture message: its local copy when it is there now, else its media address;
// none when the message has no media address.
std::optional<ImageViewerRequest> imageViewerRequestFor(const MessageItem &item);

// Shows the viewer over the window of `context` (image_viewer_pages.cpp).
void openImageViewer(QWidget *context, const ImageViewerRequest &request);

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ImageViewerRequest)
