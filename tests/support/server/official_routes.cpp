/*
 * Adds the accounts listed in the settings to the signed-in caller's contacts and reports how many
 * were added.
 */
#include "support/server/official_routes.h"

#include "support/server/backend.h"
#include "support/server/contact_book.h"
#include <core/utils/json.h>

namespace nimbrel::server::official_routes {

void install(RouteTable &routes, Backend &backend)
{
    // The handler keeps this pointer, so the backend must outlive the route table.
    Backend *b = &backend;
    routes.add("POST", QStringLiteral("/user-settings/sync-official-contacts"), RouteTable::Access::SignedIn,
               [b](const RouteTable::Call &call) {
                   qint64 added = 0;
                   // A missing or non-array setting leaves the count at 0 and still answers ok.
                   const Json official = b->settings().value("official_users", Json::array());
                   if (official.is_array()) {
                       for (const Json &id : official) {
                           // The order matters: the id is read as a string after the type check,
                           // and befriend runs just for users the backend knows.
                           if (id.is_string() && b->user(id.get<QString>()) &&
                               b->contacts().befriend(call.userId, id.get<QString>())) {
                               ++added;
                           }
                       }
                   }
                   return ServerReply::ok({{"added", added}});
               });
}

} // namespace nimbrel::server::official_routes
