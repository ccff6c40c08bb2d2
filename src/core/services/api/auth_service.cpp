/*
 * Keeps the signed-in state of the application: it restores a stored session at start, signs in by
 * password, registration or a ready token, and sends changes to the user's own account. Each
 * sign-in path ends in completeSignIn(), which stores the token, hands it to the API client and
 * then publishes the state. Later changes to the user pass through setUser(), which also refreshes
 * the cached copy used when the server cannot be reached at start. The methods are coroutines, so
 * after a wait they check through a QPointer that the service still exists, and some compare a
 * generation counter to drop results that have been overtaken.
 */
#include "core/services/api/auth_service.h"

#include "core/services/user_notices.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_config.h"
#include "core/services/api/token_storage.h"
#include "core/services/device_service.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kAuthServiceArea = u"Auth";
constexpr qint64 kAuthServiceClientFailureCode = -1;
constexpr qint64 kUnauthorizedCode = 401;
constexpr qint64 kForbiddenCode = 403;
const QString kAuthServiceMePath = u"/user/me"_s;
const QString kAuthServiceLoginPath = u"/auth/login"_s;
const QString kRegisterPath = u"/auth/register"_s;
const QString kBindPhonePath = u"/user/phone/bind"_s;
const QString kPhoneCodePath = u"/user/phone/code"_s;

PreferenceStore *authServicePreferences()
{
    return platform().find<PreferenceStore>();
}

QString authServiceTextOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The user of a "/user/me" reply: code 0 with a readable user, else none (with the reason).
std::optional<User> userOf(const ApiResponse<Json> &reply, QString *reason)
{
    // A success without data is refused too, and then the reason reads "response code=0".
    if (!reply.isSuccess() || !reply.data) {
        *reason = u"response code=%1"_s.arg(reply.code);
        return std::nullopt;
    }
    QString error;
    std::optional<User> user = User::fromJson(*reply.data, &error);
    if (!user) {
        *reason = error;
    }
    return user;
}

using SignIn = AuthService::SignIn;

// Both the token and the user must be readable, or there is no sign-in at all; the first problem
// found is the one reported in `error`.
std::optional<SignIn> signInOf(const Json &data, QString *error)
{
    if (!data.is_object()) {
        *error = u"\"data\" is not an object"_s;
        return std::nullopt;
    }
    const auto token = data.find("token");
    if (token == data.end() || !token->is_string()) {
        *error = u"no text \"token\""_s;
        return std::nullopt;
    }
    const auto user = data.find("user");
    if (user == data.end() || !user->is_object()) {
        *error = u"no \"user\" object"_s;
        return std::nullopt;
    }
    std::optional<User> decoded = User::fromJson(*user, error);
    if (!decoded) {
        return std::nullopt;
    }
    return SignIn{QString::fromStdString(token->get<std::string>()), std::move(*decoded)};
}

// Shared by login and registration. Login passes no nickname, which leaves the key out of the body
// instead of sending an empty one.
Json signInBody(const QString &username, const QString &password, const std::optional<QString> &nickname,
                const QString &deviceId, const QString &deviceName)
{
    Json body = Json::object();
    body["username"] = username;
    body["password"] = password;
    if (nickname) {
        body["nickname"] = *nickname;
    }
    body["device_id"] = deviceId;
    body["device_type"] = DeviceService::instance().deviceType();
    body["device_name"] = deviceName;
    return body;
}

} // namespace

const Provider<AuthService> authServiceProvider(
    [](Ref &ref) {
        ApiClient &api = ref.watch(apiClientProvider);
        return std::make_unique<AuthService>(api, makeSessionServices(ref.container()));
    },
    "authService");

AuthService::AuthService(ApiClient &api, std::unique_ptr<SessionServices> services, QObject *parent)
    : Notifier<AuthState>(AuthState{})
    , m_api(&api)
    , m_services(std::move(services))
{
    setParent(parent);
    const QPointer<AuthService> self(this);
    // The hook is stored in the client and holds only a QPointer, so a call that comes after this
    // service is gone does nothing.
    api.onTokenExpired = [self] {
        if (self) {
            self->handleTokenExpired();
        }
    };
    // Started last because a QCoro task runs at once up to its first real wait, so init() may
    // already use the members and the hook set above.
    spawn(kAuthServiceArea, init());
}

