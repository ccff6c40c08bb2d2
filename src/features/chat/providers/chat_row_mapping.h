#pragma once

// How a conversation row is made from the server's list and how it travels to and from the local
// store. The store keeps no members and no description; a row read back has none.

#include "core/services/api/models/user_chat.h"
#include "core/services/storage/models/chat_model.h"
#include "features/chat/providers/chat_item.h"

#include <QString>

#include <optional>

namespace nimbrel {

// One entry of "/chat/list" as a row, created now. `myUserId` is the signed-in user's numeric id:
// the list names the last sender by that id.
ChatItem chatItemFromUserChat(const wire::UserChat &entry, const std::optional<QString> &myUserId);

storage::MessageType storedMessageType(std::optional<MessageContentType> kind);
MessageContentType messageContentTypeFromStore(storage::MessageType kind);

// The stored record of a row, updated now.
storage::ChatModel chatModelFromItem(const ChatItem &row);
ChatItem chatItemFromModel(const storage::ChatModel &record);

} // namespace nimbrel
