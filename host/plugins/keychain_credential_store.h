#pragma once

#include <core/platform/credential_store.h>

namespace nimbrel::host {

// The credential store on the desktop's Secret Service (through QtKeychain: libsecret, the GNOME
// keyring or KWallet). Values go only there: the insecure plain-file fallback of QtKeychain stays
// off, so without a keyring every call fails and callers keep the value in memory.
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

private:
    QString m_serviceName;
};

} // namespace nimbrel::host
