/*
 * Answers the test server's requests about conversations, their members and their messages. A
 * handler typically resolves the conversation for the caller with membership() or visibleChat(),
 * checks the caller's role, changes the Backend's records in place, pushes an event to the members
 * and returns a ServerReply. Calls that name a single message by their body share messageCall(),
 * which yields either the message with its conversation and membership or a finished refusal to
 * send back. Nothing is stored here between calls: the state lives in the Backend, and the
 * pointers passed around refer to its records. Checks come before the first change, so a refused
 * call leaves the records as they were.
 */
#include "support/server/chat_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/chat_events.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <algorithm>
#include <initializer_list>
#include <variant>

namespace nimbrel::server::chat_routes {
namespace {

// Page sizes for a query that gives none or gives one that is not a number. A size that does parse
// is clamped to the range 1 to kChatRoutesMaxPageSize.
constexpr qint64 kDefaultMemberPageSize = 50;
constexpr qint64 kDefaultMediaPageSize = 20;
constexpr qint64 kChatRoutesMaxPageSize = 100;

// Wire message types the shared-media kinds are made of.
constexpr qint64 kChatRoutesText = 1;
constexpr qint64 kChatRoutesImage = 2;
constexpr qint64 kChatRoutesVideo = 3;
constexpr qint64 kChatRoutesVoice = 4;
constexpr qint64 kChatRoutesFile = 5;
constexpr qint64 kChatRoutesAlbum = 20;

// Used both for an unknown conversation and for one the caller may not see, so the reply does not
// tell a stranger which of the two it is.
ServerReply chatRoutesNoSuchChat()
{
    return ServerReply::failure(404, 404, QStringLiteral("No such conversation"));
}

ServerReply chatRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

// Turns an empty text into JSON null, so that an unset value reaches the client as null and not as
// "".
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
    // An unknown conversation also lands here, because member stays null when chat is null.
    if (!member) {
        return std::nullopt;
    }
    // Both pointers refer to the Backend's own records, so a write through them is the stored
    // change. Adding or removing members can invalidate the member pointer; leave() therefore uses
    // only the conversation after its erase.
    return std::pair{chat, member};
}

// Members and public conversations' visitors may look at members and shared items.
const Backend::Chat *visibleChat(Backend &backend, const QString &chatId, const QString &userId)
{
    const Backend::Chat *chat = backend.chat(chatId);
    if (!chat) {
        return nullptr;
    }
    // The type is tested next to isPublic so that a one-to-one conversation stays closed to
    // outsiders even if its public flag is set.
    const bool visible = chat->member(userId) || (chat->isPublic && chat->type != Backend::ChatType::Private);
    return visible ? chat : nullptr;
}

// Falls back when the key is missing, is not a number or does not fit 64 bits, since toLongLong()
// clears ok in these cases. A parsed value comes back unchecked, so "0" or "-3" reach the caller,
// which has to bound them.
qint64 chatRoutesQueryInt(const Call &call, const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = call.request.queryValue(key).toLongLong(&ok);
    return ok ? value : fallback;
}

// Counts the messages after the member's read mark that somebody else sent. With readSeq 5 and
// messages 6 (the member's own), 7 and 8, the result is 2. The markedUnread flag is not part of
// the count.
qint64 unreadFor(const Backend::Chat &chat, const Backend::Member &member)
{
    return std::count_if(chat.messages.begin(), chat.messages.end(), [&](const Backend::Message &m) {
        return m.seq > member.readSeq && m.senderId != member.userId;
    });
}

// A user's id or uuid to the uuid; none for an unknown user.
std::optional<QString> userUuid(const Backend &backend, const QString &idOrUuid)
{
    // Scans all users and compares both identifiers, so callers may mix ids and uuids in one list
    // and still get one form back to compare and store.
    for (const Backend::User *user : backend.users()) {
        if (user->uuid == idOrUuid || user->id == idOrUuid) {
            return user->uuid;
        }
    }
    return std::nullopt;
}

// Builds one entry of the member list. A member whose user record is not found is still listed,
// with empty names and null colour and emoji, so the list keeps its length.
Json memberJson(const Backend &backend, const Backend::Member &member)
{
    const Backend::User *user = backend.user(member.userId);
    Json j = Json::object();
    j["user_id"] = member.userId;
    j["username"] = user ? user->username : QString();
    j["nickname"] = user ? user->nickname : QString();
    j["avatar"] = user ? user->avatar : QString();
    // The role goes out as its number, so the numeric values of Backend::Role are part of what
    // clients see.
    j["role"] = int(member.role);
    j["is_online"] = backend.isOnline(member.userId);
    // A mute whose end has passed is over.
    const bool muted =
        member.speechMuted && (!member.speechMutedUntil || *member.speechMutedUntil > nimbrel::clock().now());
    // Concerns speechMuted, the ban on speaking, and not the member's own muted flag that
    // toggleMute() flips. A mute without an end time counts as running and is sent with a null
    // "mute_end_time"; an expired one also sends null, but with "is_muted" false.
    j["is_muted"] = muted;
    j["mute_end_time"] = muted && member.speechMutedUntil
                             ? Json(member.speechMutedUntil->toUTC().toString(Qt::ISODateWithMs))
                             : Json();
    j["nickname_color"] = user ? textOrNull(user->nicknameColor) : Json();
    j["emoji_avatar"] = user ? textOrNull(user->emojiAvatar) : Json();
    return j;
}

// The keys of a message that the lighter search and shared-media items carry.
Json messageItem(const Backend &backend, const Backend::Chat &chat, const Backend::Message &message,
                 std::initializer_list<const char *> keys)
{
    // Builds the full message first and picks from it, so the light items cannot drift from what
    // messageJson() gives. at() throws on a missing key, so each key asked for must be one that
    // messageJson() writes.
    const Json full = backend.messageJson(chat, message);
    Json item = Json::object();
    for (const char *key : keys) {
        item[key] = full.at(key);
    }
    return item;
}

// Returns an empty string when the content has no "text" or holds something other than a string
// there, so callers can search the result without checking the type first.
QString chatRoutesTextOf(const Backend::Message &message)
{
    const auto text = message.content.find("text");
    return text != message.content.end() && text->is_string()
               ? QString::fromStdString(text->get<std::string>())
               : QString();
}

// Which shared-media kind a message counts as, if any.
QString mediaKindOf(const Backend::Message &message)
{
    // The kinds returned here must match the keys that mediaCounts() sets up and the "type" values
    // that media() compares with. An empty result means the message is not a shared item.
    switch (message.type) {
    case kChatRoutesImage:
    case kChatRoutesVideo:
    case kChatRoutesAlbum:
        return QStringLiteral("media");
    case kChatRoutesFile:
        return QStringLiteral("file");
    case kChatRoutesVoice:
        return QStringLiteral("voice");
    case kChatRoutesText: {
        const QString text = chatRoutesTextOf(message);
        // A text counts as a link when either prefix occurs anywhere in it, not just at the start.
        // The comparison is case-sensitive.
        const bool hasLink =
            text.contains(QLatin1String("http://")) || text.contains(QLatin1String("https://"));
        return hasLink ? QStringLiteral("link") : QString();
    }
    default:
        return {};
    }
}

bool isAdmin(const Backend::Member &member)
{
    // Relies on the order of the Role values: Admin and whatever ranks above it pass. A new role
    // has to be placed in the enum with this comparison in mind.
    return member.role >= Backend::Role::Admin;
}

// The message a message call names by its body's "chat_id" and "msg_id", in a conversation the
// caller is a member of.
struct MessageCall {
    Json body;
    Backend::Chat *chat = nullptr;
    Backend::Member *member = nullptr;
    Backend::Message *message = nullptr;
};

// Resolves the message in steps, each with its own refusal: 400 for a body that is no object or
// lacks an id, 404 for a conversation the caller is not in, 404 for a message that is unknown or
// hidden for the caller. Revoked messages are let through, so handlers that must not act on them
// check that themselves.
std::variant<MessageCall, ServerReply> messageCall(Backend &backend, const Call &call)
{
    std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    const QString chatId = r.string("chat_id");
    const QString msgId = r.string("msg_id");
    if (!r.ok() || chatId.isEmpty() || msgId.isEmpty()) {
        return chatRoutesBadRequest(QStringLiteral("\"chat_id\" and \"msg_id\" are required"));
    }
    const auto found = membership(backend, chatId, call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    auto [chat, member] = *found;
    const auto message = std::find_if(chat->messages.begin(), chat->messages.end(),
                                      [&](const Backend::Message &m) { return m.msgId == msgId; });
    // A message the caller deleted for themselves looks the same as one that does not exist, while
    // other members can still act on it.
    if (message == chat->messages.end() || message->hiddenFor.contains(call.userId)) {
        return ServerReply::failure(404, 404, QStringLiteral("No such message"));
    }
    // The body is moved along so that the handler can read further keys such as "emoji" or
    // "content" without parsing again. The move comes last because the reader above works on the
    // same body. The message pointer refers into chat->messages and must not be used after that
    // list changes.
    return MessageCall{std::move(*body), chat, member, &*message};
}

// Sends one event to every current member, the caller included, so the caller's other sessions
// learn of the change as well. Call it after the change, since the recipients are taken from
// chat.members at that moment.
void chatRoutesPushToMembers(Backend &backend, const Backend::Chat &chat, const QString &type,
                             const Json &fields)
{
    QStringList ids;
    for (const Backend::Member &member : chat.members) {
        ids << member.userId;
    }
    backend.push(ids, type, fields);
}

// The two keys that name a message in an event. Handlers add their own fields to the returned
// object.
Json messageEvent(const Backend::Chat &chat, const Backend::Message &message)
{
    return Json{{"chat_id", chat.uuid}, {"msg_id", message.msgId}};
}

// Does the work of addReaction() and removeReaction(). A reaction is identified by emoji and user
// together, so one user can put several different emojis on a message but each of them once.
ServerReply changeReaction(Backend &backend, const Call &call, bool add)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    JsonReader r(c.body);
    const QString emoji = r.string("emoji");
    if (!r.ok() || emoji.isEmpty()) {
        return chatRoutesBadRequest(QStringLiteral("\"emoji\" is required"));
    }
    Json &reactions = c.message->reactions;
    const auto mine = [&](const Json &reaction) {
        return reaction.value("emoji", std::string()) == emoji.toStdString() &&
               reaction.value("user_id", std::string()) == call.userId.toStdString();
    };
    const auto existing = std::find_if(reactions.begin(), reactions.end(), mine);
    const bool present = existing != reactions.end();
    // True in the two cases without effect: adding a reaction that is there already (both true)
    // and removing one that is not there (both false). The call succeeds without an event, so a
    // repeated request does not make clients count twice.
    if (add == present) {
        return ServerReply::ok(); // nothing changes
    }
    const Backend::User *user = backend.user(call.userId);
    const QString userName = user ? user->nickname : QString();
    if (add) {
        // The nickname is stored with the reaction as it is now, and a later change of nickname
        // does not alter this entry. Appending can invalidate the iterator found above, which only
        // the removal branch uses.
        reactions.push_back({{"emoji", emoji},
                             {"user_id", call.userId},
                             {"user_name", userName},
                             {"created_at", formatIsoTime(clock().now().toUTC())}});
    } else {
        reactions.erase(existing);
    }
    // Both directions push the same "reaction" event, and "action" tells them apart.
    Json event = messageEvent(*c.chat, *c.message);
    event["user_id"] = call.userId;
    event["user_name"] = userName;
    event["emoji"] = emoji;
    event["action"] = add ? "add" : "remove";
    chatRoutesPushToMembers(backend, *c.chat, QStringLiteral("reaction"), event);
    return ServerReply::ok();
}

// Admins pin in groups and channels, and members too where the conversation lets them; anyone pins in
// a one-to-one conversation.
bool mayPin(const Backend::Chat &chat, const Backend::Member &member)
{
    return chat.type == Backend::ChatType::Private || isAdmin(member) || chat.canPinMessages;
}

} // namespace

