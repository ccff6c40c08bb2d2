/*
 * Holds the friend requests and their unread count, and carries out the user's answers and new
 * requests against the server. Socket events adjust the count, reload the list if it was loaded
 * before, refresh the contact list and raise desktop alerts. Each request made for the state notes
 * the current generation before it is sent; reset() raises that number, so answers meant for the
 * earlier state are dropped. Because events can change the state during a request, the code reads
 * it again after the await instead of reusing an earlier copy.
 */
#include "features/contacts/providers/friend_request_provider.h"

#include "core/utils/json.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/models/wire_reader.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/desktop_notification_service.h"
#include "core/services/notification_sound_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/contacts/providers/contact_list_provider.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kFriendRequestProviderArea = u"Friend";
const QString kRequestsPath = u"/contact/requests"_s;
const QString kUnreadPath = u"/contact/requests/unread"_s;
const QString kFriendRequestProviderReadPath = u"/contact/requests/read"_s;
const QString kAddPath = u"/contact/add"_s;

// The "unread" of an object: any number, truncated; none when absent or not a number.
std::optional<qint64> unreadOf(const Json &object)
{
    // An explicit null is treated like a missing count. A value of 3.9 gives 3.
    if (!object.is_object() || !object.contains("unread") || object["unread"].is_null()) {
        return std::nullopt;
    }
    return wire::truncatedInt(object, "unread");
}

// The request list of "/contact/requests"; none when an element cannot be read.
std::optional<QList<FriendRequestItem>> requestsOf(const Json &data)
{
    // The caller must have checked that data is an object. A missing or null list gives an empty
    // one, which replaces the shown requests, whereas none leaves them in place.
    const auto list = data.find("list");
    if (list == data.end() || list->is_null()) {
        return QList<FriendRequestItem>{};
    }
    QString error;
    std::optional<QList<FriendRequestItem>> items = wire::readList<FriendRequestItem>(*list, &error);
    if (!items) {
        log(kFriendRequestProviderArea, u"unreadable request list: "_s + error);
    }
    return items;
}

} // namespace

FriendRequestNotifier::FriendRequestNotifier(Ref &ref)
    : m_ref(ref)
{
    m_ws = &ref.read(webSocketServiceProvider);
    WSHandlerRegistry &events = m_ws->registry();
    // The handlers capture this, so the ids are kept for dispose() to unregister each of them
    // before the notifier goes.
    m_handlerIds = {
        events.registerHandler(u"friend_request"_s, [this](const Json &f) { onFriendRequest(f); }),
        events.registerHandler(u"friend_accepted"_s, [this](const Json &f) { onFriendAccepted(f); }),
        events.registerHandler(u"friend_rejected"_s, [this](const Json &f) { onFriendRejected(f); }),
        events.registerHandler(u"contacts_changed"_s, [this](const Json &f) { onContactsChanged(f); }),
    };
    ref.onDispose([this] { dispose(); });
}

FriendRequestNotifier::~FriendRequestNotifier()
{
    dispose();
}

// Reached from onDispose and from the destructor; the cleared ids and pointer make a second call
// harmless.
void FriendRequestNotifier::dispose()
{
    if (m_ws) {
        for (const QString &id : std::as_const(m_handlerIds)) {
            m_ws->registry().unregisterHandler(id);
        }
    }
    m_handlerIds.clear();
    m_ws = nullptr;
}

// Tells whether an answer still belongs to the present state. A request sent at generation 4 is
// ignored once reset() has made it 5. Coroutines test their QPointer before calling this, as it
// reads members.
bool FriendRequestNotifier::isCurrent(quint64 generation) const
{
    return !isDisposed() && generation == m_generation;
}

