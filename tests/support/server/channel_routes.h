#pragma once

#include "support/server/route_table.h"

#include <QHash>
#include <QList>
#include <QString>

namespace nimbrel::server {

class Backend;

// The demo channels, and the reports (POST "/report" is the user actions' route, see
// user_action_routes.h) as the channel tests read them.
namespace channel_routes {

struct Report {
    QString reporterId;
    QString targetId;
    QString targetType;
    QString reason;
    QString description;
};

// The reports accepted so far, oldest first.
QList<Report> reports(const Backend &backend);

// Two demo channels: "Riverbank Radio", public as "riverbank_radio", with 300 subscribers (generated
// people; Alice an admin, Bob a subscriber), and Alice's "Night Owls", known only by its invite
// link, with approval on and Carol's request waiting. `ids` maps the demo user names to their uuids.
struct ChannelDemo {
    QString radioId;
    QString owlsId;
};
inline constexpr int kRadioSubscribers = 300;
ChannelDemo seedDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace channel_routes

} // namespace nimbrel::server
