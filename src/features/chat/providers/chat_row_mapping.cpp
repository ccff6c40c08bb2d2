#include "features/chat/providers/chat_row_mapping.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/chat.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

ChatItem chatItemFromUserChat(const wire::UserChat &entry, const std::optional<QString> &myUserId,
                              const QDateTime &now)
{
    ChatItem row;
    row.id = entry.chatId;
    row.name = entry.name ? *entry.name : tr(u"ch_unknown"_s);
    row.avatar = entry.avatar;
    row.lastMessage = entry.lastMsgText;
    if (entry.lastMsgTime) {
        row.lastMessageTime = entry.lastMsgTime->toUTC();
    }
    if (entry.lastMsgType) {
        row.lastMessageType = lastMessageKindFromWire(*entry.lastMsgType);
    }
    row.lastMessageSender = entry.lastMsgSender;
    row.isSentByMe =
        entry.lastMsgSenderId && myUserId && !myUserId->isEmpty() && *entry.lastMsgSenderId == *myUserId;
    row.unreadCount = entry.unreadCount;
    row.isPinned = entry.isPinned;
    row.isMuted = entry.isMuted;
    row.type =
        entry.type ? wire::chatTypeFromCode(*entry.type).value_or(ChatType::Private) : ChatType::Private;
    row.createdAt = now;
    row.peerUserId = entry.targetId;
    row.peerUserUuid = entry.targetUuid;
    row.storedMemberCount = entry.memberCount;
    row.emojiAvatar = entry.emojiAvatar;
    row.nicknameColor = entry.nicknameColor;
    row.isDissolved = entry.status == wire::kChatStatusDissolved;
    return row;
}

storage::ChatModel chatModelFromItem(const ChatItem &row, const QDateTime &now)
{
    storage::ChatModel record(Qt::Uninitialized);
    record.id = row.id;
    record.type = row.type;
    record.name = row.name;
    record.avatar = row.avatar;
    record.lastMessage = row.lastMessage;
    record.lastMessageType = storedLastMessageTypeOf(row.lastMessageType.value_or(MessageItemType::Text));
    record.lastMessageSender = row.lastMessageSender;
    record.lastMessageTime = row.lastMessageTime ? *row.lastMessageTime : now;
    record.unreadCount = row.unreadCount;
    record.isMuted = row.isMuted;
    record.isPinned = row.isPinned;
    record.isArchived = false;
    record.draft = std::nullopt;
    if (row.storedMemberCount > 0 || !row.members.isEmpty()) {
        record.memberCount = row.memberCount();
    }
    record.peerUserId = row.peerUserId;
    record.peerUserUuid = row.peerUserUuid;
    record.lastMessageSentByMe = row.isSentByMe;
    record.nicknameColor = row.nicknameColor;
    record.emojiAvatar = row.emojiAvatar;
    record.isDissolved = row.isDissolved;
    record.createdAt = row.createdAt;
    record.updatedAt = now;
    return record;
}

ChatItem chatItemFromModel(const storage::ChatModel &record)
{
    ChatItem row;
    row.id = record.id;
    row.name = record.name;
    row.avatar = record.avatar;
    row.lastMessage = record.lastMessage;
    row.lastMessageTime = record.lastMessageTime;
    row.unreadCount = record.unreadCount;
    row.isPinned = record.isPinned;
    row.isMuted = record.isMuted;
    row.type = record.type;
    row.lastMessageSender = record.lastMessageSender;
    row.lastMessageType = lastMessageKindFromStore(record.lastMessageType);
    row.isSentByMe = record.lastMessageSentByMe.value_or(false);
    row.createdAt = record.createdAt;
    row.peerUserId = record.peerUserId;
    row.peerUserUuid = record.peerUserUuid;
    row.storedMemberCount = record.memberCount.value_or(0);
    row.emojiAvatar = record.emojiAvatar;
    row.nicknameColor = record.nicknameColor;
    row.isDissolved = record.isDissolved.value_or(false);
    return row;
}

} // namespace nimbrel
