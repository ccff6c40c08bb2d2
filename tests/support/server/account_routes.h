#pragma once

#include "support/server/route_table.h"

#include <QHash>
#include <QString>

namespace nimbrel::server {

class Backend;

// Unblocking and deleting one's own account on the local server:
//
//   DELETE "/user/blocked/:userId"     unblocks a user named by id or uuid (404 when not blocked)
//   GET  "/user/account/delete-info"   {"has_phone", "phone"}: the bound phone, masked as it is shown
//   POST "/user/account/delete-code"   an SMS code for the bound phone, {"cooldown": 60}; no SMS here:
//                                      the code is written to the server's log (429 while cooling down)
//   POST "/user/account/delete"        {"code"} when a phone is bound: checks it, then removes the
//                                      account (its name is free again, it cannot sign in) and
//                                      revokes its tokens
namespace account_routes {
void install(RouteTable &routes, Backend &backend);
// Demo: Carol has blocked Dave, and Grace in an older entry that names her "blocked_user_id".
void seedDemo(Backend &backend, const QHash<QString, QString> &ids);
} // namespace account_routes

} // namespace nimbrel::server
