/*
 * Holds a conversation's pinned list and refreshes it by fetching it whole, never by inserting a
 * single message. The constructor subscribes to two socket events and starts the first load. A
 * successful pin and a pin event both go through load(), which merges overlapping requests, while
 * an unpin edits the state directly when the message is known. The notifier can be destroyed while
 * a request is out, so coroutines that use members after an await check a QPointer to themselves
 * first.
 */
#include "features/chat/providers/pinned_messages_provider.h"

#include "core/utils/json.h"

#include "core/services/api/auth_service.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kPinnedMessagesProviderArea = u"Chat";
const QString kPinnedEvent = u"message_pinned"_s;
const QString kUnpinnedEvent = u"message_unpinned"_s;

} // namespace

PinnedMessagesNotifier::PinnedMessagesNotifier(Ref &ref, QString chatId)
    : m_chats(ref.watch(chatServiceProvider))
    , m_ws(&ref.read(webSocketServiceProvider))
    , m_chatId(std::move(chatId))
{
    // Watched for the dependency alone; the value is dropped.
    ref.watch(accountSessionProvider);
    // Read once, here: with no user in the state the id stays empty, and every later fetch builds
    // its items with what was stored now.
    if (const std::optional<User> &user = ref.read(authServiceProvider).state().user) {
        m_currentUserId = user->uuid;
    }
    WSHandlerRegistry &registry = m_ws->registry();
    // The handlers capture a bare this, so they must be gone before the notifier is. The key pairs
    // this instance with the event name, which lets disposal remove exactly these two.
    registry.registerHandler(
        kPinnedEvent, [this](const Json &frame) { onPinned(frame); }, WSHandlerKey{this, kPinnedEvent});
    registry.registerHandler(
        kUnpinnedEvent, [this](const Json &frame) { onUnpinned(frame); }, WSHandlerKey{this, kUnpinnedEvent});
    ref.onDispose([this] {
        // The socket service may have been destroyed first; the QPointer is then null and there is
        // no registry left to clean.
        if (m_ws) {
            m_ws->registry().removeSpecificHandler(kPinnedEvent, WSHandlerKey{this, kPinnedEvent});
            m_ws->registry().removeSpecificHandler(kUnpinnedEvent, WSHandlerKey{this, kUnpinnedEvent});
        }
    });
    spawn(kPinnedMessagesProviderArea, load());
}

QCoro::Task<> PinnedMessagesNotifier::load()
{
    if (m_inFlight) {
        m_fetchAgain = true;
        // A copy, because the running load() resets m_inFlight before it completes the result, and
        // a reference into the optional would dangle.
        const PendingResult<bool> running = *m_inFlight;
        co_await running;
        co_return;
    }
    PendingResult<bool> done;
    m_inFlight = done;
    const QPointer<PinnedMessagesNotifier> self(this);
    do {
        // Cleared before the fetch, not after, so that a request arriving while the fetch is out
        // survives until the loop condition reads it.
        m_fetchAgain = false;
        QCoro::Task<> fetching = fetchOnce();
        co_await fetching;
    } while (self && !isDisposed() && m_fetchAgain);
    // Reset before completing: a waiter that resumes and calls load() again then starts a new
    // fetch instead of joining one that has ended.
    if (self && m_inFlight && *m_inFlight == done) {
        m_inFlight.reset();
    }
    // The result is a local, so waiters are released even when the notifier died during the fetch.
    // The value says only that fetching ended, not that it succeeded.
    done.complete(true);
}

QCoro::Task<> PinnedMessagesNotifier::fetchOnce()
{
    ++m_fetches;
    const QPointer<PinnedMessagesNotifier> self(this);
    try {
        QCoro::Task<ApiResponse<QList<wire::Message>>> request = m_chats.getPinnedMessages(m_chatId);
        const ApiResponse<QList<wire::Message>> reply = co_await request;
        // An unsuccessful reply, or one without data, leaves the previous list in place.
        if (!self || isDisposed() || !reply.isSuccess() || !reply.data) {
            co_return;
        }
        QList<MessageItem> items;
        items.reserve(reply.data->size());
        for (const wire::Message &message : *reply.data) {
            items.append(MessageItem::fromApiMessage(message, m_currentUserId));
        }
        setState(std::move(items));
    } catch (const std::exception &e) {
        // Ends here so that load() still reaches its loop condition and releases its waiters. No
        // member is used, as the notifier may be gone.
        log(kPinnedMessagesProviderArea, u"Load pinned messages failed: "_s + QString::fromUtf8(e.what()));
    }
}

