/*
 * Converts message bodies and their attachments between JSON and structs in both directions.
 * MessageContent is the outer type: its fromJson and toJson delegate each attachment to that
 * attachment's own pair of methods. On reading, a JsonReader gathers failures and finish makes the
 * result; writing has no failure path of its own. Both directions spell out the key names
 * separately, so a renamed key has to be changed in both.
 */
#include "core/services/api/models/message_content.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel::wire {

std::optional<MediaInfo> MediaInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("media"));
    MediaInfo m;
    m.url = r.string("url");
    m.thumbnail = r.optString("thumbnail");
    m.width = r.optInt("width");
    m.height = r.optInt("height");
    m.duration = r.optInt("duration");
    m.size = r.integer("size");
    m.mimeType = r.string("mime_type");
    return finish(r, std::move(m), error);
}

Json MediaInfo::toJson() const
{
    Json j = Json::object();
    j["url"] = url;
    // Optional fields are written only when set, so an unknown value stays absent instead of
    // turning into null or 0. The test is for presence: a width of 0 that was set is still
    // written.
    if (thumbnail) {
        j["thumbnail"] = *thumbnail;
    }
    if (width) {
        j["width"] = *width;
    }
    if (height) {
        j["height"] = *height;
    }
    if (duration) {
        j["duration"] = *duration;
    }
    // Not optional, so size and type are always written, even as 0 and an empty text.
    j["size"] = size;
    j["mime_type"] = mimeType;
    return j;
}

std::optional<FileInfo> FileInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("file"));
    FileInfo f;
    f.url = r.string("url");
    f.name = r.string("name");
    f.size = r.integer("size");
    f.mimeType = r.string("mime_type");
    return finish(r, std::move(f), error);
}

Json FileInfo::toJson() const
{
    Json j = Json::object();
    j["url"] = url;
    j["name"] = name;
    j["size"] = size;
    j["mime_type"] = mimeType;
    return j;
}

std::optional<VoiceInfo> VoiceInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("voice"));
    VoiceInfo v;
    v.url = r.string("url");
    v.duration = r.integer("duration");
    v.size = r.integer("size");
    return finish(r, std::move(v), error);
}

// The duration is a plain number here, not optional as in MediaInfo, so a voice note always
// carries the key.
Json VoiceInfo::toJson() const
{
    Json j = Json::object();
    j["url"] = url;
    j["duration"] = duration;
    j["size"] = size;
    return j;
}

std::optional<StickerContent> StickerContent::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("sticker"));
    StickerContent s;
    s.packId = anyText(object, "pack_id");
    s.stickerId = anyText(object, "sticker_id");
    s.url = r.string("url");
    s.emoji = r.string("emoji");
    s.name = r.string("name");
    s.format = r.string("format");
    return finish(r, std::move(s), error);
}

Json StickerContent::toJson() const
{
    Json j = Json::object();
    j["pack_id"] = packId;
    j["sticker_id"] = stickerId;
    j["url"] = url;
    j["emoji"] = emoji;
    j["name"] = name;
    j["format"] = format;
    return j;
}

std::optional<ContactCardInfo> ContactCardInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("contact"));
    ContactCardInfo c;
    c.userId = r.string("user_id");
    c.nickname = r.string("nickname");
    c.username = r.optString("username");
    c.avatar = r.optString("avatar");
    c.bio = r.optString("bio");
    c.nicknameColor = r.optString("nickname_color");
    c.emojiAvatar = r.optString("emoji_avatar");
    return finish(r, std::move(c), error);
}

Json ContactCardInfo::toJson() const
{
    Json j = Json::object();
    j["user_id"] = userId;
    j["nickname"] = nickname;
    // Captures j by reference to add to the object being built. A value that is set but empty is
    // still written; only an unset one is left out.
    const auto putIfSet = [&j](const char *key, const std::optional<QString> &value) {
        if (value) {
            j[key] = *value;
        }
    };
    putIfSet("username", username);
    putIfSet("avatar", avatar);
    putIfSet("bio", bio);
    putIfSet("nickname_color", nicknameColor);
    putIfSet("emoji_avatar", emojiAvatar);
    return j;
}

std::optional<MessageContent> MessageContent::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("content"));
    MessageContent c;
    c.text = r.optString("text");
    c.media = nested<MediaInfo>(r, "media");
    // Stays unset when there is no list, so that toJson can tell no album from an empty one.
    c.medias = nestedList<MediaInfo>(r, "medias");
    c.voice = nested<VoiceInfo>(r, "voice");
    c.file = nested<FileInfo>(r, "file");
    c.contact = nested<ContactCardInfo>(r, "contact");
    // Only a JSON object is handed to the sticker reader. With "sticker":"x" the field stays unset
    // and the shared reader is not touched, so the rest of the content can still be read. The
    // other attachments have no such test in front of them.
    if (const auto it = object.find("sticker"); object.is_object() && it != object.end() && it->is_object()) {
        c.sticker = nested<StickerContent>(r, "sticker");
    }
    return finish(r, std::move(c), error);
}

// Writes whatever is set, without checking that the parts fit together: a content with both media
// and file set yields both keys. The message type is not known here, so matching the two is up to
// the caller.
Json MessageContent::toJson() const
{
    // Starts as an explicit object, because a default Json is null; a content with nothing set is
    // thus written as {}.
    Json j = Json::object();
    if (text) {
        j["text"] = *text;
    }
    if (media) {
        j["media"] = media->toJson();
    }
    if (medias) {
        // Made an array up front for the same reason: an empty list gives [] and not null. Items
        // keep their order.
        Json list = Json::array();
        for (const MediaInfo &item : *medias) {
            list.push_back(item.toJson());
        }
        j["medias"] = std::move(list);
    }
    if (voice) {
        j["voice"] = voice->toJson();
    }
    if (file) {
        j["file"] = file->toJson();
    }
    if (contact) {
        j["contact"] = contact->toJson();
    }
    if (sticker) {
        j["sticker"] = sticker->toJson();
    }
    return j;
}

} // namespace nimbrel::wire
