#pragma once

// The local store's record of one row of the conversation list (collection "ChatModel", read through
// LocalDatabase::chatModels()), its two enumerations and its codec.

#include "core/models/chat_type.h"
#include "core/services/storage/record_codec.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace nimbrel::storage {

class ChatModelQuery;

// The kind of a conversation's last message, stored as its position. Not the message record's
// MsgType: this one has eleven values.
enum class MessageType : quint8 {
    Text,
    Image,
    Video,
    Audio,
    Voice,
    File,
    Sticker,
    Location,
    Contact,
    System,
    Call
};
inline constexpr int kMessageTypeCount = 11;

// The kind of a conversation (nimbrel::ChatType) is stored as one byte: 0 private, 1 group,
// 2 channel. The bytes of stored records must never change.
static_assert(quint8(ChatType::Private) == 0 && quint8(ChatType::Group) == 1 &&
              quint8(ChatType::Channel) == 2);
inline constexpr int kChatTypeCount = 3;

// The value's name ("private") and its text form ("ChatType.private").
QString valueName(MessageType type);
QString valueName(ChatType type);
QString textForm(MessageType type);
QString textForm(ChatType type);

struct ChatModel {
    // A new row: created and updated now, a one-to-one conversation, nothing unread.
    ChatModel();
    // Every field left for the caller to assign (the reader; no clock read).
    explicit ChatModel(Qt::Initialization);

    std::optional<QString> avatar;
    QDateTime createdAt;
    std::optional<QString> draft;
    std::optional<QString> emojiAvatar;
    QString id;
    bool isArchived = false;
    std::optional<bool> isDissolved;
    bool isMuted = false;
    bool isPinned = false;
    std::optional<QString> lastMessage;
    std::optional<QString> lastMessageSender;
    std::optional<bool> lastMessageSentByMe;
    std::optional<QDateTime> lastMessageTime;
    MessageType lastMessageType = MessageType::Text;
    std::optional<qint64> memberCount;
    QString name;
    std::optional<QString> nicknameColor;
    std::optional<QString> peerUserId;
    std::optional<QString> peerUserUuid;
    ChatType type = ChatType::Private;
    qint64 unreadCount = 0;
    QDateTime updatedAt;

    // The record's key: fastHash(id).
    qint64 storeId() const;

    bool operator==(const ChatModel &other) const = default;
};

const CollectionSchema &chatModelSchema();
qsizetype chatModelEstimateSize(const ChatModel &record, const OffsetTable &offsets);
void chatModelSerialize(const ChatModel &record, RecordWriter &writer, const OffsetTable &offsets);
// The key is not used: it follows from the id.
StoreResult<ChatModel> chatModelDeserialize(qint64 key, RecordReader &reader, const OffsetTable &offsets);
// One property by id (0 to 21), read from the given slot with the record's read defaults.
StoreResult<QVariant> chatModelDeserializeProp(RecordReader &reader, int propertyId, int offset);
qint64 chatModelGetId(const ChatModel &record);

template <> struct RecordCodec<ChatModel> {
    using Query = ChatModelQuery;
    static const CollectionSchema &schema() { return chatModelSchema(); }
    static qsizetype estimateSize(const ChatModel &r, const OffsetTable &o)
    {
        return chatModelEstimateSize(r, o);
    }
    static void serialize(const ChatModel &r, RecordWriter &w, const OffsetTable &o)
    {
        chatModelSerialize(r, w, o);
    }
    static StoreResult<ChatModel> deserialize(qint64 key, RecordReader &reader, const OffsetTable &o)
    {
        return chatModelDeserialize(key, reader, o);
    }
    static qint64 getId(const ChatModel &r) { return chatModelGetId(r); }
};

} // namespace nimbrel::storage

Q_DECLARE_METATYPE(nimbrel::storage::MessageType)
