#pragma once

// Demo conversations that show what the conversation screen says about the user's place in them:
// a dissolved group, a group where only admins speak, a group where Alice is muted for a while, a
// public channel to subscribe to, waiting join requests for Alice to review, a peer who takes
// messages from friends only, and pinned messages.

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// `ids` maps the demo user names ("alice", "bob", ...) to their uuids; `approvalGroupId` is a group
// that approves who joins, where requests are left waiting.
void seedMembershipDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &approvalGroupId);

} // namespace nimbrel::server
