/*
 * Describes how a message is laid out in the local store and converts it to and from that layout.
 * The ids in messageModelProp tie the parts together: each is both a position in the schema's
 * property list and an index into the offset table used for writing and reading. The schema is
 * built once and shared. A record can be read whole, into an existing object, or one property at a
 * time. Its key is not among the stored properties but hashed from the id.
 */
#include "core/services/storage/models/message_model.h"

#include "core/services/storage/fast_hash.h"
#include "core/services/storage/property_value.h"
#include "core/utils/clock.h"

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

constexpr qint64 kMessageModelCollectionId = -902762555029995869LL;
constexpr qint64 kMessageModelIdIndexId = -3268401673993471357LL;
constexpr qint64 kChatIdCreatedAtIndexId = -8009080684031631222LL;
constexpr qint64 kSenderIdIndexId = -1619654757968658561LL;
constexpr qint64 kCreatedAtIndexId = -3433535483987302584LL;

// Property ids: positions of the names in ascending UTF-16 order (part of the on-disk format).
namespace messageModelProp {
// The numbering starts at 0 without gaps: ChatId is 0, CreatedAt 7, Type 32. A name inserted in
// its sorted place shifts every later id, and the schema list must gain its entry at the same
// position.
enum : int {
    ChatId,
    ClientMsgId,
    ContactAvatar,
    ContactName,
    ContactUserId,
    ContactUsername,
    Content,
    CreatedAt,
    EditedAt,
    FileName,
    ForwardFrom,
    Id,
    IsDeleted,
    IsOutgoing,
    IsRead,
    LocalPath,
    MediaDuration,
    MediaHeight,
    MediaSize,
    MediaWidth,
    Reactions,
    RemoteUrl,
    ReplyToId,
    ReplyToPreview,
    SenderAvatar,
    SenderEmojiAvatar,
    SenderId,
    SenderName,
    SenderNicknameColor,
    Seq,
    Status,
    Thumbnail,
    Type,
    // Not a property: one past the last id, 33 here, used as the upper bound in
    // messageModelDeserializeProp.
    PropertyCount,
};
} // namespace messageModelProp

// Indexed by position, so the order must follow MsgType: RedPacket is 13 and finds the fourteenth
// name. A name too many does not compile, but one too few leaves a null pointer at the end, which
// QString::fromUtf16 turns into an empty text.
constexpr std::array<const char16_t *, kMsgTypeCount> kMsgTypeNames{
    u"text",     u"image",   u"video", u"audio",  u"voice", u"file",      u"sticker",  u"gif",
    u"location", u"contact", u"poll",  u"system", u"call",  u"redPacket", u"transfer",
};
constexpr std::array<const char16_t *, kMsgStatusCount> kMsgStatusNames{
    u"sending", u"sent", u"delivered", u"read", u"failed",
};

