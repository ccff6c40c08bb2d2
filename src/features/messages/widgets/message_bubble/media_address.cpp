/*
 * Decides, for each kind of media, whether a message's stored value is read from disk or fetched
 * from the server. The image, viewer and album functions try a known local copy first and then
 * hand the stored value to pictureSourceOf, which tests for a network address, a permitted disk
 * path and a server path in that order. The voice, file and video address functions work from the
 * stored value alone. No state is kept here, but results can change with the disk and with the
 * message's confirmation.
 */
#include "features/messages/widgets/message_bubble/media_address.h"

#include "core/services/api/api_config.h"
#include "core/services/temp_files.h"
#include "features/chat/utils/album_local_overrides.h"
#include "features/messages/widgets/album_bubble/file_presence.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

const QString kUploadsPrefix = u"/uploads"_s;

bool isNetworkValue(const QString &value)
{
    // The prefix matches both http and https addresses; the comparison is case-sensitive.
    return value.startsWith(u"http"_s);
}

// A local copy of the message's own media that is not a server path.
bool usableLocalPath(const std::optional<QString> &localPath)
{
    return localPath && !localPath->isEmpty() && !localPath->startsWith(kUploadsPrefix);
}

// A value of the image and album rows: a server address, or a file when it may be read from disk.
MediaSource pictureSourceOf(const QString &value, const MessageItem &item)
{
    if (isNetworkValue(value)) {
        return MediaSource::network(value);
    }
    // A leading slash alone does not tell a disk path from a server path. Uploads are ruled out
    // first, and whatever fails the trust check falls through to the API origin.
    if (value.startsWith(u'/') && !value.startsWith(kUploadsPrefix) && isTrustedLocalPath(value, item)) {
        return MediaSource::localFile(value);
    }
    return MediaSource::network(onApiOrigin(value));
}

bool isUnder(const QString &path, const QString &folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    // The slash added after the cleaned root keeps a sibling out: with root "/data/app",
    // "/data/app2/x" does not match. The path must already be clean when it gets here.
    const QString root = QDir::cleanPath(folder);
    return path.startsWith(root + u'/');
}

} // namespace

QString onApiOrigin(const QString &value)
{
    return value.startsWith(u'/') ? ApiConfig::apiOrigin() + value : ApiConfig::apiOrigin() + u'/' + value;
}

bool isInsideAppFolders(const QString &path)
{
    // A relative path has no fixed folder to compare against, so it is refused.
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    // Cleaning must come before the prefix tests: "/data/app/../x" becomes "/data/x" and no longer
    // counts as inside "/data/app".
    const QString clean = QDir::cleanPath(path);
    return isUnder(clean, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) ||
           isUnder(clean, QStandardPaths::writableLocation(QStandardPaths::CacheLocation)) ||
           isUnder(clean, privateTemporaryDirectory());
}

bool isTrustedLocalPath(const QString &value, const MessageItem &item)
{
    if (value.isEmpty()) {
        return false;
    }
    if (item->localPath && *item->localPath == value) {
        return true;
    }
    if (item->isMe && !item.isConfirmed()) {
        return true;
    }
    return isInsideAppFolders(value);
}

MediaSource imagePictureSource(const MessageItem &item)
{
    if (usableLocalPath(item->localPath) && fileExistsCached(*item->localPath)) {
        return MediaSource::localFile(*item->localPath);
    }
    if (!item->mediaUrl || item->mediaUrl->isEmpty()) {
        return MediaSource::none();
    }
    return pictureSourceOf(*item->mediaUrl, item);
}

std::optional<MediaSource> imageViewerSource(const MessageItem &item)
{
    if (usableLocalPath(item->localPath) && QFileInfo::exists(*item->localPath)) {
        return MediaSource::localFile(*item->localPath);
    }
    if (!item->mediaUrl) {
        return std::nullopt;
    }
    // An empty address is not treated like an absent one: the viewer still gets a source, the API
    // origin followed by "/".
    if (item->mediaUrl->isEmpty()) {
        return MediaSource::network(onApiOrigin(QString()));
    }
    return pictureSourceOf(*item->mediaUrl, item);
}

QString voicePlaybackUrl(const std::optional<QString> &mediaUrl)
{
    const QString value = mediaUrl.value_or(QString());
    return isNetworkValue(value) ? value : onApiOrigin(value);
}

std::optional<QString> fileDownloadUrl(const std::optional<QString> &mediaUrl)
{
    if (!mediaUrl) {
        return std::nullopt;
    }
    return isNetworkValue(*mediaUrl) ? *mediaUrl : onApiOrigin(*mediaUrl);
}

std::optional<QString> videoPlaybackUrl(const std::optional<QString> &mediaUrl)
{
    if (!mediaUrl || mediaUrl->isEmpty()) {
        return std::nullopt;
    }
    return ApiConfig::getMediaUrl(*mediaUrl);
}

MediaSource videoThumbnailSource(const MessageItem &item)
{
    const QString value = item->thumbnail.value_or(QString());
    if (value.isEmpty()) {
        return MediaSource::none();
    }
    if (isNetworkValue(value)) {
        return MediaSource::network(value);
    }
    if (value.startsWith(u'/') && !value.startsWith(u"/uploads/"_s) && isTrustedLocalPath(value, item)) {
        return MediaSource::localFile(value);
    }
    return MediaSource::network(ApiConfig::getMediaUrl(value));
}

MediaSource albumPictureSource(const QString &value, const MessageItem &item,
                               const AlbumLocalOverrides &overrides)
{
    if (value.isEmpty()) {
        return MediaSource::none();
    }
    // The recorded file counts only while it exists; otherwise the original value is resolved as
    // usual.
    if (const std::optional<QString> local = overrides.localPathFor(value);
        local && fileExistsCached(*local)) {
        return MediaSource::localFile(*local);
    }
    return pictureSourceOf(value, item);
}

} // namespace nimbrel
