#pragma once

// One row of the conversation list, as every list view draws it, with the kind of its last message.
//
//   const ChatItem &row = ...;
//   row.time();                                   // "09:05", "3/7", tr("just_now"), ...
//   row.copyWith({.unreadCount = 0, .isMuted = true});
//
// Rows compare equal when everything a row view shows is equal: `members`, `description` and
// `createdAt` are left out, so a view that selects one row rebuilds only when it would look different.

#include "core/models/chat_type.h"
#include "features/chat/utils/message_kind.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

struct ChatItem;

// What ChatItem::copyWith replaces; a field left unset keeps the row's value, so no field can be
// cleared this way.
struct ChatItemChanges {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> lastMessage = std::nullopt;
    std::optional<QDateTime> lastMessageTime = std::nullopt;
    std::optional<qint64> unreadCount = std::nullopt;
    std::optional<bool> isPinned = std::nullopt;
    std::optional<bool> isMuted = std::nullopt;
    std::optional<QString> lastMessageSender = std::nullopt;
    std::optional<MessageItemType> lastMessageType = std::nullopt;
    std::optional<bool> isSentByMe = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<bool> isDissolved = std::nullopt;
};

struct ChatItem {
    QString id;   // the conversation id; unique within the list
    QString name; // display name
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> lastMessage = std::nullopt;
    std::optional<QDateTime> lastMessageTime = std::nullopt; // shown in local time
    qint64 unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    ChatType type = ChatType::Private;
    std::optional<QString> lastMessageSender = std::nullopt;
    std::optional<MessageItemType> lastMessageType = std::nullopt;
    bool isSentByMe = false;
    // Member ids; only rows made here for a new group or channel have any.
    QStringList members = {};
    std::optional<QString> description = std::nullopt; // channels created here only
    QDateTime createdAt = {};
    std::optional<QString> peerUserId = std::nullopt;   // one-to-one: the peer's numeric id
    std::optional<QString> peerUserUuid = std::nullopt; // one-to-one: the peer's uuid
    qint64 storedMemberCount = 0;                       // the server's count; 0 when it gave none
    std::optional<QString> emojiAvatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;
    bool isDissolved = false;

    // The server's member count when it gave one, else the number of `members`.
    qint64 memberCount() const;

    // The list's time text of the last message against the current time of the clock: "just_now"
    // under a minute, minutes under an hour, the clock time under a day, "yesterday" and a weekday
    // within a week, then month/day this year and year/month/day before. Days are whole 24-hour
    // periods, not calendar days. Empty without a time.
    QString time() const;

    ChatItem copyWith(const ChatItemChanges &changes) const;

    // Equal in every field a view shows (all but `members`, `description` and `createdAt`).
    bool operator==(const ChatItem &other) const;
    // Equal in every field.
    bool isIdenticalTo(const ChatItem &other) const;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ChatItem)
