#pragma once

#include "core/router/router_state.h"

namespace nimbrel {

class Route;
struct ShellRoute;

// One page of the router's stack: the route a location matched (none for the error page) and the
// state its builder gets.
struct RouteMatch {
    const Route *route = nullptr;
    // Set when the route belongs to a branch of the shell.
    const ShellRoute *shell = nullptr;
    int shellBranch = -1;
    RouterState state;

    bool isError() const { return route == nullptr; }
    bool isInShell() const { return shell != nullptr; }
};

} // namespace nimbrel
