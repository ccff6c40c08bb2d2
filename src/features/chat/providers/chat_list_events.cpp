// The server events the conversation list follows for as long as it lives: arrivals move their row
// up with a new preview and unread count and raise the alert, new and joined conversations appear,
// and changes of membership, roles, permissions and profiles discard the cached details and member
// lists of the conversation (reloading the list where its rows may have changed). Join requests to a
// conversation the user manages are announced on the desktop.

#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/chat_row_mapping.h"
#include "features/chat/utils/message_kind.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/models/message.h"
#include "core/services/api/websocket_service.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/notification_sound_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/chat/providers/mute_status_provider.h"
#include "features/chat/providers/paged_members_provider.h"

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kChatListEventsArea = u"Chat";
// Compared with a join request's chat_type; in handleNewChat a type of 3 likewise ends as a
// channel.
constexpr qint64 kChannelTypeCode = 3;
// Start of a join request's payload; alertJoinRequest adds the kind and the id, as in
// join_requests:group:42.
const QString kJoinRequestsPayload = u"join_requests:"_s;

// A text field of a frame: none when absent or null; a value of another kind fails the handler (the
// registry logs it and the list stays as it was).
std::optional<QString> chatListEventsTextField(const Json &object, const char *key)
{
    JsonReader reader(object);
    std::optional<QString> value = reader.optString(key);
    // The reader records a wrong kind instead of throwing, so this check is what keeps such a
    // value from passing as an absent one.
    if (!reader.ok()) {
        throw std::invalid_argument(reader.error().toStdString());
    }
    return value;
}

QString chatListEventsTextOr(const wire::Message &message, const QString &fallbackKey)
{
    const std::optional<QString> &text = message.content.text;
    // An empty text counts as none, so the row never gets a blank preview where a translated label
    // was meant to stand in.
    return text && !text->isEmpty() ? *text : nimbrel::tr(fallbackKey);
}

// The row's preview of a message of the wire.
QString previewOf(const wire::Message &message)
{
    // The kind is settled first because stickers and system notices have their own wording; a
    // sticker without a name falls through to the general label below.
    const MessageItemType kind = lastMessageKindFromWire(message.type);
    if (kind == MessageItemType::Sticker) {
        const std::optional<wire::StickerContent> &sticker = message.content.sticker;
        if (sticker && !sticker->name.isEmpty()) {
            return u"["_s + sticker->name + u"]"_s;
        }
    }
    if (kind == MessageItemType::System) {
        return systemNoticePreview(message.content.text.value_or(QString()));
    }
    const KindLabel &label = messageKindInfo(kind).listPreview;
    // A kind without a label key falls back to the generic message text. The key matters even for
    // kinds named by their content, since it is used when the message carries no text.
    const QString key = label.key ? QString::fromUtf16(label.key) : u"ch_preview_message"_s;
    return label.namedBy == NamedBy::Content ? chatListEventsTextOr(message, key) : nimbrel::tr(key);
}

NotificationType notificationTypeOf(ChatType type)
{
    switch (type) {
    case ChatType::Group:
        return NotificationType::GroupMessage;
    case ChatType::Channel:
        return NotificationType::ChannelMessage;
    case ChatType::Private:
        break;
    }
    // Reached for Private, and for a value outside the enumeration, so the function returns a kind
    // in every case.
    return NotificationType::PrivateMessage;
}

} // namespace

// --- registration -------------------------------------------------------------------------------

