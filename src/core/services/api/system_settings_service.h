#pragma once

// The server's system settings, fetched once per run and kept in the preference store for 30
// minutes across restarts; the built-in defaults when neither the cache nor the server answers:
//
//   const SystemSettings settings = co_await ref.read(systemSettingsProvider).get();
//   const QSet<QString> official = co_await ref.read(officialUsersProvider).get();
//
// The service also asks the server to add the official accounts to the user's contacts.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/system_settings.h"
#include "core/state/provider.h"
#include "core/utils/async.h"
#include "core/utils/pending_result.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace nimbrel {

class ApiClient;

class SystemSettingsService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kCacheKey = "system_settings_cache";
    static constexpr const char *kCacheTimeKey = "system_settings_cache_time";

    explicit SystemSettingsService(ApiClient &api, QObject *parent = nullptr);

    // The settings kept in memory, else a fresh cache entry, else the server's ("/app/settings"),
    // else the built-in defaults (which are not kept, so the next call tries again). Never fails.
    QCoro::Task<SystemSettings> getSettings();

    // How many official accounts the server added to the user's contacts; 0 on any failure.
    QCoro::Task<qint64> syncOfficialContacts();

private:
    std::optional<SystemSettings> loadFromCache() const;
    QCoro::Task<> saveToCache(SystemSettings settings);

    QPointer<ApiClient> m_api;
    std::optional<SystemSettings> m_settings;
};

// A value computed once, on the first get(), by an asynchronous function; every caller awaits the
// same result.
template <typename T> class AsyncValue {
public:
    using Compute = std::function<QCoro::Task<T>()>;

    explicit AsyncValue(Compute compute)
        : m_compute(std::move(compute))
    {
    }

    QCoro::Task<T> get()
    {
        if (!m_started) {
            m_started = true;
            spawn(u"SystemSettings", run(m_compute, m_result));
        }
        co_return co_await m_result;
    }

private:
    static QCoro::Task<> run(Compute compute, PendingResult<T> result)
    {
        QCoro::Task<T> computing = compute();
        result.complete(co_await computing);
    }

    Compute m_compute;
    PendingResult<T> m_result;
    bool m_started = false;
};

// One service on the shared REST client, rebuilt when the client entry is.
extern const Provider<SystemSettingsService> systemSettingsServiceProvider;
// getSettings() of that service, computed once.
extern const Provider<AsyncValue<SystemSettings>> systemSettingsProvider;
// The official user ids of the settings.
extern const Provider<AsyncValue<QSet<QString>>> officialUsersProvider;
// The official group ids and channel ids of the settings, in one set.
extern const Provider<AsyncValue<QSet<QString>>> officialChatsProvider;

} // namespace nimbrel
