#pragma once

#include "core/state/provider_container.h"

#include <functional>
#include <memory>
#include <vector>

namespace nimbrel {

// What the container gives each value it builds: access to the other providers, and the hooks of
// this value's own life. It lives exactly as long as the value, so a holder may keep a reference.
class Ref {
public:
    ~Ref();
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    ProviderContainer &container() const { return *m_container; }

    // Another provider's value, without depending on it.
    template <ProviderRef P> typename P::Value &read(const P &provider) const
    {
        return m_container->read(provider);
    }

    // Another provider's value, kept alive for as long as this value lives; when that provider is
    // invalidated, this value is disposed and built again too.
    template <ProviderRef P> typename P::Value &watch(const P &provider)
    {
        auto node = m_container->nodeFor(provider);
        if (!m_disposed) {
            m_container->addDependency(*this, node);
        }
        return *static_cast<typename P::Value *>(m_container->instanceOf(node));
    }

    // ProviderContainer::listen for as long as this value lives.
    template <ProviderRef P, class F>
    void listen(const P &provider, F callback, FireImmediately fire = FireImmediately::No)
    {
        if (!m_disposed) {
            m_subscriptions.push_back(m_container->listen(provider, std::move(callback), fire));
        }
    }

    // Runs once when the value is disposed (newest registration first); at once if it already is.
    void onDispose(std::function<void()> callback);

    // A family member asks to stay: when its release delay ends while `stillNeeded` answers true,
    // the release is postponed by one more delay, up to the family's maxKeepAliveRenewals.
    void keepAliveWhile(std::function<bool()> stillNeeded);

    bool isDisposed() const { return m_disposed; }

private:
    friend class ProviderContainer;

    Ref(ProviderContainer &container, detail::Node &self);
    void runDisposeCallbacks();

    ProviderContainer *m_container;
    detail::Node *m_self;
    std::vector<std::function<void()>> m_onDispose;
    std::function<bool()> m_keepAliveWhile;
    std::vector<std::shared_ptr<detail::Node>> m_dependencies;
    std::vector<Subscription> m_subscriptions;
    bool m_disposed = false;
};

} // namespace nimbrel
