/*
 * Turns a parsed reply body into the code, message and data envelope, or into none with a reason
 * when its shape is wrong.
 */
#include "core/services/api/api_response.h"
#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<ApiResponse<Json>> envelopeFromJson(const Json &body, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<ApiResponse<Json>> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!body.is_object()) {
        return fail(u"the reply is not a JSON object"_s);
    }
    JsonReader reader(body, u"envelope"_s);
    ApiResponse<Json> out;
    out.code = reader.integer("code", 0);
    out.message = reader.string("message", u""_s);
    // One check after both reads covers "code" and "message", so "data" is copied only into an
    // envelope that is already valid.
    if (!reader.ok()) {
        return fail(reader.error());
    }
    if (const auto it = body.find("data"); it != body.end() && !it->is_null()) {
        out.data = *it;
    }
    return out;
}

} // namespace nimbrel
