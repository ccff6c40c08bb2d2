#pragma once

#include "core/services/storage/models/message_model.h"
#include "core/services/storage/store_query.h"

namespace nimbrel::storage {

// The filters and sorts the features use on stored messages.
class MessageModelQuery : public StoreQuery<MessageModel, MessageModelQuery> {
public:
    using StoreQuery::StoreQuery;

    // `chatId` equal to the text, exact and case-sensitive.
    MessageModelQuery &chatIdEqualTo(const QString &chatId);
    // `id` equal to the text, exact and case-sensitive.
    MessageModelQuery &idEqualTo(const QString &id);
    // `createdAt` strictly earlier than the time (an equal time does not match; an invalid time
    // matches nothing).
    MessageModelQuery &createdAtLessThan(const QDateTime &time);
    // `content` holds the text anywhere, compared without regard to case (Unicode case folding).
    MessageModelQuery &contentContains(const QString &text);
    // Newest `createdAt` first.
    MessageModelQuery &sortByCreatedAtDesc();
};

} // namespace nimbrel::storage
