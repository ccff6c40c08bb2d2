#include "core/services/api/app_session_services.h"

#include "core/state/provider_container.h"

#include <QPixmapCache>

namespace nimbrel {

AppSessionServices::AppSessionServices(ProviderContainer &container)
    : m_container(&container)
{
}

void AppSessionServices::prefetchAvatar(const QString &)
{
}

void AppSessionServices::removeAvatar(const QString &)
{
}

QCoro::Task<> AppSessionServices::endActiveCall(QString)
{
    co_return;
}

QCoro::Task<> AppSessionServices::cancelDesktopNotifications()
{
    co_return;
}

QCoro::Task<> AppSessionServices::clearPushToken()
{
    co_return;
}

QCoro::Task<> AppSessionServices::disconnectWebSocket()
{
    co_return;
}

QList<SessionServices::FeatureReset> AppSessionServices::featureResets()
{
    return {};
}

QCoro::Task<bool> AppSessionServices::wipeLocalStore()
{
    co_return true;
}

void AppSessionServices::clearImageCaches()
{
    QPixmapCache::clear();
}

} // namespace nimbrel
