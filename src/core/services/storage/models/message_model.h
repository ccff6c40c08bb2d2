#pragma once

// The local store's record of one message of a conversation (collection "MessageModel", read through
// LocalDatabase::messageModels()), its two enumerations and its codec.

#include "core/services/storage/record_codec.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace nimbrel::storage {

class MessageModelQuery;

// The kind of a message, stored as its position.
enum class MsgType : quint8 {
    Text,
    Image,
    Video,
    Audio,
    Voice,
    File,
    Sticker,
    Gif,
    Location,
    Contact,
    Poll,
    System,
    Call,
    RedPacket,
    Transfer,
};
inline constexpr int kMsgTypeCount = 15;

// The delivery state of a message, stored as its position.
enum class MsgStatus : quint8 { Sending, Sent, Delivered, Read, Failed };
inline constexpr int kMsgStatusCount = 5;

// The value's name ("redPacket") and its text form ("MsgType.redPacket").
QString valueName(MsgType type);
QString valueName(MsgStatus status);
QString textForm(MsgType type);
QString textForm(MsgStatus status);

struct MessageModel {
    // A new record: created now, outgoing, not yet confirmed (seq 0, sending), a text.
    MessageModel();
    // Every field left for the caller to assign (the reader; no clock read).
    explicit MessageModel(Qt::Initialization);

    QString chatId;
    std::optional<QString> clientMsgId;
    std::optional<QString> contactAvatar;
    std::optional<QString> contactName;
    std::optional<QString> contactUserId;
    std::optional<QString> contactUsername;
    QString content;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    std::optional<QString> fileName;
    std::optional<QString> forwardFrom;
    QString id;
    bool isDeleted = false;
    bool isOutgoing = true;
    bool isRead = false;
    std::optional<QString> localPath;
    std::optional<qint64> mediaDuration; // milliseconds
    std::optional<qint64> mediaHeight;   // pixels
    std::optional<qint64> mediaSize;     // bytes
    std::optional<qint64> mediaWidth;    // pixels
    std::optional<QString> reactions;    // JSON array of {"emoji","user_id","user_name","created_at"}
    std::optional<QString> remoteUrl;
    std::optional<QString> replyToId;
    std::optional<QString> replyToPreview;
    std::optional<QString> senderAvatar;
    std::optional<QString> senderEmojiAvatar;
    QString senderId;
    QString senderName;
    std::optional<QString> senderNicknameColor;
    qint64 seq = 0;
    MsgStatus status = MsgStatus::Sending;
    std::optional<QString> thumbnail;
    MsgType type = MsgType::Text;

    // The record's key: fastHash(id).
    qint64 storeId() const;

    bool operator==(const MessageModel &other) const = default;
};

const CollectionSchema &messageModelSchema();
qsizetype messageModelEstimateSize(const MessageModel &record, const OffsetTable &offsets);
void messageModelSerialize(const MessageModel &record, RecordWriter &writer, const OffsetTable &offsets);
// The key is not used: it follows from the id.
StoreResult<MessageModel> messageModelDeserialize(qint64 key, RecordReader &reader,
                                                  const OffsetTable &offsets);
// Reads every field into `record` in place.
StoreStatus messageModelDeserializeInto(MessageModel &record, RecordReader &reader,
                                        const OffsetTable &offsets);
// One property by id (0 to 32), read from the given slot with the record's read defaults.
StoreResult<QVariant> messageModelDeserializeProp(RecordReader &reader, int propertyId, int offset);
qint64 messageModelGetId(const MessageModel &record);

template <> struct RecordCodec<MessageModel> {
    using Query = MessageModelQuery;
    static const CollectionSchema &schema() { return messageModelSchema(); }
    static qsizetype estimateSize(const MessageModel &r, const OffsetTable &o)
    {
        return messageModelEstimateSize(r, o);
    }
    static void serialize(const MessageModel &r, RecordWriter &w, const OffsetTable &o)
    {
        messageModelSerialize(r, w, o);
    }
    static StoreResult<MessageModel> deserialize(qint64 key, RecordReader &reader, const OffsetTable &o)
    {
        return messageModelDeserialize(key, reader, o);
    }
    static StoreStatus deserializeInto(MessageModel &r, RecordReader &reader, const OffsetTable &o)
    {
        return messageModelDeserializeInto(r, reader, o);
    }
    static qint64 getId(const MessageModel &r) { return messageModelGetId(r); }
};

} // namespace nimbrel::storage

Q_DECLARE_METATYPE(nimbrel::storage::MsgType)
Q_DECLARE_METATYPE(nimbrel::storage::MsgStatus)
