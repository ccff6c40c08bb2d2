/*
 * Describes the conversation row to the storage engine and converts it to and from record bytes.
 * The property ids tie everything together: they index the schema's property list and the offset
 * table, and the serializer and deserializer use them to find the same slot for the same field.
 * The schema is built once on first use, and its completion step derives the offsets that the
 * codec functions receive. Reading one property alone uses the same enumeration limits and
 * defaults as reading a whole record.
 */
#include "core/services/storage/models/chat_model.h"

#include "core/services/storage/fast_hash.h"
#include "core/services/storage/property_value.h"
#include "core/utils/clock.h"

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

constexpr qint64 kChatModelCollectionId = 3590324851517520026LL;
constexpr qint64 kChatModelIdIndexId = -3268401673993471357LL;
constexpr qint64 kLastMessageTimeIndexId = -209683041052770976LL;
constexpr qint64 kIsPinnedIndexId = 7607338673446676027LL;
constexpr qint64 kUpdatedAtIndexId = -6238191080293565125LL;

// Property ids: positions of the names in ascending UTF-16 order (part of the on-disk format).
namespace chatModelProp {
// The order must match the list in schema.properties, because an id is used directly as an index
// there and in the offset table. Avatar is 0 and UpdatedAt is 21, so PropertyCount is 22 and must
// stay last as the upper bound. A name inserted in the middle shifts the ids and slots behind it,
// and records already stored would then be read from the wrong places.
enum : int {
    Avatar,
    CreatedAt,
    Draft,
    EmojiAvatar,
    Id,
    IsArchived,
    IsDissolved,
    IsMuted,
    IsPinned,
    LastMessage,
    LastMessageSender,
    LastMessageSentByMe,
    LastMessageTime,
    LastMessageType,
    MemberCount,
    Name,
    NicknameColor,
    PeerUserId,
    PeerUserUuid,
    Type,
    UnreadCount,
    UpdatedAt,
    PropertyCount,
};
} // namespace chatModelProp

// Indexed by the enumerator's number, so the order must follow MessageType: Voice is 4 and gives
// "voice". A new value needs its name appended here and kMessageTypeCount raised.
constexpr std::array<const char16_t *, kMessageTypeCount> kMessageTypeNames{
    u"text",    u"image",    u"video",   u"audio",  u"voice", u"file",
    u"sticker", u"location", u"contact", u"system", u"call",
};
constexpr std::array<const char16_t *, kChatTypeCount> kChatTypeNames{u"private", u"group", u"channel"};

CollectionSchema chatModelBuildSchema()
{
    CollectionSchema schema;
    schema.name = u"ChatModel"_s;
    schema.id = kChatModelCollectionId;
    schema.keyName = u"storeId"_s;
    // The flag true marks properties that chatModelDeserialize reads into plain fields; apart from
    // the two enumerations, the others are read into optionals and may be absent. Changing a flag
    // therefore means changing the field's type and its reader call as well.
    schema.properties = {
        textProperty(u"avatar"_s),
        typedProperty(u"createdAt"_s, StoredType::DateTime, true),
        textProperty(u"draft"_s),
        textProperty(u"emojiAvatar"_s),
        textProperty(u"id"_s, true),
        typedProperty(u"isArchived"_s, StoredType::Bool, true),
        typedProperty(u"isDissolved"_s, StoredType::Bool, false),
        typedProperty(u"isMuted"_s, StoredType::Bool, true),
        typedProperty(u"isPinned"_s, StoredType::Bool, true),
        textProperty(u"lastMessage"_s),
        textProperty(u"lastMessageSender"_s),
        typedProperty(u"lastMessageSentByMe"_s, StoredType::Bool, false),
        typedProperty(u"lastMessageTime"_s, StoredType::DateTime, false),
        enumProperty(u"lastMessageType"_s, kMessageTypeNames),
        typedProperty(u"memberCount"_s, StoredType::Long, false),
        textProperty(u"name"_s, true),
        textProperty(u"nicknameColor"_s),
        textProperty(u"peerUserId"_s),
        textProperty(u"peerUserUuid"_s),
        enumProperty(u"type"_s, kChatTypeNames),
        typedProperty(u"unreadCount"_s, StoredType::Long, true),
        typedProperty(u"updatedAt"_s, StoredType::DateTime, true),
    };
    // The two booleans after each index id are unique and replace, so only the index on id is
    // unique. The isPinned and updatedAt indexes are not named in queriedIndexes below and so
    // remain description only.
    schema.indexes = {
        IndexSchema{u"id"_s, kChatModelIdIndexId, true, false, {{u"id"_s, IndexKind::Hash, true}}},
        IndexSchema{u"lastMessageTime"_s,
                    kLastMessageTimeIndexId,
                    false,
                    false,
                    {{u"lastMessageTime"_s, IndexKind::Value, false}}},
        IndexSchema{
            u"isPinned"_s, kIsPinnedIndexId, false, false, {{u"isPinned"_s, IndexKind::Value, false}}},
        IndexSchema{
            u"updatedAt"_s, kUpdatedAtIndexId, false, false, {{u"updatedAt"_s, IndexKind::Value, false}}},
    };
    // The conversation list and the lookup by id.
    schema.queriedIndexes = {u"id"_s, u"lastMessageTime"_s};
    // Must come after the properties, indexes and queried names are set, since the offsets and
    // columns are derived from them. Slots start behind the two bytes of N: avatar at 2, createdAt
    // at 5 after a 3-byte text slot, draft at 13 after an 8-byte time.
    schema.complete();
    return schema;
}

} // namespace

