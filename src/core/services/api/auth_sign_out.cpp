// The end of a session: the ordered sign-out, and the teardown after an expired token.
#include "core/services/api/auth_service.h"
#include "core/services/user_notices.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/token_storage.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kAuthSignOutArea = u"Auth";
const QString kLogoutCallReason = u"logout"_s;

QString authSignOutTextOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// --- ending a session ----------------------------------------------------------------------------

void AuthService::handleTokenExpired()
{
    ++m_restoreGeneration;
    m_restoring = false;
    // The login page comes up with a word of why, not as if nobody had signed in.
    UserNotices::instance().post(UserNotice::SessionExpired);
    // The credential store is already cleared; the account's data goes before the signed-out
    // state shows, so the next account to sign in meets none of it.
    spawn(kAuthSignOutArea, clearSessionData(EndOfSession::Expired));
}

QCoro::Task<> AuthService::logout()
{
    ++m_restoreGeneration;
    m_restoring = false;
    QCoro::Task<> clearing = clearSessionData(EndOfSession::SignOut);
    co_await clearing;
}

QCoro::Task<> AuthService::runStep(const char *failureLog, QCoro::Task<> step)
{
    try {
        co_await step;
    } catch (const std::exception &e) {
        log(kAuthSignOutArea, QString::fromLatin1(failureLog) + authSignOutTextOf(e));
    } catch (...) {
        log(kAuthSignOutArea, QString::fromLatin1(failureLog) + u"unknown error"_s);
    }
}

QCoro::Task<> AuthService::clearSessionData(EndOfSession end)
{
    const QPointer<AuthService> self(this);
    SessionServices *services = m_services.get();
    const bool signOut = end == EndOfSession::SignOut;
    // A sign-in that completes while the steps run keeps its token and its state.
    const qint64 signIns = m_signInGeneration;
    const auto signedInMeanwhile = [&] { return m_signInGeneration != signIns; };

    if (signOut) {
        QCoro::Task<> ending =
            runStep("Failed to end active call: ", services->endActiveCall(kLogoutCallReason));
        co_await ending;
        if (!self) {
            co_return;
        }
        QCoro::Task<> cancelling =
            runStep("Failed to cancel desktop notifications: ", services->cancelDesktopNotifications());
        co_await cancelling;
        if (!self) {
            co_return;
        }
        QCoro::Task<> clearingPush = runStep("Failed to clear push token: ", services->clearPushToken());
        co_await clearingPush;
        if (!self) {
            co_return;
        }
    }
    QCoro::Task<> disconnecting =
        runStep("Failed to disconnect WebSocket: ", services->disconnectWebSocket());
    co_await disconnecting;
    if (!self) {
        co_return;
    }
    // Each reset on its own: one that fails keeps none of the others from running.
    for (const SessionServices::FeatureReset &reset : services->featureResets()) {
        try {
            reset.run();
        } catch (const std::exception &e) {
            log(kAuthSignOutArea,
                u"Failed to invalidate providers: "_s + reset.name + u": "_s + authSignOutTextOf(e));
        } catch (...) {
            log(kAuthSignOutArea, u"Failed to invalidate providers: "_s + reset.name);
        }
    }
    if (signOut && !signedInMeanwhile()) {
        QCoro::Task<bool> clearingTokens = TokenStorage::clear();
        if (!co_await clearingTokens) {
            log(kAuthSignOutArea, u"Failed to clear token storage: the preference store failed"_s);
        }
        if (!self) {
            co_return;
        }
    }
    if (!signedInMeanwhile()) {
        QCoro::Task<> removing = removeCachedUser();
        co_await removing;
        if (!self) {
            co_return;
        }
    }
    if (m_api && !signedInMeanwhile()) {
        m_api->setToken(std::nullopt);
    }
    QCoro::Task<bool> wiping = services->wipeLocalStore();
    if (!co_await wiping) {
        log(kAuthSignOutArea, u"Failed to wipe the local store"_s);
    }
    if (!self) {
        co_return;
    }
    QCoro::Task<> clearingCaches = runStep("Failed to clear image cache: ", services->clearImageCaches());
    co_await clearingCaches;
    if (!self) {
        co_return;
    }
    services->endAccountSession();
    if (!signedInMeanwhile()) {
        setState(
            AuthState::signedOut(signOut ? std::nullopt : std::optional(nimbrel::tr(u"session_expired"_s))));
    }
}

} // namespace nimbrel
