#pragma once

// What the composer decides about files before it sends them: which picked or dropped file is a
// picture, a video or a plain file, whether a file is over the server's size limit, the size of a
// picture, the conversation-list preview of a media send, and where the attachment menu goes.
//
//   if (tooLarge(QFileInfo(path).size(), settings.maxImageBytes())) { ... the size dialog ... }
//   const DroppedKind kind = droppedKind(path);   // Image, Video or File

#include "features/chat/providers/chat_item.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace nimbrel {

struct PendingMedium;

// At most this many photos and videos wait to be sent.
inline constexpr int kMaxPendingMedia = 9;
inline constexpr int kAttachMenuWidth = 220; // px

// The lower-cased text after the last "." of a path; the whole path when it has none.
QString fileExtensionOf(const QString &path);
// The text after the last "/".
QString fileNameOf(const QString &path);

// Photos and videos the user may pick: pictures (jpg, jpeg, png, gif, bmp, webp, heic) and videos
// (mp4, mov, avi, mkv, webm, m4v, 3gp, flv, wmv, mpeg).
bool isPickableMedia(const QString &path);
bool isPickedVideo(const QString &path);

enum class DroppedKind { Image, Video, File };
// A dropped picture (jpg, jpeg, png, gif, webp, bmp), video (mp4, mov, avi, mkv, webm) or anything else.
DroppedKind droppedKind(const QString &path);

// More than the limit; a file of exactly the limit passes.
inline bool tooLarge(qint64 bytes, qint64 limitBytes)
{
    return bytes > limitBytes;
}

// The picture's size in pixels; none when the file cannot be read or is no picture.
std::optional<QSize> readImageSize(const QString &path);

// The size dialog's figures: the file's size in MB with one decimal, the limit with none.
QString megabytesWithOneDecimal(qint64 bytes);
QString wholeMegabytes(qint64 bytes);

// The conversation row after the pending media went out: the caption when there is one, else
// "[video]"/"[photo]" for one item and "[album]" for more; video only for one video.
struct MediaPreview {
    QString text;
    MessageItemType kind = MessageItemType::Image;
};
MediaPreview mediaSendPreview(const QList<PendingMedium> &items, const std::optional<QString> &caption);

// The attachment menu's box over an overlay of `overlay` size: from the attach button's left edge,
// pulled back inside 8 px of the right edge (but never left of 8 px), its bottom 8 px above the
// button's top.
QRect attachMenuRect(const QRect &button, const QSize &overlay, int menuHeight);

} // namespace nimbrel
