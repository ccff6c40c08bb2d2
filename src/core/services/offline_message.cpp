/*
 * Converts an OfflineMessage to JSON and back. toJson writes every field under a fixed key, and
 * fromJson reads the same keys, answering a message only when the required ones are present and
 * valid. A key renamed on one side must be renamed on the other.
 */
#include "core/services/offline_message.h"
#include "core/utils/json.h"

#include <algorithm>
#include <climits>

namespace nimbrel {
namespace {

// The highest type number fromJson accepts; a type placed after Voice would be turned away until
// this is moved.
constexpr qint64 kLastType = qint64(OfflineMessageType::Voice);

template <typename T> Json orNull(const std::optional<T> &value)
{
    // An absent value is written as null, so the key is there either way.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json OfflineMessage::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["chatId"] = chatId;
    out["type"] = qint64(type);
    out["content"] = orNull(content);
    out["localPath"] = orNull(localPath);
    out["width"] = orNull(width);
    out["height"] = orNull(height);
    out["duration"] = orNull(duration);
    out["fileName"] = orNull(fileName);
    out["createdAt"] = formatIsoTime(createdAt);
    out["ownerId"] = orNull(ownerId);
    out["replyTo"] = orNull(replyTo);
    out["retryCount"] = retryCount;
    return out;
}

std::optional<OfflineMessage> OfflineMessage::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonReader r(json, QStringLiteral("OfflineMessage"));
    OfflineMessage m;
    // The required fields go into locals first, so that one check after all the reads can judge
    // them together.
    const std::optional<QString> id = r.optString("id");
    const std::optional<QString> chatId = r.optString("chatId");
    const std::optional<qint64> type = r.optInt("type");
    const std::optional<QDateTime> createdAt = r.optTime("createdAt");
    m.content = r.optString("content");
    m.localPath = r.optString("localPath");
    m.width = r.optInt("width");
    m.height = r.optInt("height");
    m.duration = r.optInt("duration");
    m.fileName = r.optString("fileName");
    m.ownerId = r.optString("ownerId");
    if (const Json *reply = r.object("replyTo")) {
        m.replyTo = *reply;
    }
    const qint64 retries = r.integer("retryCount");
    // The order matters: type is tested for a value before it is dereferenced, and its range
    // before the cast below, so 0 to kLastType passes and -1 drops the whole message.
    if (!r.ok() || !id || !chatId || !type || !createdAt || *type < 0 || *type > kLastType) {
        return std::nullopt;
    }
    m.id = *id;
    m.chatId = *chatId;
    m.type = OfflineMessageType(*type);
    m.createdAt = *createdAt;
    // Clamped before narrowing to int: -2 becomes 0, and a count above INT_MAX becomes INT_MAX. An
    // odd count is mended, not a reason to lose the message.
    m.retryCount = int(std::clamp<qint64>(retries, 0, INT_MAX));
    return m;
}

} // namespace nimbrel
