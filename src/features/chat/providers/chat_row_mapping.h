#pragma once

// How a conversation row is made from the server's list and how it travels to and from the local
// store. The store keeps no members and no description; a row read back has none.

#include "core/services/api/models/user_chat.h"
#include "core/services/storage/models/chat_model.h"
#include "features/chat/providers/chat_item.h"

#include <QString>

#include <optional>

namespace nimbrel {

// One entry of "/chat/list" as a row created at `now`. `myUserId` is the signed-in user's numeric
// id: the list names the last sender by that id.
//
// Times stay the instants they were read as (a list sorts and compares thousands of them; a local
// time would be converted at every step); views show them in local time.
ChatItem chatItemFromUserChat(const wire::UserChat &entry, const std::optional<QString> &myUserId,
                              const QDateTime &now);

// The preview of a system notice: the notices of a claimed red packet and of an accepted transfer
// name who did it, in the user's language; another structured notice reads as a system message and
// a plain one as it came.
QString systemNoticePreview(const QString &text);

// The stored record of a row, updated at `now`.
storage::ChatModel chatModelFromItem(const ChatItem &row, const QDateTime &now);
ChatItem chatItemFromModel(const storage::ChatModel &record);

} // namespace nimbrel