std::optional<QString> AuthService::token() const
{
    // The client replaces the token by itself on a renewal, so the value is read from there and
    // not from a second copy that could go stale.
    return m_api ? m_api->token() : std::nullopt;
}

AuthService::~AuthService()
{
    if (m_api) {
        m_api->onTokenExpired = nullptr;
    }
}

QCoro::Task<> AuthService::restored()
{
    // The local copy lives in the coroutine's own frame, so the wait does not depend on the member
    // once it has begun.
    const PendingResult<bool> done = m_restoreDone;
    co_await done;
}

// --- restore -------------------------------------------------------------------------------------

QCoro::Task<> AuthService::init()
{
    // A second call during a running restore returns at once; waiting for the outcome is what
    // restored() is for.
    if (m_restoring) {
        co_return;
    }
    m_restoring = true;
    // These locals are taken before the first wait because the service may be gone afterwards:
    // `done` can still be completed, `self` tells whether members may be touched, and `generation`
    // shows whether this restore is still the current one.
    PendingResult<bool> done = m_restoreDone;
    const QPointer<AuthService> self(this);
    const qint64 generation = m_restoreGeneration;
    try {
        QCoro::Task<std::optional<QString>> reading = TokenStorage::takeStoredToken();
        const std::optional<QString> token = co_await reading;
        if (self && generation == m_restoreGeneration) {
            if (!token) {
                setState(state().copyWith({.status = AuthStatus::Unauthenticated}));
            } else if (m_api) {
                // The client must hold the token before the user is fetched, since the request
                // takes its bearer token from the client.
                m_api->setToken(*token);
                QCoro::Task<> loading = getCurrentUserWithToken(*token);
                co_await loading;
            }
        }
    } catch (const std::exception &e) {
        log(kAuthServiceArea, u"Restore failed: "_s + authServiceTextOf(e));
        if (self) {
            setState(AuthState::signedOut(nimbrel::tr(u"sv_init_failed"_s)));
        }
    }
    if (self) {
        m_restoring = false;
    }
    // Reached after a restored session, a missing token, a failure and even the end of the
    // service, so nobody waiting in restored() hangs. The value says only that the attempt is
    // over, not that a user is signed in.
    done.complete(true);
}

// Sorts the answer for the stored session three ways: 401 or 403 ends the session, any other
// failure or an unreadable user falls back to the cached user, and a readable user is shown and
// cached.
QCoro::Task<> AuthService::getCurrentUserWithToken(QString token)
{
    if (!m_api) {
        co_return;
    }
    const QPointer<AuthService> self(this);
    const qint64 generation = m_restoreGeneration;
    QCoro::Task<ApiResponse<Json>> fetching = m_api->get(kAuthServiceMePath);
    const ApiResponse<Json> reply = co_await fetching;
    // If the restore generation moved during the request, the reply belongs to an overtaken
    // restore and must not change the state, nor sign anyone out.
    if (!self || isDisposed() || generation != m_restoreGeneration) {
        co_return;
    }
    if (reply.code == kUnauthorizedCode || reply.code == kForbiddenCode) {
        // The login page comes up with a word of why, not as if nobody had signed in.
        UserNotices::instance().post(UserNotice::SessionExpired);
        QCoro::Task<> signingOut = logout();
        co_await signingOut;
        co_return;
    }
    QString reason;
    const std::optional<User> user = userOf(reply, &reason);
    if (!user) {
        keepLoggedInOrLoading(reason);
        co_return;
    }
    prefetchAvatar(user->avatar);
    setState(state().copyWith({.status = AuthStatus::Authenticated, .user = *user}));
    writeCachedUser(*user);
    if (m_api) {
        // Runs in the background so that the user is shown without waiting for it; a failed
        // renewal here keeps the present token and ends no session.
        spawn(kAuthServiceArea, m_api->refreshTokenProactively());
    }
}

