#pragma once

#include "core/services/storage/models/chat_model.h"
#include "core/services/storage/store_query.h"

namespace nimbrel::storage {

// The filters and sorts the features use on stored conversation rows.
class ChatModelQuery : public StoreQuery<ChatModel, ChatModelQuery> {
public:
    using StoreQuery::StoreQuery;

    // `id` equal to the text, exact and case-sensitive.
    ChatModelQuery &idEqualTo(const QString &id);
    // Newest `lastMessageTime` first; rows without a time come last.
    ChatModelQuery &sortByLastMessageTimeDesc();
};

} // namespace nimbrel::storage