// Creates a conversation of any of the three types, one-to-one by default. All input is checked
// and every member resolved before the Backend is asked to create something, so an unknown user
// leaves no half-made conversation behind.
ServerReply createChat(Backend &backend, const Call &call)
{
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    const qint64 type = r.integer("type", 1);
    const QString name = r.string("name").trimmed();
    const QString description = r.string("description");
    const QStringList memberIds = r.optStringList("member_ids").value_or(QStringList{});
    const bool isPublic = r.boolean("is_public");
    const QString avatar = r.string("avatar");
    // Checked once after all the reads, because the reader keeps the error of a key with the wrong
    // type until it is asked.
    if (!r.ok()) {
        return chatRoutesBadRequest(r.error());
    }
    // Has to precede the cast to ChatType further down, which would otherwise take any number.
    if (type < int(Backend::ChatType::Private) || type > int(Backend::ChatType::Channel)) {
        return chatRoutesBadRequest(QStringLiteral("\"type\" must be 1, 2 or 3"));
    }
    QStringList members;
    for (const QString &id : memberIds) {
        const std::optional<QString> uuid = userUuid(backend, id);
        if (!uuid) {
            return chatRoutesBadRequest(QStringLiteral("Unknown user: %1").arg(id));
        }
        // Drops the creator and repeated users. The comparison is made on uuids, so a user given
        // once by id and once by uuid is added once. The creator is handed over separately, as the
        // owner or as the first side of a one-to-one conversation.
        if (*uuid != call.userId && !members.contains(*uuid)) {
            members << *uuid;
        }
    }

    QString chatId;
    if (type == int(Backend::ChatType::Private)) {
        // Counts what is left after the filtering: a list with just the caller gives 0 and is
        // refused, while the same other user named twice gives 1 and passes.
        if (members.size() != 1) {
            return chatRoutesBadRequest(
                QStringLiteral("A one-to-one conversation needs exactly one other user"));
        }
        // Name, description, avatar and the public flag from the body are not used for a
        // one-to-one conversation.
        chatId = backend.addPrivateChat(call.userId, members.first());
    } else {
        if (name.isEmpty()) {
            return chatRoutesBadRequest(QStringLiteral("A group or channel needs a name"));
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
    // The event skips the creator, who gets the conversation in the reply instead, as seen from
    // their side.
    chat_events::pushNewChat(backend, *backend.chat(chatId), call.userId);
    return ServerReply::ok(backend.chatJson(*backend.chat(chatId), call.userId));
}

ServerReply togglePin(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    // The flag belongs to the caller's membership, so pinning a conversation changes nothing for
    // other members and no event is pushed. toggleMute() and hide() work the same way.
    Backend::Member *member = found->second;
    member->pinned = !member->pinned;
    return ServerReply::ok({{"is_pinned", member->pinned}});
}

ServerReply toggleMute(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    Backend::Member *member = found->second;
    // Silences the conversation for the caller alone; whether the caller may speak is kept in
    // speechMuted.
    member->muted = !member->muted;
    return ServerReply::ok({{"is_muted", member->muted}});
}

// Flips between read and unread. Real unread messages and the manual mark both count as unread, so
// with 3 new messages the call marks everything read and replies 0; called again, it sets the mark
// and replies 1.
ServerReply toggleUnread(Backend &backend, const Call &call)
{
    const QString chatId = call.param(QStringLiteral("id"));
    const auto found = membership(backend, chatId, call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    auto [chat, member] = *found;
    if (member->markedUnread || unreadFor(*chat, *member) > 0) {
        // Goes through the Backend because reading has to cover the messages too, not just the
        // flag; no particular message is named here.
        backend.markRead(chatId, call.userId, std::nullopt);
        return ServerReply::ok({{"unread_count", 0}});
    }
    // Only the mark is set and the read position stays, so no message becomes unread again. The 1
    // in the reply stands for the mark and not for a message.
    member->markedUnread = true;
    return ServerReply::ok({{"unread_count", 1}});
}

ServerReply hide(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    found->second->hidden = true;
    return ServerReply::ok();
}

ServerReply join(Backend &backend, const Call &call)
{
    Backend::Chat *chat = backend.findChat(call.param(QStringLiteral("id")));
    if (!chat) {
        return chatRoutesNoSuchChat();
    }
    // Someone who is already a member skips all of this and simply gets the conversation back, so
    // joining twice adds no second entry.
    if (!chat->member(call.userId)) {
        if (!chat->isPublic || chat->type == Backend::ChatType::Private) {
            return ServerReply::failure(403, 403, QStringLiteral("This conversation is not open to join"));
        }
        // With approval switched on, the caller is not added here; membership waits until an admin
        // accepts the request through reviewJoinRequest().
        if (chat->joinApproval) {
            return chat_events::requestToJoin(backend, *chat, call.userId);
        }
        chat->members.push_back(Backend::Member{call.userId, Backend::Role::Member});
    }
    return ServerReply::ok(backend.chatJson(*chat, call.userId));
}

ServerReply leave(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    Backend::Chat *chat = found->first;
    if (chat->type == Backend::ChatType::Private) {
        return chatRoutesBadRequest(
            QStringLiteral("A one-to-one conversation cannot be left; hide it instead"));
    }
    // From here on found->second no longer refers to the caller's entry, so only the conversation
    // and call.userId are used below.
    std::erase_if(chat->members, [&](const Backend::Member &m) { return m.userId == call.userId; });
    chat_events::pushLeft(backend, *chat, call.userId);
    return ServerReply::ok();
}

// Lists the members, filtered by "keyword" if one is given. The reply has two shapes: a plain
// array without "page", and an object with "list", "total" and "has_more" with it.
ServerReply members(Backend &backend, const Call &call)
{
    const Backend::Chat *chat = visibleChat(backend, call.param(QStringLiteral("id")), call.userId);
    if (!chat) {
        return chatRoutesNoSuchChat();
    }
    const QString keyword = call.request.queryValue(QStringLiteral("keyword")).trimmed();
    Json list = Json::array();
    for (const Backend::Member &member : chat->members) {
        const Backend::User *user = backend.user(member.userId);
        // The keyword may occur anywhere in the nickname or username, in any case. A member
        // without a user record shows up only when there is no keyword.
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
    const qint64 page = std::max<qint64>(1, chatRoutesQueryInt(call, QStringLiteral("page"), 1));
    const qint64 pageSize =
        std::clamp<qint64>(chatRoutesQueryInt(call, QStringLiteral("page_size"), kDefaultMemberPageSize), 1,
                           kChatRoutesMaxPageSize);
    // Taken after filtering, so the total and the pages refer to the matches and not to the whole
    // membership.
    const qint64 total = qint64(list.size());
    Json pageList = Json::array();
    // Page 2 with a size of 50 covers indexes 50 to 99; with 120 matches "has_more" is true, as
    // 100 is below 120. A page past the end gives an empty list and no error.
    for (qint64 i = (page - 1) * pageSize; i < total && i < page * pageSize; ++i) {
        pageList.push_back(list[std::size_t(i)]);
    }
    return ServerReply::ok({{"list", pageList}, {"total", total}, {"has_more", page * pageSize < total}});
}

ServerReply search(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    const Backend::Chat &chat = *found->first;
    const QString keyword = call.request.queryValue(QStringLiteral("keyword")).trimmed();
    Json list = Json::array();
    // A blank keyword gives an empty result. Without this test every message would match, as any
    // text contains the empty string.
    if (!keyword.isEmpty()) {
        for (auto it = chat.messages.rbegin(); it != chat.messages.rend(); ++it) {
            if (chatRoutesTextOf(*it).contains(keyword, Qt::CaseInsensitive)) {
                list.push_back(messageItem(backend, chat, *it,
                                           {"id", "chat_id", "type", "sender_id", "sender_name",
                                            "sender_avatar", "content", "created_at"}));
            }
        }
    }
    // Read before the reply is built, since the list is moved into it and would be empty
    // afterwards.
    const qint64 total = qint64(list.size());
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}});
}

ServerReply pinnedMessages(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    const Backend::Chat &chat = *found->first;
    Json list = Json::array();
    // Walks the messages from the last stored to the first, so the order follows the messages and
    // not the time at which they were pinned.
    for (auto it = chat.messages.rbegin(); it != chat.messages.rend(); ++it) {
        if (it->pinned && !it->revoked) {
            list.push_back(backend.messageJson(chat, *it));
        }
    }
    return ServerReply::ok(list);
}

// The shared items a message lists under its kind: one, or one per picture or video of an album.
QList<Json> sharedItemsOf(const Backend &backend, const Backend::Chat &chat, const Backend::Message &message)
{
    const Json item = messageItem(
        backend, chat, message,
        {"id", "chat_id", "sender_id", "sender_name", "sender_avatar", "type", "content", "created_at"});
    // Every other type is one item with the message's own id and content. Only an album is split
    // up.
    if (message.type != kChatRoutesAlbum) {
        return {item};
    }
    QList<Json> items;
    const auto medias = message.content.find("medias");
    // An album without a usable "medias" array yields no items, so it adds 0 to the counts and
    // takes no place on a page.
    if (medias == message.content.end() || !medias->is_array()) {
        return items;
    }
    for (std::size_t i = 0; i < medias->size(); ++i) {
        const Json &entry = (*medias)[i];
        const std::string mime = entry.is_object() ? entry.value("mime_type", std::string()) : std::string();
        // rfind() with position 0 tests for a prefix, so "video/mp4" is a video. An entry with a
        // "duration" also counts as one, whatever its MIME type; the rest, including entries that
        // are not objects, are pictures.
        const bool video = mime.rfind("video/", 0) == 0 || (entry.is_object() && entry.contains("duration"));
        Json one = item;
        const Json &id = item.at("id");
        // Adds the index so that the items of one album stay distinct: the album with id 7 gives
        // "7-0", "7-1" and "7-2". A numeric id is written out with dump(), while a string is taken
        // as it is, because dump() would put quotes around it.
        one["id"] = (id.is_string() ? id.get<std::string>() : id.dump()) + "-" + std::to_string(i);
        one["type"] = video ? kChatRoutesVideo : kChatRoutesImage;
        // Replaces the album's content with the one entry, so each item reads like a single
        // picture or video.
        one["content"] = Json{{"media", entry}};
        items.append(std::move(one));
    }
    return items;
}

ServerReply mediaCounts(Backend &backend, const Call &call)
{
    const Backend::Chat *chat =
        visibleChat(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId);
    if (!chat) {
        return chatRoutesNoSuchChat();
    }
    Json counts{{"media", 0}, {"file", 0}, {"link", 0}, {"voice", 0}};
    for (const Backend::Message &message : chat->messages) {
        if (message.hiddenFor.contains(call.userId)) {
            continue; // deleted or cleared for the viewer alone
        }
        const QString kind = mediaKindOf(message);
        if (!kind.isEmpty()) {
            Json &count = counts[kind.toStdString()];
            // Adds the number of items and not of messages: an album of three raises "media" by 3.
            // Using sharedItemsOf() here keeps the counts in step with the totals of media().
            count = count.get<qint64>() + qint64(sharedItemsOf(backend, *chat, message).size());
        }
    }
    return ServerReply::ok(counts);
}

ServerReply media(Backend &backend, const Call &call)
{
    const Backend::Chat *chat =
        visibleChat(backend, call.request.queryValue(QStringLiteral("chat_id")), call.userId);
    if (!chat) {
        return chatRoutesNoSuchChat();
    }
    const QString kind = call.request.queryValue(QStringLiteral("type"));
    // Pages start at 1, and a smaller number is taken as 1, which keeps the lower bound of the
    // window below from going negative.
    const qint64 page = std::max<qint64>(1, chatRoutesQueryInt(call, QStringLiteral("page"), 1));
    const qint64 limit = std::clamp<qint64>(
        chatRoutesQueryInt(call, QStringLiteral("limit"), kDefaultMediaPageSize), 1, kChatRoutesMaxPageSize);
    Json list = Json::array();
    qint64 total = 0;
    for (auto it = chat->messages.rbegin(); it != chat->messages.rend(); ++it) {
        if (mediaKindOf(*it) != kind || it->hiddenFor.contains(call.userId)) {
            continue;
        }
        for (Json &item : sharedItemsOf(backend, *chat, *it)) {
            // The window is applied to items, not messages, so an album can be split across two
            // pages. Page 2 with a limit of 20 keeps the items numbered 20 to 39.
            if (total >= (page - 1) * limit && total < page * limit) {
                list.push_back(std::move(item));
            }
            // Counts items outside the window too, so the loop runs through all messages and
            // "total" covers every page.
            ++total;
        }
    }
    return ServerReply::ok({{"list", std::move(list)}, {"total", total}, {"page", page}, {"limit", limit}});
}

// Edits a group's or channel's settings. Each value read from the body defaults to the current
// one, so a partial body changes just what it names. All checks finish before the first
// assignment, so a refusal never leaves some settings changed.
ServerReply updateChat(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    auto [chat, member] = *found;
    if (chat->type == Backend::ChatType::Private) {
        return chatRoutesBadRequest(QStringLiteral("A one-to-one conversation has no settings to edit"));
    }
    if (!isAdmin(*member)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can edit the conversation"));
    }
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    const QString name = r.string("name", chat->name).trimmed();
    const QString description = r.string("description", chat->description);
    const QString avatar = r.string("avatar", chat->avatar);
    const QString username = r.string("username", chat->username).trimmed();
    // Each switch keeps its value when the body leaves it out.
    const std::pair<const char *, bool Backend::Chat::*> switches[] = {
        {"is_public", &Backend::Chat::isPublic},
        {"join_approval", &Backend::Chat::joinApproval},
        {"can_send_message", &Backend::Chat::canSendMessage},
        {"can_send_media", &Backend::Chat::canSendMedia},
        {"can_send_links", &Backend::Chat::canSendLinks},
        {"can_add_members", &Backend::Chat::canAddMembers},
        {"can_pin_messages", &Backend::Chat::canPinMessages},
        {"allow_view_profile", &Backend::Chat::allowViewProfile},
    };
    bool values[std::size(switches)];
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        // Reads through a pointer to member, so the table above serves both for reading here and
        // for writing back below.
        values[i] = r.boolean(switches[i].first, chat->*switches[i].second);
    }
    if (!r.ok()) {
        return chatRoutesBadRequest(r.error());
    }
    // A missing name keeps the current one, so this refuses mainly a name sent as blank.
    if (name.isEmpty()) {
        return chatRoutesBadRequest(QStringLiteral("A group or channel needs a name"));
    }
    // An empty username means the conversation has none, so it is not looked up and cannot clash.
    if (!username.isEmpty() && backend.chatByUsername(username, chat->id)) {
        return ServerReply::failure(409, 409, QStringLiteral("This username is already taken"));
    }
    // Only the owner decides whether members may open each other's profiles.
    const bool viewProfile = values[std::size(switches) - 1];
    // Compares with the stored value first, so an admin who sends all the settings back with this
    // one unchanged is not refused.
    if (viewProfile != chat->allowViewProfile && member->role != Backend::Role::Creator) {
        return ServerReply::failure(403, 403,
                                    QStringLiteral("Only the owner can change who may view profiles"));
    }
    chat->name = name;
    chat->description = description;
    chat->avatar = avatar;
    chat->username = username;
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        chat->*switches[i].second = values[i];
    }
    chat_events::pushChatUpdate(backend, *chat);
    return ServerReply::ok(backend.chatJson(*chat, call.userId));
}

