#pragma once

// The details and the whole member list of one conversation, each fetched once when first watched
// and kept 60 s after the last watcher has gone, so a profile or conversation opened again within
// that time shows them at once, without a request.
//
//   m_details = container.watch(chatDetailProvider(chatId), [this] { update(); });
//   if (!m_details->state().isLoading && m_details->state().value) { ... m_details->state().value->name ... }
//
// A failed fetch gives no details (an empty member list) and is not retried; `failed` tells a
// request that did not get through from the server's refusal (no details either). Invalidating the
// member makes a watched one fetch again at once:
//
//   container.invalidate(chatDetailProvider(chatId));

#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_member.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/async.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace nimbrel {

// A value fetched once: loading until the one request has answered.
template <class T> struct FetchedValue {
    bool isLoading = true;
    T value{};
    bool failed = false; // the request did not get through (the value is the empty one)
    bool operator==(const FetchedValue &) const = default;
};

// A holder whose value is fetched once, when it is made; `fetch` gives the value to keep (the
// empty value of its kind on a failure, with `failed` set when the request did not get through).
template <class T> class FetchOnceNotifier : public Notifier<FetchedValue<T>> {
public:
    using Fetch = std::function<QCoro::Task<FetchedValue<T>>()>;

    explicit FetchOnceNotifier(Fetch fetch) { spawn(u"Chat", run(std::move(fetch))); }

private:
    QCoro::Task<> run(Fetch fetch)
    {
        const QPointer<FetchOnceNotifier> self(this);
        QCoro::Task<FetchedValue<T>> fetching = fetch();
        FetchedValue<T> fetched = co_await fetching;
        if (self && !this->isDisposed()) {
            fetched.isLoading = false;
            this->setState(std::move(fetched));
        }
    }
};

using ChatDetailNotifier = FetchOnceNotifier<std::optional<wire::Chat>>;
// The members in the server's order.
using ChatMembersNotifier = FetchOnceNotifier<QList<wire::ChatMember>>;
using ChatDetailState = FetchedValue<std::optional<wire::Chat>>;
using ChatMembersState = FetchedValue<QList<wire::ChatMember>>;

// How long details and members are kept after their last watcher has gone.
inline constexpr auto kChatDetailReleaseDelay = std::chrono::seconds{60};

extern const FamilyProvider<ChatDetailNotifier, QString> chatDetailProvider;
extern const FamilyProvider<ChatMembersNotifier, QString> chatMembersProvider;

} // namespace nimbrel
