/*
 * Keeps the user's privacy choices in step between the notifier state, the device's preference
 * store and the server. Creating the provider starts a load that restores the stored record and
 * then asks the server for friend verification; a later sign-in repeats just the server part. The
 * public update methods copy the current state, change one member and hand the result to update(),
 * which publishes it, stores it, sends it and takes it back when the server refuses. A change
 * counter per field, shared by update() and loadFromServer(), decides whether a late answer may
 * still touch the state.
 */
#include "features/settings/providers/privacy_settings_provider.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kPrivacySettingsProviderArea = u"PrivacySettings";
const QString kPrivacyPath = u"/user/privacy"_s;

// Reads one key into `out`; false when the key holds a value of another type.
template <typename T> bool readInto(const PrefRead<T> &read, T &out)
{
    if (read.wrongType) {
        return false;
    }
    // An absent key leaves `out` as it was and still counts as success, so the default of
    // PrivacySettings stands.
    if (read.value) {
        out = *read.value;
    }
    return true;
}

// A text or a bool under its key; nothing without a preference store.
QCoro::Task<> storeValue(const char *key, Json value)
{
    auto *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        co_return;
    }
    const QString name = QString::fromLatin1(key);
    // The JSON type picks the setter: a bool goes to setBool, anything else is read as text.
    QCoro::Task<bool> writing = value.is_boolean() ? prefs->setBool(name, value.get<bool>())
                                                   : prefs->setString(name, value.get<QString>());
    co_await writing;
}

} // namespace

const Provider<PrivacySettingsService> privacySettingsProvider(
    [](Ref &ref) {
        auto service = std::make_unique<PrivacySettingsService>(ref.watch(apiClientProvider));
        // The listener may run after the service is gone, so it holds a guarded pointer instead of
        // a raw one.
        const QPointer<PrivacySettingsService> self(service.get());
        // The store outlives sign-out: each account's own switch is read again when it signs in.
        ref.listen(authServiceProvider,
                   [self](const std::optional<AuthState> &previous, const AuthState &next) {
                       // Only the step from signed out to signed in triggers a read; a further
                       // change of an already authenticated state does not. A missing previous
                       // state counts as signed out.
                       const bool was = previous && previous->isAuthenticated();
                       if (self && next.isAuthenticated() && !was) {
                           spawn(kPrivacySettingsProviderArea, self->loadFromServer());
                       }
                   });
        // A QCoro task runs at once up to its first suspension, and load() reads the store before
        // it awaits anything, so the stored values are in the state before the service is handed
        // out.
        spawn(kPrivacySettingsProviderArea, service->load());
        return service;
    },
    "privacySettings");

PrivacySettingsService::PrivacySettingsService(ApiClient &api)
    : m_api(&api)
{
}

QCoro::Task<> PrivacySettingsService::load()
{
    if (const auto *prefs = platform().find<PreferenceStore>()) {
        PrivacySettings stored;
        // The reads go into a local record and the chain stops at the first mismatch, so the state
        // takes the whole record or nothing. A text under kAppLockKey, for example, also discards
        // the three visibility values read before it.
        const bool ok =
            readInto(prefs->getString(QString::fromLatin1(kLastSeenKey)), stored.lastSeenVisibility) &&
            readInto(prefs->getString(QString::fromLatin1(kPhoneKey)), stored.phoneVisibility) &&
            readInto(prefs->getString(QString::fromLatin1(kGroupsKey)), stored.groupInvitePermission) &&
            readInto(prefs->getBool(QString::fromLatin1(kTwoStepKey)), stored.twoStepVerification) &&
            readInto(prefs->getBool(QString::fromLatin1(kBiometricKey)), stored.biometricUnlock) &&
            readInto(prefs->getBool(QString::fromLatin1(kAppLockKey)), stored.appLock) &&
            readInto(prefs->getString(QString::fromLatin1(kAutoLockKey)), stored.autoLock) &&
            readInto(prefs->getString(QString::fromLatin1(kAutoDeleteKey)), stored.autoDeleteAccount) &&
            readInto(prefs->getBool(QString::fromLatin1(kFriendVerificationKey)), stored.friendVerification);
        if (ok) {
            setState(stored);
        } else {
            log(kPrivacySettingsProviderArea, u"Error loading: a key holds a value of another type"_s);
        }
    } else {
        log(kPrivacySettingsProviderArea, u"Error loading: no preference store"_s);
    }
    // Runs after a failed restore as well, since the server's answer does not depend on the store.
    QCoro::Task<> server = loadFromServer();
    co_await server;
}