// Tells the caller whether they are barred from speaking. A visitor of a public conversation has
// no membership and gets false with a null end time.
ServerReply muteStatus(Backend &backend, const Call &call)
{
    if (!visibleChat(backend, call.param(QStringLiteral("id")), call.userId)) {
        return chatRoutesNoSuchChat();
    }
    const Backend::Chat *chat = backend.chat(call.param(QStringLiteral("id")));
    const Backend::Member *me = chat ? chat->member(call.userId) : nullptr;
    // The same rule as in memberJson(): no end time means still muted, and an end time that has
    // passed means no longer muted.
    const bool muted =
        me && me->speechMuted && (!me->speechMutedUntil || *me->speechMutedUntil > nimbrel::clock().now());
    Json end = nullptr;
    if (muted && me->speechMutedUntil) {
        end = me->speechMutedUntil->toUTC().toString(Qt::ISODateWithMs).toStdString();
    }
    return ServerReply::ok({{"is_muted", muted}, {"mute_end_time", end}});
}

ServerReply joinRequests(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    if (!isAdmin(*found->second)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can review join requests"));
    }
    return chat_events::pendingRequests(backend, *found->first);
}

ServerReply reviewJoinRequest(Backend &backend, const Call &call)
{
    const auto found = membership(backend, call.param(QStringLiteral("id")), call.userId);
    if (!found) {
        return chatRoutesNoSuchChat();
    }
    if (!isAdmin(*found->second)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can review join requests"));
    }
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    // Read as a plain switch; the decision and the notice to the user who asked are left to
    // chat_events::review().
    const bool approve = r.boolean("approve");
    if (!r.ok()) {
        return chatRoutesBadRequest(r.error());
    }
    return chat_events::review(backend, *found->first, call.param(QStringLiteral("request")), approve);
}