bool PinnedMessagesNotifier::isPinned(const QString &msgId) const
{
    return std::any_of(state().cbegin(), state().cend(),
                       [&msgId](const MessageItem &item) { return item->id == msgId; });
}

void PinnedMessagesNotifier::removeItems(const QString &msgId)
{
    if (isDisposed()) {
        return;
    }
    QList<MessageItem> kept = state();
    // State is set only when something was removed. The reply to unpin() and the server's event
    // can name the same message; the second one finds nothing and notifies nobody.
    if (kept.removeIf([&msgId](const MessageItem &item) { return item->id == msgId; }) > 0) {
        setState(std::move(kept));
    }
}

QCoro::Task<bool> PinnedMessagesNotifier::pin(QString msgId)
{
    const QPointer<PinnedMessagesNotifier> self(this);
    QCoro::Task<ApiResponse<wire::Message>> request = m_chats.pinMessage(m_chatId, msgId);
    const ApiResponse<wire::Message> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (self && !isDisposed()) {
        // The message in the reply is not inserted, since its place in the order is the server's
        // to decide. The result is true even if this reload fails.
        QCoro::Task<> loading = load();
        co_await loading;
    }
    co_return true;
}

QCoro::Task<bool> PinnedMessagesNotifier::unpin(QString msgId)
{
    const QPointer<PinnedMessagesNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.unpinMessage(m_chatId, msgId);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    // Disposal is not tested here because removeItems() does it.
    if (self) {
        removeItems(msgId);
    }
    co_return true;
}

QCoro::Task<bool> PinnedMessagesNotifier::unpinAll()
{
    const QPointer<PinnedMessagesNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.unpinAllMessages(m_chatId);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (self && !isDisposed()) {
        setState({});
    }
    co_return true;
}

bool PinnedMessagesNotifier::concerns(const Json &frame) const
{
    // Both event handlers rely on this check for disposal too, before they touch the state.
    if (isDisposed() || !frame.is_object()) {
        return false;
    }
    const auto chatId = frame.find("chat_id");
    return chatId != frame.end() && chatId->is_string() &&
           QString::fromStdString(chatId->get<std::string>()) == m_chatId;
}

void PinnedMessagesNotifier::onPinned(const Json &frame)
{
    if (concerns(frame)) {
        spawn(kPinnedMessagesProviderArea, load());
    }
}

void PinnedMessagesNotifier::onUnpinned(const Json &frame)
{
    if (!concerns(frame)) {
        return;
    }
    // Comes before "msg_id", so a true "all" wins when both are present; an "all" of another kind
    // is ignored.
    if (const auto all = frame.find("all"); all != frame.end() && all->is_boolean() && all->get<bool>()) {
        setState({});
        return;
    }
    const auto msgId = frame.find("msg_id");
    // A missing or null id is allowed and leads to a reload below, but a number, for example, is
    // rejected: "a1" removes that item, null fetches the list, 5 throws.
    if (msgId != frame.end() && !msgId->is_null() && !msgId->is_string()) {
        throw std::invalid_argument("\"msg_id\" is not a text");
    }
    const QString id = msgId != frame.end() && msgId->is_string()
                           ? QString::fromStdString(msgId->get<std::string>())
                           : QString();
    if (id.isEmpty()) {
        spawn(kPinnedMessagesProviderArea, load());
    } else {
        removeItems(id);
    }
}

const FamilyProvider<PinnedMessagesNotifier, QString> pinnedMessagesProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<PinnedMessagesNotifier>(ref, chatId); },
    FamilyOptions{}, "pinnedMessages");

} // namespace nimbrel
