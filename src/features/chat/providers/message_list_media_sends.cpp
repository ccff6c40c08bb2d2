// The user's own stickers, pictures, videos, voice notes, files and albums: a local copy at once,
// then the uploads, then the message that names the uploaded files. Nothing here is queued: a send
// that cannot reach the server leaves its copy failed.

#include "features/chat/providers/message_list_provider.h"

#include "core/services/api/api_client.h"
#include "core/services/api/chat_service.h"
#include "core/services/image_compress_util.h"
#include "core/services/temp_files.h"
#include "core/services/video_thumbnailer.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "features/chat/utils/album_content.h"
#include "features/chat/utils/album_local_overrides.h"
#include "features/real_name/providers/real_name_gate.h"
#include "features/stickers/models/sticker.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Area names handed to log, so a failed send can be found by kind. The views point at string
// literals, which live for the whole run, so keeping them as constants leaves nothing dangling.
constexpr QStringView kStickerArea = u"Sticker";
constexpr QStringView kImageArea = u"Image";
constexpr QStringView kVoiceArea = u"Voice";
constexpr QStringView kFileArea = u"File";
constexpr QStringView kAlbumArea = u"Album";
constexpr QStringView kMessageArea = u"Message";
// The name of the form part that carries the file's bytes in uploads made through uploadFile. The
// constant below happens to hold the same text but serves another purpose: it stands in for a file
// name that has nothing usable left.
constexpr QStringView kFilePart = u"file";
constexpr QStringView kFallbackFileName = u"file";
constexpr qint64 kMessageListMediaSendsMicrosPerMilli = 1000;

// One row of the table below. The extension has to be written in lower case and without a dot,
// because the lookup compares it exactly with what extensionOf returns.
struct MimeEntry {
    QStringView ext;
    QStringView type;
};
// Newer office formats travel under the older formats' types.
constexpr MimeEntry kMimeTypes[] = {
    {u"jpg", u"image/jpeg"},
    {u"jpeg", u"image/jpeg"},
    {u"png", u"image/png"},
    {u"gif", u"image/gif"},
    {u"webp", u"image/webp"},
    {u"heic", u"image/heic"},
    {u"mp4", u"video/mp4"},
    {u"mov", u"video/quicktime"},
    {u"pdf", u"application/pdf"},
    {u"doc", u"application/msword"},
    {u"docx", u"application/msword"},
    {u"xls", u"application/vnd.ms-excel"},
    {u"xlsx", u"application/vnd.ms-excel"},
    {u"ppt", u"application/vnd.ms-powerpoint"},
    {u"pptx", u"application/vnd.ms-powerpoint"},
    {u"zip", u"application/zip"},
    {u"rar", u"application/x-rar-compressed"},
};
// Used for an extension the table lacks: "txt" has no row, so a text file is sent under this type.
constexpr QStringView kDefaultMimeType = u"application/octet-stream";

