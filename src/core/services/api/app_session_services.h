#pragma once

#include "core/services/api/session_services.h"

namespace nimbrel {

class ProviderContainer;

// The application's session services: the real ones of the features that exist, reached through
// the state container; a feature not built into this application yet has nothing to tear down.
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
    void clearImageCaches() override;

private:
    ProviderContainer *m_container;
};

} // namespace nimbrel
