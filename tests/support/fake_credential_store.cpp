/*
 * Keeps credentials in a hash and can answer late or with a failure. read(), write() and remove()
 * take the same path: copy the arguments, record the call, wait while hang is set, then check
 * their failure flag and only after that touch the hash.
 */
#include "support/fake_credential_store.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel::test {

void FakeCredentialStore::answerWaitingCalls()
{
    hang = false;
    // A fresh result takes the member's place before the old one completes, so a later hang waits
    // anew instead of finding an answer already given.
    std::exchange(m_answer, PendingResult<bool>()).complete(true);
}

QCoro::Task<> FakeCredentialStore::waitWhileHanging()
{
    if (hang) {
        const PendingResult<bool> answer = m_answer;
        co_await answer;
    }
}

// The caller's texts may be gone once a hanging call resumes: each call keeps its own copies.
QCoro::Task<CredentialResult> FakeCredentialStore::read(const QString &keyRef)
{
    const QString key = keyRef;
    calls.append(u"read "_s + key);
    auto waiting = waitWhileHanging();
    co_await waiting;
    // Checked after the wait, so a test can still change the outcome of a waiting call.
    if (failReads) {
        co_return CredentialResult::failure(u"the keyring is locked"_s);
    }
    if (const auto it = values.constFind(key); it != values.cend()) {
        co_return CredentialResult{*it, {}};
    }
    co_return CredentialResult{};
}

QCoro::Task<CredentialResult> FakeCredentialStore::write(const QString &keyRef, const QString &valueRef)
{
    const QString key = keyRef;
    const QString value = valueRef;
    calls.append(u"write "_s + key);
    auto waiting = waitWhileHanging();
    co_await waiting;
    if (failWrites) {
        co_return CredentialResult::failure(u"the keyring is locked"_s);
    }
    values.insert(key, value);
    co_return CredentialResult{};
}

QCoro::Task<CredentialResult> FakeCredentialStore::remove(const QString &keyRef)
{
    const QString key = keyRef;
    calls.append(u"remove "_s + key);
    auto waiting = waitWhileHanging();
    co_await waiting;
    if (failRemoves) {
        co_return CredentialResult::failure(u"the keyring is locked"_s);
    }
    values.remove(key);
    co_return CredentialResult{};
}

} // namespace nimbrel::test
