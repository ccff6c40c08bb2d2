/*
 * Builds message values from a server message or a stored record, and copies, matches and compares
 * them. Each way of making one fills a Fields struct and hands it to the Data constructor, which
 * normalises it and works out the key hashes once. The data is const and shared between copies, so
 * copyWith makes new data and leaves other holders of the message untouched. sharesKeyWith uses
 * the hashes to recognise one message under different ids, while == and qHash look at its
 * contents.
 */
#include "features/chat/providers/message_item.h"

#include "core/utils/json.h"

#include "core/services/api/models/message.h"
#include "core/services/storage/models/message_model.h"
#include "core/utils/clock.h"
#include "features/chat/utils/album_content.h"

#include <QHashFunctions>

namespace nimbrel {
namespace {

using wire::ContactCardInfo;
using wire::MediaInfo;
using wire::Message;
using wire::MessageContent;
using wire::ReactionInfo;
namespace WireMessageStatus = wire::WireMessageStatus;

// An empty id counts as no id; otherwise two messages with empty client ids would seem to share a
// key.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The three overloads apply one change of copyWith each: a set value replaces the field, an unset
// one leaves it alone.
template <typename T> void take(T &field, std::optional<T> &&value)
{
    if (value) {
        field = std::move(*value);
    }
}

// For a field that is itself optional, an unset change still means "keep", so this overload cannot
// clear the field.
template <typename T> void take(std::optional<T> &field, std::optional<T> &&value)
{
    if (value) {
        field = std::move(value);
    }
}

// A null pointer counts as no change here.
template <typename T> void take(std::shared_ptr<const T> &field, std::shared_ptr<const T> &&value)
{
    if (value) {
        field = std::move(value);
    }
}

// Codes above kRead also read as Read, and every code below it other than kDelivered reads as
// Sent, so an unknown code still gives one of these three states.
MessageStatus statusOfWire(qint64 status)
{
    if (status >= WireMessageStatus::kRead) {
        return MessageStatus::Read;
    }
    if (status == WireMessageStatus::kDelivered) {
        return MessageStatus::Delivered;
    }
    return MessageStatus::Sent;
}

// The kind and its fields of a server message's content.
void readContent(const Message &message, MessageItem::Fields &f)
{
    const MessageContent &content = message.content;
    // The text is the starting value for every kind; stickers, contact cards and albums replace it
    // below.
    f.content = content.text.value_or(QString());
    f.type = messageKindFromWire(message.type);
    switch (f.type) {
    case MessageItemType::Image:
    case MessageItemType::Video:
        // A message whose media part is missing keeps its kind and simply has no address or size.
        // The other kinds with a part of their own do the same.
        if (content.media) {
            f.mediaUrl = content.media->url;
            f.thumbnail = content.media->thumbnail;
            f.width = content.media->width;
            f.height = content.media->height;
            f.mediaSize = content.media->size;
            // An image leaves its duration unset even when the server sends one.
            if (f.type == MessageItemType::Video) {
                f.duration = content.media->duration;
            }
        }
        break;
    case MessageItemType::Voice:
        if (content.voice) {
            f.mediaUrl = content.voice->url;
            f.duration = content.voice->duration;
            f.mediaSize = content.voice->size;
        }
        break;
    case MessageItemType::File:
        if (content.file) {
            f.mediaUrl = content.file->url;
            f.fileName = content.file->name;
            f.mediaSize = content.file->size;
        }
        break;
    case MessageItemType::Sticker:
        if (content.sticker) {
            f.mediaUrl = content.sticker->url;
            // A sticker without a name is described by its emoji, so the content still has
            // something to show.
            f.content = content.sticker->name.isEmpty() ? content.sticker->emoji : content.sticker->name;
        }
        break;
    case MessageItemType::Contact:
        if (content.contact) {
            const ContactCardInfo &card = *content.contact;
            // The nickname goes into the content as well as into its own field, so code that reads
            // only the content still names the person.
            f.content = card.nickname;
            f.contactUserId = card.userId;
            f.contactName = card.nickname;
            f.contactAvatar = card.avatar;
            f.contactUsername = card.username;
            f.contactNicknameColor = card.nicknameColor;
            f.contactEmojiAvatar = card.emojiAvatar;
        }
        break;
    case MessageItemType::Album:
        // The whole album, caption and items, travels inside the content string. fromMessageModel
        // copies the content as it is, so a stored album needs no columns of its own there.
        f.content = encodeAlbumContent(content.text, content.medias);
        break;
    default:
        // The text is all there is (calls, wallet entries and notices keep theirs there).
        break;
    }
}

MessageItem::Reactions reactionsFromStore(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty()) {
        return {};
    }
    const std::optional<Json> json = parseJson(stored->toUtf8());
    if (!json || !json->is_array()) {
        return {};
    }
    MessageItem::Reactions reactions;
    reactions.reserve(qsizetype(json->size()));
    for (const Json &value : *json) {
        std::optional<MessageReaction> reaction = MessageReaction::fromJson(value);
        // The list is taken whole or not at all: if the second of three entries cannot be read,
        // the message comes back without reactions.
        if (!reaction) {
            return {};
        }
        reactions.append(std::move(*reaction));
    }
    return reactions;
}

// Compares which object is held, not what it contains: two lists built separately from the same
// reactions count as different.
template <typename T> bool sameShared(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b)
{
    return a.get() == b.get();
}

// The seed is fixed so that hashes computed for different messages can be compared with each
// other.
size_t keyHash(const QString &key)
{
    return qHash(key, size_t(0));
}

} // namespace

