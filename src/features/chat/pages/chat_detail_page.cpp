/*
 * Reports the conversation to the chat list as the page is shown and hidden, and withdraws it on
 * destruction.
 */
#include "features/chat/pages/chat_detail_page.h"

#include "core/state/provider_container.h"
#include "features/chat/providers/chat_list_provider.h"

namespace nimbrel {
namespace {

// The conversation list of the account, when there is one and it is still alive.
ChatListNotifier *chatList()
{
    return hasProviderContainer() ? providerContainer().find(chatListProvider) : nullptr;
}

} // namespace

ChatDetailPage::ChatDetailPage(ChatDetailArgs args, QWidget *parent)
    : PlaceholderPage(QStringLiteral("chatDetailPage"), parent)
    , m_args(std::move(args))
{
}

ChatDetailPage::~ChatDetailPage()
{
    // Needed besides hideEvent(): once this destructor has finished, a hide from the base
    // destructor no longer reaches the override.
    if (ChatListNotifier *chats = chatList()) {
        chats->clearActiveChatId(m_args.chatId);
    }
}

void ChatDetailPage::showEvent(QShowEvent *event)
{
    PlaceholderPage::showEvent(event);
    // Without an id or a container there is nothing to report.
    if (m_args.chatId.isEmpty() || !hasProviderContainer()) {
        return;
    }
    ChatListNotifier &chats = providerContainer().read(chatListProvider);
    chats.activeChatId = m_args.chatId;
    chats.markAsRead(m_args.chatId);
}

void ChatDetailPage::hideEvent(QHideEvent *event)
{
    PlaceholderPage::hideEvent(event);
    // The list may already be gone while the application shuts down, hence the null check.
    if (ChatListNotifier *chats = chatList(); chats && !m_args.chatId.isEmpty()) {
        chats->clearActiveChatId(m_args.chatId);
        chats->markAsRead(m_args.chatId);
    }
}

} // namespace nimbrel
