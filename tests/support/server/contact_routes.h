#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

namespace nimbrel::server {

class Backend;
class LocalServer;

// The contact list calls and the presence and profile events a user's contacts receive.
namespace contact_routes {

using Call = RouteTable::Call;

// The caller's contacts, in the order the friendships were made, each a user record with
// "is_online".
ServerReply list(Backend &backend, const Call &call);
// Ends the friendship with the user of the path (uuid or numeric id) on both sides and tells the
// other side with "contacts_changed".
ServerReply remove(Backend &backend, const Call &call);

// Pushes "user_status" to a user's contacts when the user's first session opens and when the last
// one closes.
void followPresence(Backend &backend, LocalServer &server);
// Pushes "user_profile" with the user's profile fields to the user's contacts.
void announceProfile(Backend &backend, const QString &uuid);

} // namespace contact_routes
} // namespace nimbrel::server
