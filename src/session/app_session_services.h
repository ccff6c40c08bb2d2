#pragma once

#include "core/services/api/session_services.h"

namespace nimbrel {

class ProviderContainer;

// The application's session services: the real services, reached through the state container, and
// the features' sign-out steps with the end of the account session. Installed for every container
// as the library loads.
class AppSessionServices : public SessionServices {
public:
    explicit AppSessionServices(ProviderContainer &container);

    void prefetchAvatar(const QString &url) override;
    void removeAvatar(const QString &url) override;
    QCoro::Task<> endActiveCall(QString reason) override;
    QCoro::Task<> cancelDesktopNotifications() override;
    QCoro::Task<> clearPushToken() override;
    QCoro::Task<> disconnectWebSocket() override;
    QList<FeatureReset> featureResets() override;
    QCoro::Task<bool> wipeLocalStore() override;
    void endAccountSession() override;
    QCoro::Task<> clearImageCaches() override;

private:
    ProviderContainer *m_container;
};

} // namespace nimbrel