ServerReply editMessage(Backend &backend, const Call &call)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    JsonReader r(c.body);
    const QString text = r.string("content");
    // Trimming serves only this test; the text is stored and sent with its surrounding blanks.
    if (!r.ok() || text.trimmed().isEmpty()) {
        return chatRoutesBadRequest(QStringLiteral("\"content\" must be a text that is not blank"));
    }
    // The type check matters for the assignment below, which would otherwise put a "text" key into
    // the content of a picture or file.
    if (c.message->senderId != call.userId || c.message->revoked || c.message->type != kChatRoutesText) {
        return ServerReply::failure(403, 403, QStringLiteral("Only your own text messages can be edited"));
    }
    // Replaces just this key and keeps whatever else the content holds.
    c.message->content["text"] = text;
    c.message->editedAt = clock().now();
    Json event = messageEvent(*c.chat, *c.message);
    event["new_content"] = text;
    chatRoutesPushToMembers(backend, *c.chat, QStringLiteral("message_edited"), event);
    return ServerReply::ok(backend.messageJson(*c.chat, *c.message));
}

ServerReply deleteMessage(Backend &backend, const Call &call)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    // Hides the message from the caller and keeps it for everybody else, so no event is pushed. A
    // second delete gets a 404 from messageCall(), so an id is not added here twice.
    c.message->hiddenFor << call.userId;
    return ServerReply::ok();
}

