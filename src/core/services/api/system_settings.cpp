/*
 * Reads the server's settings from JSON, writes them back and converts the size limits to bytes.
 * Reading takes two routes: texts, lists and numbers go through a JsonReader that remembers a
 * wrong type, while flags and the push key use local helpers that accept whatever is there. The
 * record is handed out only if the reader has no error at the end.
 */
#include "core/services/api/system_settings.h"

#include "core/utils/json.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// A flag that is set only by JSON true (any other value, of any type, leaves it clear).
bool onlyTrue(const Json &json, const char *key)
{
    // The type is tested before get, which throws on a value that is not a boolean.
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

// A flag that is cleared only by JSON false.
bool unlessFalse(const Json &json, const char *key)
{
    // An absent key, null, 0 or the text "false" all leave the flag set.
    const auto it = json.find(key);
    return !(it != json.end() && it->is_boolean() && !it->get<bool>());
}

// Any value as text: a text as it is, anything else as its JSON form (42 -> "42").
QString anyAsText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return {};
    }
    // The text case is separate because dump would put quotes around it.
    return it->is_string() ? QString::fromStdString(it->get_ref<const std::string &>())
                           : QString::fromStdString(it->dump());
}

} // namespace

// Saturates instead of overflowing, as signed overflow is undefined. 10 gives 10,485,760.
qint64 SystemSettings::toBytes(qint64 mebibytes)
{
    // Dividing the limit keeps the test itself from overflowing: 8,796,093,022,207 MiB can still
    // be multiplied, one more gives the largest qint64.
    if (mebibytes > std::numeric_limits<qint64>::max() / kBytesPerMiB) {
        return std::numeric_limits<qint64>::max();
    }
    if (mebibytes < std::numeric_limits<qint64>::min() / kBytesPerMiB) {
        return std::numeric_limits<qint64>::min();
    }
    return mebibytes * kBytesPerMiB;
}

std::optional<SystemSettings> SystemSettings::fromJson(const Json &json, QString *error)
{
    // The helpers above call find on the value directly, so anything but an object is turned away
    // first.
    if (!json.is_object()) {
        if (error) {
            *error = u"settings are not a JSON object"_s;
        }
        return std::nullopt;
    }
    JsonReader r(json, u"SystemSettings"_s);
    // Starts with the defaults of the struct, which the integer reads below pass back as
    // fallbacks; an absent "group_max_members" therefore stays 200000.
    SystemSettings s;
    s.appVersionIos = r.string("app_version_ios");
    s.appVersionAndroid = r.string("app_version_android");
    s.appForceUpdate = onlyTrue(json, "app_force_update");
    s.appUpdateUrl = r.string("app_update_url");
    s.appUpdateUrlIos = r.string("app_update_url_ios");
    // Needs the general address read just before. If that is empty as well, the field stays empty.
    if (s.appUpdateUrlIos.isEmpty()) {
        s.appUpdateUrlIos = s.appUpdateUrl;
    }
    s.appUpdateUrlAndroid = r.string("app_update_url_android");
    if (s.appUpdateUrlAndroid.isEmpty()) {
        s.appUpdateUrlAndroid = s.appUpdateUrl;
    }
    s.appUpdateMessage = r.string("app_update_message");
    s.allowRegister = unlessFalse(json, "allow_register");
    s.requirePhoneBind = onlyTrue(json, "require_phone_bind");
    s.requireRealName = onlyTrue(json, "require_real_name");
    s.enableMomentPost = unlessFalse(json, "enable_moment_post");
    s.newUserFollowOfficial = onlyTrue(json, "new_user_follow_official");
    s.newUserJoinGroup = onlyTrue(json, "new_user_join_group");
    s.newUserJoinChannel = onlyTrue(json, "new_user_join_channel");
    // An absent list reads as empty, so absent and empty cannot be told apart afterwards.
    s.officialUsers = r.optStringList("official_users").value_or(QStringList());
    s.officialGroups = r.optStringList("official_groups").value_or(QStringList());
    s.officialChannels = r.optStringList("official_channels").value_or(QStringList());
    s.groupMaxMembers = r.integer("group_max_members", s.groupMaxMembers);
    s.channelMaxMembers = r.integer("channel_max_members", s.channelMaxMembers);
    s.maxImageSize = r.integer("max_image_size", s.maxImageSize);
    s.maxVideoSize = r.integer("max_video_size", s.maxVideoSize);
    s.maxFileSize = r.integer("max_file_size", s.maxFileSize);
    s.maxVoiceSize = r.integer("max_voice_size", s.maxVoiceSize);
    s.jpushEnabled = onlyTrue(json, "jpush_enabled");
    s.jpushAppKey = anyAsText(json, "jpush_app_key");
    // Checked once after all the reads; on an error the partly filled record is dropped rather
    // than returned with defaults in place of bad values.
    if (!r.ok()) {
        if (error) {
            *error = r.error();
        }
        return std::nullopt;
    }
    return s;
}

Json SystemSettings::toJson() const
{
    Json j = Json::object();
    j["app_version_ios"] = appVersionIos;
    j["app_version_android"] = appVersionAndroid;
    j["app_force_update"] = appForceUpdate;
    j["app_update_url"] = appUpdateUrl;
    // For a record that came from fromJson this already holds the general address if the server
    // sent none of its own, so the output can differ from the JSON first received.
    j["app_update_url_ios"] = appUpdateUrlIos;
    j["app_update_url_android"] = appUpdateUrlAndroid;
    j["app_update_message"] = appUpdateMessage;
    j["allow_register"] = allowRegister;
    j["require_phone_bind"] = requirePhoneBind;
    j["require_real_name"] = requireRealName;
    j["enable_moment_post"] = enableMomentPost;
    j["new_user_follow_official"] = newUserFollowOfficial;
    j["new_user_join_group"] = newUserJoinGroup;
    j["new_user_join_channel"] = newUserJoinChannel;
    j["official_users"] = officialUsers;
    j["official_groups"] = officialGroups;
    j["official_channels"] = officialChannels;
    j["group_max_members"] = groupMaxMembers;
    j["channel_max_members"] = channelMaxMembers;
    // The size limits go out in MiB, as they were read, not in bytes.
    j["max_image_size"] = maxImageSize;
    j["max_video_size"] = maxVideoSize;
    j["max_file_size"] = maxFileSize;
    j["max_voice_size"] = maxVoiceSize;
    j["jpush_enabled"] = jpushEnabled;
    j["jpush_app_key"] = jpushAppKey;
    return j;
}

} // namespace nimbrel