QString encodeAlbumContent(const std::optional<QString> &caption,
                           const std::optional<QList<wire::MediaInfo>> &medias)
{
    AlbumContent album{.caption = caption};
    if (medias) {
        album.items.reserve(medias->size());
        for (const wire::MediaInfo &media : *medias) {
            // The MIME type alone decides whether an item is a video: "video/mp4" is one, and an
            // empty type is not. Without any media the encoded album just has no items.
            album.items.append({.url = media.url,
                                .thumb = media.thumbnail,
                                .w = media.width,
                                .h = media.height,
                                .video = media.mimeType.startsWith(QStringLiteral("video")),
                                .dur = media.duration});
        }
    }
    return album.encode();
}

// --- MessageReaction ----------------------------------------------------------------------------

std::optional<MessageReaction> MessageReaction::fromJson(const Json &object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    JsonReader r(object);
    MessageReaction reaction;
    reaction.emoji = r.string("emoji");
    reaction.userId = r.string("user_id");
    reaction.userName = r.string("user_name");
    // The reader remembers a failure, so one check after the three reads covers them all.
    if (!r.ok()) {
        return std::nullopt;
    }
    // An unreadable time is not worth losing the reaction over.
    std::optional<QDateTime> created;
    // The time is looked up in the object directly, past the reader, so a value of the wrong kind
    // cannot fail the whole reaction.
    if (const auto it = object.find("created_at"); it != object.end() && it->is_string()) {
        created = parseIsoTime(it->get_ref<const std::string &>());
    }
    reaction.createdAt = created.value_or(clock().now());
    return reaction;
}

// Writes the same four keys that fromJson reads; a renamed key must change in both.
Json MessageReaction::toJson() const
{
    Json j = Json::object();
    j["emoji"] = emoji;
    j["user_id"] = userId;
    j["user_name"] = userName;
    j["created_at"] = formatIsoTime(createdAt);
    return j;
}

// --- MessageItem --------------------------------------------------------------------------------

MessageItem::Data::Data(Fields f)
    : fields(std::move(f))
{
    // This has to come first, because the flag and the hash below are taken from the normalised
    // id.
    fields.clientMsgId = nonEmpty(std::move(fields.clientMsgId));
    hasClientMsgId = fields.clientMsgId.has_value();
    idHash = keyHash(fields.id);
    // The 0 only fills the place of a missing id. A real hash may be 0 too, so the flag has to be
    // asked before the hash is used.
    clientMsgIdHash = hasClientMsgId ? keyHash(*fields.clientMsgId) : 0;
    // "No reactions" gets a single form, the null pointer. Since == compares the pointers, two
    // messages with separate empty lists would otherwise be unequal.
    if (fields.reactions && fields.reactions->isEmpty()) {
        fields.reactions.reset();
    }
}

