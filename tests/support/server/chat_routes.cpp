#include "support/server/chat_routes.h"

#include "support/server/backend.h"

#include <core/utils/json.h>

#include <algorithm>
#include <initializer_list>

namespace nimbrel::server::chat_routes {
namespace {

constexpr qint64 kDefaultMemberPageSize = 50;
constexpr qint64 kDefaultMediaPageSize = 20;
constexpr qint64 kMaxPageSize = 100;

// Wire message types the shared-media kinds are made of.
constexpr qint64 kText = 1;
constexpr qint64 kImage = 2;
constexpr qint64 kVideo = 3;
constexpr qint64 kVoice = 4;
constexpr qint64 kFile = 5;
constexpr qint64 kAlbum = 20;

ServerReply noSuchChat()
{
    return ServerReply::failure(404, 404, QStringLiteral("No such conversation"));
}

ServerReply badRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

Json textOrNull(const QString &text)
{
    return text.isEmpty() ? Json() : Json(text);
}

// The conversation of the path and the caller's membership in it; none when the caller is no member.
std::optional<std::pair<Backend::Chat *, Backend::Member *>>
membership(Backend &backend, const QString &chatId, const QString &userId)
{
    Backend::Chat *chat = backend.findChat(chatId);
    Backend::Member *member = chat ? chat->member(userId) : nullptr;
    if (!member) {
        return std::nullopt;
    }
    return std::pair{chat, member};
}

// Members and public conversations' visitors may look at members and shared items.
const Backend::Chat *visibleChat(Backend &backend, const QString &chatId, const QString &userId)
{
    const Backend::Chat *chat = backend.chat(chatId);
    if (!chat) {
        return nullptr;
    }
    const bool visible = chat->member(userId) || (chat->isPublic && chat->type != Backend::ChatType::Private);
    return visible ? chat : nullptr;
}

qint64 queryInt(const Call &call, const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = call.request.queryValue(key).toLongLong(&ok);
    return ok ? value : fallback;
}

qint64 unreadFor(const Backend::Chat &chat, const Backend::Member &member)
{
    return std::count_if(chat.messages.begin(), chat.messages.end(), [&](const Backend::Message &m) {
        return m.seq > member.readSeq && m.senderId != member.userId;
    });
}

// A user's id or uuid to the uuid; none for an unknown user.
std::optional<QString> userUuid(const Backend &backend, const QString &idOrUuid)
{
    for (const Backend::User *user : backend.users()) {
        if (user->uuid == idOrUuid || user->id == idOrUuid) {
            return user->uuid;
        }
    }
    return std::nullopt;
}

Json memberJson(const Backend &backend, const Backend::Member &member)
{
    const Backend::User *user = backend.user(member.userId);
    Json j = Json::object();
    j["user_id"] = member.userId;
    j["username"] = user ? user->username : QString();
    j["nickname"] = user ? user->nickname : QString();
    j["avatar"] = user ? user->avatar : QString();
    j["role"] = int(member.role);
    j["is_online"] = backend.isOnline(member.userId);
    j["is_muted"] = false;
    j["mute_end_time"] = nullptr;
    j["nickname_color"] = user ? textOrNull(user->nicknameColor) : Json();
    j["emoji_avatar"] = user ? textOrNull(user->emojiAvatar) : Json();
    return j;
}

// The keys of a message that the lighter search and shared-media items carry.
Json messageItem(const Backend &backend, const Backend::Chat &chat, const Backend::Message &message,
                 std::initializer_list<const char *> keys)
{
    const Json full = backend.messageJson(chat, message);
    Json item = Json::object();
    for (const char *key : keys) {
        item[key] = full.at(key);
    }
    return item;
}

QString textOf(const Backend::Message &message)
{
    const auto text = message.content.find("text");
    return text != message.content.end() && text->is_string()
               ? QString::fromStdString(text->get<std::string>())
               : QString();
}

// Which shared-media kind a message counts as, if any.
QString mediaKindOf(const Backend::Message &message)
{
    switch (message.type) {
    case kImage:
    case kVideo:
    case kAlbum:
        return QStringLiteral("media");
    case kFile:
        return QStringLiteral("file");
    case kVoice:
        return QStringLiteral("voice");
    case kText: {
        const QString text = textOf(message);
        const bool hasLink =
            text.contains(QLatin1String("http://")) || text.contains(QLatin1String("https://"));
        return hasLink ? QStringLiteral("link") : QString();
    }
    default:
        return {};
    }
}

} // namespace

ServerReply createChat(Backend &backend, const Call &call)
{
    const Json body =
        call.request.body.trimmed().isEmpty() ? Json::object() : call.request.json.value_or(Json());
    JsonReader r(body);
    const qint64 type = r.integer("type", 1);
    const QString name = r.string("name").trimmed();
    const QString description = r.string("description");
    const QStringList memberIds = r.optStringList("member_ids").value_or(QStringList{});
    const bool isPublic = r.boolean("is_public");
    const QString avatar = r.string("avatar");
    if (!r.ok()) {
        return badRequest(r.error());
    }
    if (type < int(Backend::ChatType::Private) || type > int(Backend::ChatType::Channel)) {
        return badRequest(QStringLiteral("\"type\" must be 1, 2 or 3"));
    }
    QStringList members;
    for (const QString &id : memberIds) {
        const std::optional<QString> uuid = userUuid(backend, id);
        if (!uuid) {
            return badRequest(QStringLiteral("Unknown user: %1").arg(id));
        }
        if (*uuid != call.userId && !members.contains(*uuid)) {
            members << *uuid;
        }
    }

    QString chatId;
    if (type == int(Backend::ChatType::Private)) {
        if (members.size() != 1) {
            return badRequest(QStringLiteral("A one-to-one conversation needs exactly one other user"));
        }
        chatId = backend.addPrivateChat(call.userId, members.first());
    } else {
        if (name.isEmpty()) {
            return badRequest(QStringLiteral("A group or channel needs a name"));
        }
        Backend::NewChat chat;
        chat.type = Backend::ChatType(type);
        chat.name = name;
        chat.description = description;
        chat.avatar = avatar;
        chat.ownerId = call.userId;
        chat.memberIds = members;
        chat.isPublic = isPublic;
        chatId = backend.addChat(chat);
    }
    return ServerReply::ok(backend.chatJson(*backend.chat(chatId), call.userId));
}

ServerReply togglePin(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return noSuchChat();
    }
    Backend::Member *member = found->second;
    member->pinned = !member->pinned;
    return ServerReply::ok({{"is_pinned", member->pinned}});
}

