#pragma once

// The offline queue's two handlers as the start-up sequence installs them:
//
//   queue.onSend = makeOfflineSendHandler(makeChatServiceSender(container));
//   queue.onNetworkChange = makeOfflineNetworkHandler([&auth] { auth.retryLoadUserIfNeeded(); });

#include "core/services/offline_message_queue.h"

#include <functional>

namespace nimbrel {

class ProviderContainer;

// One queued text as the message-send call takes it ("type" 1).
struct QueuedText {
    QString chatId;
    QString clientMsgId; // the queued item's id
    QString text;
    std::optional<Json> replyTo; // the reply reference as queued
};

// Sends one text and answers the reply's code (0: sent). May throw.
using QueuedTextSender = std::function<QCoro::Task<qint64>(QueuedText text)>;

// Sends a queued text with the message-send call of the container's chat service.
QueuedTextSender makeChatServiceSender(ProviderContainer &container);

// Sends text items through `sender` (a missing content is the empty text) and answers true for
// code 0 only; reports every other kind as sent, without a request, so the queue drops it. Never
// throws: any failure answers false.
OfflineMessageQueue::SendHandler makeOfflineSendHandler(QueuedTextSender sender);

// Runs `networkBack` each time the network comes back; losing it does nothing.
OfflineMessageQueue::NetworkHandler makeOfflineNetworkHandler(std::function<void()> networkBack);

} // namespace nimbrel
