/*
 * Keeps outgoing messages in m_items and delivers the current owner's share in passes. Network
 * recovery, a newly bound owner, an enqueue and the retry timer all lead through startPass to
 * processQueue, where m_processing lets one pass run at a time. A pass hands items to onSend
 * through attemptSend, dequeues what was sent and, at a failure with tries left, stores the count,
 * arms the timer and ends. onSend has to be set before initialize and setOwner, since a pass
 * without it ends at once.
 */
#include "core/services/offline_message_queue.h"

#include "core/platform/platform_service.h"
#include "core/platform/preference_store.h"
#include "core/platform/system_services.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/utils/log.h"

#include <algorithm>
#include <exception>

namespace nimbrel {
namespace {

constexpr QStringView kOfflineMessageQueueLogArea = u"OfflineQueue";

PreferenceStore *offlineMessageQueuePreferences()
{
    return platformService<PreferenceStore>();
}

ConnectivityService *offlineMessageQueueConnectivity()
{
    return platformService<ConnectivityService>();
}

QString onlineText(bool online)
{
    return online ? QStringLiteral("online") : QStringLiteral("offline");
}

} // namespace

OfflineMessageQueue &OfflineMessageQueue::instance()
{
    static OfflineMessageQueue *queue = new OfflineMessageQueue; // lives as long as the process
    return *queue;
}

OfflineMessageQueue::OfflineMessageQueue(QObject *parent)
    : QObject(parent)
{
    connect(&m_retryTimer, &Timer::timeout, this, &OfflineMessageQueue::startPass);
}

OfflineMessageQueue::~OfflineMessageQueue() = default;

// loadQueue replaces m_items, so this has to run before the first enqueue. With no owner bound
// yet, the pass started here returns at once and setOwner starts the real one.
QCoro::Task<> OfflineMessageQueue::initialize()
{
    if (m_initialized) {
        co_return;
    }
    m_initialized = true;
    loadQueue();
    ConnectivityService *monitor = offlineMessageQueueConnectivity();
    // Without a connectivity service the network counts as up for good, since nothing is connected
    // to change the flag.
    m_online = monitor ? monitor->isOnline() : true;
    log(kOfflineMessageQueueLogArea, QStringLiteral("Initial network status: ") + onlineText(m_online));
    if (monitor) {
        connect(monitor, &ConnectivityService::onlineChanged, this,
                &OfflineMessageQueue::onConnectivityChanged);
    }
    if (m_online && !m_items.isEmpty()) {
        startPass();
    }
    co_return;
}

void OfflineMessageQueue::onConnectivityChanged(bool online)
{
    if (online == m_online) {
        return;
    }
    const bool was = m_online;
    m_online = online;
    log(kOfflineMessageQueueLogArea, QStringLiteral("Network changed: ") + onlineText(online));
    if (onNetworkChange) {
        try {
            onNetworkChange(online);
        } catch (const std::exception &e) {
            log(kOfflineMessageQueueLogArea,
                QStringLiteral("Network handler error: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!was && online) {
        startPass();
    }
}

// If a pass for the previous owner is still running, the one started here returns at once; the
// running one notices the change before its next item and stops.
void OfflineMessageQueue::setOwner(std::optional<QString> owner)
{
    if (owner == m_owner) {
        return;
    }
    m_owner = std::move(owner);
    // The pending delay belongs to the previous owner's failed item and must not hold back the new
    // owner.
    m_retryTimer.stop();
    if (m_owner && m_online) {
        startPass();
    }
}

QCoro::Task<> OfflineMessageQueue::enqueue(OfflineMessage message)
{
    // The queue may be destroyed while the write is pending, so no member is touched after the
    // await until this is checked.
    const auto alive = lifeGuard(this);
    const QString id = message.id;
    m_items.append(std::move(message));
    auto saveQueueTask = saveQueue();
    co_await saveQueueTask;
    if (!alive) {
        co_return;
    }
    log(kOfflineMessageQueueLogArea,
        QStringLiteral("Enqueued message: %1 (queue: %2)").arg(id).arg(m_items.size()));
    if (m_online) {
        startPass();
    }
}

// The items leave m_items before the first suspension, so isQueued is false for the id while the
// write is still pending. No member is used after the await, hence no life guard.
QCoro::Task<> OfflineMessageQueue::dequeue(QString id)
{
    m_items.removeIf([&id](const OfflineMessage &m) { return m.id == id; });
    auto saveQueueTask = saveQueue();
    co_await saveQueueTask;
}

void OfflineMessageQueue::startPass()
{
    spawn(kOfflineMessageQueueLogArea, processQueue());
}

bool OfflineMessageQueue::isQueued(const QString &id) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [&id](const OfflineMessage &m) { return m.id == id; });
}

bool OfflineMessageQueue::ownerHasItems(const QString &owner) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [&owner](const OfflineMessage &m) { return m.ownerId == owner; });
}

