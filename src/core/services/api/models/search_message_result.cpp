/*
 * Turns a search reply into records. The result reads its list through nestedList, which runs the
 * hit reader on one element after another, so a single wrongly typed field in a hit fails the
 * whole result. Message content stays raw JSON and its text is looked up on demand.
 */
#include "core/services/api/models/search_message_result.h"

#include "core/services/api/models/wire_reader.h"
#include "core/utils/json.h"

namespace nimbrel::wire {

std::optional<SearchMessageItem> SearchMessageItem::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("search hit"));
    SearchMessageItem item;
    item.id = anyText(object, "id");
    item.senderId = r.string("sender_id");
    item.senderName = r.optString("sender_name");
    item.senderAvatar = r.optString("sender_avatar");
    if (const Json *content = r.object("content")) {
        item.content = *content;
    }
    item.createdAt = timeOrNow(r, "created_at");
    return finish(r, std::move(item), error);
}

QString SearchMessageItem::text() const
{
    // A "text" of another type is treated as none: the hit still shows.
    JsonReader r(content);
    return r.string("text");
}

std::optional<SearchMessageResult> SearchMessageResult::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("search result"));
    SearchMessageResult result;
    // A list that failed to read also falls back to empty here, but the reader keeps the error, so
    // finish still gives none.
    result.list = nestedList<SearchMessageItem>(r, "list").value_or(QList<SearchMessageItem>{});
    return finish(r, std::move(result), error);
}

} // namespace nimbrel::wire
