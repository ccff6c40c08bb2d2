/*
 * Turns operations on conversations, members and messages into REST requests and their JSON
 * replies into typed ones. Each public method builds its path, query or body in plain code and
 * hands it to the REST client. Some calls give the client a record reader, some pass the raw JSON
 * reply on, and the rest wait in a small coroutine that ends in readData, where the payload is
 * read and unreadable data becomes a failure. An id that belongs in the path is checked first, and
 * an empty one is answered here without a request; ids in a body or query go out as given.
 */
#include "core/services/api/chat_service.h"

#include "core/utils/json.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_path.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/log.h"

#include <functional>
#include <type_traits>

namespace nimbrel {

using namespace wire;
using namespace Qt::StringLiterals;

namespace {

// The code of a reply made on this side, for an empty path id or for data that could not be read.
// It takes the place of the server's code, so such a failure stays apart from a refusal that
// arrived with its own code.
constexpr qint64 kClientFailure = -1;
constexpr qint64 kFirstPage = 1;
constexpr qint64 kMessagesPerPage = 30;
constexpr qint64 kMembersPerPage = 50;
constexpr qint64 kMediaPerPage = 20;

// Reads the "data" of a success reply; none (with the reason) when it does not hold the payload.
template <typename T> using DataReader = std::function<std::optional<T>(const Json &data, QString *error)>;

// The message is one general translated text; the actual reason goes only to the log, written by
// the caller before it gets here. `otherwise` still travels along, so a list call can fail and yet
// hand over an empty list.
template <typename T> ApiResponse<T> chatServiceClientFailure(std::optional<T> otherwise)
{
    return {kClientFailure, tr(QStringLiteral("sv_unknown_error_occurred")), std::move(otherwise)};
}

// Wraps a value already at hand in a task, so that plain functions can return it where their other
// branch returns a running request. The value is taken by copy because it has to live in the
// coroutine's own frame.
template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// A call whose path would need an empty id sends nothing.
template <typename T>
QCoro::Task<ApiResponse<T>> missingId(const char *call,
                                      std::type_identity_t<std::optional<T>> otherwise = std::nullopt)
{
    // This function is no coroutine, so the line is logged during the call itself, even if the
    // returned task is never awaited.
    log(u"API", QStringLiteral("%1: not sent, an id of its path is empty").arg(QLatin1String(call)));
    return ready(chatServiceClientFailure<T>(std::move(otherwise)));
}

// The calls that read their data themselves: a success reply with data gives the payload read from it; any
// other reply keeps its code and message and gives `otherwise`. Data that cannot be read fails the call on
// this side.
template <typename T>
ApiResponse<T> readData(const ApiResponse<Json> &reply, const char *call, const DataReader<T> &read,
                        std::type_identity_t<std::optional<T>> otherwise = std::nullopt)
{
    // A refusal and a success without data both end here with their own code. With an empty list
    // as `otherwise`, both give the same data, so only the code tells "nothing there" from
    // "failed".
    if (!reply.isSuccess() || !reply.data) {
        return {reply.code, reply.message, std::move(otherwise)};
    }
    QString why;
    std::optional<T> value = read(*reply.data, &why);
    // The server's success code is dropped here: a reply that succeeded but holds the wrong shape
    // reaches the caller as kClientFailure, with the reader's reason in the log.
    if (!value) {
        log(u"API", QStringLiteral("%1: unreadable reply: %2").arg(QLatin1String(call), why));
        return chatServiceClientFailure<T>(std::move(otherwise));
    }
    return {reply.code, reply.message, std::move(value)};
}

// Waits for the REST client's envelope and reads its data with readData. The public calls build their
// request in plain code and leave only the waiting to coroutines like this one.
template <typename T>
QCoro::Task<ApiResponse<T>> readReply(QCoro::Task<ApiResponse<Json>> request, const char *call,
                                      DataReader<T> read, std::optional<T> otherwise = std::nullopt)
{
    // The wait can outlast the method that started it, so the task, the reader and the fallback
    // are held by value. `call` is only a pointer and must be a string literal or live as long.
    // Nothing here touches the ChatService.
    const ApiResponse<Json> reply = co_await std::move(request);
    co_return readData(reply, call, read, std::move(otherwise));
}

// The REST client's payload reader for a record.
template <typename T> PayloadReader<T> record()
{
    // For the client's typed get, post and put. No error text is asked for here, unlike in
    // recordData, whose reason readData logs.
    return [](const Json &data) { return T::fromJson(data); };
}

// The counterpart of record for calls that go through readReply or readData: it passes `error` on,
// so the log can say why the record was refused.
template <typename T> DataReader<T> recordData()
{
    return [](const Json &data, QString *error) { return T::fromJson(data, error); };
}

QCoro::Task<ApiResponse<MemberPage>> readMemberPage(QCoro::Task<ApiResponse<Json>> request)
{
    // Differs from readReply only in the check before readData, which would otherwise try to read
    // a page from the non-object and report kClientFailure.
    const ApiResponse<Json> reply = co_await std::move(request);
    // A success reply whose data is not an object carries no page; that is no failure.
    if (reply.isSuccess() && reply.data && !reply.data->is_object()) {
        co_return reply.withoutData<MemberPage>();
    }
    co_return readData(reply, "getMembersPage", recordData<MemberPage>());
}

// Data that is a bare list of records.
template <typename T> DataReader<QList<T>> bareList()
{
    return [](const Json &data, QString *error) { return readList<T>(data, error); };
}

// Data that is an object holding the list of records under `key` (an empty list when absent).
template <typename T> DataReader<QList<T>> listUnder(const char *key)
{
    // Captures the pointer, not the text: the reader runs after the reply has arrived, so `key`
    // must still be valid then. The literals passed in this code are.
    return [key](const Json &data, QString *error) -> std::optional<QList<T>> {
        JsonReader r(data, QStringLiteral("data"));
        const std::optional<QList<T>> list = nestedList<T>(r, key);
        return finish(r, list.value_or(QList<T>{}), error);
    };
}

// Data that is an object holding one flag (false when absent).
DataReader<bool> flagUnder(const char *key)
{
    return [key](const Json &data, QString *error) {
        JsonReader r(data, QStringLiteral("data"));
        const bool value = r.boolean(key);
        return finish(r, value, error);
    };
}

// A switch's reply: the flag under `key`, or no data when the reply leaves the flag out (the caller
// then takes the switch as flipped).
QCoro::Task<ApiResponse<bool>> readSwitchReply(QCoro::Task<ApiResponse<Json>> request, const char *call,
                                               const char *key)
{
    // Three outcomes on success: {"is_muted": true} gives true, {} gives a success without data,
    // and data that is no object goes on to the reader. Callers must therefore check for data
    // before using the flag, since a missing value does not mean false.
    const ApiResponse<Json> reply = co_await std::move(request);
    if (reply.isSuccess() && reply.data && reply.data->is_object() && !reply.data->contains(key)) {
        co_return reply.withoutData<bool>();
    }
    co_return readData(reply, call, flagUnder(key));
}

// Data that is an object holding one count (0 when absent).
DataReader<qint64> countUnder(const char *key)
{
    return [key](const Json &data, QString *error) {
        JsonReader r(data, QStringLiteral("data"));
        const qint64 value = r.integer(key);
        return finish(r, value, error);
    };
}

// The sync reply: a bare list, or an object with the list under "messages".
std::optional<QList<Message>> syncedMessages(const Json &data, QString *error)
{
    // The array has to be tried first, because the reader below expects an object with the list
    // inside.
    if (data.is_array()) {
        return readList<Message>(data, error);
    }
    return listUnder<Message>("messages")(data, error);
}

// "/chat/<id>" followed by `rest`; none for an empty id.
std::optional<QString> chatPath(const QString &chatId, QStringView rest = {})
{
    // The suffix is joined on before the id is filled in: for u"/join" the pattern is
    // "/chat/%1/join". `rest` must therefore bring its own leading slash and no placeholder, as
    // only one id is supplied.
    return apiPath(u"/chat/%1"_s + rest.toString(), {chatId});
}

ApiQuery chatIdQuery(const QString &chatId)
{
    return {{u"chat_id"_s, chatId}};
}

Json chatIdBody(const QString &chatId)
{
    return Json{{"chat_id", chatId}};
}

// The members shared by the calls on a single message, with room for one more: an `extra` of
// {"emoji", e} adds a third member next to "chat_id" and "msg_id". An extra with one of those two
// keys would overwrite it.
Json messageBody(const QString &chatId, const QString &msgId,
                 std::optional<std::pair<const char *, QString>> extra = {})
{
    Json body{{"chat_id", chatId}, {"msg_id", msgId}};
    if (extra) {
        body[extra->first] = extra->second;
    }
    return body;
}

} // namespace

// --- conversations -------------------------------------------------------------------------------

QCoro::Task<ApiResponse<QList<UserChat>>> ChatService::getChatList(qint64 pageSize)
{
    // Asks for the first page only, so `pageSize` is the upper limit of what a caller requests;
    // there is no way here to ask for a second page. The fallback is spelled as std::optional
    // because readReply deduces its type from that argument too, and a bare list would not match.
    const ApiQuery query{{u"page"_s, kFirstPage}, {u"page_size"_s, pageSize}};
    return readReply(m_apiClient.get(u"/chat/list"_s, query), "getChatList", listUnder<UserChat>("list"),
                     std::optional(QList<UserChat>{}));
}

QCoro::Task<ApiResponse<Chat>> ChatService::getChat(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId);
    if (!path) {
        return missingId<Chat>("getChat");
    }
    return m_apiClient.get<Chat>(*path, {}, record<Chat>());
}