void ChatListNotifier::setupWebSocketHandlers()
{
    // Dropping earlier registrations first makes a repeated call replace the handlers instead of
    // doubling them, which would run each event twice. It comes before the null test so that old
    // ids are cleared in either case.
    cleanupHandlers();
    if (!m_ws) {
        return;
    }
    // Each handler does nothing once the holder is disposed; chat ids and user ids are read as texts.
    const auto whenLive = [this](std::function<void(const Json &)> handle) {
        // The wrapper owns the handler but reads the holder through a plain pointer. The test
        // covers a holder that is disposed yet still exists, so handlers must be unregistered
        // before the object is destroyed.
        return [this, handle = std::move(handle)](const Json &frame) {
            if (!isDisposed()) {
                handle(frame);
            }
        };
    };
    // Handlers read the fields they need before acting, where possible, so that a field of the
    // wrong kind throws before the list or a cache has been touched.
    const std::pair<const char16_t *, std::function<void(const Json &)>> handlers[] = {
        {u"new_message",
         [this](const Json &frame) {
             const auto it = frame.find("message");
             // A frame without a message is ignored quietly, while one whose message cannot be
             // read throws with the parser's reason.
             if (it == frame.end() || it->is_null()) {
                 return;
             }
             QString error;
             const std::optional<wire::Message> message = wire::Message::fromJson(*it, &error);
             if (!message) {
                 throw std::invalid_argument("unreadable \"message\": " + error.toStdString());
             }
             handleNewMessage(*message);
         }},
        {u"new_chat", [this](const Json &frame) { handleNewChat(frame); }},
        {u"join_approved",
         [this](const Json &frame) {
             // Read before the reload starts, so a wrongly typed id throws first. A missing id
             // still reloads the list, because the new row comes from the server and needs no id
             // from here.
             const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id");
             spawn(kChatListEventsArea, loadFromServer());
             if (chatId) {
                 discardDetails(*chatId);
             }
         }},
        {u"chat_left",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 removeLeftChat(*chatId);
             }
         }},
        {u"join_request",
         [this](const Json &frame) {
             const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id");
             if (!chatId) {
                 return;
             }
             const std::optional<QString> nickname = chatListEventsTextField(frame, "nickname");
             const QString chatName = chatListEventsTextField(frame, "chat_name").value_or(QString());
             // Any other kind, a text among them, is a group's.
             const auto type = frame.find("chat_type");
             // The kind is tested before get, which would throw on a text.
             const bool isChannel =
                 type != frame.end() && type->is_number_integer() && type->get<qint64>() == kChannelTypeCode;
             // Discarded even when the nickname is missing; only the announcement depends on that
             // name.
             discardDetails(*chatId);
             if (nickname) {
                 alertJoinRequest(*chatId, chatName, isChannel, *nickname);
             }
         }},
        {u"join_rejected",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 discardDetails(*chatId);
             }
         }},
        {u"chat_update",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 // Two separate caches hold members: the whole list, discarded here, and the paged
                 // one, refreshed next. Both have to follow or views would disagree.
                 discardDetails(*chatId, Discard::DetailsAndMembers);
                 refreshPagedMembers(*chatId);
             }
             // Outside the test for an id, so the rows are reloaded even when the frame names no
             // conversation.
             spawn(kChatListEventsArea, loadFromServer());
         }},
        {u"chat_dissolved",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 markChatDissolved(*chatId);
                 discardDetails(*chatId);
             }
         }},
        {u"user_status",
         [this](const Json &frame) {
             if (const std::optional<QString> userId = chatListEventsTextField(frame, "user_id")) {
                 // The user id is matched against the peer uuid of one-to-one rows; group and
                 // channel details are left alone.
                 if (const std::optional<ChatItem> row = findPrivateChatWith(*userId)) {
                     discardDetails(row->id);
                 }
             }
         }},
        {u"message_edited",
         [this](const Json &frame) {
             const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id");
             const std::optional<QString> text = chatListEventsTextField(frame, "new_content");
             if (chatId && text) {
                 // The message id may be absent: the edit then cannot be matched to the newest
                 // message and ends in a refresh of the list.
                 handleMessageEdited(*chatId, chatListEventsTextField(frame, "msg_id"), *text);
             }
         }},
        {u"message_revoked", [this](const Json &) { spawn(kChatListEventsArea, silentRefresh()); }},
        {u"member_mute_status_changed",
         [this](const Json &frame) {
             const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id");
             const std::optional<QString> userId = chatListEventsTextField(frame, "user_id");
             if (chatId && userId) {
                 // Mute status is kept for each pair of conversation and user, so only this user's
                 // entry in this conversation is invalidated.
                 m_ref.container().invalidate(myMuteStatusProvider({*chatId, *userId}));
                 m_ref.container().invalidate(chatMembersProvider(*chatId));
                 refreshPagedMembers(*chatId);
             }
         }},
        {u"chat_permissions_updated",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 discardDetails(*chatId);
             }
         }},
        {u"user_updated",
         [this](const Json &frame) {
             const std::optional<QString> userId = chatListEventsTextField(frame, "user_id");
             if (!userId) {
                 return;
             }
             // The details go first if there is a one-to-one row; the list is refreshed either
             // way, since the user may also appear in the rows of other conversations.
             if (const std::optional<ChatItem> row = findPrivateChatWith(*userId)) {
                 discardDetails(row->id);
             }
             spawn(kChatListEventsArea, silentRefresh());
         }},
        {u"member_role_changed",
         [this](const Json &frame) {
             if (const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id")) {
                 discardDetails(*chatId, Discard::DetailsAndMembers);
                 refreshPagedMembers(*chatId);
             }
         }},
        {u"member_removed",
         [this](const Json &frame) {
             const std::optional<QString> chatId = chatListEventsTextField(frame, "chat_id");
             const std::optional<QString> userId = chatListEventsTextField(frame, "user_id");
             if (chatId) {
                 // The user id is passed on even when absent; handleMemberRemoved then treats the
                 // removal as someone else's.
                 handleMemberRemoved(*chatId, userId);
             }
         }},
    };
    WSHandlerRegistry &registry = m_ws->registry();
    for (const auto &[event, handle] : handlers) {
        // The returned id is the only handle for unregistering, so each one is kept for
        // cleanupHandlers.
        m_handlerIds.append(registry.registerHandler(QString::fromUtf16(event), whenLive(handle)));
    }
}

