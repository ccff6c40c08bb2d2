#pragma once

#include <core/platform/credential_store.h>

#include <functional>

namespace QKeychain {
class Job;
} // namespace QKeychain

namespace nimbrel::host {

// The credential store on the desktop's Secret Service (through QtKeychain: libsecret, the GNOME
// keyring or KWallet). Values go only there: the insecure plain-file fallback of QtKeychain stays
// off, so without a keyring every call fails and callers keep the value in memory.
//
// The keyring's calls (a D-Bus session, a key exchange, a lookup: tens of milliseconds on a first
// call) run on one thread of the process, in the order they were made, so that a read at start-up goes
// on while the window comes up instead of waiting for the event loop between its steps.
class KeychainCredentialStore final : public CredentialStore {
    Q_OBJECT
public:
    static constexpr const char *kDefaultServiceName = "Nimbrel";

    // `serviceName` groups the items in the keyring (tests use their own).
    explicit KeychainCredentialStore(QString serviceName = QString::fromLatin1(kDefaultServiceName));

    QCoro::Task<CredentialResult> read(const QString &key) override;
    QCoro::Task<CredentialResult> write(const QString &key, const QString &value) override;
    QCoro::Task<CredentialResult> remove(const QString &key) override;

    const QString &serviceName() const { return m_serviceName; }

    // What a finished keychain job left: its error code and text, and the value read.
    struct Outcome {
        int error = 0;
        QString errorText;
        QString value;
    };

private:
    using JobFactory = std::function<QKeychain::Job *(const QString &service, const QString &key)>;
    QCoro::Task<Outcome> runOnKeyringThread(QString key, JobFactory makeJob);

    QString m_serviceName;
};

} // namespace nimbrel::host