QCoro::Task<> FriendRequestNotifier::load()
{
    if (isDisposed()) {
        co_return;
    }
    const QPointer<FriendRequestNotifier> self(this);
    const quint64 generation = m_generation;
    // The old list stays in the state while loading, so only the flag changes for watchers.
    FriendRequestState loading = state();
    loading.loading = true;
    setState(std::move(loading));

    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).get(kRequestsPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation)) {
        co_return;
    }
    FriendRequestState next = state();
    next.loading = false;
    // Set after a failed load too, so later events will try the list again through
    // reloadIfLoaded().
    next.loaded = true;
    if (reply.isSuccess() && reply.data && reply.data->is_object()) {
        if (std::optional<QList<FriendRequestItem>> items = requestsOf(*reply.data)) {
            next.list = std::move(*items);
            // A reply without a readable count keeps the current one, which events may have raised
            // during the request.
            next.unread = unreadOf(*reply.data).value_or(next.unread);
        }
    } else {
        log(kFriendRequestProviderArea, u"Load requests failed: "_s + reply.message.value_or(QString()));
    }
    setState(std::move(next));
}

QCoro::Task<> FriendRequestNotifier::loadUnread()
{
    if (isDisposed()) {
        co_return;
    }
    const QPointer<FriendRequestNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).get(kUnreadPath);
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation) || !reply.isSuccess() || !reply.data) {
        co_return;
    }
    // A successful reply without a readable count sets 0, unlike load(), which keeps the old
    // count; a failed one changes nothing.
    setUnread(unreadOf(*reply.data).value_or(0));
}

QCoro::Task<> FriendRequestNotifier::markRead()
{
    // With nothing unread there is no request to the server.
    if (isDisposed() || state().unread == 0) {
        co_return;
    }
    setUnread(0);
    QCoro::Task<ApiResponse<Json>> request =
        m_ref.read(apiClientProvider).post(kFriendRequestProviderReadPath);
    // The count stays 0 whatever the answer: the next load corrects it.
    co_await request;
}

// None means there is nothing to report: the answer was accepted, or the state it belonged to is
// gone. A text means failure, and it may be empty when the server gave no reason or no request was
// sent.
QCoro::Task<std::optional<QString>> FriendRequestNotifier::handle(qint64 id, bool accept)
{
    const std::optional<QString> path = apiPath(
        accept ? u"/contact/requests/%1/accept"_s : u"/contact/requests/%1/reject"_s, {QString::number(id)});
    if (!path || isDisposed()) {
        co_return QString();
    }
    const QPointer<FriendRequestNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).post(*path, Json::object());
    const ApiResponse<Json> reply = co_await request;
    if (!self || !isCurrent(generation)) {
        co_return std::nullopt;
    }
    if (!reply.isSuccess()) {
        co_return reply.message.value_or(QString());
    }
    const qint64 status = accept ? FriendRequestItem::Accepted : FriendRequestItem::Rejected;
    FriendRequestState next = state();
    // The answered request stays in the list with its new status instead of being removed. An id
    // that is not listed changes nothing.
    for (FriendRequestItem &item : next.list) {
        if (item.id == id) {
            item = item.withStatus(status);
        }
    }
    setState(std::move(next));
    // Only accepting adds a contact, so a rejection leaves the contact list alone.
    if (accept) {
        refreshContacts();
    }
    co_return std::nullopt;
}

// Sends the request and reports whether the other user was added at once or still has to agree.
// Empty message and remark texts are left out of the body.
QCoro::Task<AddFriendResult> FriendRequestNotifier::addFriend(QString userId, QString message, QString remark)
{
    if (isDisposed()) {
        co_return AddFriendResult{};
    }
    Json body{{"user_id", userId}};
    if (!message.isEmpty()) {
        body["message"] = message;
    }
    if (!remark.isEmpty()) {
        body["remark"] = remark;
    }
    const QPointer<FriendRequestNotifier> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).post(kAddPath, std::move(body));
    const ApiResponse<Json> reply = co_await request;
    // Tested before self, since a failure is reported to the caller even if the notifier is gone.
    if (!reply.isSuccess()) {
        co_return AddFriendResult{.status = AddFriendStatus::Failed, .message = reply.message};
    }
    std::optional<QString> outcome;
    if (reply.data && reply.data->is_object()) {
        outcome = wire::optAnyText(*reply.data, "status");
    }
    if (!self || !isCurrent(generation)) {
        // The account that asked is gone; the server's answer still stands.
        co_return AddFriendResult{.status = outcome == u"requested"_s ? AddFriendStatus::Requested
                                                                      : AddFriendStatus::Added};
    }
    reloadIfLoaded();
    // Every other outcome of a successful reply, a missing "status" included, counts as added.
    if (outcome == u"requested"_s) {
        co_return AddFriendResult{.status = AddFriendStatus::Requested};
    }
    // The reload above runs on its own, but this refresh is awaited, so the caller hears "added"
    // only once the contact list has been read again or that attempt has ended.
    QCoro::Task<> refreshing = m_ref.read(contactListProvider).forceRefresh();
    co_await refreshing;
    co_return AddFriendResult{.status = AddFriendStatus::Added};
}

