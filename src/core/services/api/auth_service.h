#pragma once

// The sign-in state of the application and every account call of the signed-in user:
//
//   AuthService &auth = ref.watch(authServiceProvider);
//   if (auth.state().isAuthenticated()) { ... auth.state().user->nickname ... }
//   const ApiResponse<Json> reply = co_await auth.login(name, password, deviceId, deviceName);
//   if (!reply.isSuccess()) { showToast(reply.message.value_or(QString())); }
//
// On creation it restores the sign-in from the stored token. Sign-out tears down the state of
// every other feature in a fixed order before it shows the signed-out state; an expired session
// clears the account's data the same way.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/api_response.h"
#include "core/services/api/auth_state.h"
#include "core/services/api/session_services.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/pending_result.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace nimbrel {

class ApiClient;

class AuthService : public Notifier<AuthState> {
    Q_OBJECT
public:
    static constexpr const char *kCachedUserKey = "cached_current_user";

    // Starts restoring the sign-in from the stored token at once.
    AuthService(ApiClient &api, std::unique_ptr<SessionServices> services, QObject *parent = nullptr);
    ~AuthService() override;

    // Completes when the restore started at creation has ended.
    QCoro::Task<> restored();

    QCoro::Task<ApiResponse<Json>> login(QString username, QString password, QString deviceId,
                                         QString deviceName);
    QCoro::Task<ApiResponse<Json>> registerUser(QString username, QString password, QString nickname,
                                                QString deviceId, QString deviceName);
    // After a QR sign-in was confirmed elsewhere: signs in with the token and the user's JSON.
    QCoro::Task<bool> loginWithToken(QString token, Json user);
    // The whole sign-out sequence; completes when the signed-out state is set.
    QCoro::Task<> logout();

    // Reloads the user (after a settings page saved something); the cached copy is not rewritten.
    QCoro::Task<> getCurrentUser();
    // Loads the user again with the stored token while a user is shown or still loading (the
    // network came back).
    QCoro::Task<> retryLoadUserIfNeeded();

    struct ProfileChanges {
        std::optional<QString> nickname = std::nullopt;
        std::optional<QString> username = std::nullopt;
        std::optional<QString> avatar = std::nullopt; // empty: remove the avatar
        std::optional<QString> bio = std::nullopt;
    };
    QCoro::Task<ApiResponse<Json>> updateProfile(ProfileChanges changes);
    QCoro::Task<ApiResponse<Json>> bindPhone(QString phone, QString code);
    QCoro::Task<ApiResponse<Json>> sendBindPhoneCode(QString phone);
    // Optimistic: the state shows the new status at once and goes back only when the server refuses
    // and no newer change was made meanwhile. Empty text clears the status.
    QCoro::Task<bool> setEmojiStatus(QString emoji);

    SessionServices &services() { return *m_services; }
    // The token in effect: the REST client's, its one owner.
    std::optional<QString> token() const;

    // The token and the user of a sign-in reply.
    struct SignIn {
        QString token;
        User user;
    };

private:
    struct SignInAttempt {
        ApiResponse<Json> reply;
        std::optional<SignIn> signIn = std::nullopt;
        QString parseError = {};
        bool finished = false; // refused by the server, or the holder is gone: nothing more to do
    };
    // Shows loading, posts a sign-in or registration and shows a refusal.
    QCoro::Task<SignInAttempt> postSignIn(QString path, Json body, QString what);

    QCoro::Task<> init();
    QCoro::Task<> getCurrentUserWithToken(QString token);
    void keepLoggedInOrLoading(const QString &reason);
    std::optional<User> readCachedUser() const;
    void writeCachedUser(const User &user);
    QCoro::Task<> removeCachedUser();
    QCoro::Task<bool> completeSignIn(const QString &token, const User &user);
    void prefetchAvatar(const std::optional<QString> &avatar);
    void setUser(User user);
    void handleTokenExpired();
    enum class EndOfSession { SignOut, Expired };
    QCoro::Task<> clearSessionData(EndOfSession end);
    QCoro::Task<> runStep(const char *failureLog, QCoro::Task<> step);

    QPointer<ApiClient> m_api;
    std::unique_ptr<SessionServices> m_services;
    qint64 m_restoreGeneration = 0;
    bool m_restoring = false;
    qint64 m_emojiGeneration = 0;
    qint64 m_signInGeneration = 0;
    PendingResult<bool> m_restoreDone;
};

// The process-wide sign-in state, on the shared REST client.
extern const Provider<AuthService> authServiceProvider;

} // namespace nimbrel