// Works on a copy of the owner's items because m_items can change during each await; what must be
// current is looked up there again by id. A failure with tries left ends the pass, which keeps the
// order, while an item that used up its tries is removed and the loop goes on.
QCoro::Task<> OfflineMessageQueue::processQueue()
{
    // Nothing suspends between this check and setting m_processing, so two passes cannot both get
    // through.
    if (m_processing || !m_owner || !onSend) {
        co_return;
    }
    const auto alive = lifeGuard(this);
    const QString owner = *m_owner;
    QList<OfflineMessage> batch;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(batch),
                 [&owner](const OfflineMessage &m) { return m.ownerId == owner; });
    if (batch.isEmpty()) {
        co_return;
    }
    m_processing = true;
    log(kOfflineMessageQueueLogArea, QStringLiteral("Processing %1 queued messages").arg(batch.size()));

    std::optional<int> stoppedAtRetry;
    for (const OfflineMessage &item : batch) {
        // An empty m_owner differs from owner as well, so signing out also ends the pass.
        if (!m_online || m_owner != owner) {
            break;
        }
        const QString id = item.id;
        // Taken out meanwhile (its conversation sent it itself): nothing left to deliver.
        if (!isQueued(id)) {
            continue;
        }
        auto attemptSendTask = attemptSend(item);
        const bool sent = co_await attemptSendTask;
        if (!alive) {
            co_return;
        }
        if (sent) {
            auto dequeueTask = dequeue(id);
            co_await dequeueTask;
            if (!alive) {
                co_return;
            }
            continue;
        }
        const auto stored = std::find_if(m_items.begin(), m_items.end(),
                                         [&id](const OfflineMessage &m) { return m.id == id; });
        // Counted on the stored item so that saveQueue keeps the number across restarts; the batch
        // copy serves only when the item was removed during the send.
        const int retries = stored != m_items.end() ? ++stored->retryCount : item.retryCount + 1;
        if (retries < kMaxRetries) {
            auto saveQueueTask = saveQueue();
            co_await saveQueueTask;
            if (!alive) {
                co_return;
            }
            stoppedAtRetry = retries;
            break;
        }
        log(kOfflineMessageQueueLogArea, QStringLiteral("Max retries reached, removing: ") + id);
        auto dequeueTask2 = dequeue(id);
        co_await dequeueTask2;
        if (!alive) {
            co_return;
        }
    }
    // Cleared before the follow-up below, or the pass started there would return at once. The
    // early returns above skip this because the object is gone by then.
    m_processing = false;

    if (stoppedAtRetry) {
        // The base of 2 s doubles with each failure: 2 << 1 = 4 s after the first, 2 << 4 = 32 s
        // after the fourth. The 60 s cap would first matter at a shift of 5 (64 s), which
        // kMaxRetries keeps out.
        const auto shifted = std::chrono::seconds(qint64(kRetryBaseDelay.count()) << *stoppedAtRetry);
        const auto delay = std::clamp<std::chrono::seconds>(shifted, kRetryBaseDelay, kRetryMaxDelay);
        log(kOfflineMessageQueueLogArea,
            QStringLiteral("Retry %1/%2 in %3s").arg(*stoppedAtRetry).arg(kMaxRetries).arg(delay.count()));
        m_retryTimer.start(delay);
        co_return;
    }
    // Items queued while this pass ran, or of an owner bound meanwhile, would otherwise wait for
    // the next trigger.
    if (m_owner && m_online && !m_retryTimer.isActive() && ownerHasItems(*m_owner)) {
        startPass();
    }
}

// Turns exceptions into false, so the pass treats them like a refused send. That covers a handler
// emptied since the pass began: calling it throws std::bad_function_call inside the try.
QCoro::Task<bool> OfflineMessageQueue::attemptSend(const OfflineMessage &message)
{
    // A copy of the handler: the slot may be replaced while the send runs.
    const SendHandler handler = onSend;
    const OfflineMessage item = message;
    try {
        auto handlerTask = handler(item);
        co_return co_await handlerTask;
    } catch (const std::exception &e) {
        log(kOfflineMessageQueueLogArea, QStringLiteral("Send error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(kOfflineMessageQueueLogArea, QStringLiteral("Send error: unknown error"));
    }
    co_return false;
}

// Entries that do not parse or lack an owner are skipped, and the next saveQueue, which writes
// m_items alone, drops them from the store. A missing store or a wrong type leaves m_items as it
// was.
void OfflineMessageQueue::loadQueue()
{
    PreferenceStore *prefs = offlineMessageQueuePreferences();
    if (!prefs) {
        log(kOfflineMessageQueueLogArea,
            QStringLiteral("Load error: ") + notAvailableError(Component::PreferenceStore));
        return;
    }
    const PrefRead<QStringList> stored = prefs->getStringList(QString::fromLatin1(kPreferenceKey));
    if (stored.wrongType) {
        log(kOfflineMessageQueueLogArea,
            QStringLiteral("Load error: the stored queue is not a list of texts"));
        return;
    }
    QList<OfflineMessage> items;
    for (const QString &entry : stored.valueOr({})) {
        const std::optional<Json> json = parseJson(entry.toUtf8());
        std::optional<OfflineMessage> item = json ? OfflineMessage::fromJson(*json) : std::nullopt;
        // Items without an owner could be sent for whoever signs in next.
        if (item && item->ownerId) {
            items.append(std::move(*item));
        }
    }
    m_items = std::move(items);
    log(kOfflineMessageQueueLogArea, QStringLiteral("Loaded %1 messages from storage").arg(m_items.size()));
}

// Writes the whole list each time. The texts are built before the first suspension, so the write
// holds the list as it stood at the call. A failed save is only logged; the items stay in memory
// and go into the next save.
QCoro::Task<> OfflineMessageQueue::saveQueue()
{
    PreferenceStore *prefs = offlineMessageQueuePreferences();
    if (!prefs) {
        log(kOfflineMessageQueueLogArea,
            QStringLiteral("Save error: ") + notAvailableError(Component::PreferenceStore));
        co_return;
    }
    QStringList entries;
    entries.reserve(m_items.size());
    for (const OfflineMessage &item : m_items) {
        entries.append(dumpJsonText(item.toJson()));
    }
    const QString key = QString::fromLatin1(kPreferenceKey);
    auto setStringListTask = prefs->setStringList(key, entries);
    const bool saved = co_await setStringListTask;
    if (!saved) {
        log(kOfflineMessageQueueLogArea,
            QStringLiteral("Save error: the preference store refused the write"));
    }
}

} // namespace nimbrel
