/*
 * Fills the route table with the server's HTTP calls and holds the handlers for sign-in, the
 * caller's own profile, conversations, messages and uploads; other groups of calls come from their
 * own install functions. A handler takes its input from the query, the JSON body or a multipart
 * part, answers 400 when that input is malformed, and then asks the Backend, which holds the
 * state. The Backend often answers with either a value or a Refusal, and small helpers turn both
 * into a ServerReply. The routes keep a pointer to the Backend, so it must outlive the table.
 */
#include "support/server/backend_routes.h"

#include "support/server/account_routes.h"
#include "support/server/announcement_routes.h"
#include "support/server/auth_routes.h"
#include "support/server/backend.h"
#include "support/server/call_routes.h"
#include "support/server/channel_routes.h"
#include "support/server/chat_routes.h"
#include "support/server/contact_routes.h"
#include "support/server/device_routes.h"
#include "support/server/friend_request_routes.h"
#include "support/server/group_admin_routes.h"
#include "support/server/moment_routes.h"
#include "support/server/official_routes.h"
#include "support/server/privacy_routes.h"
#include "support/server/profile_routes.h"
#include "support/server/push_settings_routes.h"
#include "support/server/real_name_routes.h"
#include "support/server/route_table.h"
#include "support/server/sticker_routes.h"
#include "support/server/user_action_routes.h"
#include "support/server/user_profile_routes.h"
#include "support/server/user_search_routes.h"
#include "support/server/wallet_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

// Upload limits in the settings are counted in these units, while part sizes are counted in bytes.
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kDefaultChatPageSize = 20;
constexpr int kMaxChatPageSize = 500;
constexpr int kDefaultHistoryLimit = 30;

// Status and code are passed on separately because a Refusal may carry two different numbers; the
// failures written out in this file use one number for both.
ServerReply refused(const Backend::Refusal &r)
{
    return ServerReply::failure(r.status, r.code, r.message);
}

ServerReply backendRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

// Result is a variant, so once the Refusal case has returned, std::get<Json>() cannot throw.
ServerReply replyOf(const Backend::Result<Json> &result)
{
    if (const auto *refusal = std::get_if<Backend::Refusal>(&result)) {
        return refused(*refusal);
    }
    return ServerReply::ok(std::get<Json>(result));
}

// A query value that must be an integer when present.
std::optional<qint64> backendRoutesQueryInt(const Call &call, const QString &key, bool &ok)
{
    // Empty text counts as absent: it gives nullopt and leaves ok alone, so the caller's
    // value_or() supplies the default.
    const QString text = call.request.queryValue(key);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool parsed = false;
    const qint64 value = text.toLongLong(&parsed);
    // The flag is only ever turned off here, so one flag can gather the outcome of several calls:
    // with page=abc and page_size=20 it ends false, although the second value parsed. The caller
    // must start it at true.
    ok = ok && parsed;
    return parsed ? std::optional<qint64>(value) : std::nullopt;
}

// --- auth ----------------------------------------------------------------------------------------

ServerReply signedIn(Backend &backend, const QString &uuid, const Json &body)
{
    // Shared last step of login and registration. The uuid must name an existing account, because
    // the pointer is dereferenced below without a test.
    const Backend::User *user = backend.user(uuid);
    const QString token = backend.issueToken(uuid);
    // Needs the token issued just above. The whole request body goes along, so whatever the client
    // sent beside its credentials reaches the device record too.
    DeviceDesk::of(backend).recordSignIn(uuid, token, body);
    return ServerReply::ok({{"token", token}, {"user", backend.userJson(*user)}});
}

// Checks the form of the body first, then the credentials, and leaves the token and the reply to
// signedIn().
ServerReply login(Backend &backend, const Call &, const Json &body)
{
    JsonReader r(body);
    const QString username = r.string("username");
    const QString password = r.string("password");
    if (!r.ok() || username.isEmpty() || password.isEmpty()) {
        return backendRoutesBadRequest(QStringLiteral("A username and a password are required"));
    }
    // checkPassword() gives a single yes or no, so the reply does not tell an unknown username
    // from a wrong password.
    if (!backend.checkPassword(username, password)) {
        return ServerReply::failure(401, 401, QStringLiteral("Invalid username or password"));
    }
    // The lookup is dereferenced directly, which relies on checkPassword() having accepted only a
    // username that has an account.
    return signedIn(backend, backend.userByUsername(username)->uuid, body);
}

