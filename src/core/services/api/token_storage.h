#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace nimbrel {

// Keeps the sign-in token and the signed-in user's uuid across restarts in the platform's
// credential store, and nowhere else: when that store fails, the value lives in memory only for
// this run, and the user is told once (UserNotices) that the sign-in will not be kept, or that the
// keyring did not answer at start within the time limit. Earlier versions left plain copies in the preference
// store; the migration at start-up moves them into the credential store and removes them, and no token is
// ever read from the preference store. No log line carries a value.
class TokenStorage {
public:
    TokenStorage() = delete;

    // Credential store keys.
    static constexpr const char *kTokenKey = "auth_token";
    static constexpr const char *kUserIdKey = "user_id";
    // Legacy plain copies in the preference store.
    static constexpr const char *kPlainTokenKey = "auth_token";
    static constexpr const char *kPlainUserIdKey = "user_id";
    static constexpr const char *kFallbackTokenKey = "fallback_auth_token";
    static constexpr const char *kFallbackUserIdKey = "fallback_user_id";
    // A credential store call that has not answered by then counts as failed: a keyring waiting
    // for its password must not hold the start (or a sign-in, or a sign-out) for ever.
    static constexpr auto kCredentialStoreTimeLimit = std::chrono::seconds{10};
    // Per-user traces that go with the session.
    static constexpr const char *kMomentsReadMarkKey = "moment_notification_last_read";
    static constexpr const char *kRecentEmojisKey = "recent_emojis";

    // Completes when the write has ended; a failed write is logged and not reported.
    static QCoro::Task<> saveToken(QString token);
    static QCoro::Task<> saveUserId(QString userId);
    // The stored token; none when the store holds none, an empty one, or cannot be read.
    static QCoro::Task<std::optional<QString>> getToken();
    // Deletes the token and the user id from the credential store (a failure is logged and clear
    // goes on), then removes the legacy copies, the moments read mark and the recent emojis from the
    // preference store. False when the preference store failed.
    static QCoro::Task<bool> clear();
    // Moves the plain "auth_token", "user_id" and "fallback_auth_token" values of the preference
    // store into the credential store when it holds none for the key, and removes each plain copy
    // once the credential store holds a value. A key whose move failed keeps its plain copy until
    // the next start; failures are logged once, at the end.
    static QCoro::Task<> migrateFromPreferences();

    // The start-up read: the migration, then the stored token. `prefetchStoredToken` begins it at
    // once, so that the Secret Service answers while the rest of the start-up runs; the restore of
    // the sign-in takes that result with `takeStoredToken`, once. Without a prefetch (or after it
    // was taken) `takeStoredToken` migrates and reads itself.
    static void prefetchStoredToken();
    static QCoro::Task<std::optional<QString>> takeStoredToken();
};

} // namespace nimbrel