// The array access is not range-checked, so the value must be a declared enumerator.
QString valueName(MessageType type)
{
    return QString::fromUtf16(kMessageTypeNames[std::size_t(type)]);
}

QString valueName(ChatType type)
{
    return QString::fromUtf16(kChatTypeNames[std::size_t(type)]);
}

QString textForm(MessageType type)
{
    return u"MessageType."_s + valueName(type);
}

QString textForm(ChatType type)
{
    return u"ChatType."_s + valueName(type);
}

// Members are initialized in declaration order, and createdAt is declared before updatedAt. The
// clock is thus read once and both times of a new row are equal; swapping the declarations would
// copy a time not yet constructed.
ChatModel::ChatModel()
    : createdAt(clock().now())
    , updatedAt(createdAt)
{
}

// The times stay null and the other fields keep their in-class defaults until the deserializer
// assigns them.
ChatModel::ChatModel(Qt::Initialization) {}

// Computed from the current id on each call. Changing the id of a stored row changes its key, so a
// put no longer replaces the earlier record.
qint64 ChatModel::storeId() const
{
    return fastHash(id);
}

// The local static is initialized once even when threads race for it, and its address stays the
// same, so LocalDatabase::schemas() can hand out pointers to it.
const CollectionSchema &chatModelSchema()
{
    static const CollectionSchema schema = chatModelBuildSchema();
    return schema;
}

// The last offset is the size of the fixed part; the text fields add their dynamic entries to it.
// A new text property must be added to this sum too.
qsizetype chatModelEstimateSize(const ChatModel &r, const OffsetTable &offsets)
{
    return offsets.last() + textEstimate(r.avatar) + textEstimate(r.draft) + textEstimate(r.emojiAvatar) +
           textEstimate(r.id) + textEstimate(r.lastMessage) + textEstimate(r.lastMessageSender) +
           textEstimate(r.name) + textEstimate(r.nicknameColor) + textEstimate(r.peerUserId) +
           textEstimate(r.peerUserUuid);
}

// Each field's id and writer type must agree with the matching read in chatModelDeserialize, since
// a slot is found by its offset alone.
void chatModelSerialize(const ChatModel &r, RecordWriter &w, const OffsetTable &o)
{
    w.writeText(o[chatModelProp::Avatar], r.avatar);
    w.writeDateTime(o[chatModelProp::CreatedAt], r.createdAt);
    w.writeText(o[chatModelProp::Draft], r.draft);
    w.writeText(o[chatModelProp::EmojiAvatar], r.emojiAvatar);
    w.writeText(o[chatModelProp::Id], r.id);
    w.writeBool(o[chatModelProp::IsArchived], r.isArchived);
    w.writeBool(o[chatModelProp::IsDissolved], r.isDissolved);
    w.writeBool(o[chatModelProp::IsMuted], r.isMuted);
    w.writeBool(o[chatModelProp::IsPinned], r.isPinned);
    w.writeText(o[chatModelProp::LastMessage], r.lastMessage);
    w.writeText(o[chatModelProp::LastMessageSender], r.lastMessageSender);
    w.writeBool(o[chatModelProp::LastMessageSentByMe], r.lastMessageSentByMe);
    w.writeDateTime(o[chatModelProp::LastMessageTime], r.lastMessageTime);
    // The byte is the enumerator's position, so reordering MessageType would change the meaning of
    // stored rows.
    w.writeByte(o[chatModelProp::LastMessageType], quint8(r.lastMessageType));
    w.writeLong(o[chatModelProp::MemberCount], r.memberCount);
    w.writeText(o[chatModelProp::Name], r.name);
    w.writeText(o[chatModelProp::NicknameColor], r.nicknameColor);
    w.writeText(o[chatModelProp::PeerUserId], r.peerUserId);
    w.writeText(o[chatModelProp::PeerUserUuid], r.peerUserUuid);
    w.writeByte(o[chatModelProp::Type], quint8(r.type));
    w.writeLong(o[chatModelProp::UnreadCount], r.unreadCount);
    w.writeDateTime(o[chatModelProp::UpdatedAt], r.updatedAt);
}

