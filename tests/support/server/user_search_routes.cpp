/*
 * Answers one search over users and public chats with a single list, users first and chats after
 * them in the order of their ids. The request is checked, then both kinds are filtered by the same
 * substring test and turned into items of nearly the same shape. The result limit is shared by the
 * two kinds. Nothing is changed in the backend, which is held as const.
 */
#include "support/server/user_search_routes.h"

#include "support/server/backend.h"
#include "support/server/server_reply.h"
#include <core/utils/json.h>

#include <QSet>

namespace nimbrel::server::user_search_routes {
namespace {

constexpr int kMaxResults = 50;

// An empty keyword would match everything, so searchAll() returns before it gets here with one.
bool matches(const QString &keyword, const QString &name, const QString &username)
{
    return name.contains(keyword, Qt::CaseInsensitive) || username.contains(keyword, Qt::CaseInsensitive);
}

Json userItem(const Backend::User &u)
{
    // An empty bio is sent as null rather than as an empty text.
    return Json{{"id", u.uuid},       {"type", "user"},
                {"name", u.nickname}, {"username", u.username},
                {"avatar", u.avatar}, {"bio", u.bio.isEmpty() ? Json() : Json(u.bio)}};
}

Json chatItem(const Backend::Chat &c)
{
    return Json{{"id", c.uuid},
                {"type", c.type == Backend::ChatType::Channel ? "channel" : "group"},
                {"name", c.name},
                {"username", c.username.isEmpty() ? Json() : Json(c.username)},
                {"avatar", c.avatar},
                {"bio", c.description.isEmpty() ? Json() : Json(c.description)},
                {"member_count", qint64(c.members.size())}};
}

// Every public group and channel, in the order they were made.
QList<const Backend::Chat *> publicChats(const Backend &backend)
{
    QList<const Backend::Chat *> found;
    QSet<QString> seen;
    for (const Backend::User *user : backend.users()) {
        for (const Backend::Chat *chat : backend.chatsOf(user->uuid)) {
            // A chat comes up once for each of its members, so a group of three is met three
            // times; `seen` keeps the first.
            if (chat->isPublic && chat->type != Backend::ChatType::Private && !seen.contains(chat->uuid)) {
                seen.insert(chat->uuid);
                found.append(chat);
            }
        }
    }
    // Compared as numbers, since as text "10" would sort before "9".
    std::sort(found.begin(), found.end(), [](const Backend::Chat *a, const Backend::Chat *b) {
        return a->id.toLongLong() < b->id.toLongLong();
    });
    return found;
}

ServerReply searchAll(const Backend &backend, const RouteTable::Call &call)
{
    const QString keyword = call.request.queryValue(QStringLiteral("keyword")).trimmed();
    QString type = call.request.queryValue(QStringLiteral("type"));
    if (type.isEmpty()) {
        type = QStringLiteral("all");
    }
    static const QSet<QString> kTypes{QStringLiteral("all"), QStringLiteral("user"), QStringLiteral("group"),
                                      QStringLiteral("channel")};
    // Checked before the keyword, so an unknown type is refused even when the keyword is blank.
    if (!kTypes.contains(type)) {
        return ServerReply::failure(400, 400, QStringLiteral("Unknown search type"));
    }
    Json list = Json::array();
    // A blank keyword is not an error; it finds nothing.
    if (keyword.isEmpty()) {
        return ServerReply::ok({{"list", list}, {"total", 0}});
    }
    if (type == u"all" || type == u"user") {
        for (const Backend::User *user : backend.users()) {
            // With type "all", 50 matching users fill the list and leave no room for chats.
            if (user->uuid != call.userId && matches(keyword, user->nickname, user->username) &&
                list.size() < kMaxResults) {
                list.push_back(userItem(*user));
            }
        }
    }
    for (const Backend::Chat *chat : publicChats(backend)) {
        const bool channel = chat->type == Backend::ChatType::Channel;
        // For type "channel", a group tests `type == "group"`, which is false, and is left out.
        const bool wanted = type == u"all" || (channel ? type == u"channel" : type == u"group");
        if (wanted && matches(keyword, chat->name, chat->username) && list.size() < kMaxResults) {
            list.push_back(chatItem(*chat));
        }
    }
    // Read before the list is moved away below. It counts the items returned, so it never exceeds
    // kMaxResults.
    const qint64 total = qint64(list.size());
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}});
}

} // namespace

void install(RouteTable &routes, Backend &backend)
{
    // Kept by the handler, so the backend must outlive the routes.
    const Backend *b = &backend;
    routes.add("GET", QStringLiteral("/user/search-all"), RouteTable::Access::SignedIn,
               [b](const RouteTable::Call &call) { return searchAll(*b, call); });
}

} // namespace nimbrel::server::user_search_routes
