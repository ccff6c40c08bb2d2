/*
 * Carries out the session's clean-up and avatar requests on the real services, which it finds
 * through the container or as process-wide instances. The coroutine methods finish once the tasks
 * they await have finished, while the two avatar methods start their work and return at once.
 * Where a service may never have been built, find lets a step skip it instead of building it just
 * to shut it down. featureResets does no resetting itself: it returns closures for the caller to
 * run.
 */
#include "session/app_session_services.h"

#include "core/services/api/websocket_provider.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/avatar_file_table.h"
#include "core/services/call_service.h"
#include "core/services/chat_image_cache_manager.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/image_cache_manager.h"
#include "core/services/media_file_cache.h"
#include "core/services/push_notification_service.h"
#include "core/services/storage/local_db.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAppSessionServicesArea = u"Auth";

// The value does not matter: the variable exists so that its initialiser makes the install call,
// and the constructor names it so that it counts as used.
const bool kInstalled = [] {
    installSessionServices(
        [](ProviderContainer &container) { return std::make_unique<AppSessionServices>(container); });
    return true;
}();

} // namespace

AppSessionServices::AppSessionServices(ProviderContainer &container)
    : m_container(&container)
{
    Q_UNUSED(kInstalled);
}

void AppSessionServices::prefetchAvatar(const QString &url)
{
    spawn(kAppSessionServicesArea, AvatarCacheManager::prefetch(url));
}

void AppSessionServices::removeAvatar(const QString &url)
{
    spawn(kAppSessionServicesArea, AvatarCacheManager::removeFile(url));
}

QCoro::Task<> AppSessionServices::endActiveCall(QString reason)
{
    // A service that was never built has no call to end.
    if (CallService *calls = m_container->find(callServiceProvider)) {
        QCoro::Task<> ending = calls->endCall(reason);
        co_await ending;
    }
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
    // Runs only after clearToken has finished, because the co_await above holds it back.
    m_container->read(jpushServiceProvider).onSignOut();
}

QCoro::Task<> AppSessionServices::disconnectWebSocket()
{
    // A link that was never opened has nothing to forget.
    if (WebSocketService *ws = m_container->find(webSocketServiceProvider)) {
        QCoro::Task<> disconnecting = ws->disconnect(WebSocketService::ClearToken::Yes);
        co_await disconnecting;
    }
}

QList<SessionServices::FeatureReset> AppSessionServices::featureResets()
{
    QList<FeatureReset> resets;
    ProviderContainer *container = m_container;
    for (SignOutStep &step : signOutSteps()) {
        // Each closure holds the container pointer and its own step, not this object, so it may
        // outlive the services object but must not run after the container is gone.
        resets.append(
            {QString::fromLatin1(step.name), [container, run = std::move(step.run)] { run(*container); }});
    }
    // Added last, so a caller that runs the list in order ends the account session after the
    // features' own steps.
    resets.append({u"account session"_s, [container] { nimbrel::endAccountSession(*container); }});
    return resets;
}

QCoro::Task<bool> AppSessionServices::wipeLocalStore()
{
    // Nothing to wipe before the start-up opened the store.
    if (!storage::localDb()) {
        co_return true;
    }
    QCoro::Task<storage::StoreStatus> wiping = storage::wipeLocalStore();
    const storage::StoreStatus status = co_await wiping;
    // The caller learns only whether the wipe succeeded; the rest of the status stops here.
    co_return status.ok();
}

void AppSessionServices::endAccountSession()
{
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // argument, and hides the free function.
    nimbrel::endAccountSession(*m_container);
}

QCoro::Task<> AppSessionServices::clearImageCaches()
{
    QPixmapCache::clear();
    if (AvatarFileTable *table = m_container->find(avatarFileTableProvider)) {
        table->clear();
    }
    QCoro::Task<bool> avatars = AvatarCacheManager::clearAll();
    // A false result is logged and the next cache is still cleared, so one cache that keeps files
    // does not spare the others.
    if (!co_await avatars) {
        log(kAppSessionServicesArea, u"Failed to clear image cache: the avatar cache kept files"_s);
    }
    // The account's pictures and media go too: the next account on this computer must not find them.
    QCoro::Task<bool> pictures = ChatImageCacheManager::instance().emptyCache();
    if (!co_await pictures) {
        log(kAppSessionServicesArea, u"Failed to clear image cache: the picture cache kept files"_s);
    }
    QCoro::Task<bool> media = MediaFileCache::instance().clear();
    if (!co_await media) {
        log(kAppSessionServicesArea, u"Failed to clear image cache: the media cache kept files"_s);
    }
}

} // namespace nimbrel