StoreResult<ChatModel> chatModelDeserialize(qint64 /*key*/, RecordReader &reader, const OffsetTable &o)
{
    ChatModel r(Qt::Uninitialized);
    r.avatar = reader.readOptText(o[chatModelProp::Avatar]);
    r.createdAt = reader.readDateTime(o[chatModelProp::CreatedAt]);
    r.draft = reader.readOptText(o[chatModelProp::Draft]);
    r.emojiAvatar = reader.readOptText(o[chatModelProp::EmojiAvatar]);
    r.id = reader.readText(o[chatModelProp::Id]);
    r.isArchived = reader.readBool(o[chatModelProp::IsArchived]);
    r.isDissolved = reader.readOptBool(o[chatModelProp::IsDissolved]);
    r.isMuted = reader.readBool(o[chatModelProp::IsMuted]);
    r.isPinned = reader.readBool(o[chatModelProp::IsPinned]);
    r.lastMessage = reader.readOptText(o[chatModelProp::LastMessage]);
    r.lastMessageSender = reader.readOptText(o[chatModelProp::LastMessageSender]);
    r.lastMessageSentByMe = reader.readOptBool(o[chatModelProp::LastMessageSentByMe]);
    r.lastMessageTime = reader.readOptDateTime(o[chatModelProp::LastMessageTime]);
    r.lastMessageType =
        readEnum(reader, o[chatModelProp::LastMessageType], kMessageTypeCount, MessageType::Text);
    r.memberCount = reader.readOptLong(o[chatModelProp::MemberCount]);
    r.name = reader.readText(o[chatModelProp::Name]);
    r.nicknameColor = reader.readOptText(o[chatModelProp::NicknameColor]);
    r.peerUserId = reader.readOptText(o[chatModelProp::PeerUserId]);
    r.peerUserUuid = reader.readOptText(o[chatModelProp::PeerUserUuid]);
    r.type = readEnum(reader, o[chatModelProp::Type], kChatTypeCount, ChatType::Private);
    r.unreadCount = reader.readLong(o[chatModelProp::UnreadCount]);
    r.updatedAt = reader.readDateTime(o[chatModelProp::UpdatedAt]);
    // Errors are not checked after each read but once here, so a record that failed anywhere
    // yields the reader's status and never a partly filled row.
    if (!reader.ok()) {
        return reader.status();
    }
    return r;
}

StoreResult<QVariant> chatModelDeserializeProp(RecordReader &reader, int propertyId, int offset)
{
    // The enumerations are handled first so that the QVariant carries the C++ enum type, with the
    // same limit and default as in a full read.
    switch (propertyId) {
    case chatModelProp::LastMessageType:
        return QVariant::fromValue(readEnum(reader, offset, kMessageTypeCount, MessageType::Text));
    case chatModelProp::Type:
        return QVariant::fromValue(readEnum(reader, offset, kChatTypeCount, ChatType::Private));
    default:
        break;
    }
    // Guards the list access below: -1 or 22 is answered with a failure, 0 to 21 pass.
    if (propertyId < 0 || propertyId >= chatModelProp::PropertyCount) {
        return unknownPropertyFailure(propertyId);
    }
    return readPropertyValue(reader, chatModelSchema().properties[propertyId], offset);
}

qint64 chatModelGetId(const ChatModel &record)
{
    return record.storeId();
}

} // namespace nimbrel::storage
