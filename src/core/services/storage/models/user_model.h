#pragma once

// The local store's record of a known user (collection "UserModel", read through
// LocalDatabase::userModels()) and its codec. The contact list keeps its contacts here.

#include "core/services/storage/record_codec.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace nimbrel::storage {

class UserModelQuery;

struct UserModel {
    // A new record: created and updated now, every flag false.
    UserModel();
    // Every field left for the caller to assign (the reader; no clock read).
    explicit UserModel(Qt::Initialization);

    std::optional<QString> avatar;
    std::optional<QString> bio;
    QDateTime createdAt;
    std::optional<QString> emojiAvatar;
    QString id;
    bool isBlocked = false;
    bool isContact = false;
    bool isOnline = false;
    std::optional<QDateTime> lastSeen;
    std::optional<QString> nickname;
    std::optional<QString> nicknameColor;
    std::optional<QString> phone;
    std::optional<qint64> sortOrder; // position in the server's contact list, from 0
    QDateTime updatedAt;
    QString username; // the empty text when the server gives none
    std::optional<QString> uuid;

    // The record's key: fastHash(id).
    qint64 storeId() const;

    bool operator==(const UserModel &other) const = default;
};

const CollectionSchema &userModelSchema();
qsizetype userModelEstimateSize(const UserModel &record, const OffsetTable &offsets);
void userModelSerialize(const UserModel &record, RecordWriter &writer, const OffsetTable &offsets);
// The key is not used: it follows from the id.
StoreResult<UserModel> userModelDeserialize(qint64 key, RecordReader &reader, const OffsetTable &offsets);
// One property by id (0 to 15), read from the given slot with the record's read defaults.
StoreResult<QVariant> userModelDeserializeProp(RecordReader &reader, int propertyId, int offset);
qint64 userModelGetId(const UserModel &record);

template <> struct RecordCodec<UserModel> {
    using Query = UserModelQuery;
    static const CollectionSchema &schema() { return userModelSchema(); }
    static qsizetype estimateSize(const UserModel &r, const OffsetTable &o)
    {
        return userModelEstimateSize(r, o);
    }
    static void serialize(const UserModel &r, RecordWriter &w, const OffsetTable &o)
    {
        userModelSerialize(r, w, o);
    }
    static StoreResult<UserModel> deserialize(qint64 key, RecordReader &reader, const OffsetTable &o)
    {
        return userModelDeserialize(key, reader, o);
    }
    static qint64 getId(const UserModel &r) { return userModelGetId(r); }
};

} // namespace nimbrel::storage
