#pragma once

// How a message goes to the local store and comes back:
//
//   txn.messageModels().put(buildMessageModel(item));
//   const MessageItem shown = messageModelToItem(record);
//
// The store knows 15 kinds: an album is stored as a picture whose content is the album's JSON, and
// reads back as an album. A record still marked sending reads back as failed (its send did not
// finish in the run that stored it). The quoted sender's name, the edited flag (it follows from the
// edit time) and the shared contact's colour and emoji avatar are not stored.

#include "features/chat/providers/message_item.h"

namespace nimbrel {

namespace storage {
struct MessageModel;
} // namespace storage

storage::MessageModel buildMessageModel(const MessageItem &item);

// The item to show for a stored record, with the corrections of the stored kinds: a picture holding
// album JSON with at least one item is an album; a wallet entry of the user's own (ids "rp:", "tf:",
// "local_rp_", "local_tf_") stored as text is a red packet or a transfer by its JSON; a record left
// sending is failed.
MessageItem messageModelToItem(const storage::MessageModel &model);

// Whether the item is stored at all: an album only once it is sent.
bool isStorable(const MessageItem &item);

} // namespace nimbrel
