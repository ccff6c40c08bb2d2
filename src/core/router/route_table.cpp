/*
 * Finds the chain of nested routes that covers a path, and builds paths from route names. Matching
 * goes depth first in table order, and the first route that uses up the whole path wins, even if a
 * later one would fit more literally. The matches point at routes and shells inside the table, so
 * the table has to outlive them.
 */
#include "core/router/route_table.h"

namespace nimbrel {
namespace {

// Holds references to the arguments of one RouteTable::match() call and must not outlive it.
struct Matcher {
    const QStringList &segments;
    const RouteLocation &location;
    const QVariant &extra;

    // Matches `route` (whose parent's pattern is `parentPattern`) from `offset` on and fills `chain`.
    bool matchRoute(const Route &route, const QString &parentPattern, int offset,
                    const QHash<QString, QString> &inherited, QList<RouteMatch> &chain) const
    {
        const auto own = route.pattern().matchPrefix(segments, offset);
        if (!own) {
            return false;
        }
        const int end = offset + own->consumed;
        QHash<QString, QString> parameters = inherited;
        // A child's parameter replaces an inherited one of the same name.
        parameters.insert(own->parameters);

        RouteMatch match;
        match.route = &route;
        match.state.uri = location;
        match.state.fullPath = RoutePattern::join(parentPattern, route.path());
        match.state.name = route.name();
        match.state.pathParameters = parameters;
        match.state.extra = extra;
        // Covers the path only up to this route: for "/wallet/recharge" the parent gets "/wallet"
        // and the child "/wallet/recharge". Normalising adds the leading "/" and turns no segments
        // into "/".
        match.state.matchedLocation =
            RouteLocation::normalisePath(segments.mid(0, end).join(QLatin1Char('/')));

        // With the path used up this route is the last of the chain, and its children are not
        // tried.
        if (end == segments.size()) {
            chain.append(match);
            return true;
        }
        for (const Route &child : route.children()) {
            // Each child fills a list of its own, and the chain is extended only after a success.
            // For "/wallet/recharge", "wallet" ends at 1 of 2 segments and "recharge" at 2, so the
            // chain is wallet, recharge.
            QList<RouteMatch> rest;
            if (matchRoute(child, match.state.fullPath, end, parameters, rest)) {
                chain.append(match);
                chain.append(rest);
                return true;
            }
        }
        // A route that covers just the front of the path does not count, so the search goes on
        // with its next sibling or table entry.
        return false;
    }
};

// Lists a route before its children, the order in which matching tries them.
void collect(const Route &route, const QString &parentPattern, QList<std::pair<QString, const Route *>> &out)
{
    const QString full = RoutePattern::join(parentPattern, route.path());
    out.append({full, &route});
    for (const Route &child : route.children()) {
        collect(child, full, out);
    }
}

} // namespace

RouteTable &RouteTable::add(Route route)
{
    m_entries.push_back(std::make_unique<Entry>(std::move(route)));
    return *this;
}

RouteTable &RouteTable::addShell(ShellRoute shell)
{
    m_entries.push_back(std::make_unique<Entry>(ShellEntry{std::move(shell)}));
    return *this;
}

std::optional<QList<RouteMatch>> RouteTable::match(const RouteLocation &location, const QVariant &extra) const
{
    const QStringList segments = RoutePattern::segmentsOf(location.path());
    const Matcher matcher{segments, location, extra};
    for (const auto &entry : m_entries) {
        if (const auto *route = std::get_if<Route>(entry.get())) {
            QList<RouteMatch> chain;
            if (matcher.matchRoute(*route, QStringLiteral("/"), 0, {}, chain)) {
                return chain;
            }
            continue;
        }
        const ShellRoute &shell = std::get<ShellEntry>(*entry).shell;
        for (int branch = 0; branch < shell.branches.size(); ++branch) {
            for (const Route &route : shell.branches.at(branch)) {
                QList<RouteMatch> chain;
                if (matcher.matchRoute(route, QStringLiteral("/"), 0, {}, chain)) {
                    // The whole chain is marked, nested children included, so that each of its
                    // pages is built as the shell's view.
                    for (RouteMatch &m : chain) {
                        m.shell = &shell;
                        m.shellBranch = branch;
                    }
                    return chain;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> RouteTable::locationOf(const QString &name,
                                              const QHash<QString, QString> &pathParameters,
                                              const RouteQuery &query) const
{
    // The first route with the name decides: if its parameters cannot be filled, later routes of
    // the same name are not tried.
    for (const auto &[fullPattern, route] : allRoutes()) {
        if (route->name() != name) {
            continue;
        }
        // The full pattern is parsed anew because the route's own pattern lacks the segments of
        // its parents.
        const auto path = RoutePattern(fullPattern).fill(pathParameters);
        if (!path) {
            return std::nullopt;
        }
        return RouteLocation(*path, query).toString();
    }
    return std::nullopt;
}

QList<std::pair<QString, const Route *>> RouteTable::allRoutes() const
{
    QList<std::pair<QString, const Route *>> out;
    for (const auto &entry : m_entries) {
        if (const auto *route = std::get_if<Route>(entry.get())) {
            collect(*route, QStringLiteral("/"), out);
            continue;
        }
        for (const QList<Route> &branch : std::get<ShellEntry>(*entry).shell.branches) {
            for (const Route &route : branch) {
                collect(route, QStringLiteral("/"), out);
            }
        }
    }
    return out;
}

} // namespace nimbrel