ServerReply registerUser(Backend &backend, const Call &, const Json &body)
{
    // Tested before the body is read, so a closed server answers 403 even to a malformed request.
    // Without the setting, registration counts as open.
    if (backend.settings().value("allow_register", true) == false) {
        return ServerReply::failure(403, 403, QStringLiteral("Registration is closed"));
    }
    JsonReader r(body);
    Backend::NewUser user{r.string("username"), r.string("password"), r.string("nickname"), {}, {}, {}};
    // The three reads take place inside the initializer above, so their errors can be tested only
    // here, and must be before addUser() stores anything.
    if (!r.ok()) {
        return backendRoutesBadRequest(r.error());
    }
    const Backend::Result<QString> added = backend.addUser(user);
    if (const auto *refusal = std::get_if<Backend::Refusal>(&added)) {
        return refused(*refusal);
    }
    // A new account is signed in at once: the uuid from addUser() goes through the same path as a
    // login, and the client needs no second request.
    return signedIn(backend, std::get<QString>(added), body);
}

ServerReply refresh(Backend &backend, const Call &call)
{
    // The bearer token is read by the handler itself because the route is public, so no signed-in
    // user has been established for this call.
    if (std::optional<QString> token = backend.refreshToken(call.request.bearerToken())) {
        // Gives the device desk both the old and the new token, so what it recorded at sign-in can
        // follow the session. This runs only once a new token exists.
        DeviceDesk::of(backend).carry(call.request.bearerToken(), *token);
        return ServerReply::ok({{"token", *token}});
    }
    return ServerReply::signInRequired();
}

// --- user ----------------------------------------------------------------------------------------

ServerReply me(Backend &backend, const Call &call)
{
    // Dereferences the user without a test, so it may only be bound to routes with
    // Access::SignedIn, where call.userId names the caller.
    return ServerReply::ok(backend.userJson(*backend.user(call.userId)));
}

ServerReply updateMe(Backend &backend, const Call &call, const Json &body)
{
    // A phone number is bound with its SMS code ("/user/phone/bind"), never set here.
    Json changes = body;
    // Erasing by key needs a JSON object, which bindBody() guarantees through bodyOf(). If there
    // is no such key, nothing happens.
    changes.erase("phone");
    const Backend::Result<QString> updated = backend.updateUser(call.userId, changes);
    if (const auto *refusal = std::get_if<Backend::Refusal>(&updated)) {
        return refused(*refusal);
    }
    // Must come after the refusal check, so that only a change that was really stored is
    // announced. The reply is then built by me() from the stored user, not from the request.
    contact_routes::announceProfile(backend, call.userId);
    return me(backend, call);
}

// --- conversations -------------------------------------------------------------------------------

ServerReply chatList(Backend &backend, const Call &call)
{
    bool ok = true;
    // Pages count from 1; zero and negative numbers are raised to 1, which keeps the start index
    // below from going negative.
    const qint64 page =
        std::max<qint64>(1, backendRoutesQueryInt(call, QStringLiteral("page"), ok).value_or(1));
    // Out-of-range sizes are clamped instead of refused: 1000 becomes 500 and 0 becomes 1. Only
    // text that is not an integer leads to the 400 below.
    const qint64 pageSize = std::clamp<qint64>(
        backendRoutesQueryInt(call, QStringLiteral("page_size"), ok).value_or(kDefaultChatPageSize), 1,
        kMaxChatPageSize);
    if (!ok) {
        return backendRoutesBadRequest(QStringLiteral("\"page\" and \"page_size\" must be integers"));
    }
    const QList<const Backend::Chat *> chats = backend.chatsOf(call.userId);
    Json list = Json::array();
    // With page 2 and a page size of 20 this covers indexes 20 to 39. A page past the end leaves
    // the list empty and is still a successful reply.
    for (qsizetype i = (page - 1) * pageSize; i < chats.size() && i < page * pageSize; ++i) {
        list.push_back(backend.chatRowJson(*chats[i], call.userId));
    }
    // has_more compares the end of this page with the total: with 45 chats and a size of 20, page
    // 2 gives 40 < 45, so true, and page 3 gives 60 < 45, so false.
    return ServerReply::ok({{"list", list},
                            {"total", chats.size()},
                            {"page", page},
                            {"page_size", pageSize},
                            {"has_more", page * pageSize < chats.size()}});
}

ServerReply chatDetail(Backend &backend, const Call &call)
{
    const Backend::Chat *chat = backend.chat(call.param(QStringLiteral("id")));
    // Members see their conversation whatever its type. Others see it only if it is public, and a
    // Private chat stays hidden from them even with isPublic set.
    const bool visible =
        chat && (chat->member(call.userId) || (chat->isPublic && chat->type != Backend::ChatType::Private));
    // A missing chat and one the caller may not see get the same 404, so the reply does not reveal
    // that a hidden chat exists.
    if (!visible) {
        return ServerReply::failure(404, 404, QStringLiteral("No such conversation"));
    }
    return ServerReply::ok(backend.chatJson(*chat, call.userId));
}