// Exception texts are bytes, read here as UTF-8 so they can be joined to the log lines.
QString messageListMediaSendsErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The extension of a file name, lower case: what follows its last "."; the whole name when it has
// none. A path counts by its last part.
QString extensionOf(const QString &name)
{
    // Cutting at the last "/" first keeps a dot in a folder name from counting: "/a/b.c/README"
    // gives "readme", not "c/readme".
    const QString fileName = name.section(u'/', -1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Case is folded here because the type table is matched exactly. "photo.JPG" gives "jpg",
    // "archive.tar.gz" gives "gz", and a name ending in "." gives an empty text.
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

// A video's media type: the table's when it names a video type ("mov" is "video/quicktime"), else
// "video/" and the extension.
QString videoMimeType(const QString &ext)
{
    const QString known = MessageListNotifier::mimeTypeForExtension(ext);
    // The table's answer counts when it is a video type. For "mkv" the lookup falls back to the
    // general binary type, which does not start with "video/", so the result is "video/mkv".
    return known.startsWith(u"video/") ? known : u"video/"_s + ext;
}

// The name a file is uploaded under: the name the user sees, without anything that could make the
// server's side read it as a path or break the form's header.
QString uploadNameOf(const QString &displayName)
{
    QString name;
    name.reserve(displayName.size());
    for (const QChar c : displayName) {
        // Both kinds of slash go, as do control characters such as line breaks and tabs. Dropping
        // them one by one keeps the rest of the name readable: "../a.txt" becomes "..a.txt".
        if (c != u'/' && c != u'\\' && c.category() != QChar::Other_Control) {
            name.append(c);
        }
    }
    // Trimming comes after the filter because dropping a character can bring a space to the edge:
    // "/ a.txt" is first " a.txt", then "a.txt".
    name = name.trimmed();
    // A name made up of removed characters and spaces ends up empty, and "." or ".." mean folders
    // in a path, so these three cases take the fallback name.
    return name.isEmpty() || name == u"." || name == u".." ? kFallbackFileName.toString() : name;
}

// Milliseconds since the epoch, as text, for the names of single uploads. Two calls within one
// millisecond give the same text, so albums, which upload several items in a row, use microsStamp
// instead.
QString millisStamp()
{
    return QString::number(clock().nowMs());
}

// Microseconds since the epoch as the clock tells them; never the same twice in a process, so the
// items of one album, uploaded within one millisecond, keep apart.
QString microsStamp()
{
    static qint64 last = 0;
    // The clock counts whole milliseconds, so the extra digits come from counting up. At 5 ms the
    // first call gives 5000; a second call in that millisecond gives max(5001, 5000), so 5001. If
    // the clock steps back, the stamps still go on from the last one.
    last = std::max(last + 1, clock().nowMs() * kMessageListMediaSendsMicrosPerMilli);
    return QString::number(last);
}

// Turns a caption of spaces alone into no caption, so the message carries no text instead of a
// blank one. Running it on its own result changes nothing, which matters for a one-item album,
// whose caption passes through here twice.
std::optional<QString> trimmedCaption(const std::optional<QString> &caption)
{
    if (!caption) {
        return std::nullopt;
    }
    QString trimmed = caption->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
}

// True for an existing regular file; a folder, a missing path or an empty path gives false. The
// sends check this just before uploading, so a file that has gone ends in a failed copy or a
// skipped album item, not in an upload.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// An upload that went through: the stored file's address and the reply's data.
struct Uploaded {
    QString url;
    // The whole reply is kept beside the address because a voice note also reads its "size" from
    // it.
    Json data;
};

// The uploaded file of a reply with code 0 and data; none otherwise. A "url" that is not text is an
// error of the server's.
std::optional<Uploaded> uploadedOf(const ApiResponse<Json> &reply)
{
    // A refusal by the server returns none, which callers handle where they stand, while a
    // malformed success throws and lands in the nearest handler. Callers rely on that difference,
    // so the two cases should stay apart.
    if (!reply.isSuccess() || !reply.data) {
        return std::nullopt;
    }
    const auto url = reply.data->find("url");
    // Past this check the data is known to be an object with a text "url", so callers may look up
    // further fields in it without testing its shape again.
    if (!reply.data->is_object() || url == reply.data->end() || !url->is_string()) {
        throw std::runtime_error("the upload reply has no \"url\" text");
    }
    return Uploaded{QString::fromStdString(url->get<std::string>()), *reply.data};
}

// Uploads one file as a multipart form, with one optional text field beside it. The parameters are
// taken by value because the coroutine outlives the call expression: references to the temporary
// names built by the callers could dangle once it suspends.
QCoro::Task<ApiResponse<Json>> uploadFile(QPointer<ApiClient> api, QString endpoint, QString path,
                                          QString name,
                                          std::optional<std::pair<QString, QString>> field = std::nullopt)
{
    // The client can be destroyed while a send waits on an earlier step, such as compressing. The
    // code -1 makes this an unsuccessful reply, so callers treat it like an upload the server
    // refused and need no separate path.
    if (!api) {
        co_return ApiResponse<Json>::failure(-1, u"the client has ended"_s);
    }
    MultipartForm form;
    form.addFile(kFilePart.toString(), path, name);
    if (field) {
        form.addField(field->first, field->second);
    }
    auto uploading = api->upload(endpoint, std::move(form));
    co_return co_await uploading;
}

} // namespace

// Looks the extension up row by row and returns the matching type, or the general binary type. The
// match is exact, so the argument must be lower case without a dot: "jpg" finds "image/jpeg",
// while "JPG" or ".jpg" would get the fallback.
QString MessageListNotifier::mimeTypeForExtension(const QString &ext)
{
    const auto *entry = std::find_if(std::begin(kMimeTypes), std::end(kMimeTypes),
                                     [&ext](const MimeEntry &e) { return e.ext == ext; });
    return (entry == std::end(kMimeTypes) ? kDefaultMimeType : entry->type).toString();
}

// The last step shared by the sends here. It posts the content under tempId, then either marks the
// local copy failed or turns it into the sent message through sentForm, which lets each kind
// decide which fields change. Exceptions are not caught here; they reach the caller's handler,
// which marks the copy failed. The notifier must be alive at the call, since its members are read
// before the first wait.
QCoro::Task<> MessageListNotifier::postMediaMessage(
    QString tempId, wire::MessageContent content, qint64 type, std::optional<wire::ReplyInfo> replyTo,
    std::function<MessageItem(const MessageItem &, const wire::Message &)> sentForm)
{
    const QPointer<MessageListNotifier> self(this);
    auto sending = m_chatService->sendMessage(m_chatId, tempId, std::move(content), type, std::move(replyTo));
    const ApiResponse<wire::Message> reply = co_await sending;
    // The notifier may have been destroyed or unmounted during the request. This has to come
    // before any use of a member, or the code below would touch a dead object.
    if (!self || !self->mounted()) {
        co_return;
    }
    if (!reply.isSuccess() || !reply.data) {
        // Called without a status, this is how the sends here leave their copy failed.
        updateMessageStatus(tempId);
        co_return;
    }
    const wire::Message &sent = *reply.data;
    // Matches the copy by its temporary id and passes along the server's id. The lambda's
    // reference to the reply holds because the reply lives in this coroutine's frame.
    reconcileSentMessage(tempId, sent.msgId, [&](const MessageItem &item) { return sentForm(item, sent); });
}

// --- stickers -------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendStickerMessage(Sticker sticker, std::optional<ReplyInfo> replyTo)
{
    // A true guard stops the send before anything is shown, so a blocked user gets no failed copy.
    // The other sends open with the same test.
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    // This id ties the steps together: the shown copy, the posted message, and any later status
    // change or reconciliation must all use the same value.
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::Sticker;
    // The text of the copy is the sticker's name, or its emoji when it has no name.
    fields.content = sticker.name.isEmpty() ? sticker.emoji : sticker.name;
    fields.mediaUrl = sticker.url;
    if (replyTo) {
        fields.replyTo = std::make_shared<const ReplyInfo>(*replyTo);
    }
    showEcho(MessageItem(std::move(fields)));

    // Taken before the first wait, while the object is certainly alive. After a wait, "this" may
    // point to a destroyed object, and this pointer is what tells.
    const QPointer<MessageListNotifier> self(this);
    try {
        wire::MessageContent content;
        // The numeric ids travel as decimal text, so pack 12 is sent as "12". The values are given
        // by position, so their order must follow the fields of the wire type.
        content.sticker = wire::StickerContent{QString::number(sticker.packId),
                                               QString::number(sticker.id),
                                               sticker.url,
                                               sticker.emoji,
                                               sticker.name,
                                               sticker.format};
        std::optional<wire::ReplyInfo> wireReply;
        if (replyTo) {
            // The copy holds the app's form of the reply, while the request needs the wire form,
            // hence the conversion.
            wireReply = wireReplyOf(*replyTo);
        }
        // Captured by reference in the lambda below. That holds because this coroutine waits for
        // the posting to finish, so its frame, with this text in it, outlives the lambda's use.
        const QString localUrl = sticker.url;
        auto posting = postMediaMessage(
            tempId, std::move(content), wire::WireMessageType::kSticker, std::move(wireReply),
            [&localUrl](const MessageItem &item, const wire::Message &sent) {
                // The server's address of the sticker, else the one sent.
                const QString url = sent.content.sticker && !sent.content.sticker->url.isEmpty()
                                        ? sent.content.sticker->url
                                        : localUrl;
                return item.copyWith({.mediaUrl = url, .status = MessageStatus::Sent, .seq = sent.seq});
            });
        co_await posting;
    } catch (const std::exception &e) {
        log(kStickerArea, u"Send error: "_s + messageListMediaSendsErrorText(e));
        // An exception may arrive after the notifier is gone, so it is tested before the status is
        // set. The log line above needs no such test because it uses no member.
        if (self && self->mounted()) {
            updateMessageStatus(tempId);
        }
    }
}

// --- pictures -------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendImageMessage(QString path, std::optional<qint64> width,
                                                    std::optional<qint64> height,
                                                    std::optional<QString> caption)
{
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    // Cleaned before the copy is built, so the copy and the posted message carry the same caption.
    // With no caption, the copy's content is an empty text while the message's text stays unset.
    const std::optional<QString> text = trimmedCaption(caption);
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::Image;
    fields.content = text.value_or(QString());
    fields.mediaUrl = path;
    fields.localPath = path;
    fields.width = width;
    fields.height = height;
    showEcho(MessageItem(std::move(fields)));

    const QPointer<MessageListNotifier> self(this);
    // Read now, while the provider reference is usable, and kept as a guarded pointer because the
    // client may end during the waits. uploadFile tests it.
    const QPointer<ApiClient> api(&m_ref.read(apiClientProvider));
    const auto alive = [&self] { return self && self->mounted(); };
    try {
        auto compressing = ImageCompressUtil::compressImage(path);
        const QString upload = co_await compressing;
        if (!alive()) {
            co_return;
        }
        // Covers a missing picture as well as a compression that left no file. The copy is already
        // on screen by now, so it has to be marked failed and not just abandoned.
        if (!isFile(upload)) {
            updateMessageStatus(tempId);
            co_return;
        }
        // Size and extension come from the file that is uploaded, not the one picked, since
        // compression may change both. The upload name and the media type follow from this
        // extension.
        const qint64 size = QFileInfo(upload).size();
        const QString ext = extensionOf(upload);
        auto uploading =
            uploadFile(api, u"/upload/image"_s, upload, u"image_"_s + millisStamp() + u'.' + ext);
        const ApiResponse<Json> uploadReply = co_await uploading;
        if (!alive()) {
            co_return;
        }
        const std::optional<Uploaded> uploaded = uploadedOf(uploadReply);
        if (!uploaded) {
            log(kImageArea, u"Upload failed: "_s + uploadReply.message.value_or(QString()));
            updateMessageStatus(tempId);
            co_return;
        }
        wire::MessageContent content;
        content.text = text;
        content.media = wire::MediaInfo{.url = uploaded->url,
                                        .width = width,
                                        .height = height,
                                        .size = size,
                                        .mimeType = mimeTypeForExtension(ext)};
        auto posting =
            postMediaMessage(tempId, std::move(content), wire::WireMessageType::kImage, std::nullopt,
                             [&](const MessageItem &item, const wire::Message &sent) {
                                 // The copy moves from the local path to the server's address and
                                 // takes the uploaded size. Capturing the locals by reference
                                 // works because this frame stays suspended until the posting
                                 // ends.
                                 return item.copyWith({.mediaUrl = uploaded->url,
                                                       .mediaSize = size,
                                                       .status = MessageStatus::Sent,
                                                       .seq = sent.seq});
                             });
        co_await posting;
    } catch (const std::exception &e) {
        log(kImageArea, u"Send error: "_s + messageListMediaSendsErrorText(e));
        if (alive()) {
            updateMessageStatus(tempId);
        }
    }
}

