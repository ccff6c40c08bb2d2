#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QObject>

#include <vector>

namespace nimbrel::server {

class Backend;

// Friend requests on the local server. A request waits until its receiver accepts or rejects it;
// asking someone who has already asked you makes you friends at once. Each step tells the users
// concerned: "friend_request" (with the receiver's "unread") to the receiver, "friend_accepted" or
// "friend_rejected" to the sender, "contacts_changed" to whoever just gained a friend.
//
//   FriendRequestDesk &desk = FriendRequestDesk::of(server.backend());
//   desk.ask(bobUuid, aliceUuid, u"Hi, it's Bob"_s);
class FriendRequestDesk : public QObject {
    Q_OBJECT
public:
    enum Status { Pending = 0, Accepted = 1, Rejected = 2 };

    struct Request {
        qint64 id = 0;
        QString from;
        QString to;
        QString message;
        QString remark; // the sender's own note; never shown to the receiver
        int status = Pending;
        bool read = false; // the receiver has seen it
        QDateTime createdAt;
    };

    // The desk of a backend, made on first use (it belongs to the backend).
    static FriendRequestDesk &of(Backend &backend);

    // Stores a pending request as demo data does; pushes nothing. Gives its id.
    qint64 ask(const QString &from, const QString &to, const QString &message, const QDateTime &at);
    const std::vector<Request> &requests() const { return m_requests; }
    int unreadOf(const QString &uuid) const;

    // The calls.
    ServerReply list(const QString &caller) const;
    ServerReply unread(const QString &caller) const;
    ServerReply markRead(const QString &caller);
    ServerReply decide(const QString &caller, const QString &requestId, bool accept);
    ServerReply add(const QString &caller, const Json &body);

private:
    explicit FriendRequestDesk(Backend &backend);
    Request *pendingBetween(const QString &from, const QString &to);
    Json entryFor(const Request &request, const QString &viewer) const;
    // Makes them friends and tells both sides: `sender` by "friend_accepted" from `receiver`.
    void befriend(const Request &request);

    Backend &m_backend;
    std::vector<Request> m_requests; // oldest first
    qint64 m_lastId = 0;
};

namespace friend_request_routes {

// GET "/contact/requests" and "/contact/requests/unread", POST "/contact/requests/read",
// "/contact/requests/:id/accept", "/contact/requests/:id/reject" and "/contact/add".
void install(RouteTable &routes, Backend &backend);

} // namespace friend_request_routes
} // namespace nimbrel::server
