/*
 * Reads group members, a single mute state and pages of members, and words a member's name and
 * remaining mute time for display. Reading a member has a side effect: once all its fields have
 * been read without failure, its colour is registered with AvatarIdentity. The mute text depends
 * on clock() as well as on the record, so it goes stale and has to be asked for again as time
 * passes.
 */
#include "core/services/api/models/chat_member.h"

#include "core/utils/json.h"

#include "core/avatar/avatar_identity.h"
#include "core/i18n/app_localizations.h"
#include "core/services/api/models/chat.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/clock.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::wire {

namespace {
constexpr qint64 kMsPerMinute = 60 * 1000;
constexpr qint64 kMsPerHour = 60 * kMsPerMinute;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
// Bounds for a decimal "total", so a huge value cannot overflow the conversion.
constexpr double kMinTotal = -9.0e18;
// Stays below the largest qint64, about 9.22e18, so the cast after clamping is in range.
constexpr double kMaxTotal = 9.0e18;
} // namespace

std::optional<ChatMember> ChatMember::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("member"));
    ChatMember m;
    m.userId = r.string("user_id");
    m.username = r.string("username");
    m.nickname = r.string("nickname");
    m.avatar = mediaReference(r.optString("avatar"));
    m.role = r.integer("role", ChatRole::kMember);
    m.isOnline = r.boolean("is_online");
    m.isMuted = r.boolean("is_muted");
    m.muteEndTime = r.optTime("mute_end_time");
    m.nicknameColor = r.optString("nickname_color");
    m.emojiAvatar = r.optString("emoji_avatar");
    // Leaves before the registration below, so a member that failed to read does not put a colour
    // into the shared identities.
    if (!r.ok()) {
        return finish(r, std::move(m), error);
    }
    AvatarIdentity::registerIdentity(m.userId, std::nullopt, m.nicknameColor);
    return m;
}

QString ChatMember::displayName() const
{
    return nickname.isEmpty() ? username : nickname;
}

QString ChatMember::muteStatusText() const
{
    if (!isMuted) {
        return {};
    }
    // Must follow the isMuted test: an end time is also missing for members who are not muted, and
    // here its absence means a mute without end.
    if (!muteEndTime) {
        return tr(QStringLiteral("sv_muted_forever"));
    }
    const qint64 leftMs = clock().now().msecsTo(*muteEndTime);
    if (leftMs < 0) {
        return {};
    }
    // Only the largest whole unit is shown, the rest being cut off by integer division: 51 hours
    // left give 2 days, 23 hours 59 minutes give 23 hours.
    if (const qint64 days = leftMs / kMsPerDay; days > 0) {
        return tr(QStringLiteral("sv_muted_days"), {{u"count", days}});
    }
    if (const qint64 hours = leftMs / kMsPerHour; hours > 0) {
        return tr(QStringLiteral("sv_muted_hours"), {{u"count", hours}});
    }
    return tr(QStringLiteral("sv_muted_minutes"), {{u"count", leftMs / kMsPerMinute}});
}

std::optional<MuteStatus> MuteStatus::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("mute status"));
    MuteStatus s;
    s.isMuted = r.boolean("is_muted");
    s.muteEndTime = r.optTime("mute_end_time");
    return finish(r, std::move(s), error);
}

std::optional<MemberPage> MemberPage::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("member page"));
    MemberPage page;
    page.list = nestedList<ChatMember>(r, "list").value_or(QList<ChatMember>{});
    // Any JSON number, its fraction dropped.
    if (const std::optional<double> total = r.optDouble("total")) {
        // at() finds the key, since optDouble has just read it. Integers are taken from the raw
        // value because a double is exact only up to 2^53; 9007199254740993 would lose its last
        // digit. A total of 12.7 takes the other branch and becomes 12.
        const Json &raw = object.at("total");
        page.total = raw.is_number_integer() ? raw.get<qint64>()
                                             : qint64(std::clamp(std::trunc(*total), kMinTotal, kMaxTotal));
    } else {
        page.total = page.list.size();
    }
    page.hasMore = isTrue(object, "has_more");
    return finish(r, std::move(page), error);
}

} // namespace nimbrel::wire
