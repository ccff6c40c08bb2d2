/*
 * Stores the new value before sending onlineChanged(), so a slot that asks isOnline() already gets
 * it.
 */
#include "support/fake_connectivity.h"

namespace nimbrel::test {

FakeConnectivity::FakeConnectivity(bool online)
    : ConnectivityService(Component::Connectivity)
    , m_online(online)
{
}

void FakeConnectivity::setOnline(bool online)
{
    if (online == m_online) {
        return;
    }
    m_online = online;
    Q_EMIT onlineChanged(online);
}

} // namespace nimbrel::test