// --- videos ---------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendVideoMessage(QString path, VideoDetails details)
{
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    const std::optional<QString> text = trimmedCaption(details.caption);
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QPointer<MessageListNotifier> self(this);
    const auto alive = [&self] { return self && self->mounted(); };

    std::optional<QString> localThumbnail;
    if (!path.isEmpty()) {
        auto making = m_ref.read(videoThumbnailerProvider)
                          .thumbnail({.videoPath = path,
                                      .folder = privateTemporaryDirectory(),
                                      .maxWidth = kVideoThumbnailWidth,
                                      .quality = kVideoThumbnailQuality});
        const VideoThumbnailResult made = co_await making;
        // No copy exists yet, so when the notifier has gone there is nothing to mark and the send
        // just ends.
        if (!alive()) {
            co_return;
        }
        // A missing thumbnail does not stop the send: the video is shown and posted without one.
        if (made.path.isEmpty()) {
            log(kMessageArea, u"Failed to generate video thumbnail: "_s + made.error);
        } else {
            localThumbnail = made.path;
        }
    }
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::Video;
    fields.content = text.value_or(QString());
    fields.mediaUrl = path;
    fields.localPath = path;
    fields.thumbnail = localThumbnail;
    fields.width = details.width;
    fields.height = details.height;
    fields.duration = details.duration;
    showEcho(MessageItem(std::move(fields)));

    const QPointer<ApiClient> api(&m_ref.read(apiClientProvider));
    try {
        if (!isFile(path)) {
            updateMessageStatus(tempId);
            co_return;
        }
        const qint64 size = QFileInfo(path).size();
        const QString ext = extensionOf(path);
        auto uploading = uploadFile(api, u"/upload/video"_s, path, u"video_"_s + millisStamp() + u'.' + ext);
        const ApiResponse<Json> uploadReply = co_await uploading;
        if (!alive()) {
            co_return;
        }
        const std::optional<Uploaded> uploaded = uploadedOf(uploadReply);
        if (!uploaded) {
            updateMessageStatus(tempId);
            co_return;
        }
        std::optional<QString> thumbnailUrl;
        if (localThumbnail && isFile(*localThumbnail)) {
            // A handler of its own keeps a thumbnail problem from failing a video that is already
            // uploaded. Without it, an exception here would reach the outer handler and mark the
            // copy failed. A refused thumbnail likewise leaves thumbnailUrl unset.
            try {
                auto posting = uploadFile(api, u"/upload/image"_s, *localThumbnail,
                                          u"thumb_"_s + millisStamp() + u".jpg"_s);
                const ApiResponse<Json> thumbReply = co_await posting;
                if (const std::optional<Uploaded> poster = uploadedOf(thumbReply)) {
                    thumbnailUrl = poster->url;
                }
            } catch (const std::exception &e) {
                log(kMessageArea,
                    u"Failed to upload video thumbnail: "_s + messageListMediaSendsErrorText(e));
            }
            // Placed after the inner handler so that it covers both outcomes of the wait: an
            // upload that returned and one that threw.
            if (!alive()) {
                co_return;
            }
        }
        wire::MessageContent content;
        content.text = text;
        // Given by position: address, thumbnail, width, height, duration, size, type. Several
        // neighbours are numbers, so swapping two of them could still compile and send wrong
        // values.
        content.media = wire::MediaInfo{uploaded->url,    thumbnailUrl, details.width,     details.height,
                                        details.duration, size,         videoMimeType(ext)};
        auto posting =
            postMediaMessage(tempId, std::move(content), wire::WireMessageType::kVideo, std::nullopt,
                             [&](const MessageItem &item, const wire::Message &sent) {
                                 return item.copyWith({.mediaUrl = uploaded->url,
                                                       .thumbnail = thumbnailUrl,
                                                       .mediaSize = size,
                                                       .status = MessageStatus::Sent,
                                                       .seq = sent.seq});
                             });
        co_await posting;
    } catch (const std::exception &) {
        if (alive()) {
            updateMessageStatus(tempId);
        }
    }
}

