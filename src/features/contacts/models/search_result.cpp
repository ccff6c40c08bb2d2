/*
 * Reads one JSON object into a SearchResult, field by field through a JsonReader, and lets
 * wire::finish turn reader and result into the answer.
 */
#include "features/contacts/models/search_result.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel {

std::optional<SearchResult> SearchResult::fromJson(const Json &object, QString *error)
{
    if (!object.is_object()) {
        if (error) {
            *error = QStringLiteral("a search result is not an object");
        }
        return std::nullopt;
    }
    JsonReader r(object, QStringLiteral("search result"));
    SearchResult result;
    result.id = r.string("id");
    const std::optional<QString> name = r.optString("name");
    const std::optional<QString> nickname = r.optString("nickname");
    // A name that was read wins, even an empty one; otherwise the nickname stands in, and with
    // neither the name stays empty.
    result.name = name ? *name : nickname.value_or(QString());
    result.username = r.optString("username");
    result.avatar = wire::mediaReference(r.optString("avatar"));
    result.bio = r.optString("bio");
    result.type = r.string("type", QStringLiteral("user"));
    result.memberCount = r.integer("member_count");
    return wire::finish(r, std::move(result), error);
}

} // namespace nimbrel