MessageItem::MessageItem()
{
    // Default-made items share this one object, so they cost no allocation and compare equal by
    // pointer. The static pointer keeps a reference of its own, so the data outlives the items.
    static const QExplicitlySharedDataPointer<const Data> empty(new Data(Fields{}));
    m_d = empty;
}

MessageItem::MessageItem(Fields fields)
    : m_d(new Data(std::move(fields)))
{
}

MessageItem MessageItem::fromApiMessage(const wire::Message &message, const QString &currentUserId)
{
    Fields f;
    f.id = message.msgId;
    f.clientMsgId = message.clientMsgId;
    f.chatId = message.chatId;
    f.senderId = message.senderId;
    f.senderName = message.senderName;
    f.senderAvatar = message.senderAvatar;
    f.senderNicknameColor = message.senderNicknameColor;
    f.senderEmojiAvatar = message.senderEmojiAvatar;
    readContent(message, f);
    f.isMe = message.senderId == currentUserId;
    f.status = statusOfWire(message.status);
    // Taken from the same code as the status above, so the two agree: the flag is set exactly when
    // the status is Read.
    f.isRead = message.status >= WireMessageStatus::kRead;
    if (message.replyTo) {
        // The reply counts as an answer to the user's own message only when the user is known; an
        // empty `currentUserId` would otherwise match an empty sender id.
        f.replyTo = std::make_shared<const ReplyInfo>(
            ReplyInfo{message.replyTo->msgId, message.replyTo->senderName, message.replyTo->content,
                      !currentUserId.isEmpty() && message.replyTo->senderId == currentUserId});
    }
    f.createdAt = message.createdAt;
    f.editedAt = message.editedAt;
    f.isEdited = message.isEdited;
    f.isDeleted = message.isRevoked;
    f.seq = message.seq;
    // Without reactions the pointer stays null, which spares the allocation and is the form that
    // the Data constructor would produce anyway.
    if (!message.reactions.isEmpty()) {
        Reactions reactions;
        reactions.reserve(message.reactions.size());
        for (const ReactionInfo &r : message.reactions) {
            reactions.append({r.emoji, r.userId, r.userName, r.createdAt});
        }
        f.reactions = std::make_shared<const Reactions>(std::move(reactions));
    }
    return MessageItem(std::move(f));
}

MessageItem MessageItem::fromMessageModel(const storage::MessageModel &model)
{
    Fields f;
    f.id = model.id;
    f.clientMsgId = model.clientMsgId;
    f.chatId = model.chatId;
    f.senderId = model.senderId;
    f.senderName = model.senderName;
    f.senderAvatar = model.senderAvatar;
    f.senderNicknameColor = model.senderNicknameColor;
    f.senderEmojiAvatar = model.senderEmojiAvatar;
    f.type = messageKindFromStore(model.type);
    f.content = model.content;
    f.mediaUrl = model.remoteUrl;
    f.localPath = model.localPath;
    f.thumbnail = model.thumbnail;
    f.width = model.mediaWidth;
    f.height = model.mediaHeight;
    f.mediaSize = model.mediaSize;
    f.duration = model.mediaDuration;
    f.fileName = model.fileName;
    f.isMe = model.isOutgoing;
    // The stored status is converted by its number, so both enums must give the same number to the
    // same state. Reordering one of them would change what stored messages say.
    f.status = MessageStatus(quint8(model.status));
    f.isRead = model.isRead;
    // The record holds only the id and the preview of the answered message. The sender's name
    // stays empty, and the last member, which fromApiMessage works out from the user's id, keeps
    // its default.
    if (model.replyToId && !model.replyToId->isEmpty()) {
        f.replyTo = std::make_shared<const ReplyInfo>(
            ReplyInfo{*model.replyToId, QString(), model.replyToPreview.value_or(QString())});
    }
    f.createdAt = model.createdAt;
    f.editedAt = model.editedAt;
    // The edit time alone decides this for a stored message, while a server message brings a flag
    // of its own.
    f.isEdited = model.editedAt.has_value();
    f.isDeleted = model.isDeleted;
    f.seq = model.seq;
    Reactions reactions = reactionsFromStore(model.reactions);
    if (!reactions.isEmpty()) {
        f.reactions = std::make_shared<const Reactions>(std::move(reactions));
    }
    // Unlike readContent, this leaves the card's nickname colour and emoji avatar unset.
    f.contactUserId = model.contactUserId;
    f.contactName = model.contactName;
    f.contactAvatar = model.contactAvatar;
    f.contactUsername = model.contactUsername;
    return MessageItem(std::move(f));
}