// --- messages ------------------------------------------------------------------------------------

ServerReply messageList(Backend &backend, const Call &call)
{
    bool ok = true;
    // Both numbers are read before the check below, so ok covers the two of them. Without
    // \"before_seq\" the history is asked for with 0.
    const qint64 beforeSeq = backendRoutesQueryInt(call, QStringLiteral("before_seq"), ok).value_or(0);
    const qint64 limit =
        backendRoutesQueryInt(call, QStringLiteral("limit"), ok).value_or(kDefaultHistoryLimit);
    const QString chatId = call.request.queryValue(QStringLiteral("chat_id"));
    if (!ok || chatId.isEmpty()) {
        return backendRoutesBadRequest(
            QStringLiteral("\"chat_id\" is required; \"before_seq\" and \"limit\" must be integers"));
    }
    // The limit is capped before it is narrowed to int: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    return replyOf(backend.history(chatId, call.userId, beforeSeq, int(std::min<qint64>(limit, INT_MAX))));
}

ServerReply sendMessage(Backend &backend, const Call &call, const Json &body)
{
    // Comes first, so a user under this refusal gets it whatever the body holds, and nothing is
    // sent.
    if (std::optional<ServerReply> refusal = realNameRefusal(backend, call.userId)) {
        return *refusal;
    }
    JsonReader r(body);
    const QString chatId = r.string("chat_id");
    // A message without a type is sent as type 1, the number the bubble demo uses for text.
    const qint64 type = r.integer("type", 1);
    const QString clientMsgId = r.string("client_msg_id");
    // Both objects come back as pointers, where null means there is none. Content is required
    // below; the reply is optional.
    const Json *content = r.object("content");
    const Json *replyTo = r.object("reply_to");
    // When the reader itself failed, its own error is reported, since it is more exact than the
    // general message about required fields.
    if (!r.ok() || chatId.isEmpty() || !content) {
        return backendRoutesBadRequest(r.ok() ? QStringLiteral("\"chat_id\" and \"content\" are required")
                                              : r.error());
    }
    // Without a quoted message a null Json is passed, so the backend can tell a plain message from
    // a reply.
    return replyOf(
        backend.sendMessage(chatId, call.userId, type, *content, clientMsgId, replyTo ? *replyTo : Json()));
}

ServerReply syncMessages(Backend &backend, const Call &call, const Json &body)
{
    JsonReader r(body);
    const QString chatId = r.string("chat_id");
    const qint64 lastSeq = r.integer("last_seq");
    if (!r.ok() || chatId.isEmpty()) {
        return backendRoutesBadRequest(r.ok() ? QStringLiteral("\"chat_id\" is required") : r.error());
    }
    // The caller's id goes along, so the backend can refuse a chat by user; replyOf() then turns
    // that refusal into the reply.
    return replyOf(backend.messagesAfter(chatId, call.userId, lastSeq));
}

ServerReply markRead(Backend &backend, const Call &call, const Json &body)
{
    JsonReader r(body);
    const QString chatId = r.string("chat_id");
    // Optional on purpose: a missing \"msg_seq\" reaches markRead() as nullopt and is not mistaken
    // for message number 0.
    const std::optional<qint64> seq = r.optInt("msg_seq");
    if (!r.ok() || chatId.isEmpty()) {
        return backendRoutesBadRequest(r.ok() ? QStringLiteral("\"chat_id\" is required") : r.error());
    }
    return replyOf(backend.markRead(chatId, call.userId, seq));
}

// --- uploads -------------------------------------------------------------------------------------

