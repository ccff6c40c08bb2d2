/*
 * Serves what one signed-in user may see of another: the profile, the shared groups and the
 * caller's own block list. Handlers resolve the id in the path through userNamed() and from then
 * on work with the uuid, which is also the key of the block list and of the friend requests.
 * BlockList hangs on the backend as a named child and is shared with the route that adds blocks.
 * seedDemo() fills the same backend with statuses and a group, and needs the users to be there
 * already.
 */
#include "support/server/user_profile_routes.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/friend_request_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QColor>

using namespace Qt::StringLiterals;

namespace nimbrel::server {

BlockList &BlockList::of(Backend &backend)
{
    if (auto *list = backend.findChild<BlockList *>(u"blockList"_s, Qt::FindDirectChildrenOnly)) {
        return *list;
    }
    // Owned by the backend through the parent set in the constructor.
    return *new BlockList(backend);
}

BlockList::BlockList(Backend &backend)
    : QObject(&backend)
{
    // Must match the name of() looks for, or blocks made through one call would be invisible to
    // the next.
    setObjectName(u"blockList"_s);
}

// Blocking twice keeps the first position in the list. The older marks stay a subset of the
// blocked uuids, and a repeated block as Current does not take an older mark away.
void BlockList::block(const QString &owner, const QString &blocked, Entry entry)
{
    QStringList &list = m_blocked[owner];
    if (!list.contains(blocked)) {
        list.append(blocked);
    }
    if (entry == Entry::Older && !m_older[owner].contains(blocked)) {
        m_older[owner].append(blocked);
    }
}

bool BlockList::unblock(const QString &owner, const QString &blocked)
{
    // The mark has to go too, or a later fresh block of the same user would still be listed under
    // "blocked_user_id". The result tells whether the user was blocked at all.
    m_older[owner].removeAll(blocked);
    return m_blocked[owner].removeAll(blocked) > 0;
}

namespace user_profile_routes {

// Tries the uuid first and walks through all users only when that fails, comparing numeric ids as
// text.
const Backend::User *userNamed(const Backend &backend, const QString &idOrUuid)
{
    if (idOrUuid.isEmpty()) {
        return nullptr;
    }
    if (const Backend::User *user = backend.user(idOrUuid)) {
        return user;
    }
    for (const Backend::User *user : backend.users()) {
        if (user->id == idOrUuid) {
            return user;
        }
    }
    return nullptr;
}

namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

// Converts before formatting, so the text ends in "Z": 10:00 at +02:00 becomes 08:00:00.000Z.
QString userProfileRoutesIsoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

ServerReply userProfileRoutesNotFound()
{
    return ServerReply::failure(404, 404, u"User not found"_s);
}

ServerReply blocked(Backend &backend, const Call &call)
{
    Json list = Json::array();
    const BlockList &blocks = BlockList::of(backend);
    for (const QString &uuid : blocks.blockedBy(call.userId)) {
        // A blocked uuid without a user behind it is left out, and "total" counts only the entries
        // listed.
        if (const Backend::User *user = backend.user(uuid)) {
            Json entry = Json::object();
            entry[blocks.isOlderEntry(call.userId, uuid) ? "blocked_user_id" : "user_id"] =
                user->id.toLongLong();
            entry["uuid"] = user->uuid;
            entry["nickname"] = user->nickname;
            entry["username"] = user->username;
            entry["avatar"] = user->avatar;
            list.push_back(std::move(entry));
        }
    }
    return ServerReply::ok({{"list", list}, {"total", list.size()}});
}

// Looks in one direction only: a request from the viewed user to the caller does not count, nor
// does one that is no longer pending.
bool requestPending(Backend &backend, const QString &from, const QString &to)
{
    for (const FriendRequestDesk::Request &request : FriendRequestDesk::of(backend).requests()) {
        if (request.from == from && request.to == to && request.status == FriendRequestDesk::Pending) {
            return true;
        }
    }
    return false;
}

ServerReply profile(Backend &backend, const Call &call)
{
    const Backend::User *user = userNamed(backend, call.param(u"id"_s));
    if (!user) {
        return userProfileRoutesNotFound();
    }
    Json record = backend.userJson(*user);
    record.erase("phone"); // another user's number is not part of the profile
    const bool online = backend.isOnline(user->uuid);
    record["status"] = online ? 1 : 0;
    // The time kept by the contacts wins; the one in the user's record is used only when they have
    // none.
    std::optional<QDateTime> seen = backend.contacts().lastSeen(user->uuid);
    if (!seen && user->lastSeen.isValid()) {
        seen = user->lastSeen;
    }
    // Null while the user is online, and also when no time is known.
    record["last_seen"] = online || !seen ? Json() : Json(userProfileRoutesIsoUtc(*seen));
    record["request_pending"] = requestPending(backend, call.userId, user->uuid);
    return ServerReply::ok(record);
}

ServerReply commonGroups(Backend &backend, const Call &call)
{
    const Backend::User *user = userNamed(backend, call.param(u"id"_s));
    if (!user) {
        return userProfileRoutesNotFound();
    }
    Json groups = Json::array();
    for (const Backend::Chat *chat : backend.chatsOf(call.userId)) {
        // The loop runs over the caller's own chats, so only the other user's membership is left
        // to check.
        if (chat->type != Backend::ChatType::Group || chat->dissolved || !chat->member(user->uuid)) {
            continue;
        }
        // "id" is the conversation's id as the client knows it (the one its "/chat/<id>" takes).
        groups.push_back({{"id", chat->uuid},
                          {"uuid", chat->uuid},
                          {"name", chat->name},
                          {"avatar", chat->avatar},
                          {"member_count", qint64(chat->members.size())}});
    }
    return ServerReply::ok({{"groups", groups}, {"total", groups.size()}});
}

} // namespace

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    // Must be added before "/user/:id", whose pattern would otherwise take "blocked" for an id.
    routes.add("GET", u"/user/blocked"_s, Access::SignedIn,
               [b](const Call &call) { return blocked(*b, call); });
    routes.add("GET", u"/user/:id"_s, Access::SignedIn, [b](const Call &call) { return profile(*b, call); });
    routes.add("GET", u"/user/:id/common-groups"_s, Access::SignedIn,
               [b](const Call &call) { return commonGroups(*b, call); });
}

