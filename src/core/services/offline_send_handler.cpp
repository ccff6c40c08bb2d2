/*
 * Connects the offline queue to the chat service and to the code that reacts to a returning
 * network. For a text item, the handler from makeOfflineSendHandler builds a QueuedText and awaits
 * its sender; the sender from makeChatServiceSender turns that into a sendMessage call and answers
 * the reply's code. Code 0 becomes true, which makes the queue remove the item, and any other code
 * becomes false, which counts as a failed try.
 */
#include "core/services/offline_send_handler.h"

#include "core/services/api/chat_service.h"
#include "core/services/api/models/message.h"
#include "core/state/provider_container.h"
#include "core/utils/log.h"

#include <exception>

namespace nimbrel {
namespace {

constexpr QStringView kOfflineSendHandlerLogArea = u"OfflineQueue";
constexpr qint64 kSuccessCode = 0;

} // namespace

OfflineMessageQueue::SendHandler makeOfflineSendHandler(QueuedTextSender sender)
{
    return [sender = std::move(sender)](OfflineMessage message) -> QCoro::Task<bool> {
        if (message.type != OfflineMessageType::Text) {
            co_return true;
        }
        // The item's id goes along as the client message id, so each retry carries the same one.
        const QueuedText text{message.chatId, message.id, message.content.value_or(QString()),
                              message.replyTo};
        // Kept in the coroutine frame, so the callable lasts through the await even if this lambda
        // is destroyed meanwhile.
        const QueuedTextSender send = sender;
        try {
            auto sendTask = send(text);
            const qint64 code = co_await sendTask;
            co_return code == kSuccessCode;
        } catch (const std::exception &e) {
            log(kOfflineSendHandlerLogArea, QStringLiteral("Send error: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            log(kOfflineSendHandlerLogArea, QStringLiteral("Send error: unknown error"));
        }
        co_return false;
    };
}

OfflineMessageQueue::NetworkHandler makeOfflineNetworkHandler(std::function<void()> networkBack)
{
    return [networkBack = std::move(networkBack)](bool online) {
        if (online && networkBack) {
            networkBack();
        }
    };
}

QueuedTextSender makeChatServiceSender(ProviderContainer &container)
{
    // Holds the container by reference, so it must outlive the sender and its copies.
    return [&container](QueuedText text) -> QCoro::Task<qint64> {
        ChatService &chats = container.read(chatServiceProvider);
        std::optional<wire::ReplyInfo> reply;
        if (text.replyTo) {
            reply = wire::ReplyInfo::fromJson(*text.replyTo);
        }
        wire::MessageContent content;
        content.text = text.text;
        QCoro::Task<ApiResponse<wire::Message>> sending =
            chats.sendMessage(text.chatId, text.clientMsgId, std::move(content), wire::WireMessageType::kText,
                              std::move(reply));
        const auto sent = co_await sending;
        co_return sent.code;
    };
}

} // namespace nimbrel
