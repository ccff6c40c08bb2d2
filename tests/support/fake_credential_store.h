#pragma once

#include <core/platform/credential_store.h>
#include <core/utils/pending_result.h>

#include <QHash>
#include <QStringList>

namespace nimbrel::test {

// An in-memory credential store. Each operation can be made to fail, or to wait without answering
// (a keyring showing a password prompt nobody answers) until answerWaitingCalls(), and every call
// is recorded (operation and key, never the value).
class FakeCredentialStore final : public CredentialStore {
    Q_OBJECT
public:
    FakeCredentialStore()
        : CredentialStore(Component::CredentialStore)
    {
    }

    QCoro::Task<CredentialResult> read(const QString &key) override;
    QCoro::Task<CredentialResult> write(const QString &key, const QString &value) override;
    QCoro::Task<CredentialResult> remove(const QString &key) override;

    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    bool hang = false;
    // Lets the calls that wait because of `hang` go on.
    void answerWaitingCalls();
    QStringList calls; // "read auth_token", "write user_id", ...

private:
    QCoro::Task<> waitWhileHanging();

    PendingResult<bool> m_answer;
};

} // namespace nimbrel::test