// `ids` maps the demo names, such as "alice", to user ids. Names that lead to no user are skipped
// for the statuses.
void seedDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    const std::pair<const char *, const char *> statuses[] = {{"bob", "🚲"}, {"erin", "✍️"}, {"mei", "🌸"}};
    for (const auto &[name, emoji] : statuses) {
        if (Backend::User *user = backend.findUser(ids.value(QString::fromLatin1(name)))) {
            user->emojiAvatar = QString::fromUtf8(emoji);
        }
    }

    Backend::NewChat meetUp;
    meetUp.type = Backend::ChatType::Group;
    meetUp.name = u"Trail Meet-up"_s;
    meetUp.description = u"Who climbs what, and when."_s;
    meetUp.ownerId = ids.value(u"dave"_s);
    meetUp.memberIds = {ids.value(u"alice"_s), ids.value(u"bob"_s), ids.value(u"frank"_s)};
    // The picture is stored before the chat is added, since the new chat carries its address.
    meetUp.avatar = backend.storeFile(
        u"avatar"_s, u"meetup.png"_s,
        paintAvatarPng(u"TM"_s, QColor(0xa5, 0xd6, 0xa7), QColor(0x2e, 0x7d, 0x32)), "image/png");
    const QString chatId = backend.addChat(meetUp);
    const QDateTime now = clock().now();
    const std::pair<const char *, const char *> lines[] = {
        {"dave", "Saturday, 8:00 at the north trailhead."},
        {"frank", "I'll bring the rope. Alice, you said you wanted to try the ridge?"},
        {"alice", "Yes! See you there."},
    };
    // Lines are added oldest first, at 300, 280 and 260 minutes ago, so their times rise along
    // with their order in the chat.
    int minutesAgo = 300;
    for (const auto &[who, text] : lines) {
        backend.addMessage(chatId, ids.value(QString::fromLatin1(who)), 1,
                           {{"text", QString::fromUtf8(text)}}, now.addSecs(-qint64(minutesAgo) * 60));
        minutesAgo -= 20;
    }
    // Runs after the last line is added, because lastSeq must cover them all for every member to
    // have read the whole chat.
    if (const Backend::Chat *chat = backend.chat(chatId)) {
        for (const Backend::Member &member : chat->members) {
            backend.markRead(chatId, member.userId, chat->lastSeq);
        }
    }
}

} // namespace user_profile_routes

} // namespace nimbrel::server