QCoro::Task<ApiResponse<Chat>> ChatService::createChat(ChatType type, ChatCreation chat)
{
    // The type and "is_public" are sent in every case. The other members are left out when not
    // set, so an empty name that was set still goes out as an empty string, unlike one that was
    // not given.
    Json body{{"type", chatTypeCode(type)}};
    if (chat.name) {
        body["name"] = *chat.name;
    }
    if (chat.description) {
        body["description"] = *chat.description;
    }
    if (chat.memberIds) {
        body["member_ids"] = *chat.memberIds;
    }
    body["is_public"] = chat.isPublic;
    if (chat.avatar) {
        body["avatar"] = *chat.avatar;
    }
    return m_apiClient.post<Chat>(u"/chat/create"_s, std::move(body), record<Chat>());
}

QCoro::Task<ApiResponse<Chat>> ChatService::updateChat(QString chatId, ChatUpdate update)
{
    const std::optional<QString> path = chatPath(chatId);
    if (!path) {
        return missingId<Chat>("updateChat");
    }
    // Name, description and the switches below are part of every update, so the caller has to fill
    // in their current values even to change a single one. Only avatar, username and
    // "allow_view_profile" can be left out.
    Json body{{"name", update.name}, {"description", update.description}};
    if (update.avatar) {
        body["avatar"] = *update.avatar;
    }
    if (update.username) {
        body["username"] = *update.username;
    }
    body["is_public"] = update.isPublic;
    body["join_approval"] = update.joinApproval;
    body["can_send_message"] = update.canSendMessage;
    body["can_send_media"] = update.canSendMedia;
    body["can_send_links"] = update.canSendLinks;
    body["can_add_members"] = update.canAddMembers;
    body["can_pin_messages"] = update.canPinMessages;
    if (update.allowViewProfile) {
        body["allow_view_profile"] = *update.allowViewProfile;
    }
    return m_apiClient.put<Chat>(*path, std::move(body), record<Chat>());
}