// Can be called repeatedly: the ids are cleared at the end, so a second call finds nothing to
// unregister. Without a socket service they are simply forgotten.
void ChatListNotifier::cleanupHandlers()
{
    if (m_ws) {
        for (const QString &id : std::as_const(m_handlerIds)) {
            m_ws->registry().unregisterHandler(id);
        }
    }
    m_handlerIds.clear();
}

// --- list updates -------------------------------------------------------------------------------

bool ChatListNotifier::admitMessageId(const QString &msgId)
{
    // Messages without an id cannot be told apart, so they are admitted each time and not
    // remembered; otherwise the second one would be dropped as a repeat.
    if (msgId.isEmpty()) {
        return true;
    }
    if (m_seenMessageIds.contains(msgId)) {
        return false;
    }
    // The set answers the lookup and the queue keeps the order of arrival. Both must hold the same
    // ids, so each insertion and removal is done on the two together.
    m_seenMessageIds.insert(msgId);
    m_seenMessageOrder.push_back(msgId);
    // Bounds the memory: with a window of 3, a fourth id pushes out the first, which would then be
    // admitted again if it came back. The set's entry is removed while the queue's front still
    // exists to name it.
    if (qsizetype(m_seenMessageOrder.size()) > kSeenMessageWindow) {
        m_seenMessageIds.remove(m_seenMessageOrder.front());
        m_seenMessageOrder.pop_front();
    }
    return true;
}

void ChatListNotifier::handleNewMessage(const wire::Message &message)
{
    // Comes before everything else, so a message delivered twice neither counts as unread twice
    // nor alerts or reloads again.
    if (!admitMessageId(message.msgId)) {
        return;
    }
    // This is a copy of the row as it was before the message; the unread count and the alert below
    // are worked out from it.
    const std::optional<ChatItem> row = findChatById(message.chatId);
    if (!row) {
        // A conversation this list does not show yet: the server's list brings it (no alert).
        spawn(kChatListEventsArea, loadFromServer());
        return;
    }
    const QString preview = previewOf(message);
    const std::optional<QString> me = currentUserId();
    // With no signed-in user or an empty id nothing counts as own, so an empty sender id cannot
    // match by accident.
    const bool own = me && !me->isEmpty() && message.senderId == *me;
    const bool open = activeChatId == message.chatId;
    // With 4 unread, another user's message makes 5 if the conversation is closed; an own message,
    // or an open conversation, leaves 4. The count is kept there, not reset.
    moveToTop(row->copyWith({.lastMessage = preview,
                             .lastMessageTime = message.createdAt,
                             .unreadCount = own || open ? row->unreadCount : row->unreadCount + 1,
                             .lastMessageSender = message.senderName,
                             .lastMessageType = lastMessageKindFromWire(message.type),
                             .isSentByMe = own}));
    // An open conversation is not excluded here: only muting and own messages prevent the alert,
    // and alertNewMessage decides what form it takes.
    if (!row->isMuted && !own) {
        alertNewMessage(*row, preview, message.senderName);
    }
}