// Works on a copy of the fields and builds new data from it, so the key hashes always fit the new
// ids. Reply and reactions keep their pointers unless they are replaced, so a copy without real
// changes still equals the original.
MessageItem MessageItem::copyWith(Changes changes) const
{
    Fields f = m_d->fields;
    take(f.id, std::move(changes.id));
    // An empty client id is turned into "no change": a message with "c1" keeps it when the change
    // holds an empty string.
    take(f.clientMsgId, nonEmpty(std::move(changes.clientMsgId)));
    take(f.type, std::move(changes.type));
    take(f.content, std::move(changes.content));
    take(f.mediaUrl, std::move(changes.mediaUrl));
    take(f.localPath, std::move(changes.localPath));
    take(f.thumbnail, std::move(changes.thumbnail));
    take(f.mediaSize, std::move(changes.mediaSize));
    take(f.status, std::move(changes.status));
    take(f.isRead, std::move(changes.isRead));
    take(f.replyTo, std::move(changes.replyTo));
    take(f.createdAt, std::move(changes.createdAt));
    take(f.editedAt, std::move(changes.editedAt));
    take(f.isEdited, std::move(changes.isEdited));
    take(f.isDeleted, std::move(changes.isDeleted));
    take(f.seq, std::move(changes.seq));
    // Passing a list that is present but empty removes the reactions: it replaces the field, and
    // the Data constructor then resets it.
    take(f.reactions, std::move(changes.reactions));
    return MessageItem(std::move(f));
}

// The reference points into the shared data or to the static empty list. In the first case it
// holds only while some item still keeps that data.
const MessageItem::Reactions &MessageItem::reactionList() const
{
    static const Reactions none;
    return m_d->fields.reactions ? *m_d->fields.reactions : none;
}

// Tries the id and the client id of one message against both of the other, since the same message
// may be known by either: id "c1" matches a message with id "900" and client id "c1". A missing id
// matches nothing. The relation does not chain: a third message with only the id "900" matches the
// second but not the first, so this cannot serve as an equality for hashing.
bool MessageItem::sharesKeyWith(const MessageItem &other) const
{
    const Data &a = *m_d;
    const Data &b = *other.m_d;
    const auto same = [](size_t ha, const QString &ka, size_t hb, const QString &kb) {
        // Different hashes settle most pairs without touching the text. Equal hashes prove nothing
        // by themselves, so the strings are compared as well.
        return ha == hb && ka == kb;
    };
    if (hasId()) {
        if (other.hasId() && same(a.idHash, a.fields.id, b.idHash, b.fields.id)) {
            return true;
        }
        if (b.hasClientMsgId && same(a.idHash, a.fields.id, b.clientMsgIdHash, *b.fields.clientMsgId)) {
            return true;
        }
    }
    if (a.hasClientMsgId) {
        if (other.hasId() && same(a.clientMsgIdHash, *a.fields.clientMsgId, b.idHash, b.fields.id)) {
            return true;
        }
        if (b.hasClientMsgId &&
            same(a.clientMsgIdHash, *a.fields.clientMsgId, b.clientMsgIdHash, *b.fields.clientMsgId)) {
            return true;
        }
    }
    return false;
}

