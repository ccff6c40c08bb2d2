#pragma once

// The route table: top-level routes and at most one shell, matched in the order they were added.

#include "core/router/route.h"
#include "core/router/route_match.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace nimbrel {

class RouteTable {
public:
    RouteTable() = default;
    RouteTable(const RouteTable &) = delete;
    RouteTable &operator=(const RouteTable &) = delete;
    RouteTable(RouteTable &&) = default;
    RouteTable &operator=(RouteTable &&) = default;

    RouteTable &add(Route route);
    RouteTable &addShell(ShellRoute shell);

    // The chain of matches of a location, outermost first (a parent route, then its child), or
    // none when no route covers the whole path. The extra value is given to every match.
    std::optional<QList<RouteMatch>> match(const RouteLocation &location, const QVariant &extra = {}) const;

    // The location of a named route: its path with the parameters filled in and the query appended;
    // none for an unknown name or a missing parameter.
    std::optional<QString> locationOf(const QString &name, const QHash<QString, QString> &pathParameters = {},
                                      const RouteQuery &query = {}) const;

    // Every route with its full pattern, in table order (checks and tests).
    QList<std::pair<QString, const Route *>> allRoutes() const;

private:
    struct ShellEntry {
        ShellRoute shell;
    };
    using Entry = std::variant<Route, ShellEntry>;
    // Boxed so that pointers into the table stay valid when the table moves.
    std::vector<std::unique_ptr<Entry>> m_entries;
};

} // namespace nimbrel
