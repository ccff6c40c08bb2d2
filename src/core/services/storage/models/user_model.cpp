/*
 * Maps a known user to its stored form and back. The ids in userModelProp number both the schema's
 * property list and the offset table, so the schema, the serializer and the readers agree only
 * while they share that order. The key is hashed from the id. Users have no enumerations, so a
 * single property is always read by the shared schema-driven reader.
 */
#include "core/services/storage/models/user_model.h"

#include "core/services/storage/fast_hash.h"
#include "core/services/storage/property_value.h"
#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

constexpr qint64 kUserModelCollectionId = 7195426469378571114LL;
// The same value as the id index of the message collection, so an index id does not identify an
// index without its collection.
constexpr qint64 kUserModelIdIndexId = -3268401673993471357LL;
constexpr qint64 kUsernameIndexId = -2899563114555695793LL;
constexpr qint64 kPhoneIndexId = -6308098324157559207LL;

// Property ids: positions of the names in ascending UTF-16 order (part of the on-disk format).
namespace userModelProp {
// Avatar is 0, IsContact 6 and Uuid 15, which makes PropertyCount 16. The entries of
// schema.properties must stand in this same order, since userModelDeserializeProp uses the id as
// the list position.
enum : int {
    Avatar,
    Bio,
    CreatedAt,
    EmojiAvatar,
    Id,
    IsBlocked,
    IsContact,
    IsOnline,
    LastSeen,
    Nickname,
    NicknameColor,
    Phone,
    SortOrder,
    UpdatedAt,
    Username,
    Uuid,
    PropertyCount,
};
} // namespace userModelProp

CollectionSchema userModelBuildSchema()
{
    CollectionSchema schema;
    schema.name = u"UserModel"_s;
    schema.id = kUserModelCollectionId;
    schema.keyName = u"storeId"_s;
    schema.properties = {
        textProperty(u"avatar"_s),
        textProperty(u"bio"_s),
        typedProperty(u"createdAt"_s, StoredType::DateTime, true),
        textProperty(u"emojiAvatar"_s),
        textProperty(u"id"_s, true),
        typedProperty(u"isBlocked"_s, StoredType::Bool, true),
        typedProperty(u"isContact"_s, StoredType::Bool, true),
        typedProperty(u"isOnline"_s, StoredType::Bool, true),
        typedProperty(u"lastSeen"_s, StoredType::DateTime, false),
        textProperty(u"nickname"_s),
        textProperty(u"nicknameColor"_s),
        textProperty(u"phone"_s),
        typedProperty(u"sortOrder"_s, StoredType::Long, false),
        typedProperty(u"updatedAt"_s, StoredType::DateTime, true),
        textProperty(u"username"_s, true),
        textProperty(u"uuid"_s),
    };
    schema.indexes = {
        IndexSchema{u"id"_s, kUserModelIdIndexId, true, false, {{u"id"_s, IndexKind::Hash, true}}},
        IndexSchema{u"username"_s, kUsernameIndexId, false, false, {{u"username"_s, IndexKind::Hash, true}}},
        IndexSchema{u"phone"_s, kPhoneIndexId, false, false, {{u"phone"_s, IndexKind::Hash, true}}},
    };
    // No query looks a user up by id, name or phone, so none of the indexes is kept. The contact
    // list reads and replaces the records whose isContact is true.
    schema.filterColumns = {ColumnSchema{u"isContact"_s, userModelProp::IsContact, ColumnKind::Integer}};
    // Refers by name to the column declared just above. That column is an integer, which is why
    // isContactEqualTo compares with 1 or 0.
    schema.filterIndexes = {{u"isContact"_s}};
    schema.complete();
    return schema;
}

} // namespace

// One clock read serves both times, so they are equal in a new record. This relies on createdAt
// being declared before updatedAt in the struct, because members are initialized in declaration
// order.
UserModel::UserModel()
    : createdAt(clock().now())
    , updatedAt(createdAt)
{
}

// Both times stay invalid until the reader assigns them; the flags still start false.
UserModel::UserModel(Qt::Initialization) {}

qint64 UserModel::storeId() const
{
    return fastHash(id);
}