// A server that cannot be reached is no proof that the session ended, so the user is not signed
// out here. With a cached user the state becomes Authenticated; without one it stays Loading, a
// state from which retryLoadUserIfNeeded() can try again.
void AuthService::keepLoggedInOrLoading(const QString &reason)
{
    if (std::optional<User> cached = readCachedUser()) {
        setState(state().copyWith({.status = AuthStatus::Authenticated, .user = std::move(cached)}));
        log(kAuthServiceArea, u"Keep logged in with cached user ("_s + reason + u")"_s);
        return;
    }
    setState(state().copyWith({.status = AuthStatus::Loading}));
    log(kAuthServiceArea, u"No cached user, stay loading ("_s + reason + u")"_s);
}

QCoro::Task<> AuthService::retryLoadUserIfNeeded()
{
    const QPointer<AuthService> self(this);
    QCoro::Task<std::optional<QString>> reading = TokenStorage::getToken();
    const std::optional<QString> token = co_await reading;
    if (!self || !token || !m_api) {
        co_return;
    }
    // Only two situations are worth a retry: a user is already shown, perhaps from the cache, or
    // the restore is stuck in Loading. Unauthenticated returns here, so a retry never signs in
    // somebody who is signed out.
    const bool shown = state().status == AuthStatus::Authenticated && state().user;
    if (!shown && state().status != AuthStatus::Loading) {
        co_return;
    }
    m_api->setToken(*token);
    QCoro::Task<> loading = getCurrentUserWithToken(*token);
    co_await loading;
}

// Reloads the user without risking the session: a failing reply, 401 included, leaves the state
// here as it was. Unlike the restore, it does not write the cached copy.
QCoro::Task<> AuthService::getCurrentUser()
{
    if (!m_api) {
        co_return;
    }
    const QPointer<AuthService> self(this);
    QCoro::Task<ApiResponse<Json>> fetching = m_api->get(kAuthServiceMePath);
    const ApiResponse<Json> reply = co_await fetching;
    if (!self) {
        co_return;
    }
    QString reason;
    if (const std::optional<User> user = userOf(reply, &reason)) {
        prefetchAvatar(user->avatar);
        setState(state().copyWith({.status = AuthStatus::Authenticated, .user = *user}));
    } else if (reply.isSuccess()) {
        // Logged only for a reply with code 0 whose user is missing or unreadable; replies with a
        // failing code pass without an entry here.
        log(kAuthServiceArea, u"Reload of the user failed: "_s + reason);
    }
}

// --- the cached user -----------------------------------------------------------------------------

