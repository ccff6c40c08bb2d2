#include "features/chat/providers/chat_detail_provider.h"

#include "core/services/api/chat_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kArea = u"Chat";

} // namespace

ChatDetailNotifier::ChatDetailNotifier(Ref &ref, QString chatId)
    : m_chats(ref.watch(chatServiceProvider))
    , m_chatId(std::move(chatId))
{
    ref.watch(accountSessionProvider);
    spawn(kArea, fetch());
}

QCoro::Task<> ChatDetailNotifier::fetch()
{
    const QPointer<ChatDetailNotifier> self(this);
    QCoro::Task<ApiResponse<wire::Chat>> request = m_chats.getChat(m_chatId);
    const ApiResponse<wire::Chat> reply = co_await request;
    if (!self || isDisposed()) {
        co_return;
    }
    setState({.isLoading = false, .value = reply.isSuccess() ? reply.data : std::nullopt});
}

ChatMembersNotifier::ChatMembersNotifier(Ref &ref, QString chatId)
    : m_chats(ref.watch(chatServiceProvider))
    , m_chatId(std::move(chatId))
{
    ref.watch(accountSessionProvider);
    spawn(kArea, fetch());
}

QCoro::Task<> ChatMembersNotifier::fetch()
{
    const QPointer<ChatMembersNotifier> self(this);
    QCoro::Task<ApiResponse<QList<wire::ChatMember>>> request = m_chats.getMembers(m_chatId);
    const ApiResponse<QList<wire::ChatMember>> reply = co_await request;
    if (!self || isDisposed()) {
        co_return;
    }
    QList<wire::ChatMember> members;
    if (reply.isSuccess() && reply.data) {
        members = *reply.data;
    }
    setState({.isLoading = false, .value = std::move(members)});
}

const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<ChatDetailNotifier>(ref, chatId); },
    FamilyOptions{.releaseDelay = ChatDetailNotifier::kReleaseDelay}, "chatDetail");

const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<ChatMembersNotifier>(ref, chatId); },
    FamilyOptions{.releaseDelay = ChatMembersNotifier::kReleaseDelay}, "chatMembers");

} // namespace nimbrel
