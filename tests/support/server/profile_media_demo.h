#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// What the profiles' shared-media screens page through: "Gallery Walk", a group of Bob's with
// Alice, Carol and Mei holding 45 pictures and videos, files of several types, messages with one to
// three links and voice notes. `ids` maps the demo user names to their uuids; gives the group's id.
QString seedSharedMediaGroup(Backend &backend, const QHash<QString, QString> &ids);

// A few of each kind in a one-to-one conversation, sent from `from` on, a minute apart.
void seedSharedMediaPair(Backend &backend, const QString &chatId, const QString &userA, const QString &userB,
                         const QDateTime &from);

} // namespace nimbrel::server