ServerReply revokeMessage(Backend &backend, const Call &call)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    if (c.message->senderId != call.userId && !isAdmin(*c.member)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only the sender or an admin can recall it"));
    }
    // Recalling again succeeds but pushes nothing, so members hear of it once.
    if (!c.message->revoked) {
        c.message->revoked = true;
        // A recalled message gives up its pin as well, and pinMessage() refuses to pin it again.
        c.message->pinned = false;
        chatRoutesPushToMembers(backend, *c.chat, QStringLiteral("message_revoked"),
                                messageEvent(*c.chat, *c.message));
    }
    return ServerReply::ok();
}

// Sends a copy of a message to another conversation under the caller's name. The caller must be a
// member of the source, which is checked here; whether they may write to the target is for
// sendMessage() to decide.
ServerReply forwardMessage(Backend &backend, const Call &call)
{
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    const QString sourceChatId = r.string("source_chat_id");
    const QString sourceMsgId = r.string("source_msg_id");
    const QString targetChatId = r.string("target_chat_id");
    if (!r.ok() || sourceChatId.isEmpty() || sourceMsgId.isEmpty() || targetChatId.isEmpty()) {
        return chatRoutesBadRequest(
            QStringLiteral("\"source_chat_id\", \"source_msg_id\" and \"target_chat_id\" are required"));
    }
    const auto source = membership(backend, sourceChatId, call.userId);
    if (!source) {
        return chatRoutesNoSuchChat();
    }
    const std::vector<Backend::Message> &messages = source->first->messages;
    const auto message = std::find_if(messages.begin(), messages.end(), [&](const Backend::Message &m) {
        // Recalled messages and those the caller deleted count as missing, so their content cannot
        // be passed on.
        return m.msgId == sourceMsgId && !m.revoked && !m.hiddenFor.contains(call.userId);
    });
    if (message == messages.end()) {
        return ServerReply::failure(404, 404, QStringLiteral("No such message"));
    }
    // A copy: the forwarded message stands on its own, without the quote it may have had.
    const qint64 type = message->type;
    // Copied by value, because the target may be the source conversation itself, and a message
    // added to that list could leave the iterator and any reference into it dangling.
    const Json content = message->content;
    const Backend::Result<Json> sent =
        backend.sendMessage(targetChatId, call.userId, type, content, {}, Json());
    if (const auto *refusal = std::get_if<Backend::Refusal>(&sent)) {
        // Passes the Backend's status, code and message on unchanged, so a forward fails with the
        // same answer the send itself gave.
        return ServerReply::failure(refusal->status, refusal->code, refusal->message);
    }
    return ServerReply::ok(std::get<Json>(sent));
}

