#pragma once

// Keeps the user's outgoing messages that failed to go out, across restarts, and sends them again
// while the network is up, one after another in queue order. One process-wide instance lives
// outside the state container; the start-up code gives it its handlers, initialises it and binds
// its owner to the signed-in user:
//
//   OfflineMessageQueue &queue = OfflineMessageQueue::instance();
//   queue.onSend = makeOfflineSendHandler(...);
//   co_await queue.initialize();
//   queue.setOwner(userUuid);
//
// An item that fails is retried after 4, 8, 16 and 32 s and dropped at its fifth failure; until
// then it holds back the items behind it.

#include "core/services/offline_message.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace nimbrel {

class OfflineMessageQueue : public QObject {
    Q_OBJECT
public:
    static constexpr auto kPreferenceKey = "offline_message_queue";
    static constexpr int kMaxRetries = 5;
    static constexpr auto kRetryBaseDelay = std::chrono::seconds{2};
    static constexpr auto kRetryMaxDelay = std::chrono::seconds{60};

    // Answers true when the message was delivered; throwing counts as a failure.
    using SendHandler = std::function<QCoro::Task<bool>(OfflineMessage message)>;
    using NetworkHandler = std::function<void(bool online)>;

    // The process-wide queue.
    static OfflineMessageQueue &instance();

    // A queue of its own (tests); the application uses instance().
    explicit OfflineMessageQueue(QObject *parent = nullptr);
    ~OfflineMessageQueue() override;

    SendHandler onSend;
    // Called with the new online flag at every connectivity change, after the queue's own flag
    // changed and before a pass starts for it.
    NetworkHandler onNetworkChange;

    // Loads the stored items, reads the network once and follows its changes; starts a pass when
    // the network is up and items wait. Runs once; later calls do nothing.
    QCoro::Task<> initialize();
    // Binds the items' owner (the signed-in user's uuid), or none at sign-out: the stored items stay
    // and go out when their owner is bound again.
    void setOwner(std::optional<QString> owner);
    // Appends the message and stores the queue.
    QCoro::Task<> enqueue(OfflineMessage message);
    // Removes every item with this id and stores the queue.
    QCoro::Task<> dequeue(QString id);

    bool isOnline() const { return m_online; }
    const QList<OfflineMessage> &items() const { return m_items; }
    const std::optional<QString> &owner() const { return m_owner; }
    bool isProcessing() const { return m_processing; }
    bool hasPendingRetry() const { return m_retryTimer.isActive(); }

private:
    void startPass();
    QCoro::Task<> processQueue();
    QCoro::Task<bool> attemptSend(const OfflineMessage &message);
    bool ownerHasItems(const QString &owner) const;
    bool isQueued(const QString &id) const;
    void loadQueue();
    QCoro::Task<> saveQueue();
    void onConnectivityChanged(bool online);

    QList<OfflineMessage> m_items;
    bool m_online = true;
    bool m_processing = false;
    bool m_initialized = false;
    std::optional<QString> m_owner;
    Timer m_retryTimer;
};

// The one OfflineMessageQueue of the process, as code reaches it.
inline const Provider<OfflineMessageQueue>
    offlineMessageQueueProvider(Borrowed<OfflineMessageQueue>{&OfflineMessageQueue::instance},
                                "offlineMessageQueue");

} // namespace nimbrel