bool MessageItem::operator==(const MessageItem &other) const
{
    // Copies of one item share their data, so they are equal without a look at the fields.
    if (m_d == other.m_d) {
        return true;
    }
    const Fields &a = m_d->fields;
    const Fields &b = other.m_d->fields;
    // Every field must be listed here, or a change to it would pass as no change. Reply and
    // reactions are compared by pointer, so the same message read twice from the server is unequal
    // if it has either; at worst it is taken as changed.
    return a.id == b.id && a.clientMsgId == b.clientMsgId && a.chatId == b.chatId &&
           a.senderId == b.senderId && a.senderName == b.senderName && a.senderAvatar == b.senderAvatar &&
           a.senderNicknameColor == b.senderNicknameColor && a.senderEmojiAvatar == b.senderEmojiAvatar &&
           a.type == b.type && a.content == b.content && a.mediaUrl == b.mediaUrl &&
           a.localPath == b.localPath && a.thumbnail == b.thumbnail && a.width == b.width &&
           a.height == b.height && a.mediaSize == b.mediaSize && a.duration == b.duration &&
           a.fileName == b.fileName && a.isMe == b.isMe && a.status == b.status && a.isRead == b.isRead &&
           sameShared(a.replyTo, b.replyTo) && a.createdAt == b.createdAt && a.editedAt == b.editedAt &&
           a.isEdited == b.isEdited && a.isDeleted == b.isDeleted && a.seq == b.seq &&
           sameShared(a.reactions, b.reactions) && a.contactUserId == b.contactUserId &&
           a.contactName == b.contactName && a.contactAvatar == b.contactAvatar &&
           a.contactUsername == b.contactUsername && a.contactNicknameColor == b.contactNicknameColor &&
           a.contactEmojiAvatar == b.contactEmojiAvatar;
}

// Equal items must hash alike, so only values that == also compares may go in. Leaving some out,
// such as the sender's name, the local path or the reactions, merely lets unequal items collide.
size_t qHash(const MessageItem &item, size_t seed)
{
    const MessageItem::Fields &f = *item;
    QtPrivate::QHashCombine combine;
    size_t media = 0;
    media = combine(media, f.senderAvatar.value_or(QString()));
    media = combine(media, f.senderNicknameColor.value_or(QString()));
    media = combine(media, f.senderEmojiAvatar.value_or(QString()));
    // A missing number is hashed as -1 and a missing text like an empty one. The items may still
    // be unequal; == tells them apart.
    media = combine(media, f.width.value_or(-1));
    media = combine(media, f.height.value_or(-1));
    media = combine(media, f.mediaSize.value_or(-1));
    media = combine(media, f.duration.value_or(-1));
    media = combine(media, f.fileName.value_or(QString()));
    media = combine(media, f.contactUserId.value_or(QString()));
    media = combine(media, f.contactName.value_or(QString()));
    media = combine(media, f.contactAvatar.value_or(QString()));
    media = combine(media, f.contactUsername.value_or(QString()));

    size_t h = seed;
    h = combine(h, f.id);
    h = combine(h, f.chatId);
    h = combine(h, f.senderId);
    h = combine(h, int(f.type));
    h = combine(h, f.content);
    h = combine(h, f.mediaUrl.value_or(QString()));
    h = combine(h, f.thumbnail.value_or(QString()));
    h = combine(h, f.isMe);
    h = combine(h, int(f.status));
    h = combine(h, f.isRead);
    h = combine(h, f.isEdited);
    h = combine(h, f.isDeleted);
    h = combine(h, f.seq);
    // The instant is hashed rather than the QDateTime's form, which fits ==: two times that name
    // the same instant in different zones are equal there and hash alike here.
    h = combine(h, f.createdAt.toMSecsSinceEpoch());
    h = combine(h, f.editedAt ? f.editedAt->toMSecsSinceEpoch() : qint64(-1));
    return combine(h, media);
}

} // namespace nimbrel
