/*
 * Ties one subscriber on a provider node to the life of a movable handle. Destruction, move
 * assignment and reset() share one unsubscribe path, while reads go through the node to its
 * container.
 */
#include "core/state/subscription.h"

#include "core/state/provider_container.h"

namespace nimbrel {

Subscription::Subscription(std::shared_ptr<detail::Node> node, std::shared_ptr<detail::Subscriber> subscriber)
    : m_node(std::move(node))
    , m_subscriber(std::move(subscriber))
{
}

Subscription::~Subscription()
{
    reset();
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far; overwriting the two pointers alone would skip its
        // unsubscribe call.
        reset();
        m_node = std::move(other.m_node);
        m_subscriber = std::move(other.m_subscriber);
    }
    return *this;
}

void Subscription::reset()
{
    // Moved out first: unsubscribing may run code that resets this handle again.
    auto node = std::move(m_node);
    auto subscriber = std::move(m_subscriber);
    // A null container means the container is already gone, so there is nothing to unsubscribe
    // from.
    if (node && subscriber && node->container) {
        node->container->unsubscribe(*node, *subscriber);
    }
}

void *Subscription::currentObject() const
{
    if (!m_node || !m_node->container) {
        qFatal("[State] a watch was read after its container was destroyed or after reset()");
    }
    return m_node->container->instanceOf(m_node);
}

} // namespace nimbrel