QCoro::Task<ApiResponse<Json>> ChatService::joinChat(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/join");
    // Both branches yield the same task type, so the caller awaits and checks the result alike
    // whether or not a request was sent.
    return path ? m_apiClient.post(*path) : missingId<Json>("joinChat");
}

QCoro::Task<ApiResponse<Json>> ChatService::leaveChat(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/leave");
    return path ? m_apiClient.post(*path) : missingId<Json>("leaveChat");
}

QCoro::Task<ApiResponse<Json>> ChatService::hideChat(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/hide");
    return path ? m_apiClient.post(*path) : missingId<Json>("hideChat");
}

QCoro::Task<ApiResponse<bool>> ChatService::togglePin(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/pin");
    if (!path) {
        return missingId<bool>("togglePin");
    }
    // The request names no wanted state, it only asks for a flip. The caller learns the outcome
    // from the flag in the reply and should not repeat the call to make sure.
    return readReply(m_apiClient.post(*path), "togglePin", flagUnder("is_pinned"));
}

QCoro::Task<ApiResponse<bool>> ChatService::toggleMuteChat(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/mute-chat");
    if (!path) {
        return missingId<bool>("toggleMuteChat");
    }
    // Unlike togglePin this goes through readSwitchReply, so a reply that leaves out "is_muted"
    // comes back without data and is not read as unmuted.
    return readSwitchReply(m_apiClient.post(*path), "toggleMuteChat", "is_muted");
}