// --- voice notes ----------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendVoiceMessage(QString path, qint64 durationMs)
{
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::Voice;
    fields.mediaUrl = path;
    fields.duration = durationMs;
    showEcho(MessageItem(std::move(fields)));

    const QPointer<MessageListNotifier> self(this);
    const QPointer<ApiClient> api(&m_ref.read(apiClientProvider));
    const auto alive = [&self] { return self && self->mounted(); };
    try {
        if (!isFile(path)) {
            updateMessageStatus(tempId);
            co_return;
        }
        auto uploading = uploadFile(api, u"/upload/voice"_s, path, u"voice_"_s + millisStamp() + u".m4a"_s,
                                    std::pair{u"duration"_s, QString::number(durationMs)});
        const ApiResponse<Json> uploadReply = co_await uploading;
        if (!alive()) {
            co_return;
        }
        const std::optional<Uploaded> uploaded = uploadedOf(uploadReply);
        if (!uploaded) {
            log(kVoiceArea, u"Upload failed: "_s + uploadReply.message.value_or(QString()));
            updateMessageStatus(tempId);
            co_return;
        }
        // The size comes from the upload reply here, not from the local file as in the other
        // uploads. A field that is absent or not a whole number gives 0, so a reply without it
        // does not stop the send.
        const auto sizeField = uploaded->data.find("size");
        const qint64 size = sizeField != uploaded->data.end() && sizeField->is_number_integer()
                                ? sizeField->get<qint64>()
                                : 0;
        wire::MessageContent content;
        content.voice = wire::VoiceInfo{uploaded->url, durationMs, size};
        auto posting =
            postMediaMessage(tempId, std::move(content), wire::WireMessageType::kVoice, std::nullopt,
                             [&](const MessageItem &item, const wire::Message &sent) {
                                 return item.copyWith({.mediaUrl = uploaded->url,
                                                       .mediaSize = size,
                                                       .status = MessageStatus::Sent,
                                                       .seq = sent.seq});
                             });
        co_await posting;
    } catch (const std::exception &e) {
        log(kVoiceArea, u"Send error: "_s + messageListMediaSendsErrorText(e));
        if (alive()) {
            updateMessageStatus(tempId);
        }
    }
}

