/*
 * Carries out the teardown steps of a session by passing each to the service that owns it, found
 * through the container or a global accessor. The steps are independent of each other; those for
 * avatars, calls and feature resets do nothing and complete at once.
 */
#include "core/services/api/app_session_services.h"

#include "core/services/api/websocket_provider.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/push_notification_service.h"
#include "core/services/storage/local_db.h"
#include "core/state/provider_container.h"

#include <QPixmapCache>

namespace nimbrel {

AppSessionServices::AppSessionServices(ProviderContainer &container)
    : m_container(&container)
{
}

void AppSessionServices::prefetchAvatar(const QString &) {}

void AppSessionServices::removeAvatar(const QString &) {}

QCoro::Task<> AppSessionServices::endActiveCall(QString)
{
    co_return;
}

QCoro::Task<> AppSessionServices::cancelDesktopNotifications()
{
    QCoro::Task<> cancelling = DesktopNotificationService::instance().cancelAll();
    co_await cancelling;
}

QCoro::Task<> AppSessionServices::clearPushToken()
{
    QCoro::Task<> clearing = m_container->read(pushNotificationServiceProvider).clearToken();
    co_await clearing;
}

QCoro::Task<> AppSessionServices::disconnectWebSocket()
{
    // A link that was never opened has nothing to forget.
    if (WebSocketService *ws = m_container->find(webSocketServiceProvider)) {
        auto disconnectTask = ws->disconnect(WebSocketService::ClearToken::Yes);
        co_await disconnectTask;
    }
}

QList<SessionServices::FeatureReset> AppSessionServices::featureResets()
{
    return {};
}

QCoro::Task<bool> AppSessionServices::wipeLocalStore()
{
    // Nothing to wipe before the start-up opened the store.
    if (!storage::localDb()) {
        // True means that no local data is left behind by a failure, so having no open store
        // counts as success.
        co_return true;
    }
    auto wipeLocalStoreTask = storage::wipeLocalStore();
    const storage::StoreStatus status = co_await wipeLocalStoreTask;
    co_return status.ok();
}

void AppSessionServices::clearImageCaches()
{
    // This cache is shared by the whole application, so every cached pixmap goes, not just
    // avatars, and is loaded or drawn again when next needed.
    QPixmapCache::clear();
}

} // namespace nimbrel
