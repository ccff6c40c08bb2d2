#include "support/scoped_send_queue.h"

#include "support/fake_connectivity.h"
#include "support/manual_clock.h"

#include <core/platform/plugin_registry.h>
#include <core/services/offline_send_handler.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

namespace nimbrel::test {
namespace {

constexpr qint64 kIdleTimeoutMs = 5000;
// A pass may wait for the client's pause between two attempts of one request.
constexpr Millis kPassStep{500};

// The queue reads its monitor once, when it is initialised, and follows it for the life of the
// process: the monitor lives as long, in a registry of its own that stays referenced here.
FakeConnectivity &processConnectivity()
{
    static PluginRegistry *const registry = new PluginRegistry;
    static FakeConnectivity *connectivity = [] {
        auto monitor = std::make_unique<FakeConnectivity>(true);
        FakeConnectivity *made = monitor.get();
        registry->registerService(std::move(monitor));
        PluginRegistry *previous = hasPlatform() ? &platform() : nullptr;
        setPlatform(registry);
        QCoro::waitFor(OfflineMessageQueue::instance().initialize());
        setPlatform(previous);
        return made;
    }();
    return *connectivity;
}

} // namespace

ScopedSendQueue::ScopedSendQueue(ProviderContainer &container, const QString &owner)
{
    processConnectivity().setOnline(true);
    queue().onSend = makeOfflineSendHandler(makeChatServiceSender(container));
    queue().setOwner(owner);
}

ScopedSendQueue::~ScopedSendQueue()
{
    queue().onSend = nullptr;
    queue().setOwner(std::nullopt);
    // A pass in flight ends with its request before the container it sends through goes.
    QElapsedTimer waited;
    waited.start();
    while (queue().isProcessing() && waited.elapsed() < kIdleTimeoutMs) {
        if (auto *manual = dynamic_cast<ManualClock *>(&clock())) {
            manual->advance(kPassStep);
        }
        QCoreApplication::processEvents();
    }
    const QList<OfflineMessage> left = queue().items();
    for (const OfflineMessage &item : left) {
        QCoro::waitFor(queue().dequeue(item.id));
    }
    processConnectivity().setOnline(true);
}

void ScopedSendQueue::setOnline(bool online)
{
    processConnectivity().setOnline(online);
}

} // namespace nimbrel::test