// --- files ----------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendFileMessage(QString path, QString displayName)
{
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    // Measured before the copy is shown so the copy can state a size at once. For a missing file
    // it is 0, and the check further down then marks that copy failed.
    const qint64 size = isFile(path) ? QFileInfo(path).size() : 0;
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::File;
    fields.mediaUrl = path;
    fields.mediaSize = size;
    fields.fileName = displayName;
    showEcho(MessageItem(std::move(fields)));

    const QPointer<MessageListNotifier> self(this);
    const QPointer<ApiClient> api(&m_ref.read(apiClientProvider));
    const auto alive = [&self] { return self && self->mounted(); };
    try {
        if (!isFile(path)) {
            updateMessageStatus(tempId);
            co_return;
        }
        auto uploading = uploadFile(api, u"/upload/file"_s, path, uploadNameOf(displayName));
        const ApiResponse<Json> uploadReply = co_await uploading;
        if (!alive()) {
            co_return;
        }
        const std::optional<Uploaded> uploaded = uploadedOf(uploadReply);
        if (!uploaded) {
            log(kFileArea, u"Upload failed: "_s + uploadReply.message.value_or(QString()));
            updateMessageStatus(tempId);
            co_return;
        }
        wire::MessageContent content;
        // The type follows the shown name, not the path, as the local file may be named
        // differently. "Report.DOCX" gives "docx", which the table maps to "application/msword".
        content.file =
            wire::FileInfo{uploaded->url, displayName, size, mimeTypeForExtension(extensionOf(displayName))};
        auto posting = postMediaMessage(
            tempId, std::move(content), wire::WireMessageType::kFile, std::nullopt,
            [&](const MessageItem &item, const wire::Message &sent) {
                return item.copyWith(
                    {.mediaUrl = uploaded->url, .status = MessageStatus::Sent, .seq = sent.seq});
            });
        co_await posting;
    } catch (const std::exception &e) {
        log(kFileArea, u"Send error: "_s + messageListMediaSendsErrorText(e));
        if (alive()) {
            updateMessageStatus(tempId);
        }
    }
}