CollectionSchema messageModelBuildSchema()
{
    CollectionSchema schema;
    schema.name = u"MessageModel"_s;
    schema.id = kMessageModelCollectionId;
    schema.keyName = u"storeId"_s;
    // Keep the order of messageModelProp, because messageModelDeserializeProp indexes this list by
    // property id. The required flags must agree with the reader calls in
    // messageModelDeserializeInto: plain reads for required properties, optional reads for the
    // rest.
    schema.properties = {
        textProperty(u"chatId"_s, true),
        textProperty(u"clientMsgId"_s),
        textProperty(u"contactAvatar"_s),
        textProperty(u"contactName"_s),
        textProperty(u"contactUserId"_s),
        textProperty(u"contactUsername"_s),
        textProperty(u"content"_s, true),
        typedProperty(u"createdAt"_s, StoredType::DateTime, true),
        typedProperty(u"editedAt"_s, StoredType::DateTime, false),
        textProperty(u"fileName"_s),
        textProperty(u"forwardFrom"_s),
        textProperty(u"id"_s, true),
        typedProperty(u"isDeleted"_s, StoredType::Bool, true),
        typedProperty(u"isOutgoing"_s, StoredType::Bool, true),
        typedProperty(u"isRead"_s, StoredType::Bool, true),
        textProperty(u"localPath"_s),
        typedProperty(u"mediaDuration"_s, StoredType::Long, false),
        typedProperty(u"mediaHeight"_s, StoredType::Long, false),
        typedProperty(u"mediaSize"_s, StoredType::Long, false),
        typedProperty(u"mediaWidth"_s, StoredType::Long, false),
        textProperty(u"reactions"_s),
        textProperty(u"remoteUrl"_s),
        textProperty(u"replyToId"_s),
        textProperty(u"replyToPreview"_s),
        textProperty(u"senderAvatar"_s),
        textProperty(u"senderEmojiAvatar"_s),
        textProperty(u"senderId"_s, true),
        textProperty(u"senderName"_s, true),
        textProperty(u"senderNicknameColor"_s),
        typedProperty(u"seq"_s, StoredType::Long, true),
        enumProperty(u"status"_s, kMsgStatusNames),
        textProperty(u"thumbnail"_s),
        enumProperty(u"type"_s, kMsgTypeNames),
    };
    // chatId_createdAt joins the conversation filter with the time that its messages are sorted
    // and paged by. The senderId index is declared here but not named in queriedIndexes below.
    schema.indexes = {
        IndexSchema{u"id"_s, kMessageModelIdIndexId, true, false, {{u"id"_s, IndexKind::Hash, true}}},
        IndexSchema{u"chatId_createdAt"_s,
                    kChatIdCreatedAtIndexId,
                    false,
                    false,
                    {{u"chatId"_s, IndexKind::Hash, true}, {u"createdAt"_s, IndexKind::Value, false}}},
        IndexSchema{u"senderId"_s, kSenderIdIndexId, false, false, {{u"senderId"_s, IndexKind::Hash, true}}},
        IndexSchema{
            u"createdAt"_s, kCreatedAtIndexId, false, false, {{u"createdAt"_s, IndexKind::Value, false}}},
    };
    // The page of a conversation, the lookup by id, and the search newest first across all
    // conversations. The search tests each content inside the record (no copy of the text in a
    // column) and finds the rare ones through the content's text index.
    schema.queriedIndexes = {u"id"_s, u"chatId_createdAt"_s, u"createdAt"_s};
    schema.textIndexes = {u"content"_s};
    schema.complete();
    return schema;
}

} // namespace

// Looks the name up by position without a range check, so the argument must be a declared
// enumerator; readEnum yields no other.
QString valueName(MsgType type)
{
    return QString::fromUtf16(kMsgTypeNames[std::size_t(type)]);
}

QString valueName(MsgStatus status)
{
    return QString::fromUtf16(kMsgStatusNames[std::size_t(status)]);
}

QString textForm(MsgType type)
{
    return u"MsgType."_s + valueName(type);
}

QString textForm(MsgStatus status)
{
    return u"MsgStatus."_s + valueName(status);
}

// The other starting values come from the member initializers in the struct. The id starts empty,
// so assign it before using storeId().
MessageModel::MessageModel()
    : createdAt(clock().now())
{
}

// The tag only selects this overload. Member initializers still run, so isOutgoing is true and
// status is Sending, while createdAt stays an invalid QDateTime until assigned.
MessageModel::MessageModel(Qt::Initialization) {}

// Hashed on each call rather than cached, so the key follows a change of id, and records with the
// same id share one key.
qint64 MessageModel::storeId() const
{
    return fastHash(id);
}

// The first call builds the static, and C++ runs that initialization once even if several threads
// arrive together. Later calls return the same object.
const CollectionSchema &messageModelSchema()
{
    static const CollectionSchema schema = messageModelBuildSchema();
    return schema;
}

// Starts from the last entry of the offset table and adds room for the texts alone; times, flags,
// numbers and enumerations add no term. A present text counts 3 plus 3 per UTF-16 unit, so "hello"
// adds 3 + 15 = 18, while an absent optional adds 0. A new text property needs its own term here.
qsizetype messageModelEstimateSize(const MessageModel &r, const OffsetTable &offsets)
{
    return offsets.last() + textEstimate(r.chatId) + textEstimate(r.clientMsgId) +
           textEstimate(r.contactAvatar) + textEstimate(r.contactName) + textEstimate(r.contactUserId) +
           textEstimate(r.contactUsername) + textEstimate(r.content) + textEstimate(r.fileName) +
           textEstimate(r.forwardFrom) + textEstimate(r.id) + textEstimate(r.localPath) +
           textEstimate(r.reactions) + textEstimate(r.remoteUrl) + textEstimate(r.replyToId) +
           textEstimate(r.replyToPreview) + textEstimate(r.senderAvatar) + textEstimate(r.senderEmojiAvatar) +
           textEstimate(r.senderId) + textEstimate(r.senderName) + textEstimate(r.senderNicknameColor) +
           textEstimate(r.thumbnail);
}

