/*
 * Turns one request to the chat service into the state a holder keeps for a conversation's details
 * or its members. A provider's factory watches the session and the service, then gives the
 * notifier a closure; the notifier runs it once from its constructor, and the coroutine maps the
 * reply to a value and a failure flag.
 */
#include "features/chat/providers/chat_detail_provider.h"

#include "core/services/api/chat_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"

namespace nimbrel {
namespace {

// A failure found on this side (code -1) is told apart from the server's refusal.
constexpr qint64 kNotThrough = -1;

// The id is taken by value so that the suspended coroutine keeps its own copy while the request is
// pending.
QCoro::Task<ChatDetailState> fetchDetails(ChatService &chats, QString chatId)
{
    QCoro::Task<ApiResponse<wire::Chat>> request = chats.getChat(chatId);
    const ApiResponse<wire::Chat> reply = co_await request;
    // An unsuccessful reply with code 403 ends as no value with failed false; code -1 sets failed
    // to true.
    co_return ChatDetailState{.isLoading = false,
                              .value = reply.isSuccess() ? reply.data : std::nullopt,
                              .failed = reply.code == kNotThrough};
}

QCoro::Task<ChatMembersState> fetchMembers(ChatService &chats, QString chatId)
{
    QCoro::Task<ApiResponse<QList<wire::ChatMember>>> request = chats.getMembers(chatId);
    const ApiResponse<QList<wire::ChatMember>> reply = co_await request;
    // A successful reply without data also gives an empty list, so emptiness alone does not show a
    // failure.
    co_return ChatMembersState{.isLoading = false,
                               .value =
                                   reply.isSuccess() && reply.data ? *reply.data : QList<wire::ChatMember>{},
                               .failed = reply.code == kNotThrough};
}

} // namespace

const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider(
    [](Ref &ref, const QString &chatId) {
        ref.watch(accountSessionProvider);
        ChatService &chats = ref.watch(chatServiceProvider);
        // The closure owns a copy of the id but only refers to the service, which has to outlive
        // the fetch.
        return std::make_unique<ChatDetailNotifier>([&chats, chatId] { return fetchDetails(chats, chatId); });
    },
    FamilyOptions{.releaseDelay = kChatDetailReleaseDelay}, "chatDetail");

const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider(
    [](Ref &ref, const QString &chatId) {
        ref.watch(accountSessionProvider);
        ChatService &chats = ref.watch(chatServiceProvider);
        return std::make_unique<ChatMembersNotifier>(
            [&chats, chatId] { return fetchMembers(chats, chatId); });
    },
    FamilyOptions{.releaseDelay = kChatDetailReleaseDelay}, "chatMembers");

} // namespace nimbrel