QCoro::Task<> PrivacySettingsService::loadFromServer()
{
    if (!m_api || isDisposed()) {
        co_return;
    }
    // Taken before the request leaves and compared when the reply arrives: if it was 2 and the
    // user moves the switch meanwhile, it is 3 and the reply is dropped.
    const quint64 changes = m_changes[int(Field::FriendVerification)];
    const QPointer<PrivacySettingsService> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->get(kPrivacyPath);
    const ApiResponse<Json> reply = co_await request;
    // The service may have been destroyed during the await, so `self` is tested before any member
    // is used. A successful reply without a JSON object ends here too, but without a log line.
    if (!self || isDisposed() || !reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        if (self && !reply.isSuccess()) {
            log(kPrivacySettingsProviderArea, u"Load from server error: code %1"_s.arg(reply.code));
        }
        co_return;
    }
    if (changes != m_changes[int(Field::FriendVerification)]) {
        // The user moved the switch while the server was asked: the newer choice stands.
        co_return;
    }
    const auto it = reply.data->find("friend_verification");
    // A value equal to the current one ends here, so listeners are not notified and the store is
    // not written.
    if (it == reply.data->end() || !it->is_boolean() || it->get<bool>() == state().friendVerification) {
        co_return;
    }
    const bool value = it->get<bool>();
    // Copied after the await, so changes made to other fields during the request are kept.
    PrivacySettings next = state();
    next.friendVerification = value;
    setState(next);
    if (auto *prefs = platform().find<PreferenceStore>()) {
        QCoro::Task<bool> writing = prefs->setBool(QString::fromLatin1(kFriendVerificationKey), value);
        // Nothing after this await touches the service, so no further check of `self` is needed.
        co_await writing;
    }
}

QCoro::Task<PrivacyUpdate> PrivacySettingsService::updateLastSeenVisibility(QString value)
{
    // Copy, change and publication happen without a suspension between them, because update() runs
    // at once up to its first await. Two updates in a row therefore build on each other and
    // neither loses the other's field.
    PrivacySettings next = state();
    next.lastSeenVisibility = std::move(value);
    return update(Field::LastSeen, std::move(next));
}

QCoro::Task<PrivacyUpdate> PrivacySettingsService::updatePhoneVisibility(QString value)
{
    PrivacySettings next = state();
    next.phoneVisibility = std::move(value);
    return update(Field::Phone, std::move(next));
}

QCoro::Task<PrivacyUpdate> PrivacySettingsService::updateGroupInvitePermission(QString value)
{
    PrivacySettings next = state();
    next.groupInvitePermission = std::move(value);
    return update(Field::Groups, std::move(next));
}

QCoro::Task<PrivacyUpdate> PrivacySettingsService::updateAutoDeleteAccount(QString value)
{
    PrivacySettings next = state();
    next.autoDeleteAccount = std::move(value);
    return update(Field::AutoDelete, std::move(next));
}

QCoro::Task<PrivacyUpdate> PrivacySettingsService::updateFriendVerification(bool value)
{
    PrivacySettings next = state();
    next.friendVerification = value;
    // The field must name the member changed above: update() uses it to pick what is stored, sent
    // and restored.
    return update(Field::FriendVerification, std::move(next));
}