// Raising the generation makes requests under way drop their answers. A load cut off this way
// cannot leave the loading flag set, because the whole state starts afresh.
void FriendRequestNotifier::reset()
{
    ++m_generation;
    setState({});
}

void FriendRequestNotifier::setUnread(qint64 unread)
{
    FriendRequestState next = state();
    next.unread = unread;
    setState(std::move(next));
}

void FriendRequestNotifier::onFriendRequest(const Json &frame)
{
    if (isDisposed() || !frame.is_object()) {
        return;
    }
    // The server's count wins; without one the current count goes up by one, so 2 becomes 3.
    setUnread(unreadOf(frame).value_or(state().unread + 1));
    reloadIfLoaded();
    alert(nimbrel::tr(u"ct_friend_request_received"_s, {{u"name"_s, wire::anyText(frame, "nickname")}}),
          true);
}

void FriendRequestNotifier::onFriendAccepted(const Json &frame)
{
    if (isDisposed() || !frame.is_object()) {
        return;
    }
    // The forced refresh bypasses the contact list's throttle, so a new friend shows up even right
    // after another load.
    refreshContacts();
    reloadIfLoaded();
    alert(nimbrel::tr(u"ct_friend_request_accepted"_s, {{u"name"_s, wire::anyText(frame, "nickname")}}),
          false);
}

// The contacts did not change, so only the request list and the chat details are renewed, without
// an alert.
void FriendRequestNotifier::onFriendRejected(const Json &)
{
    if (isDisposed()) {
        return;
    }
    reloadIfLoaded();
    discardChatDetails();
}

void FriendRequestNotifier::onContactsChanged(const Json &)
{
    if (isDisposed()) {
        return;
    }
    refreshContacts();
    discardChatDetails();
}

// Before the first load there is no list to keep current, so events cause no list request until
// then.
void FriendRequestNotifier::reloadIfLoaded()
{
    if (state().loaded) {
        spawn(kFriendRequestProviderArea, load());
    }
}

void FriendRequestNotifier::refreshContacts()
{
    spawn(kFriendRequestProviderArea, m_ref.read(contactListProvider).forceRefresh());
}

void FriendRequestNotifier::discardChatDetails()
{
    // Whether a conversation may be written to depends on the friendship: each shown one asks again.
    m_ref.container().invalidate(chatDetailProvider);
}

// Shows a desktop notification under the "new friends" title, with sound decided by the rule for
// private messages. The payload that opens the requests is attached only for an incoming request.
// Handlers call this last, and exceptions are caught here and logged, so a failing alert does not
// undo or interrupt their updates.
void FriendRequestNotifier::alert(const QString &body, bool openRequests)
{
    try {
        const bool sound = m_ref.read(notificationSoundServiceProvider)
                               .shouldPlaySound(NotificationType::PrivateMessage, false);
        std::optional<QString> payload;
        if (openRequests) {
            payload = kOpenRequestsPayload.toString();
        }
        spawn(kFriendRequestProviderArea,
              m_ref.read(desktopNotificationServiceProvider)
                  .showMessageNotification(nimbrel::tr(u"ct_new_friends"_s), body, payload, sound));
    } catch (const std::exception &e) {
        log(kFriendRequestProviderArea, u"alert failed: "_s + QString::fromUtf8(e.what()));
    }
}

const Provider<FriendRequestNotifier>
    friendRequestProvider([](Ref &ref) { return std::make_unique<FriendRequestNotifier>(ref); },
                          "friendRequest");

} // namespace nimbrel
