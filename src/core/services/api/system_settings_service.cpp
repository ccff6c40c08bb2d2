/*
 * Answers a request for the settings from the nearest source that has them: memory, then a stored
 * copy, then the server. What a later source yields is copied back into the earlier ones, so one
 * successful call spares the next ones the work. The providers put this behind AsyncValue, which
 * runs the call on first demand and shares its result, and two of them derive id sets from that
 * shared value. The contact sync stands apart and touches neither copy.
 */
#include "core/services/api/system_settings_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/state/ref.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kSystemSettingsServiceArea = u"SystemSettings";
// Equals 1,800,000 ms. An entry of exactly this age still counts as fresh, since loadFromCache()
// rejects with a strict comparison.
constexpr qint64 kCacheMaxAgeMs = 30 * 60 * 1000;
const QString kSettingsPath = u"/app/settings"_s;
const QString kSyncOfficialContactsPath = u"/user-settings/sync-official-contacts"_s;

PreferenceStore *systemSettingsServicePreferences()
{
    return platform().find<PreferenceStore>();
}

QSet<QString> toSet(const QStringList &ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

// Takes the pointer by value so that the coroutine keeps its own copy; a service destroyed before
// the computation starts yields default settings instead of a dangling call.
QCoro::Task<SystemSettings> settingsOf(QPointer<SystemSettingsService> service)
{
    if (!service) {
        co_return SystemSettings{};
    }
    QCoro::Task<SystemSettings> getting = service->getSettings();
    co_return co_await getting;
}

QCoro::Task<QSet<QString>> officialUsersOf(AsyncValue<SystemSettings> &settings)
{
    QCoro::Task<SystemSettings> getting = settings.get();
    const SystemSettings values = co_await getting;
    co_return toSet(values.officialUsers);
}

QCoro::Task<QSet<QString>> officialChatsOf(AsyncValue<SystemSettings> &settings)
{
    QCoro::Task<SystemSettings> getting = settings.get();
    const SystemSettings values = co_await getting;
    // Groups and channels share one set, so an id present in both lists appears once.
    co_return toSet(values.officialGroups + values.officialChannels);
}

} // namespace

const Provider<SystemSettingsService> systemSettingsServiceProvider(
    [](Ref &ref) { return std::make_unique<SystemSettingsService>(ref.watch(apiClientProvider)); },
    "systemSettingsService");

const Provider<AsyncValue<SystemSettings>> systemSettingsProvider(
    [](Ref &ref) {
        const QPointer<SystemSettingsService> service(&ref.watch(systemSettingsServiceProvider));
        return std::make_unique<AsyncValue<SystemSettings>>([service] { return settingsOf(service); });
    },
    "systemSettings");

const Provider<AsyncValue<QSet<QString>>> officialUsersProvider(
    [](Ref &ref) {
        // A plain pointer goes into the lambda, so the settings entry has to outlive the
        // computation that reads it.
        AsyncValue<SystemSettings> *settings = &ref.watch(systemSettingsProvider);
        return std::make_unique<AsyncValue<QSet<QString>>>([settings] { return officialUsersOf(*settings); });
    },
    "officialUsers");

const Provider<AsyncValue<QSet<QString>>> officialChatsProvider(
    [](Ref &ref) {
        AsyncValue<SystemSettings> *settings = &ref.watch(systemSettingsProvider);
        return std::make_unique<AsyncValue<QSet<QString>>>([settings] { return officialChatsOf(*settings); });
    },
    "officialChats");

SystemSettingsService::SystemSettingsService(ApiClient &api, QObject *parent)
    : QObject(parent)
    , m_api(&api)
{
}