ServerReply upload(Backend &backend, const Call &call, const QString &kind, const char *limitKey)
{
    // Serves all upload routes; kind selects where the file is stored and limitKey names the
    // setting with its size limit.
    const ServerRequest &request = call.request;
    const MultipartPart *part = request.part(QStringLiteral("file"));
    // A malformed form is refused even if a \"file\" part was found in it, as that part may be
    // incomplete.
    if (request.multipartMalformed || !part) {
        return backendRoutesBadRequest(QStringLiteral("A multipart form with a \"file\" part is required"));
    }
    // A setting of 10 allows 10485760 bytes, and a file of exactly that size still passes. If the
    // setting is missing the limit is 0, so any file with content gets a 413.
    const qint64 limit = backend.settings().value(limitKey, qint64(0)) * kMiB;
    if (part->data.size() > limit) {
        return ServerReply::failure(413, 413,
                                    QStringLiteral("The file is larger than %1 MB").arg(limit / kMiB));
    }
    const QString path = backend.storeFile(kind, part->fileName, part->data, part->contentType);
    // The MIME type is read back from the stored file, so the client learns what the backend
    // recorded and not what the form claimed.
    Json data = {{"url", path},
                 {"name", part->fileName},
                 {"size", part->data.size()},
                 {"mime_type", backend.file(path)->second}};
    // Optional for any kind of upload. Text that is not an integer becomes 0, because toLongLong()
    // gives 0 on failure.
    if (const MultipartPart *duration = request.part(QStringLiteral("duration"))) {
        data["duration"] = duration->text().toLongLong();
    }
    return ServerReply::ok(data);
}

} // namespace

