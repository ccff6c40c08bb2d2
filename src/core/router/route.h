#pragma once

// One route of the route table: a path pattern (absolute at the top level, relative below a
// parent), an optional name for navigation by name, the page kind and the builder of its screen.
//
//   Route(u"/wallet"_s, u"wallet"_s, PageKind::IOSPage, [](const RouterState &) { return new WalletPage; },
//         {Route(u"recharge"_s, u"recharge"_s, PageKind::IOSPage, ...)});

#include "core/router/page_kind.h"
#include "core/router/route_pattern.h"
#include "core/router/router_state.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace nimbrel {

using PageBuilder = std::function<QWidget *(const RouterState &state)>;

class Route {
public:
    Route(QString path, QString name, PageKind kind, PageBuilder builder, QList<Route> children = {})
        : m_path(std::move(path))
        , m_pattern(m_path)
        , m_name(std::move(name))
        , m_kind(kind)
        , m_builder(std::move(builder))
        , m_children(std::move(children))
    {
    }

    const QString &path() const { return m_path; }
    const RoutePattern &pattern() const { return m_pattern; }
    const QString &name() const { return m_name; }
    PageKind kind() const { return m_kind; }
    const PageBuilder &builder() const { return m_builder; }
    const QList<Route> &children() const { return m_children; }

private:
    QString m_path;
    RoutePattern m_pattern;
    QString m_name;
    PageKind m_kind;
    PageBuilder m_builder;
    QList<Route> m_children;
};

// A group of branches shown inside one common view (the shell's builder). Every location of every
// branch shows the shell's view; the branches' own screens are built only when the view asks.
struct ShellRoute {
    QList<QList<Route>> branches;
    PageBuilder builder;
};

} // namespace nimbrel
