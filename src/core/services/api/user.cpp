/*
 * Converts a user record between its JSON form and the struct. Reading pulls the fields through
 * one JsonReader, checks it at the end and rejects the whole record on an error, but hands the id,
 * uuid and colour to the avatar registry on the way. Writing emits the values as held, so the
 * number id 7 comes out as the text "7" and the avatar as its absolute address.
 */
#include "core/services/api/user.h"

#include "core/utils/json.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/api/api_config.h"
#include "core/utils/clock.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// Absent becomes null, while a present but empty text stays "", so the two remain distinct in the
// output.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// The record's id: a text as it is, any other value (objects and arrays too) as its JSON text.
QString idOf(const Json &json)
{
    const auto it = json.find("id");
    if (it == json.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? QString::fromStdString(it->get_ref<const std::string &>()) : dumpJsonText(*it);
}

} // namespace

std::optional<User> User::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error) {
            *error = u"the user is not a JSON object"_s;
        }
        return std::nullopt;
    }
    JsonReader reader(json, u"user"_s);
    const QString id = idOf(json);
    const std::optional<QString> uuid = reader.optString("uuid");
    const std::optional<QString> nicknameColor = reader.optString("nickname_color");
    // Registration happens as soon as these three fields have been read without error, so it
    // stands even when a later field makes the record fail.
    if (reader.ok()) {
        AvatarIdentity::registerIdentity(id, uuid, nicknameColor);
    }

    User user;
    user.id = id;
    user.uuid = uuid.value_or(QString());
    user.username = reader.string("username");
    user.nickname = reader.string("nickname");
    user.phone = reader.optString("phone");
    user.avatar = reader.optString("avatar");
    // An empty text means no avatar and is kept as it is, not turned into an address.
    if (user.avatar && !user.avatar->isEmpty()) {
        user.avatar = ApiConfig::getMediaUrl(*user.avatar);
    }
    user.bio = reader.optString("bio");
    user.status = reader.integer("status", kDefaultStatus);
    user.lastSeen = reader.optTime("last_seen");
    // Two readings of a record without this time can differ here, and then compare unequal.
    user.createdAt = reader.optTime("created_at").value_or(clock().now());
    user.emojiAvatar = reader.optString("emoji_avatar");
    user.nicknameColor = nicknameColor;
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return user;
}

Json User::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["uuid"] = uuid.toStdString();
    json["username"] = username.toStdString();
    json["nickname"] = nickname.toStdString();
    json["phone"] = optionalText(phone);
    json["avatar"] = optionalText(avatar);
    json["bio"] = optionalText(bio);
    json["status"] = status;
    json["last_seen"] = lastSeen ? Json(formatIsoTime(*lastSeen).toStdString()) : Json(nullptr);
    json["created_at"] = formatIsoTime(createdAt).toStdString();
    json["emoji_avatar"] = optionalText(emojiAvatar);
    json["nickname_color"] = optionalText(nicknameColor);
    return json;
}

} // namespace nimbrel
