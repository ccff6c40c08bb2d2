#pragma once

// The process's offline send queue, as the start-up wires it, for the scope of a test: it sends
// through the given container's chat calls, belongs to the given user and follows a connectivity
// switch the test flips. At the end it forgets its items, its handler and its owner.
//
//   SignedInAccount account;
//   ScopedSendQueue queue(account.container(), account.uuid());
//   queue.setOnline(false);
//   ... send a text: it waits in queue.items() ...

#include <core/services/offline_message_queue.h>

namespace nimbrel {
class ProviderContainer;
} // namespace nimbrel

namespace nimbrel::test {

class ScopedSendQueue {
public:
    ScopedSendQueue(ProviderContainer &container, const QString &owner);
    ~ScopedSendQueue();
    ScopedSendQueue(const ScopedSendQueue &) = delete;
    ScopedSendQueue &operator=(const ScopedSendQueue &) = delete;

    OfflineMessageQueue &queue() { return OfflineMessageQueue::instance(); }
    const QList<OfflineMessage> &items() { return queue().items(); }
    // What the connectivity monitor reports from now on (online at the start of each scope).
    void setOnline(bool online);
};

} // namespace nimbrel::test
