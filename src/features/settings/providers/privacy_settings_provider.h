#pragma once

// The user's privacy choices on this device: who sees the online status and the phone number, who
// may add the user to groups, friend verification, and the inactivity period before the account is
// deleted. Restored from the preference store when first read, then friend verification is taken
// from the server (again at every sign-in: the store belongs to the device, not to the account).
//
//   m_privacy = providerContainer().watch(privacySettingsProvider, [this] { showValues(); });
//   const PrivacyUpdate result = co_await m_privacy->updatePhoneVisibility(kPrivacyNobody);
//   if (!result.accepted) { showSnack(result.message); }   // the old value is back already
//
// Values travel and are stored as the server's display texts ("所有人", "6 个月").

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QPointer>
#include <QString>

namespace nimbrel {

class ApiClient;

inline const QString kPrivacyEveryone = QStringLiteral("所有人");
inline const QString kPrivacyContacts = QStringLiteral("联系人");
inline const QString kPrivacyNobody = QStringLiteral("无");

struct PrivacySettings {
    QString lastSeenVisibility = kPrivacyEveryone;
    QString phoneVisibility = kPrivacyContacts;
    QString groupInvitePermission = kPrivacyEveryone;
    // Restored and kept only: nothing shows, changes or sends them.
    bool twoStepVerification = false;
    bool biometricUnlock = false;
    bool appLock = false;
    QString autoLock = QStringLiteral("立即");
    QString autoDeleteAccount = QStringLiteral("6 个月");
    bool friendVerification = true;

    bool operator==(const PrivacySettings &) const = default;
};

// How an update ended: accepted by the server, or refused (the previous value restored) with the
// text to show.
struct PrivacyUpdate {
    bool accepted = false;
    QString message;
};

class PrivacySettingsService : public Notifier<PrivacySettings> {
    Q_OBJECT
public:
    // Preference keys, the same for every user.
    static constexpr const char *kLastSeenKey = "privacy_last_seen";
    static constexpr const char *kPhoneKey = "privacy_phone";
    static constexpr const char *kGroupsKey = "privacy_groups";
    static constexpr const char *kTwoStepKey = "privacy_two_step";
    static constexpr const char *kBiometricKey = "privacy_biometric";
    static constexpr const char *kAppLockKey = "privacy_app_lock";
    static constexpr const char *kAutoLockKey = "privacy_auto_lock";
    static constexpr const char *kAutoDeleteKey = "privacy_auto_delete";
    static constexpr const char *kFriendVerificationKey = "privacy_friend_verification";

    explicit PrivacySettingsService(ApiClient &api);

    // The stored record (defaults when a key holds a value of the wrong type), then the server's
    // friend verification.
    QCoro::Task<> load();
    // GET "/user/privacy": adopts "friend_verification" when it is a JSON boolean, unless the switch
    // was moved after the request left.
    QCoro::Task<> loadFromServer();

    // Each sets the state at once, stores it and sends PUT "/user/privacy" with one member; a
    // refusal or failure restores the previous value (unless it changed again meanwhile).
    QCoro::Task<PrivacyUpdate> updateLastSeenVisibility(QString value);
    QCoro::Task<PrivacyUpdate> updatePhoneVisibility(QString value);
    QCoro::Task<PrivacyUpdate> updateGroupInvitePermission(QString value);
    QCoro::Task<PrivacyUpdate> updateAutoDeleteAccount(QString value);
    QCoro::Task<PrivacyUpdate> updateFriendVerification(bool value);

    // The text shown for a stored value; a value outside the table is shown as it is.
    static QString valueLabel(const QString &value);

private:
    enum class Field { LastSeen, Phone, Groups, AutoDelete, FriendVerification };

    QCoro::Task<PrivacyUpdate> update(Field field, PrivacySettings next);

    QPointer<ApiClient> m_api;
    // Raised by every update of a field, so that an older answer or server read leaves it alone.
    quint64 m_changes[5] = {};
};

extern const Provider<PrivacySettingsService> privacySettingsProvider;

} // namespace nimbrel
