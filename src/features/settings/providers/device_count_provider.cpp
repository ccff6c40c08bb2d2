/*
 * Counts the account's devices over REST and publishes the result with its loading phase. The
 * provider builds the notifier, starts the first count and starts another when the WebSocket
 * connection comes or goes. Overlapping counts are settled by a generation number, so only the
 * newest request may set the result.
 */
#include "features/settings/providers/device_count_provider.h"

#include "core/services/api/api_client.h"
#include "core/services/api/websocket_provider.h"
#include "core/state/account_session.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDeviceCountProviderArea = u"Devices";
const QString kDeviceCountProviderDevicesPath = u"/user/devices"_s;

} // namespace

const Provider<DeviceCountNotifier> deviceCountProvider(
    [](Ref &ref) {
        // The value is unused; watching it ties the notifier to the account session, so a new
        // session builds a new one.
        ref.watch(accountSessionProvider);
        auto notifier = std::make_unique<DeviceCountNotifier>(ref.watch(apiClientProvider));
        const QPointer<DeviceCountNotifier> self(notifier.get());
        ref.listen(webSocketServiceProvider,
                   [self](const std::optional<WSConnectionState> &previous, const WSConnectionState &next) {
                       const bool was = previous && *previous == WSConnectionState::Connected;
                       const bool is = next == WSConnectionState::Connected;
                       // Only crossing the Connected boundary counts. A move between two
                       // unconnected states gives false and false and is ignored, as is a first
                       // report that is not Connected. The QPointer covers a notifier already
                       // destroyed.
                       if (self && was != is) {
                           spawn(kDeviceCountProviderArea, self->reload());
                       }
                   });
        spawn(kDeviceCountProviderArea, notifier->reload());
        return notifier;
    },
    "deviceCount");

DeviceCountNotifier::DeviceCountNotifier(ApiClient &api)
    : m_api(&api)
{
}

std::optional<int> DeviceCountNotifier::countOf(const Json &data)
{
    if (!data.is_object()) {
        return std::nullopt;
    }
    const auto it = data.find("devices");
    if (it == data.end() || it->is_null()) {
        return 1;
    }
    if (!it->is_array()) {
        return std::nullopt;
    }
    // An empty list gives 1 and three entries give 3.
    return std::max<int>(1, int(it->size()));
}

QCoro::Task<> DeviceCountNotifier::reload()
{
    if (!m_api || isDisposed()) {
        co_return;
    }
    // If a second call raises this to 2 while request 1 is pending, reply 1 finds 1 != 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    setState({.phase = DeviceCountState::Phase::Loading, .value = state().value});
    const QPointer<DeviceCountNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api->get(kDeviceCountProviderDevicesPath);
    const ApiResponse<Json> reply = co_await request;
    // self is tested first, because the other two tests read members of an object that may be gone
    // after the await.
    if (!self || isDisposed() || generation != m_generation) {
        co_return;
    }
    std::optional<int> count;
    QString error = reply.message.value_or(QString());
    if (reply.isSuccess() && reply.data) {
        count = countOf(*reply.data);
        if (!count) {
            error = u"\"devices\" is not a list"_s;
        }
    }
    if (!count) {
        log(kDeviceCountProviderArea, u"device count failed (code %1)"_s.arg(reply.code));
        setState({.phase = DeviceCountState::Phase::Failed, .value = state().value, .error = error});
        co_return;
    }
    setState({.phase = DeviceCountState::Phase::Ready, .value = count});
}

} // namespace nimbrel
