#include "core/services/api/token_storage.h"

#include "core/platform/credential_store.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/user_notices.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/pending_result.h"

#include <QStringList>

#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kTokenStorageArea = u"TokenStorage";

QString tokenStorageText(const char *key)
{
    return QString::fromLatin1(key);
}

// The answer of a credential store call, or the news that it did not come in time.
struct Answer {
    CredentialResult result;
    bool timedOut = false;
};

QCoro::Task<> answerWhenDone(QCoro::Task<CredentialResult> call, PendingResult<Answer> answer)
{
    CredentialResult result = co_await call;
    answer.complete({std::move(result), false});
}

// A keyring that waits for its password (a prompt nobody answers) never completes the call: past
// the time limit the call counts as failed, and its late answer is dropped. The deadline belongs to
// this wait and is called off as soon as the store answers, so nothing of the call stays scheduled.
QCoro::Task<Answer> withinTimeLimit(QCoro::Task<CredentialResult> call)
{
    PendingResult<Answer> answer;
    spawn(kTokenStorageArea, answerWhenDone(std::move(call), answer));
    if (answer.isCompleted()) {
        co_return co_await answer;
    }
    Clock &deadlineClock = clock();
    const std::shared_ptr<const bool> clockAlive = deadlineClock.aliveFlag();
    const Clock::Handle deadline =
        deadlineClock.schedule(TokenStorage::kCredentialStoreTimeLimit, [answer]() mutable {
            answer.complete({CredentialResult::failure(u"no answer within %1 s"_s.arg(
                                 TokenStorage::kCredentialStoreTimeLimit.count())),
                             true});
        });
    Answer result = co_await answer;
    if (*clockAlive) {
        deadlineClock.cancel(deadline);
    }
    co_return result;
}

QCoro::Task<Answer> readWithin(CredentialStore &store, QString key)
{
    auto answering = withinTimeLimit(store.read(key));
    co_return co_await answering;
}

QCoro::Task<Answer> writeWithin(CredentialStore &store, QString key, QString value)
{
    auto answering = withinTimeLimit(store.write(key, value));
    co_return co_await answering;
}

QCoro::Task<> writeSecure(QString key, QString value)
{
    Answer answer{CredentialResult::failure(notAvailableError(Component::CredentialStore))};
    if (CredentialStore *store = platform().find<CredentialStore>()) {
        auto writeTask = writeWithin(*store, key, value);
        answer = co_await writeTask;
    }
    if (!answer.result.ok()) {
        log(kTokenStorageArea, u"secure write failed (%1): %2"_s.arg(key, answer.result.error));
        // The value lives on in memory for this run only: the user should know the next start
        // will ask for the sign-in again.
        UserNotices::instance().post(UserNotice::CredentialsNotKept);
    }
}

// Moves one plain preference value into the credential store. Gives the error, empty on success or
// when there was nothing to move.
QCoro::Task<QString> migrateKey(QString plainKey, QString secureKey)
{
    PreferenceStore *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        co_return QString();
    }
    const QString plain = prefs->getString(plainKey).valueOr(QString());
    if (plain.isEmpty()) {
        co_return QString();
    }
    CredentialStore *store = platform().find<CredentialStore>();
    if (!store) {
        co_return u"%1: %2"_s.arg(plainKey, notAvailableError(Component::CredentialStore));
    }
    auto readTask = readWithin(*store, secureKey);
    const CredentialResult existing = (co_await readTask).result;
    if (!existing.ok()) {
        co_return u"%1: %2"_s.arg(plainKey, existing.error);
    }
    if (existing.value.value_or(QString()).isEmpty()) {
        auto writeTask = writeWithin(*store, secureKey, plain);
        const CredentialResult written = (co_await writeTask).result;
        if (!written.ok()) {
            co_return u"%1: %2"_s.arg(plainKey, written.error);
        }
    }
    auto removeTask = prefs->remove(plainKey);
    if (!co_await removeTask) {
        co_return u"%1: the preference store could not remove the plain copy"_s.arg(plainKey);
    }
    co_return QString();
}

// The prefetched start-up read, until the restore takes it: the token, or the failure the read
// threw, which the restore meets as if it had read itself.
struct StoredTokenRead {
    std::optional<QString> token;
    std::optional<std::string> failure;
};

std::optional<PendingResult<StoredTokenRead>> &prefetchedToken()
{
    static std::optional<PendingResult<StoredTokenRead>> pending;
    return pending;
}

