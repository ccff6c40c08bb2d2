/*
 * Turns ids into route locations and opens them on a router. The open methods build a location and
 * a query and end in openReusing, which first tries to pop back to a page already on the stack and
 * pushes a new one only if that fails. The push methods skip that search. Pages are matched by
 * path alone, so the query matters only when a new page is pushed.
 */
#include "shared/navigation/app_navigation.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/route_pattern.h"
#include "core/router/router.h"
#include "core/utils/check.h"
#include "core/utils/log.h"

#include <QUrl>

#include <algorithm>

namespace nimbrel {
namespace {

constexpr auto kAppNavigationArea = u"Router";

// A location of one route segment below `prefix`, the id encoded as one segment.
QString locationOf(const QString &prefix, const QString &id, const QString &suffix = {})
{
    // Encoding keeps an id inside its segment: "a/b" below "/chat/" becomes "/chat/a%2Fb", where
    // the bare slash would have made two segments. The encoded bytes are plain ASCII, so
    // fromLatin1 loses nothing.
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(id)) + suffix;
}

void addIfPresent(RouteQuery &query, const QString &key, const std::optional<QString> &value)
{
    // Absent and empty are treated alike: the key is left out, so a page never receives an empty
    // name or avatar from here.
    if (value && !value->isEmpty()) {
        query.append({key, *value});
    }
}

} // namespace

void AppNavigation::openChat(QWidget *context, const QString &chatId, const QString &name,
                             const QString &typeName, const std::optional<QString> &avatar)
{
    Router *router = routerOf(context);
    NIMBREL_CHECK(router, return );
    // The type comes before the name here, the reverse of openChat's own order. Both are strings,
    // so swapping them would still compile.
    openChatWithRouter(*router, chatId, typeName, name, avatar);
}

void AppNavigation::openChatWithRouter(Router &router, const QString &chatId, const QString &typeName,
                                       const std::optional<QString> &name,
                                       const std::optional<QString> &avatar)
{
    RouteQuery query;
    addIfPresent(query, QStringLiteral("name"), name);
    addIfPresent(query, QStringLiteral("avatar"), avatar);
    // Added even when empty, unlike the name and the avatar. A chat without either gets a query
    // holding just the type.
    query.append({QStringLiteral("type"), typeName});
    openReusing(router, locationOf(QStringLiteral("/chat/"), chatId), query);
}

void AppNavigation::openUserProfile(QWidget *context, const QString &name, const QString &userId,
                                    const std::optional<QString> &avatar,
                                    const std::optional<QString> &chatId)
{
    Router *router = routerOf(context);
    NIMBREL_CHECK(router, return );
    RouteQuery query;
    addIfPresent(query, QStringLiteral("name"), name);
    addIfPresent(query, QStringLiteral("avatar"), avatar);
    addIfPresent(query, QStringLiteral("chat_id"), chatId);
    openReusing(*router, locationOf(QStringLiteral("/user/"), userId), query);
}

void AppNavigation::openGroupProfile(QWidget *context, const std::optional<QString> &avatar,
                                     const QString &groupId, const QString &name)
{
    openProfile(context, locationOf(QStringLiteral("/group/"), groupId, QStringLiteral("/profile")), name,
                avatar);
}

void AppNavigation::openChannelProfile(QWidget *context, const std::optional<QString> &avatar,
                                       const QString &channelId, const QString &name)
{
    openProfile(context, locationOf(QStringLiteral("/channel/"), channelId, QStringLiteral("/profile")), name,
                avatar);
}

void AppNavigation::openProfile(QWidget *context, const QString &location, const QString &name,
                                const std::optional<QString> &avatar)
{
    Router *router = routerOf(context);
    NIMBREL_CHECK(router, return );
    RouteQuery query;
    addIfPresent(query, QStringLiteral("name"), name);
    addIfPresent(query, QStringLiteral("avatar"), avatar);
    openReusing(*router, location, query);
}

void AppNavigation::pushChat(Router &router, const QString &chatId, const RouteQuery &query)
{
    router.push(RouteLocation(locationOf(QStringLiteral("/chat/"), chatId), query).toString());
}

void AppNavigation::pushUserProfile(Router &router, const QString &userId)
{
    router.push(RouteLocation(locationOf(QStringLiteral("/user/"), userId)).toString());
}

Router *AppNavigation::routerOf(const QWidget *context)
{
    // Starts at the widget itself and takes the nearest navigator that has a router; one without a
    // router is passed over. A null context skips the loop and goes straight to the root
    // navigator.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (const auto *navigator = qobject_cast<const Navigator *>(w); navigator && navigator->router()) {
            return navigator->router();
        }
    }
    Navigator *root = rootNavigatorKey.currentNavigator();
    if (!root || !root->router()) {
        log(kAppNavigationArea, QStringLiteral("no navigator to open a page on"));
        return nullptr;
    }
    return root->router();
}

void AppNavigation::openReusing(Router &router, const QString &location, const RouteQuery &query)
{
    // When an open page is reached, the new query is dropped: a chat opened with one name keeps it
    // even if this call brings another.
    if (popToExisting(router, location)) {
        return;
    }
    router.push(RouteLocation(location, query).toString());
}

bool AppNavigation::popToExisting(Router &router, const QString &location)
{
    // matchedLocation is compared as text, so the requested location must first be brought into
    // normal form.
    const QString path = RouteLocation::normalisePath(location);
    const auto &matches = router.matches();
    // Matches inside a shell do not count, so a location found only there is pushed as a new page.
    // Checking before the loop also means that nothing is popped for a location that is not on the
    // stack.
    const bool onStack = std::any_of(matches.cbegin(), matches.cend(), [&path](const RouteMatch &m) {
        return !m.isInShell() && m.state.matchedLocation == path;
    });
    if (!onStack) {
        return false;
    }
    int pops = 0;
    // With /chat/7 below two other pages, two pops bring it to the top and the result is true.
    // With 31 pages above it, the loop stops after 30, the result is false and openReusing pushes
    // a new page; the popped ones are not put back.
    while (router.top().state.matchedLocation != path && router.canPop() && pops < kMaxPops) {
        router.pop();
        ++pops;
    }
    return router.top().state.matchedLocation == path;
}

} // namespace nimbrel
