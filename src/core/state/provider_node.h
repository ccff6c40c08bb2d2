#pragma once

// Bookkeeping of the provider container; nothing outside src/core/state uses these types directly.

#include "core/state/notifier_base.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"

#include <QMetaObject>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace nimbrel {

class ProviderContainer;
class Ref;

namespace detail {

// What subscribers of a node are told.
enum class NodeEvent {
    StateChanged, // the holder replaced its state
    Created,      // a value was built where there was none
    Replaced,     // an invalidation rebuilt the value
    Dropped,      // the value was disposed and is built again on the next access
};

// A built value with its type erased.
struct ErasedObject {
    std::unique_ptr<void, void (*)(void *)> object{nullptr, nullptr};
    NotifierBase *notifier = nullptr;
};

template <class T> ErasedObject eraseObject(std::unique_ptr<T> made)
{
    ErasedObject erased;
    if constexpr (std::is_base_of_v<NotifierBase, T>) {
        erased.notifier = made.get();
    }
    erased.object = {made.release(), [](void *object) { delete static_cast<T *>(object); }};
    return erased;
}

// A value the container hands out but does not own. A state holder is never borrowed: disposing it
// would end it for every later container.
template <class T> ErasedObject eraseBorrowed(T &borrowed)
{
    ErasedObject erased;
    erased.object = {&borrowed, [](void *) {}};
    return erased;
}

// One built value of a node, with the Ref it was given.
struct Instance {
    ~Instance();

    void *object() const { return built.object.get(); }

    ErasedObject built;
    std::unique_ptr<Ref> ref;
    quint64 creationSeq = 0;
    bool disposed = false;
    QMetaObject::Connection changedConnection;
};

struct Subscriber {
    std::function<void(NodeEvent)> deliver;
    bool active = true;
};

// The slot of one provider or family member in a container. It outlives the values built in it
// while anything watches it, so watchers move to a rebuilt value on their own.
struct Node : std::enable_shared_from_this<Node> {
    // The value if it exists and has not been disposed.
    void *liveObject() const { return instance && !instance->disposed ? instance->object() : nullptr; }

    ProviderContainer *container = nullptr; // null once the container is gone
    QString name;
    std::function<ErasedObject(Ref &)> factory;
    bool familyMember = false;
    FamilyOptions options;
    std::function<void()> removeFromTable;

    std::unique_ptr<Instance> instance;
    bool attached = true; // still reachable through the container's tables
    bool creating = false;
    bool retired = false; // deleted while the container was being destroyed

    int keepAlive = 0; // watches, listeners and the holders that depend on this one
    Clock *releaseClock = nullptr;
    Clock::Handle releaseTimer = 0;
    int renewals = 0;

    std::vector<std::shared_ptr<Subscriber>> subscribers;
    std::vector<Node *> dependents; // holders built with Ref::watch on this node
};

struct FamilyTableBase {
    virtual ~FamilyTableBase() = default;
    virtual std::vector<std::shared_ptr<Node>> nodes() const = 0;
};

template <class Key> struct FamilyTable final : FamilyTableBase {
    std::vector<std::shared_ptr<Node>> nodes() const override
    {
        std::vector<std::shared_ptr<Node>> all;
        all.reserve(members.size());
        for (const auto &[key, node] : members) {
            all.push_back(node);
        }
        return all;
    }

    std::map<Key, std::shared_ptr<Node>> members;
};

} // namespace detail
} // namespace nimbrel
