/*
 * Builds provider values on demand, tracks who depends on them and disposes them in a fixed order.
 * A read goes through instanceOf() to build(); subscriptions and dependencies each add to a node's
 * keepAlive count. When a family member's count falls to zero, a timer leads to its disposal and
 * removal. invalidateNodes() disposes values together with their dependents, then rebuilds the
 * watched ones or tells their watchers. Disposal and deletion are separate: a disposed value stays
 * in memory until a later turn of the event loop, or until tearDown() deletes it.
 */
#include "core/state/provider_container.h"

#include <QMetaObject>

#include <algorithm>
#include <unordered_set>

namespace nimbrel {
namespace {

// Not owned: the installer keeps the container alive, and its destructor clears this pointer.
ProviderContainer *g_providerContainerContainer = nullptr;

using NodePtr = std::shared_ptr<detail::Node>;

// Nodes whose value passes `keep`, newest value first.
template <class Keep> std::vector<NodePtr> newestFirst(const std::vector<NodePtr> &nodes, Keep keep)
{
    std::vector<NodePtr> picked;
    for (const NodePtr &node : nodes) {
        if (node->instance && keep(*node->instance)) {
            picked.push_back(node);
        }
    }
    std::sort(picked.begin(), picked.end(), [](const NodePtr &a, const NodePtr &b) {
        // A value gets its number after whatever its factory read, so descending numbers put
        // dependents before their dependencies.
        return a->instance->creationSeq > b->instance->creationSeq;
    });
    return picked;
}

} // namespace

namespace detail {

Instance::~Instance()
{
    // The value goes before the Ref it may still use in its destructor.
    built.object.reset();
    ref.reset();
}

} // namespace detail

ProviderContainer::ProviderContainer()
    : m_context(std::make_unique<QObject>())
{
}

ProviderContainer::~ProviderContainer()
{
    // Cleared before the teardown, so callbacks and destructors run by it no longer find this
    // container through the global; another installed container is left in place.
    if (g_providerContainerContainer == this) {
        g_providerContainerContainer = nullptr;
    }
    tearDown();
}

std::shared_ptr<detail::Node> ProviderContainer::makeNode(const char *name,
                                                          std::function<detail::ErasedObject(Ref &)> factory)
{
    auto node = std::make_shared<detail::Node>();
    node->container = this;
    node->name = QString::fromUtf8(name);
    node->factory = std::move(factory);
    return node;
}

// Returns the node's value, building it if there is none. The pointer is borrowed: the container
// deletes the value after its disposal.
void *ProviderContainer::instanceOf(const std::shared_ptr<detail::Node> &node)
{
    // A value being disposed is still handed out: its own disposal callbacks may read it.
    if (node->instance) {
        return node->instance->object();
    }
    // Set only while the factory runs, so arriving here means the factory asked, directly or
    // through others, for its own value.
    if (node->creating) {
        qFatal("[State] provider \"%s\" depends on itself", qPrintable(node->name));
    }
    if (node->retired) {
        qFatal("[State] provider \"%s\" was read after the container deleted it", qPrintable(node->name));
    }
    build(*node);
    void *object = node->instance->object();
    // A read alone holds nothing, so a member nobody watches gets its release timer at once;
    // otherwise it would stay for good.
    if (node->familyMember && node->keepAlive == 0 && !m_tearingDown) {
        node->renewals = 0;
        scheduleRelease(*node);
    }
    notify(*node, detail::NodeEvent::Created);
    // A subscriber told of the creation may have caused its disposal. The instance has then left
    // the node but still awaits deletion, so the earlier pointer can be returned.
    return node->instance ? node->instance->object() : object;
}

// Runs the factory with a new Ref that collects its dependencies. The node gets its instance only
// at the end, so a factory that throws leaves the node unbuilt and ready for another try.
void ProviderContainer::build(detail::Node &node)
{
    const NodePtr keep = node.shared_from_this();
    node.creating = true;
    std::unique_ptr<Ref> ref(new Ref(*this, node));
    detail::ErasedObject built;
    try {
        built = node.factory(*ref);
    } catch (...) {
        node.creating = false;
        // Gives back the holds the factory took before it threw; they would otherwise keep those
        // dependencies alive.
        dropLinks(*ref);
        throw;
    }
    node.creating = false;
    if (!built.object) {
        qFatal("[State] provider \"%s\" built nothing", qPrintable(node.name));
    }

    auto instance = std::make_unique<detail::Instance>();
    instance->built = std::move(built);
    instance->ref = std::move(ref);
    // Numbered once built, so that whatever it read while being built counts as older.
    instance->creationSeq = ++m_lastCreationSeq;
    if (NotifierBase *notifier = instance->built.notifier) {
        // A plain pointer is enough because dispose() cuts this connection before the instance
        // leaves its node.
        detail::Node *raw = &node;
        instance->changedConnection =
            QObject::connect(notifier, &NotifierBase::changed, notifier,
                             [this, raw] { notify(*raw, detail::NodeEvent::StateChanged); });
    }
    node.instance = std::move(instance);
}

// Ends a value without deleting it. The flag is set before the callbacks run, so a callback that
// leads back here returns at once, and the dependencies are let go only afterwards, while
// callbacks can still use them.
void ProviderContainer::dispose(detail::Node &node)
{
    detail::Instance *instance = node.instance.get();
    if (!instance || instance->disposed) {
        return;
    }
    const NodePtr keep = node.shared_from_this();
    instance->disposed = true;
    if (NotifierBase *notifier = instance->built.notifier) {
        QObject::disconnect(instance->changedConnection);
        notifier->markDisposed();
    }
    instance->ref->runDisposeCallbacks();
    dropLinks(*instance->ref);
    // During teardown the instance stays in its node, where values disposed later can still read
    // it.
    if (!m_tearingDown && node.instance.get() == instance) {
        retire(std::move(node.instance));
    }
}

void ProviderContainer::detach(detail::Node &node)
{
    if (!node.attached) {
        return;
    }
    // Removing the node from its table may drop the last other reference, so this one keeps it
    // valid until the function returns.
    const NodePtr keep = node.shared_from_this();
    cancelRelease(node);
    node.attached = false;
    if (node.removeFromTable) {
        node.removeFromTable();
    }
}

// Take A, B built on A and C built on B, with only C watched. They are disposed as C, B, A, which
// leaves A and B with no holds; the second pass detaches those two and then rebuilds C.
void ProviderContainer::invalidateNodes(std::vector<std::shared_ptr<detail::Node>> roots, Rebuild rebuild)
{
    if (m_tearingDown) {
        return;
    }
    const quint64 builtBefore = m_lastCreationSeq;

    // The roots and, transitively, every holder that depends on them.
    std::unordered_set<const detail::Node *> seen;
    std::vector<NodePtr> affected;
    for (NodePtr &root : roots) {
        if (seen.insert(root.get()).second) {
            affected.push_back(std::move(root));
        }
    }
    // Goes by index because the vector grows inside the loop, which would invalidate iterators;
    // `seen` makes it end even when holders share dependencies.
    for (std::size_t i = 0; i < affected.size(); ++i) {
        const std::vector<detail::Node *> dependents = affected[i]->dependents;
        for (detail::Node *dependent : dependents) {
            if (seen.insert(dependent).second) {
                affected.push_back(dependent->shared_from_this());
            }
        }
    }

    // Newest first, so a holder is disposed before what it depends on. Values built while this
    // runs (by disposal callbacks) are left alone.
    std::vector<NodePtr> doomed = newestFirst(affected, [builtBefore](const detail::Instance &instance) {
        return !instance.disposed && instance.creationSeq <= builtBefore;
    });
    for (const NodePtr &node : doomed) {
        dispose(*node);
    }

    // Holders that started depending on a value while it was being disposed hold a dead value.
    std::vector<NodePtr> late;
    for (const NodePtr &node : doomed) {
        for (detail::Node *dependent : node->dependents) {
            if (seen.insert(dependent).second) {
                late.push_back(dependent->shared_from_this());
            }
        }
    }

    // Oldest first, so what a holder depends on exists again before the holder is rebuilt.
    std::reverse(doomed.begin(), doomed.end());
    std::vector<std::pair<NodePtr, detail::NodeEvent>> events;
    for (const NodePtr &node : doomed) {
        if (!node->attached || node->instance) {
            continue; // forgotten or rebuilt meanwhile
        }
        // The disposals above have returned the holds of dependents, so zero means that nothing
        // outside the invalidated group needs this value.
        if (node->keepAlive == 0) {
            detach(*node);
        } else if (rebuild == Rebuild::Watched) {
            build(*node);
            events.emplace_back(node, detail::NodeEvent::Replaced);
        } else {
            // Nothing is built here; the watchers learn that the value is gone, and the next read
            // builds it.
            events.emplace_back(node, detail::NodeEvent::Dropped);
        }
    }
    if (!late.empty()) {
        invalidateNodes(std::move(late), rebuild);
    }
    // Delivered last, so a callback that reads other values finds this round's rebuilding done.
    for (const auto &[node, event] : events) {
        notify(*node, event);
    }
}

Subscription ProviderContainer::attach(const std::shared_ptr<detail::Node> &node)
{
    retain(*node);
    auto subscriber = std::make_shared<detail::Subscriber>();
    node->subscribers.push_back(subscriber);
    return Subscription(node, std::move(subscriber));
}

void ProviderContainer::unsubscribe(detail::Node &node, detail::Subscriber &subscriber)
{
    // Cleared before the removal because notify() may be walking a copy of the list that still
    // contains this subscriber.
    subscriber.active = false;
    auto &subscribers = node.subscribers;
    const auto it =
        std::find_if(subscribers.begin(), subscribers.end(),
                     [&subscriber](const auto &candidate) { return candidate.get() == &subscriber; });
    if (it != subscribers.end()) {
        subscribers.erase(it);
    }
    release(node);
}

void ProviderContainer::notify(detail::Node &node, detail::NodeEvent event)
{
    if (m_tearingDown || node.subscribers.empty()) {
        return;
    }
    // A copy: callbacks may subscribe and unsubscribe, and each callback stays alive while it runs.
    const std::vector<std::shared_ptr<detail::Subscriber>> subscribers = node.subscribers;
    for (const auto &subscriber : subscribers) {
        if (subscriber->active && subscriber->deliver) {
            subscriber->deliver(event);
        }
    }
}

// Subscribers and dependent holders share this one count, and each call needs a matching
// release().
void ProviderContainer::retain(detail::Node &node)
{
    ++node.keepAlive;
    cancelRelease(node);
}

void ProviderContainer::release(detail::Node &node)
{
    if (node.keepAlive > 0) {
        --node.keepAlive;
    }
    if (node.keepAlive > 0 || !node.familyMember || !node.attached || m_tearingDown) {
        return;
    }
    // A live value waits out its delay with a full set of renewals, while a node that was never
    // built is dropped at once. A value in the middle of its disposal is left to the code
    // disposing it.
    if (node.liveObject()) {
        node.renewals = 0;
        scheduleRelease(node);
    } else if (!node.instance) {
        detach(node);
    }
}

void ProviderContainer::scheduleRelease(detail::Node &node)
{
    cancelRelease(node);
    if (node.options.neverRelease) {
        return;
    }
    // Remembered because a timer number means something only to the clock that issued it, and
    // clock() might return another one by the time of the cancel.
    node.releaseClock = &clock();
    node.releaseTimer =
        node.releaseClock->schedule(node.options.releaseDelay, [this, weak = node.weak_from_this()] {
            if (const NodePtr node = weak.lock()) {
                // Cleared first, so that code run from here does not cancel a timer that has
                // already fired.
                node->releaseTimer = 0;
                node->releaseClock = nullptr;
                releaseTimerFired(*node);
            }
        });
}

void ProviderContainer::cancelRelease(detail::Node &node)
{
    if (node.releaseTimer != 0) {
        node.releaseClock->cancel(node.releaseTimer);
        node.releaseTimer = 0;
        node.releaseClock = nullptr;
    }
}

// With a delay of 30 s and 20 renewals, a member that keeps asking to stay is released at the
// latest after 30 + 20 * 30 = 630 s without watchers.
void ProviderContainer::releaseTimerFired(detail::Node &node)
{
    if (node.keepAlive > 0 || !node.attached || m_tearingDown) {
        return;
    }
    const NodePtr keep = node.shared_from_this();
    if (node.liveObject() && node.renewals < node.options.maxKeepAliveRenewals) {
        // Copied because the call may dispose the value whose Ref holds the function; for the same
        // reason the conditions are tested again after it.
        const std::function<bool()> stillNeeded = node.instance->ref->m_keepAliveWhile;
        if (stillNeeded && stillNeeded() && node.liveObject() && node.keepAlive == 0 && node.attached) {
            ++node.renewals;
            scheduleRelease(node);
            return;
        }
    }
    dispose(node);
    if (node.keepAlive == 0) {
        detach(node);
    } else {
        // A disposal callback started watching it again: its watchers build it anew when they read.
        notify(node, detail::NodeEvent::Dropped);
    }
}

// Links both directions and takes one hold per call. A dependency added twice is listed twice, and
// dropLinks() removes one entry and one hold for each.
void ProviderContainer::addDependency(Ref &ref, const std::shared_ptr<detail::Node> &dependency)
{
    retain(*dependency);
    dependency->dependents.push_back(ref.m_self);
    ref.m_dependencies.push_back(dependency);
}

void ProviderContainer::dropLinks(Ref &ref)
{
    {
        // Moved into a local whose block ends the subscriptions before any dependency is released,
        // and leaves the Ref empty if ending them leads back to it.
        std::vector<Subscription> subscriptions = std::move(ref.m_subscriptions);
        ref.m_subscriptions.clear();
    }
    std::vector<NodePtr> dependencies = std::move(ref.m_dependencies);
    ref.m_dependencies.clear();
    for (const NodePtr &dependency : dependencies) {
        auto &dependents = dependency->dependents;
        if (const auto it = std::find(dependents.begin(), dependents.end(), ref.m_self);
            it != dependents.end()) {
            dependents.erase(it);
        }
        release(*dependency);
    }
}

// Deletion waits for the event loop because a value can be disposed from within its own call, for
// example by a listener to its signal. One posted call covers all values retired until it runs.
void ProviderContainer::retire(std::unique_ptr<detail::Instance> instance)
{
    m_retired.push_back(std::move(instance));
    if (!m_deletionPosted) {
        m_deletionPosted = true;
        QMetaObject::invokeMethod(
            m_context.get(),
            [this] {
                m_deletionPosted = false;
                deleteRetired();
            },
            Qt::QueuedConnection);
    }
}

void ProviderContainer::deleteRetired()
{
    // Destructors may retire more values; those go in the next round.
    while (!m_retired.empty()) {
        std::vector<std::unique_ptr<detail::Instance>> batch = std::move(m_retired);
        m_retired.clear();
        std::sort(batch.begin(), batch.end(),
                  [](const auto &a, const auto &b) { return a->creationSeq > b->creationSeq; });
        for (auto &instance : batch) {
            instance.reset();
        }
    }
}

// Returns shared copies, so callers can loop over them while callbacks add nodes to the tables or
// remove them.
std::vector<std::shared_ptr<detail::Node>> ProviderContainer::allNodes() const
{
    std::vector<NodePtr> nodes;
    for (const auto &[key, node] : m_providers) {
        nodes.push_back(node);
    }
    for (const auto &[key, table] : m_families) {
        const std::vector<NodePtr> members = table->nodes();
        nodes.insert(nodes.end(), members.begin(), members.end());
    }
    return nodes;
}

// Disposes everything first and deletes in a second pass, so disposal callbacks can still read
// other values. The flag turns off notifications, release timers and invalidation meanwhile.
void ProviderContainer::tearDown()
{
    m_tearingDown = true;
    for (const NodePtr &node : allNodes()) {
        cancelRelease(*node);
    }

    // Dispose newest first. Disposal callbacks may build values nobody had built yet; those are
    // disposed in the next round. A value already disposed is still readable until deleted.
    const auto live = [](const detail::Instance &instance) { return !instance.disposed; };
    for (auto round = newestFirst(allNodes(), live); !round.empty(); round = newestFirst(allNodes(), live)) {
        for (const NodePtr &node : round) {
            dispose(*node);
        }
    }

    deleteRetired();
    const auto any = [](const detail::Instance &) { return true; };
    for (auto round = newestFirst(allNodes(), any); !round.empty(); round = newestFirst(allNodes(), any)) {
        for (const NodePtr &node : round) {
            if (!node->instance) {
                continue;
            }
            dispose(*node); // built by a destructor of this loop
            // Taken out of the node before its destructor runs. Marking the node retired turns a
            // later read into a fatal error instead of a rebuild of the value.
            std::unique_ptr<detail::Instance> instance = std::move(node->instance);
            node->retired = true;
            instance.reset();
        }
    }
    deleteRetired();

    for (const NodePtr &node : allNodes()) {
        // Subscriptions share ownership of the node and can outlive the container, so no pointer
        // back to it may remain.
        node->container = nullptr;
        node->dependents.clear();
        for (const auto &subscriber : node->subscribers) {
            subscriber->active = false;
        }
        node->subscribers.clear();
    }
    m_providers.clear();
    m_families.clear();
}

// Needs an installed container and aborts without one; hasProviderContainer() is the way to ask
// first.
ProviderContainer &providerContainer()
{
    if (!g_providerContainerContainer) {
        qFatal("[State] no provider container is installed");
    }
    return *g_providerContainerContainer;
}

void setProviderContainer(ProviderContainer *container)
{
    g_providerContainerContainer = container;
}

bool hasProviderContainer()
{
    return g_providerContainerContainer != nullptr;
}

} // namespace nimbrel
