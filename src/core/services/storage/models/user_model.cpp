#include "core/services/storage/models/user_model.h"

#include "core/services/storage/fast_hash.h"
#include "core/services/storage/property_value.h"
#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

constexpr qint64 kCollectionId = 7195426469378571114LL;
constexpr qint64 kIdIndexId = -3268401673993471357LL;
constexpr qint64 kUsernameIndexId = -2899563114555695793LL;
constexpr qint64 kPhoneIndexId = -6308098324157559207LL;

// Property ids: positions of the names in ascending UTF-16 order (part of the on-disk format).
namespace prop {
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
} // namespace prop

CollectionSchema buildSchema()
{
    CollectionSchema schema;
    schema.name = u"UserModel"_s;
    schema.id = kCollectionId;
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
        IndexSchema{u"id"_s, kIdIndexId, true, false, {{u"id"_s, IndexKind::Hash, true}}},
        IndexSchema{u"username"_s, kUsernameIndexId, false, false, {{u"username"_s, IndexKind::Hash, true}}},
        IndexSchema{u"phone"_s, kPhoneIndexId, false, false, {{u"phone"_s, IndexKind::Hash, true}}},
    };
    // No query looks a user up by id, name or phone, so none of the indexes is kept. The contact
    // list reads and replaces the records whose isContact is true.
    schema.filterColumns = {ColumnSchema{u"isContact"_s, prop::IsContact, ColumnKind::Integer}};
    schema.filterIndexes = {{u"isContact"_s}};
    schema.complete();
    return schema;
}

} // namespace

UserModel::UserModel()
    : createdAt(clock().now())
    , updatedAt(createdAt)
{
}

UserModel::UserModel(Qt::Initialization) {}

qint64 UserModel::storeId() const
{
    return fastHash(id);
}

const CollectionSchema &userModelSchema()
{
    static const CollectionSchema schema = buildSchema();
    return schema;
}

qsizetype userModelEstimateSize(const UserModel &r, const OffsetTable &offsets)
{
    return offsets.last() + textEstimate(r.avatar) + textEstimate(r.bio) + textEstimate(r.emojiAvatar) +
           textEstimate(r.id) + textEstimate(r.nickname) + textEstimate(r.nicknameColor) +
           textEstimate(r.phone) + textEstimate(r.username) + textEstimate(r.uuid);
}

void userModelSerialize(const UserModel &r, RecordWriter &w, const OffsetTable &o)
{
    w.writeText(o[prop::Avatar], r.avatar);
    w.writeText(o[prop::Bio], r.bio);
    w.writeDateTime(o[prop::CreatedAt], r.createdAt);
    w.writeText(o[prop::EmojiAvatar], r.emojiAvatar);
    w.writeText(o[prop::Id], r.id);
    w.writeBool(o[prop::IsBlocked], r.isBlocked);
    w.writeBool(o[prop::IsContact], r.isContact);
    w.writeBool(o[prop::IsOnline], r.isOnline);
    w.writeDateTime(o[prop::LastSeen], r.lastSeen);
    w.writeText(o[prop::Nickname], r.nickname);
    w.writeText(o[prop::NicknameColor], r.nicknameColor);
    w.writeText(o[prop::Phone], r.phone);
    w.writeLong(o[prop::SortOrder], r.sortOrder);
    w.writeDateTime(o[prop::UpdatedAt], r.updatedAt);
    w.writeText(o[prop::Username], r.username);
    w.writeText(o[prop::Uuid], r.uuid);
}

StoreResult<UserModel> userModelDeserialize(qint64 /*key*/, RecordReader &reader, const OffsetTable &o)
{
    UserModel r(Qt::Uninitialized);
    r.avatar = reader.readOptText(o[prop::Avatar]);
    r.bio = reader.readOptText(o[prop::Bio]);
    r.createdAt = reader.readDateTime(o[prop::CreatedAt]);
    r.emojiAvatar = reader.readOptText(o[prop::EmojiAvatar]);
    r.id = reader.readText(o[prop::Id]);
    r.isBlocked = reader.readBool(o[prop::IsBlocked]);
    r.isContact = reader.readBool(o[prop::IsContact]);
    r.isOnline = reader.readBool(o[prop::IsOnline]);
    r.lastSeen = reader.readOptDateTime(o[prop::LastSeen]);
    r.nickname = reader.readOptText(o[prop::Nickname]);
    r.nicknameColor = reader.readOptText(o[prop::NicknameColor]);
    r.phone = reader.readOptText(o[prop::Phone]);
    r.sortOrder = reader.readOptLong(o[prop::SortOrder]);
    r.updatedAt = reader.readDateTime(o[prop::UpdatedAt]);
    r.username = reader.readText(o[prop::Username]);
    r.uuid = reader.readOptText(o[prop::Uuid]);
    if (!reader.ok()) {
        return reader.status();
    }
    return r;
}

StoreResult<QVariant> userModelDeserializeProp(RecordReader &reader, int propertyId, int offset)
{
    if (propertyId < 0 || propertyId >= prop::PropertyCount) {
        return unknownPropertyFailure(propertyId);
    }
    return readPropertyValue(reader, userModelSchema().properties[propertyId], offset);
}

qint64 userModelGetId(const UserModel &record)
{
    return record.storeId();
}

} // namespace nimbrel::storage
