#pragma once

#include "core/state/subscription.h"

#include <utility>

namespace nimbrel {

// A watch on one provider, held by whoever shows its value (a widget keeps it for as long as it is
// shown). It keeps the value alive and always reaches the current one: after an invalidation,
// get() gives the rebuilt value.
template <class T> class Watch {
public:
    Watch() = default;

    T &get() const { return *static_cast<T *>(m_subscription.currentObject()); }
    T &operator*() const { return get(); }
    T *operator->() const { return &get(); }

    explicit operator bool() const { return m_subscription.isActive(); }
    void reset() { m_subscription.reset(); }

private:
    friend class ProviderContainer;
    explicit Watch(Subscription subscription)
        : m_subscription(std::move(subscription))
    {
    }

    Subscription m_subscription;
};

} // namespace nimbrel
