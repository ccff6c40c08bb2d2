#pragma once

// The state container: it builds, owns and disposes every state holder and service of the app.
//
// A feature declares its providers as globals in its header:
//
//   class LanguageNotifier : public Notifier<AppLanguage> {
//       Q_OBJECT
//   public:
//       explicit LanguageNotifier(Ref &ref);        // may ref.read() what it needs
//       void choose(AppLanguage language) { setState(language); }
//   };
//   inline const Provider<LanguageNotifier> languageProvider(
//       [](Ref &ref) { return std::make_unique<LanguageNotifier>(ref); }, "language");
//
//   // One holder per conversation, released 30 s after its last watcher has gone.
//   inline const FamilyProvider<MessageListNotifier, QString> messageListProvider(
//       [](Ref &ref, const QString &chatId) { return std::make_unique<MessageListNotifier>(ref, chatId); },
//       FamilyOptions{.releaseDelay = 30s, .maxKeepAliveRenewals = 20}, "messageList");
//
// Inside a holder, the Ref it was built with reads other providers (`ref.read(p)`), depends on
// them (`ref.watch(p)`: rebuilt when p is invalidated), listens to them (`ref.listen(p, ...)`),
// registers clean-up (`ref.onDispose(...)`) and may postpone its own release
// (`ref.keepAliveWhile([this] { return hasPendingSends(); })`). A value derived from another
// holder's state follows it by listening from its constructor:
//
//   ref.listen(messageListProvider(chatId), [this](const QList<MessageItem> &items) {
//   setState(indexById(items)); },
//              FireImmediately::Yes);
//
// A widget watches a holder for as long as it is shown and rebuilds on every change:
//
//   m_messages = providerContainer().watch(messageListProvider(chatId), [this] { rebuild(); });
//   ...
//   for (const MessageItem &item : m_messages->state()) { ... }
//
// and narrow reactions use listen() and select():
//
//   m_auth = container.listen(authServiceProvider, [](const std::optional<AuthState> &previous,
//                                                      const AuthState &next) { ... },
//                             FireImmediately::Yes);
//   m_unread = container.select(chatListProvider, &ChatListState::totalUnread,
//                               [this](int unread) { m_badge->setCount(unread); });
//
// Everything runs on the GUI thread. Release delays run on nimbrel::clock().

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_node.h"
#include "core/state/subscription.h"
#include "core/state/watch.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nimbrel {

// Whether listen() and select() call back at once with the current value.
enum class FireImmediately : bool { No = false, Yes = true };

namespace detail {

template <class P> struct IsProviderOrMember : std::false_type {
};
template <class T> struct IsProviderOrMember<Provider<T>> : std::true_type {
};
template <class T, class Key> struct IsProviderOrMember<FamilyMember<T, Key>> : std::true_type {
};

// A callback takes (previous, next), previous empty on an immediate call, or (next) alone.
template <class F, class Slice>
void invokeListener(F &callback, const std::optional<Slice> &previous, const Slice &next)
{
    if constexpr (std::invocable<F &, const std::optional<Slice> &, const Slice &>) {
        callback(previous, next);
    } else {
        callback(next);
    }
}

} // namespace detail

// A process-wide provider or one member of a family.
template <class P>
concept ProviderRef = detail::IsProviderOrMember<std::remove_cvref_t<P>>::value;

class ProviderContainer {
public:
    ProviderContainer();
    // Disposes every value, newest first, then deletes them in the same order.
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The value, built now if needed. Reading subscribes to nothing: an unwatched family member
    // built by a read is released after the family's delay.
    template <ProviderRef P> typename P::Value &read(const P &provider)
    {
        auto node = nodeFor(provider);
        return *static_cast<typename P::Value *>(instanceOf(node));
    }

    // The value if it has been built and not disposed; builds nothing.
    template <ProviderRef P> typename P::Value *find(const P &provider) const
    {
        const detail::Node *node = lookup(provider);
        return node ? static_cast<typename P::Value *>(node->liveObject()) : nullptr;
    }

