/*
 * Reads one join request from JSON with a single JsonReader; the avatar is stored without the
 * mediaReference step that Chat and ChatMember apply, so it must not be taken for an absolute
 * address.
 */
#include "core/services/api/models/join_request.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel::wire {

std::optional<JoinRequest> JoinRequest::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("join request"));
    JoinRequest j;
    j.id = anyText(object, "id");
    j.userId = r.string("user_id");
    j.nickname = r.string("nickname");
    j.username = r.optString("username");
    j.avatar = r.optString("avatar");
    j.createdAt = timeOrNow(r, "created_at");
    return finish(r, std::move(j), error);
}

} // namespace nimbrel::wire
