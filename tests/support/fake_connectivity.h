#pragma once

#include <core/platform/system_services.h>

namespace nimbrel::test {

// A connectivity monitor the test switches by hand; setOnline() reports changes only.
class FakeConnectivity final : public ConnectivityService {
    Q_OBJECT
public:
    explicit FakeConnectivity(bool online = true);

    bool isOnline() const override { return m_online; }
    void setOnline(bool online);

private:
    bool m_online;
};

} // namespace nimbrel::test