QCoro::Task<SystemSettings> SystemSettingsService::getSettings()
{
    if (m_settings) {
        co_return *m_settings;
    }
    if (std::optional<SystemSettings> cached = loadFromCache()) {
        // A stored copy moves into memory and is not aged again: the 30 minutes are checked when
        // it is loaded, not while this service keeps it.
        m_settings = cached;
        co_return *cached;
    }
    if (!m_api) {
        co_return SystemSettings{};
    }
    const QPointer<SystemSettingsService> self(this);
    QCoro::Task<ApiResponse<Json>> fetching = m_api->get(kSettingsPath);
    const ApiResponse<Json> response = co_await fetching;
    // The service may be destroyed while the request runs; members are touched past this point, so
    // the guard comes first.
    if (!self) {
        co_return SystemSettings{};
    }
    if (response.isSuccess() && response.data) {
        QString error;
        if (std::optional<SystemSettings> fetched = response.data->is_object()
                                                        ? SystemSettings::fromJson(*response.data, &error)
                                                        : std::nullopt) {
            m_settings = fetched;
            // Memory is filled before the write, so a failed save still leaves the settings
            // usable. The return below reads the local copy, which stays valid even if the service
            // goes away during the write.
            QCoro::Task<> saving = saveToCache(*fetched);
            co_await saving;
            co_return *fetched;
        }
        log(kSystemSettingsServiceArea,
            u"Error fetching settings: "_s + (error.isEmpty() ? u"\"data\" is not an object"_s : error));
    }
    // Another call may have filled the memory while this one waited, so that result is preferred
    // to the defaults.
    co_return m_settings.value_or(SystemSettings{});
}

std::optional<SystemSettings> SystemSettingsService::loadFromCache() const
{
    const PreferenceStore *prefs = systemSettingsServicePreferences();
    if (!prefs) {
        return std::nullopt;
    }
    // A missing time reads as 0, which makes the age the whole clock value and so far beyond the
    // limit on a real clock.
    const qint64 storedAt = prefs->getInt(QString::fromLatin1(kCacheTimeKey)).valueOr(0);
    const qint64 age = clock().nowMs() - storedAt;
    // A time ahead of the clock (the clock was set back) says nothing about the entry's age.
    if (age < 0 || age > kCacheMaxAgeMs) {
        return std::nullopt;
    }
    const PrefRead<QString> text = prefs->getString(QString::fromLatin1(kCacheKey));
    if (!text.has()) {
        return std::nullopt;
    }
    const std::optional<Json> json = parseJson(text.value->toUtf8());
    QString error;
    std::optional<SystemSettings> settings;
    if (!json) {
        error = u"the cached text is not JSON"_s;
    } else if (!json->is_object()) {
        error = u"the cached text is not an object"_s;
    } else {
        settings = SystemSettings::fromJson(*json, &error);
    }
    if (!settings) {
        log(kSystemSettingsServiceArea, u"Error loading from cache: "_s + error);
    }
    return settings;
}

// Writes the text first and its time second. If the text fails, the time is left alone, so older
// text does not look fresh; if the time fails, the new text sits under the older time and expires
// sooner.
QCoro::Task<> SystemSettingsService::saveToCache(SystemSettings settings)
{
    PreferenceStore *prefs = systemSettingsServicePreferences();
    if (!prefs) {
        log(kSystemSettingsServiceArea, u"Error saving to cache: the preference store is not available"_s);
        co_return;
    }
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    const QString text = dumpJsonText(settings.toJson());
    QCoro::Task<bool> writingText = prefs->setString(cacheKey, text);
    if (!co_await writingText) {
        log(kSystemSettingsServiceArea, u"Error saving to cache: the settings could not be written"_s);
        co_return;
    }
    const QString timeKey = QString::fromLatin1(kCacheTimeKey);
    const qint64 now = clock().nowMs();
    QCoro::Task<bool> writingTime = prefs->setInt(timeKey, now);
    if (!co_await writingTime) {
        log(kSystemSettingsServiceArea, u"Error saving to cache: the time could not be written"_s);
    }
}

QCoro::Task<qint64> SystemSettingsService::syncOfficialContacts()
{
    if (!m_api) {
        co_return 0;
    }
    QCoro::Task<ApiResponse<Json>> posting = m_api->post(kSyncOfficialContactsPath);
    const ApiResponse<Json> response = co_await posting;
    if (!response.isSuccess() || !response.data) {
        co_return 0;
    }
    if (!response.data->is_object()) {
        log(kSystemSettingsServiceArea, u"Error syncing official contacts: \"data\" is not an object"_s);
        co_return 0;
    }
    // The lookup needs the object check above. An integer 3 gives 3, while a missing key, the text
    // "3" or the fraction 3.0 gives 0.
    const auto added = response.data->find("added");
    co_return added != response.data->end() && added->is_number_integer() ? added->get<qint64>() : 0;
}

} // namespace nimbrel
