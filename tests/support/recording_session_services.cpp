/*
 * Stands in for the session services by logging a text entry per call and removing names from a
 * set that represents account data. Service calls and reset closures go through record() before
 * they touch the set, so onCall sees the data as it was before that step. The reset names drive
 * both the closures and the seeding, which keeps the two in step.
 */
#include "support/recording_session_services.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace nimbrel::test {

const QStringList RecordingSessionServices::kResetNames = {
    u"messageList"_s, u"pinnedMessages"_s, u"chatDetail"_s, u"chatList"_s,
    u"contactList"_s, u"wallet"_s,         u"moments"_s,
};

void RecordingSessionServices::record(const QString &entry)
{
    // Append before the hook runs, so the hook finds its entry already last in calls.
    calls.append(entry);
    if (onCall) {
        onCall(entry);
    }
}

void RecordingSessionServices::prefetchAvatar(const QString &url)
{
    record(u"prefetchAvatar:"_s + url);
}

void RecordingSessionServices::removeAvatar(const QString &url)
{
    record(u"removeAvatar:"_s + url);
}

QCoro::Task<> RecordingSessionServices::endActiveCall(QString reason)
{
    record(u"endActiveCall:"_s + reason);
    co_return;
}

QCoro::Task<> RecordingSessionServices::cancelDesktopNotifications()
{
    record(u"cancelDesktopNotifications"_s);
    co_return;
}

QCoro::Task<> RecordingSessionServices::clearPushToken()
{
    record(u"clearPushToken"_s);
    co_return;
}

QCoro::Task<> RecordingSessionServices::disconnectWebSocket()
{
    record(u"disconnectWebSocket"_s);
    accountData.remove(u"webSocket"_s);
    co_return;
}

QList<SessionServices::FeatureReset> RecordingSessionServices::featureResets()
{
    QList<FeatureReset> resets;
    for (const QString &name : kResetNames) {
        // The closure copies name because it runs after this loop has ended. A failing reset is
        // logged, then throws before its data is removed.
        resets.append({name, [this, name] {
                           record(u"reset:"_s + name);
                           if (name == failingReset) {
                               throw std::runtime_error("reset refused");
                           }
                           accountData.remove(name);
                       }});
    }
    return resets;
}

QCoro::Task<bool> RecordingSessionServices::wipeLocalStore()
{
    record(u"wipeLocalStore"_s);
    // A failed wipe is still logged, and localStore stays in accountData.
    if (wipeFails) {
        co_return false;
    }
    accountData.remove(u"localStore"_s);
    co_return true;
}

void RecordingSessionServices::endAccountSession()
{
    record(u"endAccountSession"_s);
}

QCoro::Task<> RecordingSessionServices::clearImageCaches()
{
    record(u"clearImageCaches"_s);
    accountData.remove(u"imageCaches"_s);
    co_return;
}

void RecordingSessionServices::seedAccountData()
{
    // Assigning drops leftovers of an earlier run; seven reset names and three more make ten
    // entries.
    accountData = QSet<QString>(kResetNames.cbegin(), kResetNames.cend());
    accountData.unite({u"webSocket"_s, u"localStore"_s, u"imageCaches"_s});
}

} // namespace nimbrel::test