QCoro::Task<ApiResponse<qint64>> ChatService::toggleUnread(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/toggle-unread");
    if (!path) {
        return missingId<qint64>("toggleUnread");
    }
    // Gives the resulting unread count, not a flag, since that is what the reply carries.
    return readReply(m_apiClient.post(*path), "toggleUnread", countUnder("unread_count"));
}

QCoro::Task<ApiResponse<QList<ChatMember>>> ChatService::getMembers(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/members");
    if (!path) {
        // The same empty list as the fallback below, so the data is set on every path and callers
        // need the code to notice a failure.
        return missingId<QList<ChatMember>>("getMembers", QList<ChatMember>{});
    }
    return readReply(m_apiClient.get(*path), "getMembers", bareList<ChatMember>(),
                     std::optional(QList<ChatMember>{}));
}

QCoro::Task<ApiResponse<MemberPage>> ChatService::getMembersPage(QString chatId, QString keyword, qint64 page)
{
    const std::optional<QString> path = chatPath(chatId, u"/members");
    if (!path) {
        return missingId<MemberPage>("getMembersPage");
    }
    // Uses the same path as getMembers; the paging values are what differs in the request, and the
    // reply is read as a page object and not as a bare list. `page` is passed on unchecked, and
    // the keyword joins the query only when there is something to search for.
    ApiQuery query{{u"page"_s, page}, {u"page_size"_s, kMembersPerPage}};
    if (!keyword.isEmpty()) {
        query.append({u"keyword"_s, keyword});
    }
    return readMemberPage(m_apiClient.get(*path, query));
}

QCoro::Task<ApiResponse<MuteStatus>> ChatService::getMuteStatus(QString chatId, QString userId)
{
    const std::optional<QString> path = chatPath(chatId, u"/mute-status");
    if (!path) {
        return missingId<MuteStatus>("getMuteStatus");
    }
    // The user's id travels in the query, so only an empty chat id stops this call before it is
    // sent.
    const ApiQuery query{{u"user_id"_s, userId}};
    return m_apiClient.get<MuteStatus>(*path, query, record<MuteStatus>());
}

QCoro::Task<ApiResponse<QList<JoinRequest>>> ChatService::getJoinRequests(QString chatId)
{
    const std::optional<QString> path = chatPath(chatId, u"/join-requests");
    if (!path) {
        // No fallback list here or below: a failure leaves the data unset, while an object without
        // "list" gives an empty list, so "no requests" and "could not load" differ in the data as
        // well.
        return missingId<QList<JoinRequest>>("getJoinRequests");
    }
    return readReply(m_apiClient.get(*path), "getJoinRequests", listUnder<JoinRequest>("list"));
}

