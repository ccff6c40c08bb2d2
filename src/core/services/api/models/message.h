#pragma once

// A message as the server sends it: in the replies of the send, history, sync, pinned-message, pin
// and forward calls and as the "message" of the new-message event. Read only; the client never
// sends a Message (it sends a MessageContent through ChatService::sendMessage).

#include "core/services/api/models/message_content.h"
#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

// The codes of Message::type and of the send call's "type". Callers show any other code as text.
namespace WireMessageType {
inline constexpr qint64 kText = 1;
inline constexpr qint64 kImage = 2;        // "media" (+ optional caption "text")
inline constexpr qint64 kVideo = 3;        // "media" with duration and poster (+ optional caption)
inline constexpr qint64 kVoice = 4;        // "voice"
inline constexpr qint64 kFile = 5;         // "file"
inline constexpr qint64 kSticker = 8;      // "sticker"
inline constexpr qint64 kContactCard = 10; // "contact"
inline constexpr qint64 kCallRecord = 11;  // "text"; server only
inline constexpr qint64 kRedPacket = 12;   // "text" holds the red packet's JSON; server only
inline constexpr qint64 kTransfer = 13;    // "text" holds the transfer's JSON; server only
inline constexpr qint64 kAlbum = 20;       // "medias" (+ optional caption)
inline constexpr qint64 kSystem = 99;      // "text"; server only
} // namespace WireMessageType

// Delivery states of Message::status; a larger value counts as read.
namespace WireMessageStatus {
inline constexpr qint64 kSent = 1;
inline constexpr qint64 kDelivered = 2;
inline constexpr qint64 kRead = 3;
} // namespace WireMessageStatus

// The quoted message of a reply. Also what the offline send queue keeps for a reply (toJson) and
// reads back (fromJson).
struct ReplyInfo {
    QString msgId{};
    QString senderId{};
    QString senderName{};
    QString content{}; // the quoted message's preview text

    static std::optional<ReplyInfo> fromJson(const Json &object, QString *error = nullptr);
    // Always all four keys, empty ones included.
    Json toJson() const;
    bool operator==(const ReplyInfo &) const = default;
};

// One reaction on a message.
struct ReactionInfo {
    QString emoji{};
    QString userId{};
    QString userName{};
    QDateTime createdAt{}; // the moment of reading when the server sent none

    static std::optional<ReactionInfo> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const ReactionInfo &) const = default;
};

struct Message {
    QString id{};          // the server's record id
    QString msgId{};       // the id every message call names
    QString clientMsgId{}; // the id the sending client gave it; empty when none
    QString chatId{};
    qint64 seq = 0; // sequence number within the conversation; 0 means none yet
    QString senderId{};
    QString senderName{};
    std::optional<QString> senderAvatar{}; // absolute address (an empty text stays empty)
    std::optional<QString> senderNicknameColor{};
    std::optional<QString> senderEmojiAvatar{};
    qint64 type = WireMessageType::kText;
    MessageContent content{};
    std::optional<ReplyInfo> replyTo{};
    QList<ReactionInfo> reactions{}; // in the server's order
    qint64 status = WireMessageStatus::kSent;
    bool isRevoked = false;
    bool isEdited = false;
    QDateTime createdAt{}; // the moment of reading when the server sent none
    std::optional<QDateTime> editedAt{};

    static std::optional<Message> fromJson(const Json &object, QString *error = nullptr);
    bool operator==(const Message &) const = default;
};

} // namespace nimbrel::wire