// --- albums ---------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendMediaAlbumMessage(QList<AlbumInputItem> items,
                                                         std::optional<QString> caption)
{
    if (items.isEmpty() || m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    const std::optional<QString> text = trimmedCaption(caption);
    // One item goes out as an ordinary picture or video message. The called send makes its own
    // temporary id and copy and runs the gate test again, so nothing may be shown before this
    // branch.
    if (items.size() == 1) {
        // The reference stays valid across the wait because the list is a by-value parameter held
        // in this coroutine's frame.
        const AlbumInputItem &only = items.first();
        if (only.isVideo) {
            auto single = sendVideoMessage(only.path, {only.width, only.height, only.duration, text});
            co_await single;
        } else {
            auto single = sendImageMessage(only.path, only.width, only.height, text);
            co_await single;
        }
        co_return;
    }

    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QPointer<MessageListNotifier> self(this);
    const auto alive = [&self] { return self && self->mounted(); };
    const QString folder = privateTemporaryDirectory();
    VideoThumbnailer *thumbnailer = &m_ref.read(videoThumbnailerProvider);
    // Made one after another, before the album shows.
    QHash<qsizetype, QString> thumbnails;
    // Results are keyed by the item's position because pictures, and videos whose thumbnail
    // failed, have no entry. For picture, video, picture the map holds at most the key 1, and
    // later lookups must use the same index.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isVideo) {
            continue;
        }
        auto making = thumbnailer->thumbnail({.videoPath = items[i].path,
                                              .folder = folder,
                                              .maxWidth = kAlbumThumbnailWidth,
                                              .quality = kAlbumThumbnailQuality});
        const VideoThumbnailResult made = co_await making;
        if (!alive()) {
            co_return;
        }
        if (!made.path.isEmpty()) {
            thumbnails.insert(i, made.path);
        }
    }
    AlbumContent local{.caption = text};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AlbumInputItem &item = items[i];
        // The copy's entries point at local files, so the album can be drawn before anything is
        // uploaded. This content is replaced as a whole once the server accepts the message.
        local.items.append(
            {.url = item.path,
             .thumb = thumbnails.contains(i) ? std::optional<QString>(thumbnails.value(i)) : std::nullopt,
             .w = item.width,
             .h = item.height,
             .video = item.isVideo,
             .dur = item.duration});
    }
    MessageItem::Fields fields = echoFields(tempId);
    fields.type = MessageItemType::Album;
    fields.content = local.encode();
    // An album is stored only once it is sent.
    showEcho(MessageItem(std::move(fields)), false);

    const QPointer<ApiClient> api(&m_ref.read(apiClientProvider));
    // Links uploaded addresses to the local files they came from. The pointer is plain, so keep
    // each use behind an alive test made after the latest wait, as below.
    AlbumLocalOverrides *overrides = &m_ref.read(albumLocalOverridesProvider);
    try {
        QList<wire::MediaInfo> entries;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const AlbumInputItem &item = items[i];
            if (item.isVideo) {
                // A missing video is skipped and does not fail the album: with three items and the
                // second gone, two are sent.
                if (!isFile(item.path)) {
                    continue;
                }
                const qint64 size = QFileInfo(item.path).size();
                const QString ext = extensionOf(item.path);
                auto uploading =
                    uploadFile(api, u"/upload/video"_s, item.path, u"video_"_s + microsStamp() + u'.' + ext);
                const ApiResponse<Json> reply = co_await uploading;
                if (!alive()) {
                    co_return;
                }
                const std::optional<Uploaded> uploaded = uploadedOf(reply);
                if (!uploaded) {
                    continue;
                }
                overrides->insert(uploaded->url, item.path);
                std::optional<QString> thumbnailUrl;
                // For an item with no thumbnail the lookup gives an empty text, which isFile
                // rejects, so the video is added with no poster address.
                if (const QString thumbnail = thumbnails.value(i); isFile(thumbnail)) {
                    auto posting = uploadFile(api, u"/upload/image"_s, thumbnail,
                                              u"thumb_"_s + microsStamp() + u".jpg"_s);
                    const ApiResponse<Json> thumbReply = co_await posting;
                    if (!alive()) {
                        co_return;
                    }
                    if (const std::optional<Uploaded> poster = uploadedOf(thumbReply)) {
                        thumbnailUrl = poster->url;
                        overrides->insert(poster->url, thumbnail);
                    }
                }
                entries.append(wire::MediaInfo{uploaded->url, thumbnailUrl, item.width, item.height,
                                               item.duration, size, videoMimeType(ext)});
                continue;
            }
            // As with a single picture, the compressed file is what gets uploaded, and its size
            // and extension describe the entry.
            auto compressing = ImageCompressUtil::compressImage(item.path);
            const QString upload = co_await compressing;
            if (!alive()) {
                co_return;
            }
            if (!isFile(upload)) {
                continue;
            }
            const qint64 size = QFileInfo(upload).size();
            const QString ext = extensionOf(upload);
            auto uploading =
                uploadFile(api, u"/upload/image"_s, upload, u"image_"_s + microsStamp() + u'.' + ext);
            const ApiResponse<Json> reply = co_await uploading;
            if (!alive()) {
                co_return;
            }
            const std::optional<Uploaded> uploaded = uploadedOf(reply);
            if (!uploaded) {
                continue;
            }
            // Points at the picture the user picked, not at the compressed copy that was uploaded.
            overrides->insert(uploaded->url, item.path);
            entries.append(wire::MediaInfo{.url = uploaded->url,
                                           .width = item.width,
                                           .height = item.height,
                                           .size = size,
                                           .mimeType = mimeTypeForExtension(ext)});
        }
        // Reached when every item was skipped. There is nothing to post, so the copy is marked
        // failed.
        if (entries.isEmpty()) {
            updateMessageStatus(tempId);
            co_return;
        }
        wire::MessageContent content;
        content.text = text;
        // Copied, not moved, because the next step encodes the same entries.
        content.medias = entries;
        // The content the copy takes on success: the same album, now with server addresses and
        // without the items that were left out. It is built before posting so that the lambda can
        // simply assign it.
        const QString sentContent = encodeAlbumContent(text, entries);
        auto posting = postMediaMessage(
            tempId, std::move(content), wire::WireMessageType::kAlbum, std::nullopt,
            [&](const MessageItem &item, const wire::Message &sent) {
                return item.copyWith(
                    {.content = sentContent, .status = MessageStatus::Sent, .seq = sent.seq});
            });
        co_await posting;
    } catch (const std::exception &e) {
        log(kAlbumArea, u"Send media album error: "_s + messageListMediaSendsErrorText(e));
        if (alive()) {
            updateMessageStatus(tempId);
        }
    }
}

} // namespace nimbrel