QCoro::Task<std::optional<QString>> migrateThenRead()
{
    QCoro::Task<> migrating = TokenStorage::migrateFromPreferences();
    co_await migrating;
    QCoro::Task<std::optional<QString>> reading = TokenStorage::getToken();
    co_return co_await reading;
}

QCoro::Task<> fillPrefetch(PendingResult<StoredTokenRead> result)
{
    StoredTokenRead read;
    try {
        QCoro::Task<std::optional<QString>> reading = migrateThenRead();
        read.token = co_await reading;
    } catch (const std::exception &e) {
        read.failure = e.what();
    } catch (...) {
        read.failure = "unknown error";
    }
    result.complete(std::move(read));
}

} // namespace

void TokenStorage::prefetchStoredToken()
{
    if (prefetchedToken()) {
        return;
    }
    PendingResult<StoredTokenRead> result;
    prefetchedToken() = result;
    spawn(kTokenStorageArea, fillPrefetch(result));
}

QCoro::Task<std::optional<QString>> TokenStorage::takeStoredToken()
{
    if (std::optional<PendingResult<StoredTokenRead>> pending =
            std::exchange(prefetchedToken(), std::nullopt)) {
        StoredTokenRead read = co_await *pending;
        if (read.failure) {
            throw std::runtime_error(*read.failure);
        }
        co_return read.token;
    }
    QCoro::Task<std::optional<QString>> reading = migrateThenRead();
    co_return co_await reading;
}

QCoro::Task<> TokenStorage::saveToken(QString token)
{
    auto writeSecureTask = writeSecure(tokenStorageText(kTokenKey), token);
    co_await writeSecureTask;
}

QCoro::Task<> TokenStorage::saveUserId(QString userId)
{
    auto writeSecureTask = writeSecure(tokenStorageText(kUserIdKey), userId);
    co_await writeSecureTask;
}

QCoro::Task<std::optional<QString>> TokenStorage::getToken()
{
    Answer answer{CredentialResult::failure(notAvailableError(Component::CredentialStore))};
    if (CredentialStore *store = platform().find<CredentialStore>()) {
        auto readTask = readWithin(*store, tokenStorageText(kTokenKey));
        answer = co_await readTask;
    }
    const CredentialResult &result = answer.result;
    if (!result.ok()) {
        log(kTokenStorageArea,
            u"secure read failed (%1): %2"_s.arg(tokenStorageText(kTokenKey), result.error));
        // Signed out from here on; the user hears why (a keyring that may answer once unlocked, or
        // none that can keep a sign-in at all).
        UserNotices::instance().post(answer.timedOut ? UserNotice::CredentialStoreTimedOut
                                                     : UserNotice::CredentialsNotKept);
        co_return std::nullopt;
    }
    if (!result.value || result.value->isEmpty()) {
        co_return std::nullopt;
    }
    co_return result.value;
}

QCoro::Task<bool> TokenStorage::clear()
{
    if (CredentialStore *store = platform().find<CredentialStore>()) {
        for (const char *key : {kTokenKey, kUserIdKey}) {
            auto removeTask = withinTimeLimit(store->remove(tokenStorageText(key)));
            const CredentialResult removed = (co_await removeTask).result;
            if (!removed.ok()) {
                log(kTokenStorageArea, u"secure delete failed: "_s + removed.error);
            }
        }
    } else {
        log(kTokenStorageArea, u"secure delete failed: "_s + notAvailableError(Component::CredentialStore));
    }

    PreferenceStore *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        co_return false;
    }
    bool ok = true;
    for (const char *key : {kFallbackTokenKey, kFallbackUserIdKey, kMomentsReadMarkKey, kRecentEmojisKey}) {
        auto removeTask2 = prefs->remove(tokenStorageText(key));
        ok = co_await removeTask2 && ok;
    }
    co_return ok;
}

QCoro::Task<> TokenStorage::migrateFromPreferences()
{
    QStringList errors;
    // The fallback copy goes after the plain token: whichever is moved first fills the store, and
    // the other is then only removed.
    const std::pair<const char *, const char *> moves[] = {
        {kPlainTokenKey, kTokenKey},
        {kPlainUserIdKey, kUserIdKey},
        {kFallbackTokenKey, kTokenKey},
    };
    for (const auto &[plainKey, secureKey] : moves) {
        auto migrateKeyTask = migrateKey(tokenStorageText(plainKey), tokenStorageText(secureKey));
        const QString error = co_await migrateKeyTask;
        if (!error.isEmpty()) {
            errors.append(error);
        }
    }
    if (!errors.isEmpty()) {
        log(kTokenStorageArea, u"Migration error: "_s + errors.join(u"; "_s));
    }
}

} // namespace nimbrel
