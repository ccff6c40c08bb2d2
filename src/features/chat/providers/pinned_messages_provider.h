#pragma once

// The pinned messages of one conversation in the server's order, kept in step with the server's
// "message_pinned" and "message_unpinned" events while anything watches them (released at once
// after that), with the operations that pin and unpin.
//
//   m_pinned = container.watch(pinnedMessagesProvider(chatId), [this] { updateBar(); });
//   const bool pinned = m_pinned->isPinned(messageId);
//   QCoro::Task<bool> pinning = m_pinned->pin(messageId);
//
// One fetch runs at a time: asking for the list while one runs costs exactly one more fetch after
// it, however often it is asked.

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/json_fwd.h"
#include "core/utils/pending_result.h"
#include "features/chat/providers/message_item.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class ChatService;
class Ref;
class WebSocketService;

class PinnedMessagesNotifier : public Notifier<QList<MessageItem>> {
    Q_OBJECT
public:
    PinnedMessagesNotifier(Ref &ref, QString chatId);

    // Fetches the list; while a fetch runs, asks for one more after it and completes with it.
    QCoro::Task<> load();
    bool isPinned(const QString &msgId) const;
    // Each true when the server did it.
    QCoro::Task<bool> pin(QString msgId);
    QCoro::Task<bool> unpin(QString msgId);
    QCoro::Task<bool> unpinAll();

    // How many fetches were sent (tests).
    int fetchCount() const { return m_fetches; }

private:
    QCoro::Task<> fetchOnce();
    void removeItems(const QString &msgId);
    bool concerns(const Json &frame) const;
    void onPinned(const Json &frame);
    void onUnpinned(const Json &frame);

    ChatService &m_chats;
    QPointer<WebSocketService> m_ws;
    QString m_chatId;
    QString m_currentUserId;
    std::optional<PendingResult<bool>> m_inFlight;
    bool m_fetchAgain = false;
    int m_fetches = 0;
};

extern const FamilyProvider<PinnedMessagesNotifier, QString> pinnedMessagesProvider;

} // namespace nimbrel
