#pragma once

// Friend requests sent to and by the user, and how many incoming ones the user has not seen. One
// holder for the process; the sign-out steps empty it, so the next account starts from nothing.
//
//   FriendRequestNotifier &requests = container.read(friendRequestProvider);
//   spawn(u"Friend", requests.loadUnread());                  // every sign-in: the count alone
//   co_await requests.load();                                 // the requests screen, when it opens
//   spawn(u"Friend", requests.markRead());
//   const std::optional<QString> failure = co_await requests.handle(item.id, true);
//   const AddFriendResult sent = co_await requests.addFriend(uuid, message, remark);
//
// The server's "friend_request", "friend_accepted", "friend_rejected" and "contacts_changed"
// events keep the count, the list (once it was loaded), the contact list and the conversations'
// details current; a new request and an acceptance raise a desktop notification. Nothing here
// throws: failures leave the state as it was.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/json_fwd.h"
#include "features/contacts/providers/friend_request_item.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace nimbrel {

class Ref;
class WebSocketService;

struct FriendRequestState {
    // In the server's order.
    QList<FriendRequestItem> list;
    // Incoming requests the user has not seen.
    qint64 unread = 0;
    // A list load is running.
    bool loading = false;
    // A list load has finished once, whatever its outcome.
    bool loaded = false;

    bool operator==(const FriendRequestState &) const = default;
};

enum class AddFriendStatus {
    Added,     // the users are friends now
    Requested, // the other user has to accept
    Failed,
};

struct AddFriendResult {
    AddFriendStatus status = AddFriendStatus::Failed;
    // The server's message; only for Failed.
    std::optional<QString> message = std::nullopt;

    bool operator==(const AddFriendResult &) const = default;
};

class FriendRequestNotifier : public Notifier<FriendRequestState> {
    Q_OBJECT
public:
    // The desktop notification of a new request carries this payload; a click opens the requests.
    static constexpr QStringView kOpenRequestsPayload = u"friend_requests";

    explicit FriendRequestNotifier(Ref &ref);
    ~FriendRequestNotifier() override;

    // Reads the list and the count; a failure keeps both. `loaded` is set either way.
    QCoro::Task<> load();
    // Reads the count alone; failures are silent.
    QCoro::Task<> loadUnread();
    // Sets the count to 0 at once and tells the server; sends nothing when it is 0 already.
    QCoro::Task<> markRead();
    // Accepts or rejects an incoming request. None on success (the item takes its new status and an
    // acceptance refreshes the contacts); the server's message, possibly empty, on failure.
    QCoro::Task<std::optional<QString>> handle(qint64 id, bool accept);
    // Asks the user to become a friend; the message and the remark go only when not empty.
    QCoro::Task<AddFriendResult> addFriend(QString userId, QString message, QString remark);

    // Back to the initial state; replies to requests made before are dropped (sign-out).
    void reset();
    // Sets the count as the server would (screens under test).
    void setUnread(qint64 unread);

private:
    // Whether a reply may still change the state: the holder lives and no reset came since the
    // request left (`generation` taken before it).
    bool isCurrent(quint64 generation) const;
    void onFriendRequest(const Json &frame);
    void onFriendAccepted(const Json &frame);
    void onFriendRejected(const Json &frame);
    void onContactsChanged(const Json &frame);
    void reloadIfLoaded();
    void refreshContacts();
    void discardChatDetails();
    void alert(const QString &body, bool openRequests);
    void dispose();

    Ref &m_ref;
    QPointer<WebSocketService> m_ws;
    QStringList m_handlerIds;
    quint64 m_generation = 0;
};

extern const Provider<FriendRequestNotifier> friendRequestProvider;

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::AddFriendResult)