std::optional<User> AuthService::readCachedUser() const
{
    const PreferenceStore *prefs = authServicePreferences();
    if (!prefs) {
        return std::nullopt;
    }
    const PrefRead<QString> text = prefs->getString(QString::fromLatin1(kCachedUserKey));
    // An empty text counts as no cached user and is not logged as unreadable.
    if (!text.has() || text.value->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Json> json = parseJson(text.value->toUtf8());
    // This preset reason stands when the text does not parse at all; once it does,
    // User::fromJson() can put its own reason in its place.
    QString error = u"not JSON"_s;
    std::optional<User> user = json ? User::fromJson(*json, &error) : std::nullopt;
    if (!user) {
        log(kAuthServiceArea, u"Cached user unreadable: "_s + error);
    }
    return user;
}

namespace {

// A free function that owns its text, so the write can finish after the service is gone. Failures
// are only logged, because the cache is a fallback and the state is already set.
QCoro::Task<> storeCachedUser(QString text)
{
    PreferenceStore *prefs = authServicePreferences();
    if (!prefs) {
        log(kAuthServiceArea, u"Cache user failed: the preference store is not available"_s);
        co_return;
    }
    const QString key = QString::fromLatin1(AuthService::kCachedUserKey);
    QCoro::Task<bool> writing = prefs->setString(key, text);
    if (!co_await writing) {
        log(kAuthServiceArea, u"Cache user failed: the write did not complete"_s);
    }
}

} // namespace

void AuthService::writeCachedUser(const User &user)
{
    // The user is turned into text before the task starts, so later changes to the object cannot
    // reach a write in progress.
    spawn(kAuthServiceArea, storeCachedUser(dumpJsonText(user.toJson())));
}

QCoro::Task<> AuthService::removeCachedUser()
{
    if (PreferenceStore *prefs = authServicePreferences()) {
        const QString key = QString::fromLatin1(kCachedUserKey);
        QCoro::Task<bool> removing = prefs->remove(key);
        co_await removing;
    }
}

void AuthService::prefetchAvatar(const std::optional<QString> &avatar)
{
    if (avatar && !avatar->isEmpty()) {
        m_services->prefetchAvatar(*avatar);
    }
}

// The common end of profile, phone and emoji changes: it publishes the user first and saves the
// cached copy in the background, and it does not set the status.
void AuthService::setUser(User user)
{
    setState(state().copyWith({.user = user}));
    writeCachedUser(user);
}

// --- sign-in -------------------------------------------------------------------------------------

QCoro::Task<bool> AuthService::completeSignIn(const QString &token, const User &user)
{
    const QPointer<AuthService> self(this);
    // The parameters are references, so both values are copied before the first wait and stay
    // valid whatever the caller does meanwhile.
    const QString savedToken = token;
    const User signedIn = user;
    QCoro::Task<> savingToken = TokenStorage::saveToken(savedToken);
    co_await savingToken;
    QCoro::Task<> savingUserId = TokenStorage::saveUserId(signedIn.uuid);
    co_await savingUserId;
    if (!self || isDisposed()) {
        co_return false;
    }
    ++m_signInGeneration;
    if (m_api) {
        m_api->setToken(savedToken);
    }
    setState(state().copyWith({.status = AuthStatus::Authenticated, .user = signedIn}));
    writeCachedUser(signedIn);
    co_return true;
}

// Sends the sign-in request and leaves one of three results. `finished` means nothing is left to
// do: the service is gone, or the refusal is already in the state. Otherwise `signIn` holds the
// token and user, or it is empty with `parseError` set, and then the caller must move the state
// out of Loading itself.
QCoro::Task<AuthService::SignInAttempt> AuthService::postSignIn(QString path, Json body, QString what)
{
    setState(state().copyWith({.status = AuthStatus::Loading}));
    const QPointer<AuthService> self(this);
    QCoro::Task<ApiResponse<Json>> posting = m_api->post(path, body);
    // Assigned, not aggregate-initialised from the co_await: GCC 12 miscompiles the latter.
    SignInAttempt attempt;
    attempt.reply = co_await posting;
    if (!self) {
        attempt.finished = true;
        co_return attempt;
    }
    log(kAuthServiceArea, u"%1 response code: %2"_s.arg(what).arg(attempt.reply.code));
    // Code 0 without data cannot sign anyone in, so it is handled like a refusal; a missing
    // message becomes an empty error text.
    if (!attempt.reply.isSuccess() || !attempt.reply.data) {
        setState(state().copyWith(
            {.status = AuthStatus::Unauthenticated, .error = attempt.reply.message.value_or(QString())}));
        attempt.finished = true;
        co_return attempt;
    }
    attempt.signIn = signInOf(*attempt.reply.data, &attempt.parseError);
    co_return attempt;
}

QCoro::Task<ApiResponse<Json>> AuthService::login(QString username, QString password, QString deviceId,
                                                  QString deviceName)
{
    if (!m_api) {
        co_return ApiResponse<Json>::failure(kAuthServiceClientFailureCode,
                                             nimbrel::tr(u"sv_client_disposed"_s));
    }
    const QPointer<AuthService> self(this);
    const Json body = signInBody(username, password, std::nullopt, deviceId, deviceName);
    QCoro::Task<SignInAttempt> posting = postSignIn(kAuthServiceLoginPath, body, u"Login"_s);
    const SignInAttempt attempt = co_await posting;
    // A finished attempt has already set the state where the service still exists, so only the
    // reply is passed on.
    if (!self || attempt.finished) {
        co_return attempt.reply;
    }
    if (!attempt.signIn) {
        setState(state().copyWith(
            {.status = AuthStatus::Unauthenticated, .error = u"Parse error: "_s + attempt.parseError}));
        co_return attempt.reply;
    }
    prefetchAvatar(attempt.signIn->user.avatar);
    // completeSignIn() takes references into `attempt`, which stays alive in this coroutine's
    // frame until the awaited task ends.
    QCoro::Task<bool> completing = completeSignIn(attempt.signIn->token, attempt.signIn->user);
    co_await completing;
    co_return attempt.reply;
}

QCoro::Task<ApiResponse<Json>> AuthService::registerUser(QString username, QString password, QString nickname,
                                                         QString deviceId, QString deviceName)
{
    // Prepared up front because two cases share it: no client at the start, and a reply whose
    // token or user cannot be read.
    const ApiResponse<Json> failed =
        ApiResponse<Json>::failure(kAuthServiceClientFailureCode, nimbrel::tr(u"sv_register_failed"_s));
    if (!m_api) {
        co_return failed;
    }
    const QPointer<AuthService> self(this);
    const Json body = signInBody(username, password, nickname, deviceId, deviceName);
    QCoro::Task<SignInAttempt> posting = postSignIn(kRegisterPath, body, u"Register"_s);
    const SignInAttempt attempt = co_await posting;
    if (!self || attempt.finished) {
        co_return attempt.reply;
    }
    if (!attempt.signIn) {
        log(kAuthServiceArea, u"Register failed: "_s + attempt.parseError);
        setState(state().copyWith(
            {.status = AuthStatus::Unauthenticated, .error = nimbrel::tr(u"sv_register_failed_retry"_s)}));
        // The server answered with code 0 here, so its reply would look like success; the prepared
        // failure with code -1 is returned in its place.
        co_return failed;
    }
    QCoro::Task<bool> completing = completeSignIn(attempt.signIn->token, attempt.signIn->user);
    co_await completing;
    co_return attempt.reply;
}

// Signs in with a token and user obtained elsewhere, without sending a sign-in request. An
// unreadable user or an empty token answers false before anything is stored or the state is
// touched.
QCoro::Task<bool> AuthService::loginWithToken(QString token, Json user)
{
    QString error;
    const std::optional<User> decoded = User::fromJson(user, &error);
    if (!decoded || token.isEmpty()) {
        log(kAuthServiceArea, u"Login with token failed: "_s + (decoded ? u"empty token"_s : error));
        co_return false;
    }
    prefetchAvatar(decoded->avatar);
    QCoro::Task<bool> completing = completeSignIn(token, *decoded);
    co_return co_await completing;
}

// --- account calls -------------------------------------------------------------------------------

QCoro::Task<ApiResponse<Json>> AuthService::updateProfile(ProfileChanges changes)
{
    if (!m_api) {
        co_return ApiResponse<Json>::failure(kAuthServiceClientFailureCode,
                                             nimbrel::tr(u"sv_update_profile_failed"_s));
    }
    // Only the fields that are set enter the body. An empty text is still a set field and is sent,
    // which is how a value can be cleared, while an absent one is not mentioned to the server.
    Json body = Json::object();
    if (changes.nickname) {
        body["nickname"] = *changes.nickname;
    }
    if (changes.username) {
        body["username"] = *changes.username;
    }
    if (changes.avatar) {
        body["avatar"] = *changes.avatar;
    }
    if (changes.bio) {
        body["bio"] = *changes.bio;
    }
    const QPointer<AuthService> self(this);
    QCoro::Task<ApiResponse<Json>> putting = m_api->put(kAuthServiceMePath, body);
    const ApiResponse<Json> reply = co_await putting;
    // The user is looked at again after the wait, since a sign-out may have removed it; the reply
    // still reaches the caller.
    if (!self || !reply.isSuccess() || !state().user) {
        co_return reply;
    }
    // Starts from the user as it is now, not as it was before the request, so changes made during
    // the wait are kept and only the requested fields are replaced.
    User user = *state().user;
    user.nickname = changes.nickname.value_or(user.nickname);
    user.username = changes.username.value_or(user.username);
    if (changes.bio) {
        user.bio = changes.bio;
    }
    if (changes.avatar) {
        const std::optional<QString> previous = user.avatar;
        // The state holds absolute addresses: "uploads/a.jpg" becomes the API origin followed by
        // "/uploads/a.jpg", while an empty text stays empty and means no avatar.
        user.avatar = changes.avatar->isEmpty() ? QString() : ApiConfig::getMediaUrl(*changes.avatar);
        if (previous && !previous->isEmpty()) {
            // The old picture is removed before the new one is prefetched, so if both have the
            // same address the fresh prefetch is not thrown away.
            m_services->removeAvatar(*previous);
        }
        prefetchAvatar(user.avatar);
    }
    setUser(std::move(user));
    co_return reply;
}

QCoro::Task<ApiResponse<Json>> AuthService::bindPhone(QString phone, QString code)
{
    if (!m_api) {
        co_return ApiResponse<Json>::failure(kAuthServiceClientFailureCode,
                                             nimbrel::tr(u"sv_client_disposed"_s));
    }
    Json body = Json::object();
    body["phone"] = phone;
    body["code"] = code;
    const QPointer<AuthService> self(this);
    QCoro::Task<ApiResponse<Json>> posting = m_api->post(kBindPhonePath, body);
    const ApiResponse<Json> reply = co_await posting;
    if (!self || !reply.isSuccess() || !state().user) {
        co_return reply;
    }
    // The number as typed is only the fallback; a text "phone" in the reply wins, so the state
    // shows the number in the server's form.
    QString bound = phone;
    if (reply.data && reply.data->is_object()) {
        const auto sent = reply.data->find("phone");
        if (sent != reply.data->end() && sent->is_string()) {
            bound = QString::fromStdString(sent->get<std::string>());
        }
    }
    User user = *state().user;
    user.phone = bound;
    setUser(std::move(user));
    co_return reply;
}

QCoro::Task<ApiResponse<Json>> AuthService::sendBindPhoneCode(QString phone)
{
    if (!m_api) {
        co_return ApiResponse<Json>::failure(kAuthServiceClientFailureCode,
                                             nimbrel::tr(u"sv_client_disposed"_s));
    }
    Json body = Json::object();
    body["phone"] = phone;
    QCoro::Task<ApiResponse<Json>> posting = m_api->post(kPhoneCodePath, body);
    co_return co_await posting;
}

// Shows the new emoji at once and sends it afterwards; if the server refuses, the earlier one is
// put back. The answer is true when the server accepted the change or there was nothing to change.
QCoro::Task<bool> AuthService::setEmojiStatus(QString emoji)
{
    if (!state().user || !m_api) {
        co_return false;
    }
    const std::optional<QString> previous = state().user->emojiAvatar;
    // An unset emoji and an empty one count as equal, so clearing what is already clear sends no
    // request.
    if (previous.value_or(QString()) == emoji) {
        co_return true;
    }
    // Numbers the changes: if a first one takes 1 and a second takes 2 before the first reply
    // arrives, a failure of the first finds 1 against 2 and leaves the emoji alone.
    const qint64 generation = ++m_emojiGeneration;
    User changed = *state().user;
    changed.emojiAvatar = emoji;
    setUser(std::move(changed));

    Json body = Json::object();
    body["emoji_avatar"] = emoji;
    const QPointer<AuthService> self(this);
    QCoro::Task<ApiResponse<Json>> putting = m_api->put(kAuthServiceMePath, body);
    const ApiResponse<Json> reply = co_await putting;
    if (reply.isSuccess()) {
        co_return true;
    }
    // Only the newest change may roll back; a newer one already shows what the user chose last.
    if (self && generation == m_emojiGeneration && state().user) {
        // Only the emoji is put back, on top of the present user, so a nickname or phone changed
        // during the wait survives the rollback.
        User restored = *state().user;
        restored.emojiAvatar = previous.value_or(QString());
        setUser(std::move(restored));
    }
    co_return false;
}

} // namespace nimbrel
