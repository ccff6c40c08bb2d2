/*
 * Keeps the stack of matched pages and changes it on go, push and pop. A location is first
 * resolved through the redirect and the route table; then each page gets a key, and changed() is
 * emitted once the new stack is in place. The keys carry a page's identity from one stack to the
 * next: equal keys mean the same page, so go() reuses them where it can, while push() makes a new
 * one.
 */
#include "core/router/router.h"

#include "core/router/router_error_page.h"
#include "core/utils/log.h"

#include <algorithm>

namespace nimbrel {
namespace {

constexpr auto kRouterArea = u"Router";
// Every page of the shell is the same page: moving between its locations keeps its view.
const QString kShellPageKey = QStringLiteral("shell");

// The route stays null, which is what marks the error page; code that reads match.route has to
// check isError() first.
RouteMatch errorMatch(const RouteLocation &location, const QVariant &extra)
{
    RouteMatch match;
    match.state.uri = location;
    match.state.matchedLocation = location.path();
    match.state.extra = extra;
    return match;
}

// What makes two pages the same screen: a parent by the part of the path it covers, the page of the
// location itself by the whole location, query included.
QString pageIdentity(const RouteMatch &match)
{
    // For "/wallet/recharge?from=home" the parent is "/wallet" and the last page is the full text,
    // so another query makes another last page but keeps the parent.
    return match.state.matchedLocation == match.state.path() ? match.state.location()
                                                             : match.state.matchedLocation;
}

} // namespace

Router::Router(RouteTable table, const QString &initialLocation, RouterRedirect redirect, QObject *parent)
    : QObject(parent)
    , m_table(std::move(table))
    , m_redirect(std::move(redirect))
{
    // The redirect already runs in here, so whatever it reads has to be ready before the router is
    // created.
    m_matches = resolve(initialLocation, {});
    for (RouteMatch &match : m_matches) {
        match.state.pageKey =
            match.isInShell() ? kShellPageKey : nextPageKey(u"go", match.state.matchedLocation);
    }
}

Router::~Router() = default;

void Router::go(const QString &location, const QVariant &extra)
{
    navigate(location, extra, Mode::Go);
}

void Router::push(const QString &location, const QVariant &extra)
{
    navigate(location, extra, Mode::Push);
}

void Router::goNamed(const QString &name, const QHash<QString, QString> &pathParameters,
                     const RouteQuery &query, const QVariant &extra)
{
    // An unknown name or a missing parameter leaves the stack as it is.
    if (const auto location = namedLocation(name, pathParameters, query)) {
        go(*location, extra);
    } else {
        log(kRouterArea, QStringLiteral("no route named ") + name + QStringLiteral(" with these parameters"));
    }
}

void Router::pushNamed(const QString &name, const QHash<QString, QString> &pathParameters,
                       const RouteQuery &query, const QVariant &extra)
{
    if (const auto location = namedLocation(name, pathParameters, query)) {
        push(*location, extra);
    } else {
        log(kRouterArea, QStringLiteral("no route named ") + name + QStringLiteral(" with these parameters"));
    }
}

void Router::pop()
{
    if (!canPop()) {
        return;
    }
    // The page below comes back with its key unchanged, and the redirect is not asked again.
    m_matches.removeLast();
    Q_EMIT changed();
}

void Router::refresh()
{
    const RouteMatch current = top();
    if (!m_redirect) {
        return;
    }
    // Only the top page is checked, but a redirect replaces the whole stack through go().
    // Comparing parsed locations keeps a redirect to the current place, even one written with
    // extra slashes, from navigating.
    const std::optional<QString> target = m_redirect(current.state);
    if (target && RouteLocation::parse(*target) != current.state.uri) {
        go(*target);
    }
}

QWidget *Router::buildPage(const RouteMatch &match) const
{
    // Errors come first because they have no route to read. The shell's builder goes before the
    // route's own, so a branch location shows the common view; a route without a builder gets a
    // blank widget.
    if (match.isError()) {
        return new RouterErrorPage(match.state.location());
    }
    if (match.isInShell() && match.shell->builder) {
        return match.shell->builder(match.state);
    }
    return match.route->builder() ? match.route->builder()(match.state) : new QWidget;
}

PageKind Router::pageKindOf(const RouteMatch &match) const
{
    return match.isError() ? PageKind::IOSPage : match.route->kind();
}

// Follows redirects until one gives nothing or names the location it was asked about. The result
// is never empty, and navigate() relies on that when it takes the last match.
QList<RouteMatch> Router::resolve(const QString &location, const QVariant &extra) const
{
    RouteLocation target = RouteLocation::parse(location);
    for (int step = 0; step <= kRedirectLimit; ++step) {
        auto chain = m_table.match(target, extra);
        // The redirect is asked about unknown locations too, with the error state, so it can still
        // lead them to a real page.
        const RouterState state = chain ? chain->constLast().state : errorMatch(target, extra).state;
        const std::optional<QString> redirected = m_redirect ? m_redirect(state) : std::nullopt;
        if (!redirected || RouteLocation::parse(*redirected) == target) {
            if (!chain) {
                log(kRouterArea, QStringLiteral("no route for ") + target.path());
                return {errorMatch(target, extra)};
            }
            return *chain;
        }
        target = RouteLocation::parse(*redirected);
    }
    // Two locations that redirect to each other end here, with the error page for the location
    // first asked for.
    log(kRouterArea, QStringLiteral("too many redirects from ") + RouteLocation::parse(location).path());
    return {errorMatch(RouteLocation::parse(location), extra)};
}

void Router::navigate(const QString &location, const QVariant &extra, Mode mode)
{
    QList<RouteMatch> chain = resolve(location, extra);
    if (mode == Mode::Go) {
        for (RouteMatch &match : chain) {
            // A page of the same location keeps its key, so the navigator keeps its screen.
            const auto same = std::find_if(m_matches.cbegin(), m_matches.cend(), [&](const RouteMatch &old) {
                // Shell pages are passed over, or a page outside the shell could take over the
                // shared shell key. If a location is on the stack twice, the lower page gives its
                // key.
                return !old.isInShell() && pageIdentity(old) == pageIdentity(match);
            });
            if (match.isInShell()) {
                match.state.pageKey = kShellPageKey;
            } else if (same != m_matches.cend()) {
                match.state.pageKey = same->state.pageKey;
            } else {
                match.state.pageKey = nextPageKey(u"go", match.state.matchedLocation);
            }
        }
        // Replaced only after the loop, which still looks up keys in the old stack.
        m_matches = chain;
    } else {
        // A push adds the last page alone, without the parents of its chain. Its key is always
        // new, so pushing "/user/7" twice gives two separate pages.
        RouteMatch leaf = chain.constLast();
        leaf.state.pageKey = nextPageKey(u"push", leaf.state.location());
        m_matches.append(leaf);
    }
    Q_EMIT changed();
}

QString Router::nextPageKey(QStringView kind, const QString &location)
{
    // The running number keeps keys apart even for equal locations, as in "push#5:/user/7" and
    // "push#6:/user/7".
    return kind.toString() + QLatin1Char('#') + QString::number(++m_pageSerial) + QLatin1Char(':') + location;
}

} // namespace nimbrel
