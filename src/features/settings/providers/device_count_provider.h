#pragma once

// How many devices are signed in with the account, for the settings screens:
//
//   m_count = providerContainer().watch(deviceCountProvider, [this] { showCount(); });
//   const DeviceCountState &state = m_count->state();
//   label->setText(state.isLoading() ? u"..."_s : QString::number(state.value.value_or(1)));
//
// Counted when first read, again whenever the WebSocket becomes connected or stops being connected,
// on a new REST client and on invalidation; reload() counts again keeping the last value readable.
// It belongs to the account session: the next account starts from a fresh count.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/json_fwd.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace nimbrel {

class ApiClient;
class Ref;

struct DeviceCountState {
    enum class Phase { Loading, Ready, Failed };
    Phase phase = Phase::Loading;
    // The last count that arrived; kept while a new count loads and after a failure.
    std::optional<int> value;
    QString error; // Failed: the reply's message

    bool isLoading() const { return phase == Phase::Loading; }
    // What the screens show: the count, or 1 once a count failed.
    int shownCount() const { return phase == Phase::Ready && value ? *value : 1; }

    bool operator==(const DeviceCountState &) const = default;
};

class DeviceCountNotifier : public Notifier<DeviceCountState> {
    Q_OBJECT
public:
    explicit DeviceCountNotifier(ApiClient &api);

    // GET "/user/devices": loading (the last value kept), then the count or the failure. An answer
    // to an older request than the newest is dropped.
    QCoro::Task<> reload();

    // The count of a reply's data: the length of "devices" (absent counts as empty), at least 1;
    // none when "devices" is not a list.
    static std::optional<int> countOf(const Json &data);

private:
    QPointer<ApiClient> m_api;
    quint64 m_generation = 0;
};

extern const Provider<DeviceCountNotifier> deviceCountProvider;

} // namespace nimbrel
