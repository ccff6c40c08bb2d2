/*
 * Derives what a profile shows and where it leads from plain values and server records, without
 * keeping state. Ids in records go through idTextOf, which makes numbers and texts comparable,
 * before blockEntryMatches hands them to namesSamePerson or commonGroupLocation builds a route
 * from them. friendCandidates merges contacts and conversations under the ids each person is known
 * by. The remaining functions stand alone.
 */
#include "features/contacts/utils/user_profile_rules.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"
#include "features/chat/providers/chat_item.h"
#include "features/contacts/providers/contact_item.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr qint64 kUserProfileRulesSecondsPerMinute = 60;
constexpr qint64 kUserProfileRulesMinutesPerHour = 60;
constexpr qint64 kUserProfileRulesHoursPerDay = 24;
constexpr qint64 kUserProfileRulesDaysPerWeek = 7;

// The text form of an id the server may send as a number or a text; empty for anything else.
QString idTextOf(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    // 7 and "7" both become "7"; a fraction or a boolean falls through to the empty text.
    if (it->is_number_integer()) {
        return QString::number(it->get<qint64>());
    }
    return {};
}

} // namespace

QString onlineStatusText(const OnlineStatus &status, const QDateTime &now)
{
    // The order matters: a running load hides whatever the other fields hold, and being online
    // hides an old last-seen time.
    if (status.loading) {
        return nimbrel::tr(u"loading"_s);
    }
    if (status.online) {
        return nimbrel::tr(u"online"_s);
    }
    if (!status.lastSeen) {
        return nimbrel::tr(u"offline"_s);
    }
    // The clamp turns a time in the future into 0 minutes. The larger units are divided from the
    // smaller: 90,000 seconds give 1500 minutes, 25 hours and 1 day.
    const qint64 minutes =
        std::max<qint64>(0, status.lastSeen->secsTo(now)) / kUserProfileRulesSecondsPerMinute;
    const qint64 hours = minutes / kUserProfileRulesMinutesPerHour;
    const qint64 days = hours / kUserProfileRulesHoursPerDay;
    if (minutes < 1) {
        return nimbrel::tr(u"ch_online_just_now"_s);
    }
    if (minutes < kUserProfileRulesMinutesPerHour) {
        return nimbrel::tr(u"ch_online_minutes_ago"_s, {{u"n", minutes}});
    }
    if (hours < kUserProfileRulesHoursPerDay) {
        return nimbrel::tr(u"ch_online_hours_ago"_s, {{u"n", hours}});
    }
    // Day 6 is the last one counted; from 7 on the text names no number.
    if (days < kUserProfileRulesDaysPerWeek) {
        return nimbrel::tr(u"ch_online_days_ago"_s, {{u"n", days}});
    }
    return nimbrel::tr(u"ch_online_long_ago"_s);
}

bool namesSamePerson(const QStringList &ids, const QString &userId,
                     const std::optional<QString> &serverUserId)
{
    for (const QString &id : ids) {
        // idTextOf gives an empty text for a missing field; without this skip it would match an
        // empty userId.
        if (id.isEmpty()) {
            continue;
        }
        if (id == userId || (serverUserId && !serverUserId->isEmpty() && id == *serverUserId)) {
            return true;
        }
    }
    return false;
}

bool blockEntryMatches(const Json &entry, const QString &userId, const std::optional<QString> &serverUserId)
{
    if (!entry.is_object()) {
        return false;
    }
    // Both fields are offered, and one match is enough.
    return namesSamePerson({idTextOf(entry, "user_id"), idTextOf(entry, "uuid")}, userId, serverUserId);
}

QString commonGroupAvatarUrl(const std::optional<QString> &avatar, const QString &origin)
{
    if (!avatar || avatar->isEmpty()) {
        return {};
    }
    // "/uploads/a.png" brings its own slash, while "a.png" gets one below.
    if (avatar->startsWith(u"/uploads"_s)) {
        return origin + *avatar;
    }
    if (!avatar->startsWith(u"http"_s)) {
        return origin + u"/"_s + *avatar;
    }
    return *avatar;
}

std::optional<QString> commonGroupLocation(const Json &group)
{
    // A record that is no object also ends with an empty id, so the lookup of the name below runs
    // on objects only.
    const QString id = group.is_object() ? idTextOf(group, "id") : QString();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const auto name = group.find("name");
    // A missing name does not stop the navigation; the query then carries an empty name.
    const QString title = name != group.end() && name->is_string()
                              ? QString::fromStdString(name->get<std::string>())
                              : QString();
    // The encoding keeps the id a single path segment ("a/b" becomes "a%2Fb") and stops an "&" in
    // the name from starting another parameter. Its output is plain ASCII, so fromLatin1 loses
    // nothing.
    return u"/chat/"_s + QString::fromLatin1(QUrl::toPercentEncoding(id)) + u"?name="_s +
           QString::fromLatin1(QUrl::toPercentEncoding(title)) + u"&type=group"_s;
}

QList<FriendCandidate> friendCandidates(const QList<ContactItem> &contacts, const QList<ChatItem> &chats)
{
    QList<FriendCandidate> out;
    out.reserve(contacts.size() + chats.size());
    QSet<QString> seen;
    // A person takes up to two entries, the id and the uuid.
    seen.reserve(2 * (contacts.size() + chats.size()));
    // Drops a candidate when either of its keys is known and otherwise records both. A contact
    // with uuid "u1" and id "7" records "u1" and "7", so a later conversation that knows its peer
    // only as "7" is recognized as the same person.
    const auto add = [&](FriendCandidate candidate) {
        if (seen.contains(candidate.id) ||
            (!candidate.otherId.isEmpty() && seen.contains(candidate.otherId))) {
            return;
        }
        seen.insert(candidate.id);
        if (!candidate.otherId.isEmpty()) {
            seen.insert(candidate.otherId);
        }
        out.append(std::move(candidate));
    };
    // Contacts go first, so their entry, which has the user name, wins over a conversation with
    // the same person.
    for (const ContactItem &contact : contacts) {
        const bool hasUuid = contact.uuid && !contact.uuid->isEmpty();
        const QString id = hasUuid ? *contact.uuid : contact.id;
        if (id.isEmpty()) {
            continue;
        }
        add({.id = id,
             .name = contact.name,
             .avatar = contact.avatar,
             .username = contact.username,
             .otherId = hasUuid && contact.id != id ? contact.id : QString()});
    }
    for (const ChatItem &chat : chats) {
        // Groups have no single peer, and peerUserId has to be present because it is dereferenced
        // below.
        if (chat.type != ChatType::Private || !chat.peerUserId || chat.peerUserId->isEmpty()) {
            continue;
        }
        const bool hasUuid = chat.peerUserUuid && !chat.peerUserUuid->isEmpty();
        const QString id = hasUuid ? *chat.peerUserUuid : *chat.peerUserId;
        add({.id = id,
             .name = chat.name,
             .avatar = chat.avatar,
             .username = std::nullopt,
             .otherId = hasUuid && *chat.peerUserId != id ? *chat.peerUserId : QString()});
    }
    return out;
}

} // namespace nimbrel
