/*
 * Turns the message filters and sorts into conditions on named stored properties, each returning
 * the query for chaining.
 */
#include "core/services/storage/models/message_model_query.h"

using namespace Qt::StringLiterals;

namespace nimbrel::storage {
namespace {

// Times are compared as stored microseconds. A time without a stored form becomes an empty
// QueryValue, which keeps createdAtLessThan from comparing against a made-up number.
QueryValue timeValue(const QDateTime &time)
{
    const std::optional<qint64> micros = toStoredMicros(time);
    return micros ? QueryValue(*micros) : QueryValue();
}

} // namespace

MessageModelQuery &MessageModelQuery::chatIdEqualTo(const QString &chatId)
{
    return where(u"chatId"_s, QueryCondition::Op::Equal, chatId);
}

MessageModelQuery &MessageModelQuery::idEqualTo(const QString &id)
{
    return where(u"id"_s, QueryCondition::Op::Equal, id);
}

MessageModelQuery &MessageModelQuery::createdAtLessThan(const QDateTime &time)
{
    return where(u"createdAt"_s, QueryCondition::Op::LessThan, timeValue(time));
}

MessageModelQuery &MessageModelQuery::contentContains(const QString &text)
{
    return where(u"content"_s, QueryCondition::Op::ContainsIgnoringCase, text);
}

MessageModelQuery &MessageModelQuery::sortByCreatedAtDesc()
{
    return sortBy(u"createdAt"_s, SortOrder::Descending);
}

} // namespace nimbrel::storage
