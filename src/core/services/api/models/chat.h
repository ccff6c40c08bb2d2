#pragma once

// The full record of one conversation as the server sends it: the reply of "/chat/<id>" and of
// creating and editing a conversation. Read only.

#include "core/models/chat_type.h"
#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbrel::wire {

// The conversation kind as the server numbers it: 1 private, 2 group, 3 channel.
qint64 chatTypeCode(ChatType type);
// None for a code outside 1 to 3.
std::optional<ChatType> chatTypeFromCode(qint64 code);

// Roles in a conversation ("my_role", "role"); 2 or more is an admin's.
namespace ChatRole {
inline constexpr qint64 kNone = 0;
inline constexpr qint64 kMember = 1;
inline constexpr qint64 kAdmin = 2;
inline constexpr qint64 kCreator = 3;
} // namespace ChatRole

// Chat::status and UserChat::status of a dissolved conversation.
inline constexpr qint64 kChatStatusDissolved = 2;

struct Chat {
    QString id{};   // the server's record id
    QString uuid{}; // the conversation id: the "chat_id" and path segment of the chat calls
    ChatType type = ChatType::Private;
    std::optional<QString> name{};
    std::optional<QString> avatar{}; // absolute address (an empty text stays empty)
    std::optional<QString> description{};
    qint64 memberCount = 0;
    qint64 onlineCount = 0;
    qint64 myRole = ChatRole::kNone;
    bool pendingRequest = false; // the user's own request to join waits for approval
    bool removed = false;        // the user was removed from the conversation
    qint64 pendingJoinCount = 0;
    bool canMessage = true;            // one-to-one: the peer accepts messages from the user
    bool friendRequestPending = false; // one-to-one: true only when the server sent JSON true
    bool isPublic = false;
    qint64 status = 0; // kChatStatusDissolved for a dissolved conversation
    std::optional<QString> inviteLink{};
    std::optional<QString> username{}; // the public handle of a group or channel
    std::optional<QString> targetUserId{};
    std::optional<QString> emojiAvatar{};
    std::optional<QString> nicknameColor{};
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    bool allowViewProfile = true;
    bool joinApproval = false;
    QDateTime createdAt{}; // the moment of reading when the server sent none

    static std::optional<Chat> fromJson(const Json &object, QString *error = nullptr);

    // Members of a group may open each other's profiles only when the group allows it or the user
    // is an admin; channels and one-to-one conversations always allow it.
    bool canViewMemberProfile() const;

    bool operator==(const Chat &) const = default;
};

} // namespace nimbrel::wire