    // Keeps the value alive while the handle lives. `onChange` runs whenever a holder's state
    // changes and when the value is rebuilt or dropped by an invalidation; read it again then.
    template <ProviderRef P>
    Watch<typename P::Value> watch(const P &provider, std::function<void()> onChange = {})
    {
        auto node = nodeFor(provider);
        Subscription subscription = attach(node);
        if (onChange) {
            subscription.m_subscriber->deliver = [onChange = std::move(onChange)](detail::NodeEvent event) {
                if (event != detail::NodeEvent::Created) {
                    onChange();
                }
            };
        }
        instanceOf(node);
        return Watch<typename P::Value>(std::move(subscription));
    }

    // Calls back with (previous, next) state whenever the holder's state changes, also across a
    // rebuild; with FireImmediately::Yes once at once with (none, current). Keeps the value alive.
    template <ProviderRef P, class F>
    requires StateHolder<typename P::Value> Subscription listen(const P &provider, F callback,
                                                                FireImmediately fire = FireImmediately::No)
    {
        using State = typename P::Value::StateType;
        return subscribeState<typename P::Value>(
            nodeFor(provider), [](const State &state) -> const State & { return state; }, std::move(callback),
            fire);
    }

    // As listen(), for one part of the state (a member pointer or a function of the state): calls
    // back only when that part changes.
    template <ProviderRef P, class Select, class F>
    requires StateHolder<typename P::Value> && std::invocable<Select &, const typename P::Value::StateType &>
        Subscription select(const P &provider, Select part, F callback,
                            FireImmediately fire = FireImmediately::No)
    {
        return subscribeState<typename P::Value>(nodeFor(provider), std::move(part), std::move(callback),
                                                 fire);
    }

    // Disposes the value now (and every holder built with ref.watch on it). A watched value is
    // built again at once and its watchers move to it; an unwatched one on its next read.
    template <ProviderRef P> void invalidate(const P &provider)
    {
        if (detail::Node *node = lookup(provider)) {
            invalidateNodes({node->shared_from_this()}, Rebuild::Watched);
        }
    }

    // Disposes the value now, with every holder built with ref.watch on it, and builds none again by
    // itself: each is built afresh on its next read (the end of an account session).
    template <ProviderRef P> void discard(const P &provider)
    {
        if (detail::Node *node = lookup(provider)) {
            invalidateNodes({node->shared_from_this()}, Rebuild::None);
        }
    }

    // The same for every member of a family.
    template <class T, class Key> void invalidate(const FamilyProvider<T, Key> &family)
    {
        if (const auto *table = findTable(family)) {
            invalidateNodes(table->nodes(), Rebuild::Watched);
        }
    }

    // Disposes every member of a family now and builds none again by itself: a member that is
    // still watched is built afresh only when a watcher next reads it (sign-out).
    template <class T, class Key> void discardFamily(const FamilyProvider<T, Key> &family)
    {
        if (const auto *table = findTable(family)) {
            invalidateNodes(table->nodes(), Rebuild::None);
        }
    }

private:
    friend class Ref;
    friend class Subscription;

    enum class Rebuild { Watched, None };

    template <class T> std::shared_ptr<detail::Node> nodeFor(const Provider<T> &provider)
    {
        auto &slot = m_providers[&provider];
        if (!slot) {
            if constexpr (!std::is_base_of_v<NotifierBase, T>) {
                if (auto borrowed = provider.borrowed()) {
                    slot = makeNode(provider.name(),
                                    [borrowed](Ref &) { return detail::eraseBorrowed<T>(borrowed()); });
                }
            }
            if (!slot) {
                slot = makeNode(provider.name(), [factory = provider.factory()](Ref &ref) {
                    return detail::eraseObject<T>(factory(ref));
                });
            }
            slot->removeFromTable = [this, key = static_cast<const void *>(&provider)] {
                m_providers.erase(key);
            };
        }
        return slot;
    }

    template <class T, class Key> std::shared_ptr<detail::Node> nodeFor(const FamilyMember<T, Key> &member)
    {
        auto &slot = m_families[member.family];
        if (!slot) {
            slot = std::make_unique<detail::FamilyTable<Key>>();
        }
        auto *table = static_cast<detail::FamilyTable<Key> *>(slot.get());
        if (auto it = table->members.find(member.key); it != table->members.end()) {
            return it->second;
        }
        auto node =
            makeNode(member.family->name(), [factory = member.family->factory(), key = member.key](Ref &ref) {
                return detail::eraseObject<T>(factory(ref, key));
            });
        node->familyMember = true;
        node->options = member.family->options();
        node->removeFromTable = [table, key = member.key] { table->members.erase(key); };
        table->members.emplace(member.key, node);
        return node;
    }

