#pragma once

// The application's route table and its sign-in redirect.

#include "core/router/route_table.h"
#include "core/router/router.h"
#include "core/services/api/auth_state.h"

#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace nimbrel {

// Where a path goes for a sign-in status: while the status is initial everything goes to the splash
// screen "/"; while it is loading nothing moves; signed in, "/", "/login" and "/register" go to
// "/home"; signed out, everything but "/login" and "/register" goes to "/login". None: stay.
std::optional<QString> appRedirect(AuthStatus status, QStringView path);

// Every route of the application, in matching order.
RouteTable appRouteTable();

// The application's router, starting on "/", whose redirect reads `status` on every navigation and
// on every refresh().
std::unique_ptr<Router> createAppRouter(std::function<AuthStatus()> status, QObject *parent = nullptr);

} // namespace nimbrel
