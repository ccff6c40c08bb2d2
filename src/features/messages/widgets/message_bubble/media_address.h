#pragma once

// The media address rules: how each media view turns a message's media values into a file on this
// computer or an address on the server. One function per use; every relative server path lands on
// the API origin (ApiConfig::apiOrigin()).
//
//   const MediaSource picture = imagePictureSource(item);          // the image bubble
//   if (const auto viewer = imageViewerSource(item)) { ... }       // none: the viewer does not open
//   const QString voice = voicePlaybackUrl(item->mediaUrl);
//
// A value is read from disk only when it is the message's own local copy (`localPath`), the local
// file recorded for an uploaded album item, a file inside the application's own folders, or the
// media of the user's own message that the server has not confirmed yet (a local echo). Any other
// value starting with "/" is a path on the server: a message from someone else cannot make this
// computer show its local files.

#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/media_source.h"

#include <QString>

#include <optional>

namespace nimbrel {

class AlbumLocalOverrides;

// The API origin followed by the value, with a "/" between them unless the value starts with one.
QString onApiOrigin(const QString &value);

// Whether the path lies inside the application's data, cache or private temporary folder.
bool isInsideAppFolders(const QString &path);
// Whether a "/" value of this message may be read from disk (see above).
bool isTrustedLocalPath(const QString &value, const MessageItem &item);

// The image bubble's picture: the local copy when it is there (fileExistsCached), else the media
// address; none without one.
MediaSource imagePictureSource(const MessageItem &item);
// What the image viewer opens: the local copy when it is there now (a fresh look at the disk), else
// the media address; none when the message has no media address at all.
std::optional<MediaSource> imageViewerSource(const MessageItem &item);
// The voice note's address on the server (an absent value counts as empty).
QString voicePlaybackUrl(const std::optional<QString> &mediaUrl);
// The file's download address; none when the message has no address.
std::optional<QString> fileDownloadUrl(const std::optional<QString> &mediaUrl);
// The video's playback address (ApiConfig::getMediaUrl); none for an absent or empty value.
std::optional<QString> videoPlaybackUrl(const std::optional<QString> &mediaUrl);
// The video's poster picture; none without a thumbnail.
MediaSource videoThumbnailSource(const MessageItem &item);
// One picture or poster of an album: the local file recorded for the address when it is there,
// else the value by the rules above; none for an empty value.
MediaSource albumPictureSource(const QString &value, const MessageItem &item,
                               const AlbumLocalOverrides &overrides);

} // namespace nimbrel
