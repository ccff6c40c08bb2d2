/*
 * Adds the conversation filter and sort by naming the stored property; both return the query, so
 * calls can be chained.
 */
#include "core/services/storage/models/chat_model_query.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {

ChatModelQuery &ChatModelQuery::idEqualTo(const QString &id)
{
    return where(u"id"_s, QueryCondition::Op::Equal, id);
}

ChatModelQuery &ChatModelQuery::sortByLastMessageTimeDesc()
{
    return sortBy(u"lastMessageTime"_s, SortOrder::Descending);
}

} // namespace nimbrel::storage