// A field's slot comes from its property id through the offset table. All properties are passed to
// the writer, absent optionals included.
void messageModelSerialize(const MessageModel &r, RecordWriter &w, const OffsetTable &o)
{
    w.writeText(o[messageModelProp::ChatId], r.chatId);
    w.writeText(o[messageModelProp::ClientMsgId], r.clientMsgId);
    w.writeText(o[messageModelProp::ContactAvatar], r.contactAvatar);
    w.writeText(o[messageModelProp::ContactName], r.contactName);
    w.writeText(o[messageModelProp::ContactUserId], r.contactUserId);
    w.writeText(o[messageModelProp::ContactUsername], r.contactUsername);
    w.writeText(o[messageModelProp::Content], r.content);
    w.writeDateTime(o[messageModelProp::CreatedAt], r.createdAt);
    w.writeDateTime(o[messageModelProp::EditedAt], r.editedAt);
    w.writeText(o[messageModelProp::FileName], r.fileName);
    w.writeText(o[messageModelProp::ForwardFrom], r.forwardFrom);
    w.writeText(o[messageModelProp::Id], r.id);
    w.writeBool(o[messageModelProp::IsDeleted], r.isDeleted);
    w.writeBool(o[messageModelProp::IsOutgoing], r.isOutgoing);
    w.writeBool(o[messageModelProp::IsRead], r.isRead);
    w.writeText(o[messageModelProp::LocalPath], r.localPath);
    w.writeLong(o[messageModelProp::MediaDuration], r.mediaDuration);
    w.writeLong(o[messageModelProp::MediaHeight], r.mediaHeight);
    w.writeLong(o[messageModelProp::MediaSize], r.mediaSize);
    w.writeLong(o[messageModelProp::MediaWidth], r.mediaWidth);
    w.writeText(o[messageModelProp::Reactions], r.reactions);
    w.writeText(o[messageModelProp::RemoteUrl], r.remoteUrl);
    w.writeText(o[messageModelProp::ReplyToId], r.replyToId);
    w.writeText(o[messageModelProp::ReplyToPreview], r.replyToPreview);
    w.writeText(o[messageModelProp::SenderAvatar], r.senderAvatar);
    w.writeText(o[messageModelProp::SenderEmojiAvatar], r.senderEmojiAvatar);
    w.writeText(o[messageModelProp::SenderId], r.senderId);
    w.writeText(o[messageModelProp::SenderName], r.senderName);
    w.writeText(o[messageModelProp::SenderNicknameColor], r.senderNicknameColor);
    w.writeLong(o[messageModelProp::Seq], r.seq);
    // The enumerator's position is what gets stored, so reordering MsgStatus or MsgType would
    // change the meaning of records already written.
    w.writeByte(o[messageModelProp::Status], quint8(r.status));
    w.writeText(o[messageModelProp::Thumbnail], r.thumbnail);
    w.writeByte(o[messageModelProp::Type], quint8(r.type));
}

// Skips the clock read of the default constructor, because the in-place reader assigns createdAt
// anyway. On failure the partly read record is dropped and only the status is returned.
StoreResult<MessageModel> messageModelDeserialize(qint64 /*key*/, RecordReader &reader, const OffsetTable &o)
{
    MessageModel r(Qt::Uninitialized);
    if (StoreStatus read = messageModelDeserializeInto(r, reader, o); !read.ok()) {
        return read;
    }
    return r;
}