QCoro::Task<ApiResponse<Json>> ChatService::reviewJoinRequest(QString chatId, QString requestId, bool approve)
{
    // Two ids go into this path, and an empty one of either kind keeps the call from being sent.
    const std::optional<QString> path = apiPath(u"/chat/%1/join-requests/%2/review"_s, {chatId, requestId});
    if (!path) {
        return missingId<Json>("reviewJoinRequest");
    }
    return m_apiClient.post(*path, Json{{"approve", approve}});
}

QCoro::Task<ApiResponse<SearchMessageResult>> ChatService::searchMessages(QString chatId, QString keyword)
{
    const std::optional<QString> path = chatPath(chatId, u"/search");
    if (!path) {
        return missingId<SearchMessageResult>("searchMessages");
    }
    // The keyword is sent even when empty, unlike the optional filter in getMembersPage.
    const ApiQuery query{{u"keyword"_s, keyword}};
    return readReply(m_apiClient.get(*path, query), "searchMessages", recordData<SearchMessageResult>());
}

// --- messages ------------------------------------------------------------------------------------

QCoro::Task<ApiResponse<Message>> ChatService::sendMessage(QString chatId, QString clientMsgId,
                                                           MessageContent content, qint64 type,
                                                           std::optional<ReplyInfo> replyTo)
{
    // The chat's id is in the body and the path is fixed, so there is no path check.
    // "client_msg_id" and "reply_to" appear only when the caller has them; an empty client id
    // counts as none.
    Json body{{"chat_id", chatId}, {"type", type}, {"content", content.toJson()}};
    if (!clientMsgId.isEmpty()) {
        body["client_msg_id"] = clientMsgId;
    }
    if (replyTo) {
        body["reply_to"] = replyTo->toJson();
    }
    return m_apiClient.post<Message>(u"/message/send"_s, std::move(body), record<Message>());
}

QCoro::Task<ApiResponse<QList<Message>>> ChatService::getMessages(QString chatId,
                                                                  std::optional<qint64> beforeSeq)
{
    ApiQuery query = chatIdQuery(chatId);
    // Tests whether a value was given, not whether it is non-zero: a `beforeSeq` of 0 is still
    // sent. For chat "c7" and 120 the query holds chat_id=c7, before_seq=120 and limit=30; without
    // a value the bound is left out.
    if (beforeSeq) {
        query.append({u"before_seq"_s, *beforeSeq});
    }
    query.append({u"limit"_s, kMessagesPerPage});
    return readReply(m_apiClient.get(u"/message/list"_s, query), "getMessages", bareList<Message>(),
                     std::optional(QList<Message>{}));
}

QCoro::Task<ApiResponse<QList<Message>>> ChatService::syncMessages(QString chatId, qint64 lastSeq)
{
    Json body{{"chat_id", chatId}, {"last_seq", lastSeq}};
    // syncedMessages is a plain function, from which the template could not deduce its type, so it
    // is wrapped in a DataReader explicitly. The request sets no limit, so a caller cannot count
    // on a reply of at most kMessagesPerPage messages.
    return readReply(m_apiClient.post(u"/message/sync"_s, std::move(body)), "syncMessages",
                     DataReader<QList<Message>>(syncedMessages), std::optional(QList<Message>{}));
}

QCoro::Task<ApiResponse<Json>> ChatService::markAsRead(QString chatId, std::optional<qint64> msgSeq)
{
    Json body = chatIdBody(chatId);
    // Without a sequence number the body names the chat alone; as with `beforeSeq`, a given 0 is
    // sent.
    if (msgSeq) {
        body["msg_seq"] = *msgSeq;
    }
    return m_apiClient.post(u"/message/read"_s, std::move(body));
}

