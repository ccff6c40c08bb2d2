#pragma once

// A demo group large enough to page through: "Riverside Runners", owned by Bob, administered by
// Alice, with 120 members of generated people (Dave is not among them, so Bob can add him).

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

inline constexpr int kRunnersGeneratedMembers = 117;

// `ids` maps the demo user names ("alice", "bob", ...) to their uuids; gives the group's id.
QString seedGroupAdminDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace nimbrel::server