// Every field is assigned, so a record reused from an earlier read keeps none of its old values.
// The reads run through without a check in between and the reader's status is returned at the end;
// after a failure the record may be partly filled and must not be used.
StoreStatus messageModelDeserializeInto(MessageModel &r, RecordReader &reader, const OffsetTable &o)
{
    r.chatId = reader.readText(o[messageModelProp::ChatId]);
    r.clientMsgId = reader.readOptText(o[messageModelProp::ClientMsgId]);
    r.contactAvatar = reader.readOptText(o[messageModelProp::ContactAvatar]);
    r.contactName = reader.readOptText(o[messageModelProp::ContactName]);
    r.contactUserId = reader.readOptText(o[messageModelProp::ContactUserId]);
    r.contactUsername = reader.readOptText(o[messageModelProp::ContactUsername]);
    r.content = reader.readText(o[messageModelProp::Content]);
    r.createdAt = reader.readDateTime(o[messageModelProp::CreatedAt]);
    r.editedAt = reader.readOptDateTime(o[messageModelProp::EditedAt]);
    r.fileName = reader.readOptText(o[messageModelProp::FileName]);
    r.forwardFrom = reader.readOptText(o[messageModelProp::ForwardFrom]);
    r.id = reader.readText(o[messageModelProp::Id]);
    r.isDeleted = reader.readBool(o[messageModelProp::IsDeleted]);
    r.isOutgoing = reader.readBool(o[messageModelProp::IsOutgoing]);
    r.isRead = reader.readBool(o[messageModelProp::IsRead]);
    r.localPath = reader.readOptText(o[messageModelProp::LocalPath]);
    r.mediaDuration = reader.readOptLong(o[messageModelProp::MediaDuration]);
    r.mediaHeight = reader.readOptLong(o[messageModelProp::MediaHeight]);
    r.mediaSize = reader.readOptLong(o[messageModelProp::MediaSize]);
    r.mediaWidth = reader.readOptLong(o[messageModelProp::MediaWidth]);
    r.reactions = reader.readOptText(o[messageModelProp::Reactions]);
    r.remoteUrl = reader.readOptText(o[messageModelProp::RemoteUrl]);
    r.replyToId = reader.readOptText(o[messageModelProp::ReplyToId]);
    r.replyToPreview = reader.readOptText(o[messageModelProp::ReplyToPreview]);
    r.senderAvatar = reader.readOptText(o[messageModelProp::SenderAvatar]);
    r.senderEmojiAvatar = reader.readOptText(o[messageModelProp::SenderEmojiAvatar]);
    r.senderId = reader.readText(o[messageModelProp::SenderId]);
    r.senderName = reader.readText(o[messageModelProp::SenderName]);
    r.senderNicknameColor = reader.readOptText(o[messageModelProp::SenderNicknameColor]);
    r.seq = reader.readLong(o[messageModelProp::Seq]);
    // A missing byte or one above 4 becomes Sending; type below falls back to Text for a byte
    // above 14.
    r.status = readEnum(reader, o[messageModelProp::Status], kMsgStatusCount, MsgStatus::Sending);
    r.thumbnail = reader.readOptText(o[messageModelProp::Thumbnail]);
    r.type = readEnum(reader, o[messageModelProp::Type], kMsgTypeCount, MsgType::Text);
    return reader.status();
}

StoreResult<QVariant> messageModelDeserializeProp(RecordReader &reader, int propertyId, int offset)
{
    // The two enumerations are answered first because their schema type is a plain byte:
    // readPropertyValue would give the int 3 where this gives MsgStatus::Read.
    switch (propertyId) {
    case messageModelProp::Status:
        return QVariant::fromValue(readEnum(reader, offset, kMsgStatusCount, MsgStatus::Sending));
    case messageModelProp::Type:
        return QVariant::fromValue(readEnum(reader, offset, kMsgTypeCount, MsgType::Text));
    default:
        break;
    }
    // Must run before the property list is indexed: ids such as -1 and 33 end here as a failure.
    if (propertyId < 0 || propertyId >= messageModelProp::PropertyCount) {
        return unknownPropertyFailure(propertyId);
    }
    return readPropertyValue(reader, messageModelSchema().properties[propertyId], offset);
}

// Gives the 64-bit key, not the text held in the id field.
qint64 messageModelGetId(const MessageModel &record)
{
    return record.storeId();
}

} // namespace nimbrel::storage