ServerReply toggleMute(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return noSuchChat();
    }
    Backend::Member *member = found->second;
    member->muted = !member->muted;
    return ServerReply::ok({{"is_muted", member->muted}});
}

ServerReply toggleUnread(Backend &backend, const Call &call)
{
    const QString chatId = call.param(QStringLiteral("id"));
    const auto found = membership(backend, chatId, call.userId);
    if (!found) {
        return noSuchChat();
    }
    auto [chat, member] = *found;
    if (member->markedUnread || unreadFor(*chat, *member) > 0) {
        backend.markRead(chatId, call.userId, std::nullopt);
        return ServerReply::ok({{"unread_count", 0}});
    }
    member->markedUnread = true;
    return ServerReply::ok({{"unread_count", 1}});
}

ServerReply hide(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return noSuchChat();
    }
    found->second->hidden = true;
    return ServerReply::ok();
}

ServerReply join(Backend &backend, const Call &call)
{
    Backend::Chat *chat = backend.findChat(call.param(QStringLiteral("id")));
    if (!chat) {
        return noSuchChat();
    }
    if (!chat->member(call.userId)) {
        if (!chat->isPublic || chat->type == Backend::ChatType::Private) {
            return ServerReply::failure(403, 403, QStringLiteral("This conversation is not open to join"));
        }
        chat->members.push_back(Backend::Member{call.userId, Backend::Role::Member});
    }
    return ServerReply::ok(backend.chatJson(*chat, call.userId));
}

ServerReply leave(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return noSuchChat();
    }
    Backend::Chat *chat = found->first;
    if (chat->type == Backend::ChatType::Private) {
        return badRequest(QStringLiteral("A one-to-one conversation cannot be left; hide it instead"));
    }
    std::erase_if(chat->members, [&](const Backend::Member &m) { return m.userId == call.userId; });
    return ServerReply::ok();
}