QCoro::Task<ApiResponse<Json>> ChatService::editMessage(QString chatId, QString msgId, QString content)
{
    // The new content is sent as a plain string, not as the JSON object that sendMessage builds
    // from a MessageContent.
    return m_apiClient.post(u"/message/edit"_s, messageBody(chatId, msgId, {{"content", content}}));
}

QCoro::Task<ApiResponse<Json>> ChatService::deleteMessageForMe(QString chatId, QString msgId)
{
    return m_apiClient.post(u"/message/delete"_s, messageBody(chatId, msgId));
}

QCoro::Task<ApiResponse<Json>> ChatService::revokeMessage(QString chatId, QString msgId)
{
    return m_apiClient.post(u"/message/revoke"_s, messageBody(chatId, msgId));
}

QCoro::Task<ApiResponse<Message>> ChatService::forwardMessage(QString sourceChatId, QString sourceMsgId,
                                                              QString targetChatId)
{
    // Built by hand because two chats are involved, and messageBody knows only one chat under the
    // key "chat_id".
    Json body{
        {"source_chat_id", sourceChatId}, {"source_msg_id", sourceMsgId}, {"target_chat_id", targetChatId}};
    return m_apiClient.post<Message>(u"/message/forward"_s, std::move(body), record<Message>());
}

QCoro::Task<ApiResponse<Json>> ChatService::addReaction(QString chatId, QString msgId, QString emoji)
{
    return m_apiClient.post(u"/message/reaction/add"_s, messageBody(chatId, msgId, {{"emoji", emoji}}));
}

QCoro::Task<ApiResponse<Json>> ChatService::removeReaction(QString chatId, QString msgId, QString emoji)
{
    return m_apiClient.post(u"/message/reaction/remove"_s, messageBody(chatId, msgId, {{"emoji", emoji}}));
}

QCoro::Task<ApiResponse<Message>> ChatService::pinMessage(QString chatId, QString msgId)
{
    // Pinning reads a Message from the reply, while the two unpin calls below hand the raw JSON
    // through.
    return m_apiClient.post<Message>(u"/message/pin"_s, messageBody(chatId, msgId), record<Message>());
}

QCoro::Task<ApiResponse<Json>> ChatService::unpinMessage(QString chatId, QString msgId)
{
    return m_apiClient.post(u"/message/unpin"_s, messageBody(chatId, msgId));
}

QCoro::Task<ApiResponse<Json>> ChatService::unpinAllMessages(QString chatId)
{
    return m_apiClient.post(u"/message/unpin/all"_s, chatIdBody(chatId));
}

QCoro::Task<ApiResponse<QList<Message>>> ChatService::getPinnedMessages(QString chatId)
{
    // Asks for no page and no limit, so the list is whatever the one reply contains. On failure it
    // is empty, and the code must be checked before taking that as "nothing pinned".
    return readReply(m_apiClient.get(u"/message/pinned"_s, chatIdQuery(chatId)), "getPinnedMessages",
                     bareList<Message>(), std::optional(QList<Message>{}));
}

QCoro::Task<ApiResponse<ChatMediaCounts>> ChatService::getChatMediaCounts(QString chatId)
{
    // Has no fallback, so a failed call gives no counts at all; they should not be shown as zeros.
    return readReply(m_apiClient.get(u"/message/media/count"_s, chatIdQuery(chatId)), "getChatMediaCounts",
                     recordData<ChatMediaCounts>());
}

QCoro::Task<ApiResponse<ChatMediaResult>> ChatService::getChatMedia(QString chatId, QString type, qint64 page)
{
    ApiQuery query = chatIdQuery(chatId);
    // The outer braces append three pairs in one go. `page` is the caller's to count, in steps of
    // kMediaPerPage entries, and `type` is passed on as given.
    query.append({{u"type"_s, type}, {u"page"_s, page}, {u"limit"_s, kMediaPerPage}});
    return readReply(m_apiClient.get(u"/message/media"_s, query), "getChatMedia",
                     recordData<ChatMediaResult>());
}

} // namespace nimbrel