ServerReply addReaction(Backend &backend, const Call &call)
{
    return changeReaction(backend, call, true);
}

ServerReply removeReaction(Backend &backend, const Call &call)
{
    return changeReaction(backend, call, false);
}

ServerReply pinMessage(Backend &backend, const Call &call)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    if (!mayPin(*c.chat, *c.member)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can pin messages here"));
    }
    // messageCall() lets recalled messages through, so they are turned away here as if they did
    // not exist.
    if (c.message->revoked) {
        return ServerReply::failure(404, 404, QStringLiteral("No such message"));
    }
    // Only a real change is pushed; pinning a pinned message still returns it.
    if (!c.message->pinned) {
        c.message->pinned = true;
        chatRoutesPushToMembers(backend, *c.chat, QStringLiteral("message_pinned"),
                                messageEvent(*c.chat, *c.message));
    }
    return ServerReply::ok(backend.messageJson(*c.chat, *c.message));
}

ServerReply unpinMessage(Backend &backend, const Call &call)
{
    auto found = messageCall(backend, call);
    if (auto *refusal = std::get_if<ServerReply>(&found)) {
        return *refusal;
    }
    MessageCall &c = std::get<MessageCall>(found);
    if (!mayPin(*c.chat, *c.member)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can unpin messages here"));
    }
    if (c.message->pinned) {
        c.message->pinned = false;
        chatRoutesPushToMembers(backend, *c.chat, QStringLiteral("message_unpinned"),
                                messageEvent(*c.chat, *c.message));
    }
    return ServerReply::ok();
}

ServerReply unpinAllMessages(Backend &backend, const Call &call)
{
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return chatRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
    }
    JsonReader r(*body);
    const auto found = membership(backend, r.string("chat_id"), call.userId);
    // A missing or wrongly typed "chat_id" ends in the same 404 as an unknown conversation, not in
    // a 400 as with the single-message calls.
    if (!r.ok() || !found) {
        return chatRoutesNoSuchChat();
    }
    auto [chat, member] = *found;
    if (!mayPin(*chat, *member)) {
        return ServerReply::failure(403, 403, QStringLiteral("Only admins can unpin messages here"));
    }
    for (Backend::Message &message : chat->messages) {
        message.pinned = false;
    }
    // One event covers the whole conversation: it has the type of a single unpin but carries "all"
    // in place of "msg_id". It is pushed even when nothing was pinned.
    chatRoutesPushToMembers(backend, *chat, QStringLiteral("message_unpinned"),
                            {{"chat_id", chat->uuid}, {"all", true}});
    return ServerReply::ok();
}

} // namespace nimbrel::server::chat_routes
