/*
 * Turns realtime frames into JSON text and back. Outgoing frames leave out absent members instead
 * of writing null; incoming text is parsed, checked for shape and returned as the whole JSON
 * object, not as a WSMessage.
 */
#include "core/services/api/ws_message.h"
#include "core/utils/json.h"

namespace nimbrel {

Json WSMessage::toJson() const
{
    Json out = Json::object();
    out["type"] = type;
    if (seq) {
        out["seq"] = *seq;
    }
    if (data) {
        out["data"] = *data;
    }
    return out;
}

QString WSMessage::toJsonString() const
{
    return dumpJsonText(toJson());
}

std::optional<Json> WSMessage::decodeFrame(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<Json> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    std::optional<Json> frame = parseJson(text.toUtf8());
    if (!frame) {
        return fail(QStringLiteral("not JSON"));
    }
    if (!frame->is_object()) {
        return fail(QStringLiteral("not a JSON object"));
    }
    // A null "type" or "seq" counts as absent, as everywhere on the wire.
    JsonReader reader(*frame, QStringLiteral("frame"));
    // The values read are dropped here; the two reads only let the reader note a wrong type, which
    // ok() then reports once for both.
    reader.optString("type");
    reader.optInt("seq");
    if (!reader.ok()) {
        return fail(reader.error());
    }
    return frame;
}

} // namespace nimbrel
