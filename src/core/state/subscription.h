#pragma once

#include <memory>

namespace nimbrel {

class ProviderContainer;
template <class T> class Watch;

namespace detail {
struct Node;
struct Subscriber;
} // namespace detail

// What watch(), listen() and select() hand back: while it lives, the provider it names is kept
// and its callback runs. Destroying or resetting it unsubscribes; a released family member then
// starts its release delay. Safe to destroy inside its own callback and after the container.
class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription &&other) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;

    bool isActive() const { return m_subscriber != nullptr; }
    void reset();

private:
    friend class ProviderContainer;
    template <class T> friend class Watch;

    Subscription(std::shared_ptr<detail::Node> node, std::shared_ptr<detail::Subscriber> subscriber);

    // The current value of the watched provider, built again if an invalidation dropped it.
    void *currentObject() const;

    std::shared_ptr<detail::Node> m_node;
    std::shared_ptr<detail::Subscriber> m_subscriber;
};

} // namespace nimbrel
