#pragma once

// The client side of the server's conversation and message interface: one REST request per call, each
// answering an ApiResponse whose payload is a wire record, a list of them, a value or the reply's data
// untouched. It keeps no state and makes no decision beyond shaping the request and reading the reply;
// retries, token renewal and GET sharing belong to the REST client, optimistic updates and caching to the
// callers.
//
//   ChatService &chats = ref.read(chatServiceProvider);
//   const auto sent = co_await chats.sendMessage(chatId, echoId, {.text = text}, WireMessageType::kText);
//   if (sent.isSuccess() && sent.data) { ... sent.data->seq ... }
//
// Conversations are named by their conversation id (Chat::uuid, UserChat::chatId). An id placed in a path is
// sent as one percent-encoded segment; an empty one sends nothing and answers code -1. A reply whose data
// cannot be read answers code -1 with "sv_unknown_error_occurred" (one bad list element fails the whole
// list). List calls answer an empty list with every failure.

#include "core/services/api/api_client.h"
#include "core/services/api/api_response.h"
#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_media.h"
#include "core/services/api/models/chat_member.h"
#include "core/services/api/models/join_request.h"
#include "core/services/api/models/message.h"
#include "core/services/api/models/search_message_result.h"
#include "core/services/api/models/user_chat.h"
#include "core/state/provider.h"
#include "core/state/ref.h"
#include "core/utils/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

// What creating a conversation sends besides its kind. A one-to-one conversation names the peer's id or uuid
// in memberIds; each field left unset is not sent ("is_public" is always sent).
struct ChatCreation {
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QStringList> memberIds{};
    bool isPublic = false;
    std::optional<QString> avatar{};
};

// The settings a group or channel editor saves. The seven permissions are always sent; avatar, username and
// allowViewProfile only when set.
struct ChatUpdate {
    QString name{};
    QString description{};
    std::optional<QString> avatar{};
    std::optional<QString> username{};
    bool isPublic = false;
    bool joinApproval = false;
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    std::optional<bool> allowViewProfile{};
};

class ChatService {
public:
    explicit ChatService(ApiClient &apiClient)
        : m_apiClient(apiClient)
    {
    }

    // --- conversations ---------------------------------------------------------------------------
    // Page 1 of the conversation list with `pageSize` rows.
    QCoro::Task<ApiResponse<QList<wire::UserChat>>> getChatList(qint64 pageSize);
    QCoro::Task<ApiResponse<wire::Chat>> getChat(QString chatId);
    QCoro::Task<ApiResponse<wire::Chat>> createChat(ChatType type, ChatCreation chat = {});
    QCoro::Task<ApiResponse<wire::Chat>> updateChat(QString chatId, ChatUpdate settings);
    QCoro::Task<ApiResponse<Json>> joinChat(QString chatId);
    QCoro::Task<ApiResponse<Json>> leaveChat(QString chatId);
    QCoro::Task<ApiResponse<Json>> hideChat(QString chatId);
    // The conversation's new pinned state.
    QCoro::Task<ApiResponse<bool>> togglePin(QString chatId);
    // The conversation's new muted state; no data when the reply leaves it out.
    QCoro::Task<ApiResponse<bool>> toggleMuteChat(QString chatId);
    // The conversation's new unread count.
    QCoro::Task<ApiResponse<qint64>> toggleUnread(QString chatId);
    // Every member at once.
    QCoro::Task<ApiResponse<QList<wire::ChatMember>>> getMembers(QString chatId);
    // One page of 50 members, filtered by `keyword` when it is not empty; pages from 1.
    QCoro::Task<ApiResponse<wire::MemberPage>> getMembersPage(QString chatId, QString keyword, qint64 page);
    QCoro::Task<ApiResponse<wire::MuteStatus>> getMuteStatus(QString chatId, QString userId);
    QCoro::Task<ApiResponse<QList<wire::JoinRequest>>> getJoinRequests(QString chatId);
    QCoro::Task<ApiResponse<Json>> reviewJoinRequest(QString chatId, QString requestId, bool approve);
    QCoro::Task<ApiResponse<wire::SearchMessageResult>> searchMessages(QString chatId, QString keyword);

    // --- messages --------------------------------------------------------------------------------
    // The stored message. An empty clientMsgId is not sent.
    QCoro::Task<ApiResponse<wire::Message>>
    sendMessage(QString chatId, QString clientMsgId, wire::MessageContent content, qint64 type,
                std::optional<wire::ReplyInfo> replyTo = std::nullopt);
    // 30 messages before `beforeSeq` (the newest ones without it).
    QCoro::Task<ApiResponse<QList<wire::Message>>>
    getMessages(QString chatId, std::optional<qint64> beforeSeq = std::nullopt);
    // The messages after `lastSeq`.
    QCoro::Task<ApiResponse<QList<wire::Message>>> syncMessages(QString chatId, qint64 lastSeq);
    QCoro::Task<ApiResponse<Json>> markAsRead(QString chatId, std::optional<qint64> msgSeq = std::nullopt);
    QCoro::Task<ApiResponse<Json>> editMessage(QString chatId, QString msgId, QString content);
    QCoro::Task<ApiResponse<Json>> deleteMessageForMe(QString chatId, QString msgId);
    QCoro::Task<ApiResponse<Json>> revokeMessage(QString chatId, QString msgId);
    // The new copy in the target conversation.
    QCoro::Task<ApiResponse<wire::Message>> forwardMessage(QString sourceChatId, QString sourceMsgId,
                                                           QString targetChatId);
    QCoro::Task<ApiResponse<Json>> addReaction(QString chatId, QString msgId, QString emoji);
    QCoro::Task<ApiResponse<Json>> removeReaction(QString chatId, QString msgId, QString emoji);
    // The pinned message.
    QCoro::Task<ApiResponse<wire::Message>> pinMessage(QString chatId, QString msgId);
    QCoro::Task<ApiResponse<Json>> unpinMessage(QString chatId, QString msgId);
    QCoro::Task<ApiResponse<Json>> unpinAllMessages(QString chatId);
    QCoro::Task<ApiResponse<QList<wire::Message>>> getPinnedMessages(QString chatId);
    QCoro::Task<ApiResponse<wire::ChatMediaCounts>> getChatMediaCounts(QString chatId);
    // One page of 20 shared items of a ChatMediaKind; pages from 1.
    QCoro::Task<ApiResponse<wire::ChatMediaResult>> getChatMedia(QString chatId, QString type, qint64 page);

private:
    ApiClient &m_apiClient;
};

// The chat calls on the shared REST client; built again whenever that client is.
inline const Provider<ChatService>
    chatServiceProvider([](Ref &ref) { return std::make_unique<ChatService>(ref.watch(apiClientProvider)); },
                        "chatService");

} // namespace nimbrel