ServerReply members(Backend &backend, const Call &call)
{
    const Backend::Chat *chat = visibleChat(backend, call.param(QStringLiteral("id")), call.userId);
    if (!chat) {
        return noSuchChat();
    }
    const QString keyword = call.request.queryValue(QStringLiteral("keyword")).trimmed();
    Json list = Json::array();
    for (const Backend::Member &member : chat->members) {
        const Backend::User *user = backend.user(member.userId);
        const bool matches =
            keyword.isEmpty() || (user && (user->nickname.contains(keyword, Qt::CaseInsensitive) ||
                                           user->username.contains(keyword, Qt::CaseInsensitive)));
        if (matches) {
            list.push_back(memberJson(backend, member));
        }
    }
    if (call.request.queryValue(QStringLiteral("page")).isEmpty()) {
        return ServerReply::ok(list);
    }
    const qint64 page = std::max<qint64>(1, queryInt(call, QStringLiteral("page"), 1));
    const qint64 pageSize = std::clamp<qint64>(
        queryInt(call, QStringLiteral("page_size"), kDefaultMemberPageSize), 1, kMaxPageSize);
    const qint64 total = qint64(list.size());
    Json pageList = Json::array();
    for (qint64 i = (page - 1) * pageSize; i < total && i < page * pageSize; ++i) {
        pageList.push_back(list[std::size_t(i)]);
    }
    return ServerReply::ok({{"list", pageList}, {"total", total}, {"has_more", page * pageSize < total}});
}

ServerReply search(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return noSuchChat();
    }
    const Backend::Chat &chat = *found->first;
    const QString keyword = call.request.queryValue(QStringLiteral("keyword")).trimmed();
    Json list = Json::array();
    if (!keyword.isEmpty()) {
        for (auto it = chat.messages.rbegin(); it != chat.messages.rend(); ++it) {
            if (textOf(*it).contains(keyword, Qt::CaseInsensitive)) {
                list.push_back(messageItem(backend, chat, *it,
                                           {"id", "chat_id", "type", "sender_id", "sender_name",
                                            "sender_avatar", "content", "created_at"}));
            }
        }
    }
    const qint64 total = qint64(list.size());
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}});
}

ServerReply pinnedMessages(Backend &backend, const Call &call)
{
    if (!membership(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId)) {
        return noSuchChat();
    }
    return ServerReply::ok(Json::array());
}

ServerReply mediaCounts(Backend &backend, const Call &call)
{
    const Backend::Chat *chat =
        visibleChat(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId);
    if (!chat) {
        return noSuchChat();
    }
    Json counts{{"media", 0}, {"file", 0}, {"link", 0}, {"voice", 0}};
    for (const Backend::Message &message : chat->messages) {
        const QString kind = mediaKindOf(message);
        if (!kind.isEmpty()) {
            Json &count = counts[kind.toStdString()];
            count = count.get<qint64>() + 1;
        }
    }
    return ServerReply::ok(counts);
}

ServerReply media(Backend &backend, const Call &call)
{
    const Backend::Chat *chat =
        visibleChat(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId);
    if (!chat) {
        return noSuchChat();
    }
    const QString kind = call.request.queryValue(QStringLiteral("type"));
    const qint64 page = std::max<qint64>(1, queryInt(call, QStringLiteral("page"), 1));
    const qint64 limit =
        std::clamp<qint64>(queryInt(call, QStringLiteral("limit"), kDefaultMediaPageSize), 1, kMaxPageSize);
    Json list = Json::array();
    qint64 total = 0;
    for (auto it = chat->messages.rbegin(); it != chat->messages.rend(); ++it) {
        if (mediaKindOf(*it) != kind) {
            continue;
        }
        if (total >= (page - 1) * limit && total < page * limit) {
            list.push_back(messageItem(backend, *chat, *it,
                                       {"id", "chat_id", "sender_id", "sender_name", "sender_avatar", "type",
                                        "content", "created_at"}));
        }
        ++total;
    }
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}, {"page", page}, {"limit", limit}});
}

} // namespace nimbrel::server::chat_routes
