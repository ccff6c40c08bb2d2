#pragma once

#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace nimbrel {

// The outcome of a credential store call: an error text when it failed (never a stored value),
// and for reads the value found, none when the key holds nothing.
struct CredentialResult {
    std::optional<QString> value;
    QString error;

    bool ok() const { return error.isEmpty(); }
    static CredentialResult failure(QString why) { return {std::nullopt, std::move(why)}; }
};

// The platform's secure store for secrets (the sign-in token and the user id): one text value per
// key, kept for the device's user across restarts and never written in the clear. Every call is
// asynchronous; none blocks the GUI thread, and none throws.
class CredentialStore : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::CredentialStore;
    using NativeService::NativeService;

    virtual QCoro::Task<CredentialResult> read(const QString &key) = 0;
    virtual QCoro::Task<CredentialResult> write(const QString &key, const QString &value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<CredentialResult> remove(const QString &key) = 0;
};

} // namespace nimbrel