const CollectionSchema &userModelSchema()
{
    static const CollectionSchema schema = userModelBuildSchema();
    return schema;
}

// Only the nine texts add to the last offset. A four-letter username adds 3 + 12 = 15, and an
// absent bio adds 0.
qsizetype userModelEstimateSize(const UserModel &r, const OffsetTable &offsets)
{
    return offsets.last() + textEstimate(r.avatar) + textEstimate(r.bio) + textEstimate(r.emojiAvatar) +
           textEstimate(r.id) + textEstimate(r.nickname) + textEstimate(r.nicknameColor) +
           textEstimate(r.phone) + textEstimate(r.username) + textEstimate(r.uuid);
}

void userModelSerialize(const UserModel &r, RecordWriter &w, const OffsetTable &o)
{
    w.writeText(o[userModelProp::Avatar], r.avatar);
    w.writeText(o[userModelProp::Bio], r.bio);
    w.writeDateTime(o[userModelProp::CreatedAt], r.createdAt);
    w.writeText(o[userModelProp::EmojiAvatar], r.emojiAvatar);
    w.writeText(o[userModelProp::Id], r.id);
    w.writeBool(o[userModelProp::IsBlocked], r.isBlocked);
    w.writeBool(o[userModelProp::IsContact], r.isContact);
    w.writeBool(o[userModelProp::IsOnline], r.isOnline);
    w.writeDateTime(o[userModelProp::LastSeen], r.lastSeen);
    w.writeText(o[userModelProp::Nickname], r.nickname);
    w.writeText(o[userModelProp::NicknameColor], r.nicknameColor);
    w.writeText(o[userModelProp::Phone], r.phone);
    w.writeLong(o[userModelProp::SortOrder], r.sortOrder);
    w.writeDateTime(o[userModelProp::UpdatedAt], r.updatedAt);
    w.writeText(o[userModelProp::Username], r.username);
    w.writeText(o[userModelProp::Uuid], r.uuid);
}

// Required properties use the plain reads and optional ones the readOpt calls, matching the
// required flags in the schema; change both together.
StoreResult<UserModel> userModelDeserialize(qint64 /*key*/, RecordReader &reader, const OffsetTable &o)
{
    UserModel r(Qt::Uninitialized);
    r.avatar = reader.readOptText(o[userModelProp::Avatar]);
    r.bio = reader.readOptText(o[userModelProp::Bio]);
    r.createdAt = reader.readDateTime(o[userModelProp::CreatedAt]);
    r.emojiAvatar = reader.readOptText(o[userModelProp::EmojiAvatar]);
    r.id = reader.readText(o[userModelProp::Id]);
    r.isBlocked = reader.readBool(o[userModelProp::IsBlocked]);
    r.isContact = reader.readBool(o[userModelProp::IsContact]);
    r.isOnline = reader.readBool(o[userModelProp::IsOnline]);
    r.lastSeen = reader.readOptDateTime(o[userModelProp::LastSeen]);
    r.nickname = reader.readOptText(o[userModelProp::Nickname]);
    r.nicknameColor = reader.readOptText(o[userModelProp::NicknameColor]);
    r.phone = reader.readOptText(o[userModelProp::Phone]);
    r.sortOrder = reader.readOptLong(o[userModelProp::SortOrder]);
    r.updatedAt = reader.readDateTime(o[userModelProp::UpdatedAt]);
    r.username = reader.readText(o[userModelProp::Username]);
    r.uuid = reader.readOptText(o[userModelProp::Uuid]);
    // One check after the last read covers them all, so a record with a failed read is never
    // returned.
    if (!reader.ok()) {
        return reader.status();
    }
    return r;
}

StoreResult<QVariant> userModelDeserializeProp(RecordReader &reader, int propertyId, int offset)
{
    // Guards the list access below: 15 is the last valid id, while -1 or 16 gives the
    // unknown-property failure.
    if (propertyId < 0 || propertyId >= userModelProp::PropertyCount) {
        return unknownPropertyFailure(propertyId);
    }
    return readPropertyValue(reader, userModelSchema().properties[propertyId], offset);
}

// Gives the hashed key, not the id text.
qint64 userModelGetId(const UserModel &record)
{
    return record.storeId();
}

} // namespace nimbrel::storage
