#pragma once

// The router: a stack of pages built from locations of a route table, with a redirect that every
// navigation passes through and that runs again whenever refresh() is called.
//
//   Router router(std::move(table), u"/"_s, [](const RouterState &s) -> std::optional<QString> {
//       return signedIn() ? std::nullopt : std::optional(u"/login"_s);
//   });
//   connect(&auth, &AuthNotifier::changed, &router, &Router::refresh);
//   router.go(u"/home"_s);                    // replaces the stack
//   router.push(u"/chat/42?type=group"_s);    // one more page on top
//   router.pop();
//
// go() builds the whole chain of a nested location (going to "/wallet/recharge" leaves "/wallet"
// below it); push() adds only the page of the location itself. A location that no route matches
// becomes the error page. The stack always holds at least one page.

#include "core/router/route_table.h"

#include <QObject>

#include <functional>
#include <optional>

namespace nimbrel {

// Given the state of the location being opened, the location to open instead, or none to keep it.
using RouterRedirect = std::function<std::optional<QString>(const RouterState &state)>;

class Router : public QObject {
    Q_OBJECT
public:
    // Redirects that lead to more redirects give up after this many steps and show the error page.
    static constexpr int kRedirectLimit = 5;

    Router(RouteTable table, const QString &initialLocation, RouterRedirect redirect = {},
           QObject *parent = nullptr);
    ~Router() override;

    const RouteTable &table() const { return m_table; }

    // The pages from the bottom to the top; never empty.
    const QList<RouteMatch> &matches() const { return m_matches; }
    const RouteMatch &top() const { return m_matches.constLast(); }
    // The location of the top page, with its query.
    QString location() const { return top().state.location(); }

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    // By route name; an unknown name or a missing path parameter is logged and does nothing.
    void goNamed(const QString &name, const QHash<QString, QString> &pathParameters = {},
                 const RouteQuery &query = {}, const QVariant &extra = {});
    void pushNamed(const QString &name, const QHash<QString, QString> &pathParameters = {},
                   const RouteQuery &query = {}, const QVariant &extra = {});
    std::optional<QString> namedLocation(const QString &name,
                                         const QHash<QString, QString> &pathParameters = {},
                                         const RouteQuery &query = {}) const
    {
        return m_table.locationOf(name, pathParameters, query);
    }

    bool canPop() const { return m_matches.size() > 1; }
    // Removes the top page; does nothing on the last one.
    void pop();

    // Builds the screen of a page: the route's builder, the shell's view for a page of the shell,
    // or the error view.
    QWidget *buildPage(const RouteMatch &match) const;
    PageKind pageKindOf(const RouteMatch &match) const;

public Q_SLOTS:
    // Runs the redirect again for the current location and goes where it says.
    void refresh();

Q_SIGNALS:
    // The stack changed.
    void changed();

private:
    enum class Mode { Go, Push };

    // The chain of matches of `location` after the redirect, or the error page.
    QList<RouteMatch> resolve(const QString &location, const QVariant &extra) const;
    void navigate(const QString &location, const QVariant &extra, Mode mode);
    QString nextPageKey(QStringView kind, const QString &location);

    RouteTable m_table;
    RouterRedirect m_redirect;
    QList<RouteMatch> m_matches;
    quint64 m_pageSerial = 0;
};

} // namespace nimbrel