void installBackendRoutes(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    // Wraps a plain function as a route handler. The inner lambda copies both pointers, so it
    // stays usable after this function has returned.
    const auto bind = [b](ServerReply (*handler)(Backend &, const Call &)) {
        return [b, handler](const Call &call) { return handler(*b, call); };
    };
    // As bind(), but parses the body first. Handlers bound this way always get a JSON object,
    // possibly an empty one; anything else is answered with 400 before they run.
    const auto bindBody = [b](ServerReply (*handler)(Backend &, const Call &, const Json &)) {
        return [b, handler](const Call &call) {
            const std::optional<Json> body = bodyOf(call);
            return body ? handler(*b, call, *body)
                        : backendRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
        };
    };

    routes.add("GET", QStringLiteral("/ping"), Access::Public, [](const Call &) {
        return ServerReply::ok({{"time", formatIsoTime(clock().now().toUTC())}});
    });
    // The settings are read on each request, so a change made after the routes were installed
    // shows up in the next reply.
    routes.add("GET", QStringLiteral("/app/settings"), Access::Public,
               [b](const Call &) { return ServerReply::ok(b->settings()); });

    routes.add("POST", QStringLiteral("/auth/login"), Access::Public, bindBody(login));
    routes.add("POST", QStringLiteral("/auth/register"), Access::Public, bindBody(registerUser));
    // Takes the old token itself: an expired token may still be refreshed.
    routes.add("POST", QStringLiteral("/auth/refresh"), Access::Public, bind(refresh));
    auth_routes::install(routes, backend);

    routes.add("GET", QStringLiteral("/user/me"), Access::SignedIn, bind(me));
    routes.add("PUT", QStringLiteral("/user/me"), Access::SignedIn, bindBody(updateMe));
    user_search_routes::install(routes, backend);
    device_routes::install(routes, backend);
    privacy_routes::install(routes, backend);
    profile_routes::install(routes, backend);
    push_settings_routes::install(routes, backend);
    call_routes::install(routes, backend);

    // The fixed path is added ahead of the pattern below, since \"list\" would also fit in the
    // place of \":id\".
    routes.add("GET", QStringLiteral("/chat/list"), Access::SignedIn, bind(chatList));
    routes.add("GET", QStringLiteral("/chat/:id"), Access::SignedIn, bind(chatDetail));

    installRealNameRoutes(routes, backend);
    account_routes::install(routes, backend);
    user_profile_routes::install(routes, backend);
    user_action_routes::install(routes, backend);

    routes.add("GET", QStringLiteral("/message/list"), Access::SignedIn, bind(messageList));
    routes.add("POST", QStringLiteral("/message/send"), Access::SignedIn, bindBody(sendMessage));
    routes.add("POST", QStringLiteral("/message/sync"), Access::SignedIn, bindBody(syncMessages));
    routes.add("POST", QStringLiteral("/message/read"), Access::SignedIn, bindBody(markRead));

    // The chat_routes handlers take only the call, so they go through bind() even where the
    // request has a body, and bindBody()'s check does not run ahead of them.
    routes.add("POST", QStringLiteral("/chat/create"), Access::SignedIn, bind(chat_routes::createChat));
    routes.add("POST", QStringLiteral("/chat/:id/pin"), Access::SignedIn, bind(chat_routes::togglePin));
    routes.add("POST", QStringLiteral("/chat/:id/mute-chat"), Access::SignedIn,
               bind(chat_routes::toggleMute));
    routes.add("POST", QStringLiteral("/chat/:id/toggle-unread"), Access::SignedIn,
               bind(chat_routes::toggleUnread));
    routes.add("POST", QStringLiteral("/chat/:id/hide"), Access::SignedIn, bind(chat_routes::hide));
    routes.add("POST", QStringLiteral("/chat/:id/join"), Access::SignedIn, bind(chat_routes::join));
    routes.add("POST", QStringLiteral("/chat/:id/leave"), Access::SignedIn, bind(chat_routes::leave));
    routes.add("GET", QStringLiteral("/chat/:id/members"), Access::SignedIn, bind(chat_routes::members));
    routes.add("GET", QStringLiteral("/chat/:id/search"), Access::SignedIn, bind(chat_routes::search));
    routes.add("PUT", QStringLiteral("/chat/:id"), Access::SignedIn, bind(chat_routes::updateChat));
    routes.add("GET", QStringLiteral("/chat/:id/mute-status"), Access::SignedIn,
               bind(chat_routes::muteStatus));
    routes.add("GET", QStringLiteral("/chat/:id/join-requests"), Access::SignedIn,
               bind(chat_routes::joinRequests));
    routes.add("POST", QStringLiteral("/chat/:id/join-requests/:request/review"), Access::SignedIn,
               bind(chat_routes::reviewJoinRequest));
    group_admin_routes::install(routes, backend);
    routes.add("POST", QStringLiteral("/message/edit"), Access::SignedIn, bind(chat_routes::editMessage));
    routes.add("POST", QStringLiteral("/message/delete"), Access::SignedIn, bind(chat_routes::deleteMessage));
    routes.add("POST", QStringLiteral("/message/revoke"), Access::SignedIn, bind(chat_routes::revokeMessage));
    routes.add("POST", QStringLiteral("/message/forward"), Access::SignedIn,
               bind(chat_routes::forwardMessage));
    routes.add("POST", QStringLiteral("/message/reaction/add"), Access::SignedIn,
               bind(chat_routes::addReaction));
    routes.add("POST", QStringLiteral("/message/reaction/remove"), Access::SignedIn,
               bind(chat_routes::removeReaction));
    routes.add("POST", QStringLiteral("/message/pin"), Access::SignedIn, bind(chat_routes::pinMessage));
    routes.add("POST", QStringLiteral("/message/unpin"), Access::SignedIn, bind(chat_routes::unpinMessage));
    routes.add("POST", QStringLiteral("/message/unpin/all"), Access::SignedIn,
               bind(chat_routes::unpinAllMessages));
    routes.add("GET", QStringLiteral("/message/pinned"), Access::SignedIn, bind(chat_routes::pinnedMessages));
    routes.add("GET", QStringLiteral("/message/media/count"), Access::SignedIn,
               bind(chat_routes::mediaCounts));
    routes.add("GET", QStringLiteral("/message/media"), Access::SignedIn, bind(chat_routes::media));
    sticker_routes::install(routes, backend);
    wallet_routes::install(routes, backend);

    routes.add("GET", QStringLiteral("/contact/list"), Access::SignedIn, bind(contact_routes::list));
    routes.add("DELETE", QStringLiteral("/contact/:id"), Access::SignedIn, bind(contact_routes::remove));
    official_routes::install(routes, backend);
    friend_request_routes::install(routes, backend);
    announcement_routes::install(routes, backend);
    moment_routes::install(routes, backend);
    moment_search_routes::install(routes, backend);

    // Pairs the last part of the path, which is also the storage kind, with the setting for its
    // limit. Avatars share the image limit.
    const std::pair<const char *, const char *> uploads[] = {
        {"image", "max_image_size"}, {"video", "max_video_size"},  {"voice", "max_voice_size"},
        {"file", "max_file_size"},   {"avatar", "max_image_size"},
    };
    for (const auto &[kind, limitKey] : uploads) {
        const QString name = QString::fromLatin1(kind);
        // The name is copied into the handler, and limitKey points to a string literal, so both
        // outlive this loop. The explicit limitKey = limitKey is there because a structured
        // binding could not be captured directly before C++20.
        routes.add(
            "POST", QStringLiteral("/upload/") + name, Access::SignedIn,
            [b, name, limitKey = limitKey](const Call &call) { return upload(*b, call, name, limitKey); });
    }
}

std::optional<Json> bodyOf(const RouteTable::Call &call)
{
    // A body of nothing but whitespace counts as absent too and gives {}, so calls whose fields
    // are optional can be made without one.
    if (call.request.body.trimmed().isEmpty()) {
        return Json::object();
    }
    // An array such as [1], a bare number or text that did not parse fails this test and ends as
    // nullopt.
    if (call.request.json && call.request.json->is_object()) {
        return *call.request.json;
    }
    return std::nullopt;
}

} // namespace nimbrel::server