// Publishes first, then stores, then sends, so the page reacts without waiting for the server.
// When the service or the client disappears on the way, the result is a default one: not accepted,
// with an empty message.
QCoro::Task<PrivacyUpdate> PrivacySettingsService::update(Field field, PrivacySettings next)
{
    struct Member {
        const char *key;
        const char *wire;
    };
    // Indexed by int(field), so the rows must stay in the order of the Field enumerators.
    // m_changes is indexed the same way and needs an element for each of them.
    static constexpr Member kMembers[] = {
        {kLastSeenKey, "last_seen_visibility"},          {kPhoneKey, "phone_visibility"},
        {kGroupsKey, "group_invite_permission"},         {kAutoDeleteKey, "auto_delete_account"},
        {kFriendVerificationKey, "friend_verification"},
    };
    const Member member = kMembers[int(field)];
    // Serves both the new value and the old one. An enumerator without a case of its own would end
    // at the return below and be treated as friend verification.
    const auto valueOf = [field](const PrivacySettings &s) -> Json {
        switch (field) {
        case Field::LastSeen:
            return s.lastSeenVisibility;
        case Field::Phone:
            return s.phoneVisibility;
        case Field::Groups:
            return s.groupInvitePermission;
        case Field::AutoDelete:
            return s.autoDeleteAccount;
        case Field::FriendVerification:
            break;
        }
        return s.friendVerification;
    };

    const PrivacySettings previous = state();
    // Raised before the state is published and before the first await, so a server read already
    // under way sees that its answer is outdated. The number also identifies this update when its
    // own reply arrives.
    const quint64 change = ++m_changes[int(field)];
    // Must be read before `next` is moved into the state.
    const Json value = valueOf(next);
    setState(std::move(next));
    // Either await below may outlive the service. The locals live in the coroutine frame and stay
    // usable, but members need this check first.
    const QPointer<PrivacySettingsService> self(this);
    QCoro::Task<> storing = storeValue(member.key, value);
    co_await storing;
    if (!self || !m_api) {
        co_return {};
    }
    Json body = Json::object();
    // One member per request, for example {"phone_visibility": "无"}, so the other settings are not
    // sent along.
    body[member.wire] = value;
    QCoro::Task<ApiResponse<Json>> request = m_api->put(kPrivacyPath, std::move(body));
    const ApiResponse<Json> reply = co_await request;
    if (!self) {
        co_return {};
    }
    if (reply.isSuccess()) {
        co_return PrivacyUpdate{.accepted = true};
    }
    log(kPrivacySettingsProviderArea, u"Sync error: code %1"_s.arg(reply.code));
    // The server's text is shown unless it is missing or empty or the code is -1. The dereference
    // is reached only with a non-empty message. The qualified nimbrel::tr is needed because a
    // plain tr would find the one QObject brings into the class.
    const QString message = reply.message.value_or(QString()).isEmpty() || reply.code == -1
                                ? nimbrel::tr(u"st_operation_failed_retry"_s)
                                : *reply.message;
    // With two quick changes of one field, A to B (change 4) and B to C (change 5), a refusal of
    // the first finds 4 against 5 and leaves C alone. The caller still gets the refusal and its
    // message.
    if (change == m_changes[int(field)] && !isDisposed()) {
        // Nothing newer was chosen: the server keeps the old value, so the device does too.
        PrivacySettings restored = state();
        const Json old = valueOf(previous);
        // Only this member goes back, on top of the current state; putting back the whole of
        // `previous` would undo other fields changed during the request.
        switch (field) {
        case Field::LastSeen:
            restored.lastSeenVisibility = previous.lastSeenVisibility;
            break;
        case Field::Phone:
            restored.phoneVisibility = previous.phoneVisibility;
            break;
        case Field::Groups:
            restored.groupInvitePermission = previous.groupInvitePermission;
            break;
        case Field::AutoDelete:
            restored.autoDeleteAccount = previous.autoDeleteAccount;
            break;
        case Field::FriendVerification:
            restored.friendVerification = previous.friendVerification;
            break;
        }
        setState(restored);
        // The store already holds the refused value, and without this write the next load would
        // bring it back.
        QCoro::Task<> restoring = storeValue(member.key, old);
        co_await restoring;
    }
    co_return PrivacyUpdate{.accepted = false, .message = message};
}

QString PrivacySettingsService::valueLabel(const QString &value)
{
    // The table holds message keys, not translated texts, so it can be built once while the
    // translation is looked up on each call. Two stored texts, "无" and "没有人", share one label.
    static const QHash<QString, QString> kLabels = {
        {u"所有人"_s, u"st_privacy_everyone"_s},  {u"联系人"_s, u"st_privacy_contacts"_s},
        {u"无"_s, u"st_privacy_nobody"_s},        {u"没有人"_s, u"st_privacy_nobody"_s},
        {u"立即"_s, u"st_lock_immediately"_s},    {u"1 分钟"_s, u"st_lock_1_minute"_s},
        {u"5 分钟"_s, u"st_lock_5_minutes"_s},    {u"1 小时"_s, u"st_lock_1_hour"_s},
        {u"5 小时"_s, u"st_lock_5_hours"_s},      {u"1 个月"_s, u"st_period_1_month"_s},
        {u"3 个月"_s, u"st_period_3_months"_s},   {u"6 个月"_s, u"st_period_6_months"_s},
        {u"12 个月"_s, u"st_period_12_months"_s},
    };
    const auto it = kLabels.constFind(value);
    return it == kLabels.cend() ? value : nimbrel::tr(*it);
}

} // namespace nimbrel