void ChatListNotifier::handleNewChat(const Json &frame)
{
    const auto it = frame.find("message");
    if (it == frame.end() || it->is_null()) {
        return;
    }
    JsonReader reader(*it);
    const std::optional<QString> id = reader.optString("id");
    // A missing type counts as 1 and gives a private row; 2 gives a group and any other number a
    // channel.
    const qint64 type = reader.optInt("type").value_or(1);
    const std::optional<QString> name = reader.optString("name");
    const QString avatar = reader.string("avatar");
    // One test after all four reads: a single field of the wrong kind rejects the whole frame
    // before a row is built.
    if (!reader.ok()) {
        throw std::invalid_argument(reader.error().toStdString());
    }
    // A row already present is left as it is, which keeps ids unique in the list when the event
    // repeats or a reload was quicker.
    if (!id || id->isEmpty() || findChatById(*id)) {
        return;
    }
    // The row starts without a last message, so its time text is empty until one arrives;
    // createdAt is taken from the local clock, not from the frame.
    ChatItem row{.id = *id,
                 .name = name.value_or(nimbrel::tr(u"ch_unknown"_s)),
                 .type = type == 1   ? ChatType::Private
                         : type == 2 ? ChatType::Group
                                     : ChatType::Channel,
                 .createdAt = clock().now()};
    if (!avatar.isEmpty()) {
        row.avatar = ApiConfig::getMediaUrl(avatar);
    }
    prependRegular(row);
}

void ChatListNotifier::handleMessageEdited(const QString &chatId, const std::optional<QString> &msgId,
                                           const QString &text)
{
    const std::optional<ChatItem> row = findChatById(chatId);
    if (!row) {
        return;
    }
    // Only an edit of the newest message is the new preview; whether it is, only the open list knows,
    // else the server's list tells.
    const MessageListNotifier *messages = m_ref.container().find(messageListProvider(chatId));
    // The open list has its newest message at the front. The tests run left to right, so
    // constFirst is reached only when the list exists and is not empty.
    const bool newest =
        msgId && messages && !messages->state().isEmpty() && messages->state().constFirst()->id == *msgId;
    if (newest) {
        // Only the text changes: an edit leaves the row's time, sender and unread count alone and
        // does not go through moveToTop.
        updateChat(row->copyWith({.lastMessage = text}));
    } else {
        spawn(kChatListEventsArea, silentRefresh());
    }
}

void ChatListNotifier::handleMemberRemoved(const QString &chatId, const std::optional<QString> &userId)
{
    // This event names users by their numeric id.
    const std::optional<QString> me = currentNumericUserId();
    // Any doubt, such as a missing user id or no signed-in user, is taken as another member's
    // removal, so the row is not dropped on incomplete data.
    if (!userId || !me || me->isEmpty() || *userId != *me) {
        discardDetails(chatId, Discard::DetailsAndMembers);
        refreshPagedMembers(chatId);
        return;
    }
    discardDetails(chatId);
    const std::optional<ChatItem> row = findChatById(chatId);
    // A channel's row is removed at once. Other kinds, and a conversation with no row here, are
    // left to the refresh.
    if (row && row->type == ChatType::Channel) {
        removeChat(chatId);
    } else {
        // The server's list drops the row once it no longer lists the conversation.
        spawn(kChatListEventsArea, silentRefresh());
    }
}

// Works on the cached entries only and leaves the list's rows alone, so callers whose rows may
// have changed start a reload themselves. Paged members need refreshPagedMembers as well.
void ChatListNotifier::discardDetails(const QString &chatId, Discard what)
{
    m_ref.container().invalidate(chatDetailProvider(chatId));
    if (what == Discard::DetailsAndMembers) {
        m_ref.container().invalidate(chatMembersProvider(chatId));
    }
}

void ChatListNotifier::refreshPagedMembers(const QString &chatId)
{
    // A null result means there is no paged list to bring up to date, and nothing is requested.
    if (PagedMembersNotifier *members = m_ref.container().find(pagedMembersProvider(chatId))) {
        spawn(kChatListEventsArea, members->refresh());
    }
}

std::optional<ChatItem> ChatListNotifier::findPrivateChatWith(const QString &peerUuid) const
{
    // Regular rows are searched before pinned ones and the first match wins. The result is a copy,
    // so a caller may keep using it after the list changes.
    for (const QList<ChatItem> *section : {&state().regularChats, &state().pinnedChats}) {
        for (const ChatItem &row : *section) {
            // A row without a peer uuid never matches, since an empty optional differs from any
            // text, even an empty one.
            if (row.type == ChatType::Private && row.peerUserUuid == peerUuid) {
                return row;
            }
        }
    }
    return std::nullopt;
}

