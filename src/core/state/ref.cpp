#include "core/state/ref.h"

#include <utility>

namespace nimbrel {

Ref::Ref(ProviderContainer &container, detail::Node &self)
    : m_container(&container)
    , m_self(&self)
{
}

Ref::~Ref() = default;

void Ref::onDispose(std::function<void()> callback)
{
    if (!callback) {
        return;
    }
    if (m_disposed) {
        callback();
        return;
    }
    m_onDispose.push_back(std::move(callback));
}

void Ref::keepAliveWhile(std::function<bool()> stillNeeded)
{
    m_keepAliveWhile = std::move(stillNeeded);
}

void Ref::runDisposeCallbacks()
{
    m_disposed = true;
    // Taken out one at a time: a callback may register another (it then runs at once) or reach
    // this value again.
    while (!m_onDispose.empty()) {
        std::function<void()> callback = std::move(m_onDispose.back());
        m_onDispose.pop_back();
        callback();
    }
    m_keepAliveWhile = nullptr;
}

} // namespace nimbrel
