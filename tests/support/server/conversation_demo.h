#pragma once

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// What the conversation screen pages through: "Trail Journal", a group of four with about three
// thousand messages over eleven weeks (runs of one sender, long texts, pictures, replies, recalled
// messages, system notices, a pinned message near the start), and "Quiet Corner", a group without a
// single message. `ids` maps the demo user names to their uuids. Gives the two conversation ids.
std::pair<QString, QString> seedConversationDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace nimbrel::server
