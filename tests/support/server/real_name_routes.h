#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QHash>
#include <QObject>

#include <optional>

namespace nimbrel::server {

class Backend;

// Identity verification on the local server: one record per user. A user who must verify and is
// not approved is refused every message send with business code 40301 (HTTP 200). A submission goes
// under review; the reviewer (a test, or the demo server after its review delay) approves or
// rejects it, and the user's sessions are told with "real_name_changed".
//
//   RealNameDesk &desk = RealNameDesk::of(server.backend());
//   desk.require(server.userId(u"alice"_s));
//   ... the client submits ...
//   desk.approve(server.userId(u"alice"_s));
class RealNameDesk : public QObject {
    Q_OBJECT
public:
    enum Status { NotSubmitted = -1, Pending = 0, Approved = 1, Rejected = 2 };

    struct Record {
        bool required = false;
        int status = NotSubmitted;
        QString idType;
        QString realName;
        QString idNumber;
        QString front;
        QString back;
        QString rejectReason;
    };

    // The desk of a backend, made on first use (it belongs to the backend).
    static RealNameDesk &of(Backend &backend);

    void require(const QString &userId, bool required = true);
    Record record(const QString &userId) const { return m_records.value(userId); }
    bool mustVerify(const QString &userId) const;

    // Decisions on a pending submission; each tells the user's sessions.
    void approve(const QString &userId);
    void reject(const QString &userId, const QString &reason);

    // Submissions are decided by themselves after this delay (approved); none: only by hand.
    void setReviewDelay(std::optional<Millis> delay) { m_reviewDelay = delay; }

    // GET and POST "/user/real-name".
    ServerReply status(const QString &userId) const;
    ServerReply submit(const QString &userId, const Json &body);

private:
    explicit RealNameDesk(Backend &backend);
    void decide(const QString &userId, int status, const QString &reason);

    Backend &m_backend;
    QHash<QString, Record> m_records;
    std::optional<Millis> m_reviewDelay;
};

void installRealNameRoutes(RouteTable &routes, Backend &backend);

// The reply that refuses a send of a user who must verify first; none when the user may send.
std::optional<ServerReply> realNameRefusal(Backend &backend, const QString &userId);

} // namespace nimbrel::server
