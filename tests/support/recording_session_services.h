#pragma once

#include <core/services/api/session_services.h>

#include <QSet>
#include <QStringList>

#include <functional>

namespace nimbrel::test {

// Session services that write down every call in order ("endActiveCall:logout",
// "reset:chatList", "wipeLocalStore", ...) and keep a stand-in of an account's data, which the
// resets, the wipe and the cache clearing remove.
class RecordingSessionServices : public SessionServices {
public:
    // The feature state resets, in the order the sign-in state must run them.
    static const QStringList kResetNames;

    QStringList calls;
    // Called with each entry as it is written, so a test can look at the world at that moment.
    std::function<void(const QString &entry)> onCall;
    // The reset of this name throws.
    QString failingReset;
    bool wipeFails = false;
    // Stand-ins of an account's data: what each reset, the wipe and the cache clearing removes.
    QSet<QString> accountData;

    void prefetchAvatar(const QString &url) override;
    void removeAvatar(const QString &url) override;
    QCoro::Task<> endActiveCall(QString reason) override;
    QCoro::Task<> cancelDesktopNotifications() override;
    QCoro::Task<> clearPushToken() override;
    QCoro::Task<> disconnectWebSocket() override;
    QList<FeatureReset> featureResets() override;
    QCoro::Task<bool> wipeLocalStore() override;
    void endAccountSession() override;
    QCoro::Task<> clearImageCaches() override;

    // Fills accountData with one entry per place an account's data lives.
    void seedAccountData();

private:
    void record(const QString &entry);
};

} // namespace nimbrel::test
