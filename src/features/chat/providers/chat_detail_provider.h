#pragma once

// The details and the whole member list of one conversation, each fetched once when first watched
// and kept 60 s after the last watcher has gone, so a profile or conversation opened again within
// that time shows them at once, without a request.
//
//   m_details = container.watch(chatDetailProvider(chatId), [this] { update(); });
//   if (!m_details->state().isLoading && m_details->state().value) { ... m_details->state().value->name ... }
//
// A failed fetch gives no details (an empty member list) and is not retried; invalidating the
// member makes a watched one fetch again at once:
//
//   container.invalidate(chatDetailProvider(chatId));

#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_member.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace nimbrel {

class ChatService;
class Ref;

// A value fetched once: loading until the one request has answered.
template <class T> struct FetchedValue {
    bool isLoading = true;
    T value{};
    bool operator==(const FetchedValue &) const = default;
};

using ChatDetailState = FetchedValue<std::optional<wire::Chat>>;
using ChatMembersState = FetchedValue<QList<wire::ChatMember>>;

class ChatDetailNotifier : public Notifier<ChatDetailState> {
    Q_OBJECT
public:
    static constexpr auto kReleaseDelay = std::chrono::seconds{60};

    ChatDetailNotifier(Ref &ref, QString chatId);

private:
    QCoro::Task<> fetch();

    ChatService &m_chats;
    QString m_chatId;
};

// The members in the server's order.
class ChatMembersNotifier : public Notifier<ChatMembersState> {
    Q_OBJECT
public:
    static constexpr auto kReleaseDelay = std::chrono::seconds{60};

    ChatMembersNotifier(Ref &ref, QString chatId);

private:
    QCoro::Task<> fetch();

    ChatService &m_chats;
    QString m_chatId;
};

extern const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider;
extern const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider;

} // namespace nimbrel