// Gives the uuid, the form handleNewMessage compares with a message's sender id; none while nobody
// is signed in.
std::optional<QString> ChatListNotifier::currentUserId() const
{
    const std::optional<User> &user = m_ref.read(authServiceProvider).state().user;
    return user ? std::optional<QString>(user->uuid) : std::nullopt;
}

// The numeric counterpart of currentUserId. The two are not interchangeable: comparing the wrong
// form would make the user's own removal look like someone else's.
std::optional<QString> ChatListNotifier::currentNumericUserId() const
{
    const std::optional<User> &user = m_ref.read(authServiceProvider).state().user;
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// --- alerts -------------------------------------------------------------------------------------

void ChatListNotifier::alertNewMessage(const ChatItem &row, const QString &preview, const QString &senderName)
{
    // By now the row has already moved up, so a failing alert is logged here instead of making the
    // whole event handler fail.
    try {
        NotificationSoundService &sound = m_ref.read(notificationSoundServiceProvider);
        const NotificationType kind = notificationTypeOf(row.type);
        // While the application is active an alert sound request is all that happens; the desktop
        // notification is left for when it is not.
        if (NotificationSoundService::isAppActive()) {
            sound.playAlert(kind);
            return;
        }
        if (sound.shouldShowNotification(kind)) {
            // The sound decision travels with the notification, so no separate alert is played on
            // this path.
            showDesktopNotification(row, preview, senderName, sound.shouldPlaySound(kind, false));
        }
    } catch (const std::exception &e) {
        log(kChatListEventsArea, u"New message alert failed: "_s + QString::fromUtf8(e.what()));
    }
}

void ChatListNotifier::showDesktopNotification(const ChatItem &row, const QString &preview,
                                               const QString &senderName, bool playSound)
{
    const bool showPreview = m_ref.read(notificationSoundServiceProvider).shouldShowPreview();
    QString body;
    // Only a group's preview is prefixed with the sender, as in "sender: text"; the title already
    // names the conversation. With previews off, the body is a general text for the kind and
    // reveals neither sender nor content.
    switch (row.type) {
    case ChatType::Private:
        body = showPreview ? preview : nimbrel::tr(u"ch_notify_new_message"_s);
        break;
    case ChatType::Group:
        body = showPreview ? senderName + u": "_s + preview : nimbrel::tr(u"ch_notify_new_group_message"_s);
        break;
    case ChatType::Channel:
        body = showPreview ? preview : nimbrel::tr(u"ch_notify_new_channel_message"_s);
        break;
    }
    // The bare conversation id takes the place that a join_requests: payload has in
    // alertJoinRequest, which is how the two notifications differ.
    spawn(kChatListEventsArea, m_ref.read(desktopNotificationServiceProvider)
                                   .showMessageNotification(row.name, body, row.id, playSound));
}

void ChatListNotifier::alertJoinRequest(const QString &chatId, const QString &chatName, bool isChannel,
                                        const QString &nickname)
{
    try {
        const NotificationType kind =
            isChannel ? NotificationType::ChannelMessage : NotificationType::GroupMessage;
        const QString body =
            nimbrel::tr(isChannel ? u"cd_join_request_channel"_s : u"cd_join_request_group"_s,
                        {{u"name"_s, nickname}, {u"chat"_s, chatName}});
        // The kind is written into the payload beside the id: channel 42 gives
        // join_requests:channel:42.
        const QString payload =
            kJoinRequestsPayload + (isChannel ? u"channel"_s : u"group"_s) + u":"_s + chatId;
        // Only the sound is asked of the settings here; the notification itself is shown whether
        // or not the application is active, unlike that for a new message.
        const bool playSound = m_ref.read(notificationSoundServiceProvider).shouldPlaySound(kind, false);
        spawn(kChatListEventsArea, m_ref.read(desktopNotificationServiceProvider)
                                       .showMessageNotification(chatName, body, payload, playSound));
    } catch (const std::exception &e) {
        log(kChatListEventsArea, u"Join request alert failed: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace nimbrel
