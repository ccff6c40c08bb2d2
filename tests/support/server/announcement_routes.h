#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <vector>

namespace nimbrel::server {

class Backend;

// Official announcements on the local server: one list for everyone, newest first, with each
// user's read and hidden state. Reading marks everything published so far read; hiding hides the
// row until something newer is published. Publishing pushes "announcement_new" and changing one
// pushes "announcement_changed" to every signed-in session.
//
//   AnnouncementDesk &desk = AnnouncementDesk::of(server.backend());
//   desk.publish({{"title", "Maintenance tonight"}, {"content", "<p>...</p>"}});
class AnnouncementDesk : public QObject {
    Q_OBJECT
public:
    static AnnouncementDesk &of(Backend &backend);

    // Stores an announcement (the fields as the client reads them; "id" and "published_at" are
    // given when absent) and answers its id. add() pushes nothing; publish() tells everyone.
    qint64 add(Json fields, const QDateTime &publishedAt);
    qint64 publish(Json fields);
    // Replaces some fields of one and tells everyone; false when there is no such announcement.
    bool change(qint64 id, const Json &fields);
    // Takes one back (the detail then answers "not found"); tells everyone.
    bool withdraw(qint64 id);
    const std::vector<Json> &announcements() const { return m_items; }

    ServerReply summary(const QString &caller) const;
    ServerReply list(const QString &caller, const RouteTable::Call &call) const;
    ServerReply detail(const QString &id);
    ServerReply markRead(const QString &caller);
    ServerReply hide(const QString &caller);

private:
    explicit AnnouncementDesk(Backend &backend);
    qint64 latestId() const;
    void tellEveryone(const QString &type, qint64 id);

    Backend &m_backend;
    std::vector<Json> m_items; // oldest first
    qint64 m_lastId = 0;
    QHash<QString, qint64> m_readUpTo;   // user -> newest id read
    QHash<QString, qint64> m_hiddenUpTo; // user -> newest id when the row was hidden
};

namespace announcement_routes {

// GET "/announcement/summary", "/announcement/list", "/announcement/:id"; POST "/announcement/hide"
// and "/announcement/read".
void install(RouteTable &routes, Backend &backend);

} // namespace announcement_routes

// A dozen announcements over the last weeks: a link, covers, bodies with headings, lists, a quote,
// a table and a picture on the server's loopback uploads path.
void seedAnnouncementDemo(Backend &backend);

} // namespace nimbrel::server