    template <class T> detail::Node *lookup(const Provider<T> &provider) const
    {
        const auto it = m_providers.find(&provider);
        return it == m_providers.end() ? nullptr : it->second.get();
    }

    template <class T, class Key> detail::Node *lookup(const FamilyMember<T, Key> &member) const
    {
        const auto *table = findTable(*member.family);
        if (!table) {
            return nullptr;
        }
        const auto it = table->members.find(member.key);
        return it == table->members.end() ? nullptr : it->second.get();
    }

    template <class T, class Key>
    const detail::FamilyTable<Key> *findTable(const FamilyProvider<T, Key> &family) const
    {
        const auto it = m_families.find(&family);
        return it == m_families.end() ? nullptr
                                      : static_cast<const detail::FamilyTable<Key> *>(it->second.get());
    }

    template <class T, class Select, class F>
    Subscription subscribeState(const std::shared_ptr<detail::Node> &node, Select part, F callback,
                                FireImmediately fire)
    {
        using State = typename T::StateType;
        using Slice = std::remove_cvref_t<std::invoke_result_t<Select &, const State &>>;

        Subscription subscription = attach(node);
        const auto *holder = static_cast<const T *>(instanceOf(node));
        std::optional<Slice> seen;
        if (fire == FireImmediately::No) {
            seen = std::invoke(part, holder->state());
        }
        const detail::Node *raw = node.get();
        auto subscriber = subscription.m_subscriber;
        subscriber->deliver = [raw, seen = std::move(seen), part = std::move(part),
                               callback = std::move(callback)](detail::NodeEvent event) mutable {
            if (event == detail::NodeEvent::Dropped) {
                return;
            }
            const auto *current = static_cast<const T *>(raw->liveObject());
            if (!current) {
                return;
            }
            Slice next = std::invoke(part, current->state());
            if constexpr (std::equality_comparable<Slice>) {
                if (seen && *seen == next) {
                    return;
                }
            }
            const std::optional<Slice> previous = std::exchange(seen, next);
            detail::invokeListener(callback, previous, next);
        };
        if (fire == FireImmediately::Yes) {
            subscriber->deliver(detail::NodeEvent::Created);
        }
        return subscription;
    }

    std::shared_ptr<detail::Node> makeNode(const char *name,
                                           std::function<detail::ErasedObject(Ref &)> factory);
    // The node's value, built if there is none.
    void *instanceOf(const std::shared_ptr<detail::Node> &node);
    void build(detail::Node &node);
    void dispose(detail::Node &node);
    void detach(detail::Node &node);
    void invalidateNodes(std::vector<std::shared_ptr<detail::Node>> roots, Rebuild rebuild);

    Subscription attach(const std::shared_ptr<detail::Node> &node);
    void unsubscribe(detail::Node &node, detail::Subscriber &subscriber);
    void notify(detail::Node &node, detail::NodeEvent event);

    void retain(detail::Node &node);
    void release(detail::Node &node);
    void scheduleRelease(detail::Node &node);
    void cancelRelease(detail::Node &node);
    void releaseTimerFired(detail::Node &node);

    void addDependency(Ref &ref, const std::shared_ptr<detail::Node> &dependency);
    void dropLinks(Ref &ref);

    void retire(std::unique_ptr<detail::Instance> instance);
    void deleteRetired();
    std::vector<std::shared_ptr<detail::Node>> allNodes() const;
    void tearDown();

    std::unordered_map<const void *, std::shared_ptr<detail::Node>> m_providers;
    std::unordered_map<const void *, std::unique_ptr<detail::FamilyTableBase>> m_families;
    // Disposed values wait here for the next turn of the event loop: the code that disposed them
    // may still be running inside one of them.
    std::vector<std::unique_ptr<detail::Instance>> m_retired;
    std::unique_ptr<QObject> m_context;
    quint64 m_lastCreationSeq = 0;
    bool m_deletionPosted = false;
    bool m_tearingDown = false;
};

// The container of the process, installed by the start-up sequence (tests install their own).
ProviderContainer &providerContainer();
// Installs the container of the process; nullptr removes it. The caller keeps ownership; a
// container that is destroyed removes itself.
void setProviderContainer(ProviderContainer *container);
bool hasProviderContainer();

} // namespace nimbrel

#include "core/state/ref.h"
