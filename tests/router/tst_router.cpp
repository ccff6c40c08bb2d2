/*
 * Drives a Router over a small route table and checks the stack of matches it holds after each
 * navigation. Going to a location replaces the stack with the chain of nested routes, pushing adds
 * one page on top, and popping removes one until a single page is left. A redirect callback can
 * send a navigation elsewhere, and refresh runs it again for the current location. The tests read
 * the result through matches, top and location, and count the changed signal to see whether a call
 * had an effect.
 */
#include "support/test_main.h"

#include <core/router/router.h>
#include <core/router/router_error_page.h>

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// Stands in for each route's page builder. The widget has no parent, so whoever asks for the page
// must take ownership of it.
QWidget *blank(const RouterState &)
{
    return new QWidget;
}

// Builds a fresh table for each router. Child routes have paths without a leading slash and are
// joined to the parent, so "recharge" under "/wallet" answers to "/wallet/recharge". The shell
// holds two branches, /home and /settings, and the second has a child page of its own.
RouteTable routerMakeTable()
{
    RouteTable table;
    table.add(Route(u"/"_s, u"splash"_s, PageKind::Fade, blank))
        .add(Route(u"/chat/:chatId"_s, u"chatDetail"_s, PageKind::IOSPage, blank))
        .add(Route(u"/group/:groupId/profile"_s, u"groupProfile"_s, PageKind::IOSPage, blank))
        .addShell(ShellRoute{{{Route(u"/home"_s, u"chats"_s, PageKind::None, blank)},
                              {Route(u"/settings"_s, u"settings"_s, PageKind::None, blank,
                                     {Route(u"profile"_s, u"profile"_s, PageKind::IOSPage, blank)})}},
                             blank})
        .add(Route(u"/wallet"_s, u"wallet"_s, PageKind::IOSPage, blank,
                   {Route(u"recharge"_s, u"recharge"_s, PageKind::IOSPage, blank),
                    Route(u":id"_s, u"walletItem"_s, PageKind::IOSPage, blank)}))
        .add(Route(u"/login"_s, u"login"_s, PageKind::Fade, blank));
    return table;
}

// Turns the stack into strings, bottom page first, so that a test can compare it in one step.
// Normal pages give the part of the path they matched, without the query; error pages give the
// whole location after an "error:" prefix.
QStringList stackOf(const Router &router)
{
    QStringList out;
    for (const RouteMatch &m : router.matches()) {
        out.append(m.isError() ? u"error:"_s + m.state.location() : m.state.matchedLocation);
    }
    return out;
}

} // namespace

class TestRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goBuildsTheChainOfNestedRoutes_data();
    void goBuildsTheChainOfNestedRoutes();
    void pushAddsOnlyTheLocationsOwnPage();
    void popStopsAtTheLastPage();
    void readsParametersAndQuery();
    void unknownLocationShowsTheErrorPage();
    void redirectAppliesToGoAndPush();
    void redirectLoopEndsOnTheErrorPage();
    void refreshRunsTheRedirectAgain();
    void navigatesByName();
    void samePageKeepsItsKey();
};

void TestRouter::goBuildsTheChainOfNestedRoutes_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<bool>("inShell");

    // The query is absent from the expected stack because stackOf lists matched paths.
    QTest::newRow("top level") << u"/chat/7?type=group"_s << QStringList{u"/chat/7"_s} << false;
    QTest::newRow("child") << u"/wallet/recharge"_s << QStringList{u"/wallet"_s, u"/wallet/recharge"_s}
                           << false;
    QTest::newRow("parameter child") << u"/wallet/12"_s << QStringList{u"/wallet"_s, u"/wallet/12"_s}
                                     << false;
    // This path fits both children of /wallet, the literal one and ":id", and its closing slash
    // does not show up in the matched location.
    QTest::newRow("literal child before parameter")
        << u"/wallet/recharge/"_s << QStringList{u"/wallet"_s, u"/wallet/recharge"_s} << false;
    QTest::newRow("shell branch") << u"/settings"_s << QStringList{u"/settings"_s} << true;
    QTest::newRow("shell child") << u"/settings/profile"_s
                                 << QStringList{u"/settings"_s, u"/settings/profile"_s} << true;
}

void TestRouter::goBuildsTheChainOfNestedRoutes()
{
    QFETCH(QString, location);
    QFETCH(QStringList, stack);
    QFETCH(bool, inShell);

    Router router(routerMakeTable(), u"/"_s);
    // The spy is attached after construction, so the navigation to the initial location is not
    // counted and go accounts for exactly one signal.
    QSignalSpy changed(&router, &Router::changed);
    router.go(location);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(stackOf(router), stack);
    QCOMPARE(router.top().isInShell(), inShell);
    // A page can be popped exactly when another lies below it: /wallet/recharge arrives with
    // /wallet underneath, while /settings stands alone.
    QCOMPARE(router.canPop(), stack.size() > 1);
}

void TestRouter::pushAddsOnlyTheLocationsOwnPage()
{
    Router router(routerMakeTable(), u"/home"_s);
    // Unlike go, push leaves out the parent: /wallet/recharge lands directly on /home with no
    // /wallet between them.
    router.push(u"/wallet/recharge"_s);
    router.push(u"/chat/1"_s);
    QCOMPARE(stackOf(router), (QStringList{u"/home"_s, u"/wallet/recharge"_s, u"/chat/1"_s}));
    QCOMPARE(router.location(), u"/chat/1"_s);
}

void TestRouter::popStopsAtTheLastPage()
{
    Router router(routerMakeTable(), u"/home"_s);
    router.push(u"/chat/1?name=A"_s);
    QSignalSpy changed(&router, &Router::changed);
    router.pop();
    QCOMPARE(router.location(), u"/home"_s);
    QVERIFY(!router.canPop());
    // With one page left, pop does nothing and emits nothing, so the count below stays at the one
    // signal from the first pop.
    router.pop();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(router.matches().size(), 1);
}

void TestRouter::readsParametersAndQuery()
{
    Router router(routerMakeTable(), u"/"_s);
    const QVariant extra = QVariant::fromValue(42);
    // The extra value travels beside the location and is not part of the string, so it reaches the
    // state unchanged.
    router.go(u"/group/g%201/profile?name=Team+A&avatar=x"_s, extra);
    const RouterState &state = router.top().state;
    QCOMPARE(state.name, u"groupProfile"_s);
    // The full path is the route's pattern with its placeholder, not the path that was visited;
    // the visited values are read through pathParameter, already decoded.
    QCOMPARE(state.fullPath, u"/group/:groupId/profile"_s);
    QCOMPARE(state.pathParameter(u"groupId"_s), u"g 1"_s);
    QCOMPARE(state.queryParameter(u"name"), std::optional<QString>(u"Team A"_s));
    QCOMPARE(state.queryParameter(u"missing"), std::nullopt);
    QCOMPARE(state.extra, extra);
}

void TestRouter::unknownLocationShowsTheErrorPage()
{
    Router router(routerMakeTable(), u"/"_s);
    router.go(u"/nowhere/at/all?x=1"_s);
    QVERIFY(router.top().isError());
    // buildPage hands over a widget the test has to delete, and the smart pointer does so even
    // when a check below returns early.
    std::unique_ptr<QWidget> page(router.buildPage(router.top()));
    auto *error = qobject_cast<RouterErrorPage *>(page.get());
    QVERIFY(error);
    QVERIFY2(error->text().contains(u"/nowhere/at/all?x=1"_s), qPrintable(error->text()));
}

void TestRouter::redirectAppliesToGoAndPush()
{
    // Declared before the router because the callback keeps a reference to it; locals are
    // destroyed in reverse order, so the list outlives the router.
    QStringList seen;
    Router router(routerMakeTable(), u"/"_s, [&seen](const RouterState &state) -> std::optional<QString> {
        seen.append(state.path());
        if (state.path().startsWith(u"/chat/"_s)) {
            return u"/login"_s;
        }
        return std::nullopt;
    });
    router.go(u"/home"_s);
    router.push(u"/chat/1"_s);
    // The redirect changes the target of a push but not its nature: /login is placed on top of
    // /home. The go below replaces the stack, leaving /login alone.
    QCOMPARE(stackOf(router), (QStringList{u"/home"_s, u"/login"_s}));
    router.go(u"/chat/2"_s);
    QCOMPARE(stackOf(router), QStringList{u"/login"_s});
    QVERIFY(seen.contains(u"/chat/2"_s));
}

void TestRouter::redirectLoopEndsOnTheErrorPage()
{
    // The two answers send /home and /login to each other without end, so the router has to stop
    // by itself.
    Router router(routerMakeTable(), u"/"_s, [](const RouterState &state) -> std::optional<QString> {
        if (state.path() == u"/login"_s) {
            return u"/home"_s;
        }
        if (state.path() == u"/home"_s) {
            return u"/login"_s;
        }
        return std::nullopt;
    });
    router.go(u"/home"_s);
    QVERIFY(router.top().isError());
    // The error page carries the location first asked for, not the one where the loop was cut off.
    QCOMPARE(router.top().state.path(), u"/home"_s);
}

void TestRouter::refreshRunsTheRedirectAgain()
{
    // Read by reference each time the callback runs, so changing it affects the router at the next
    // navigation or refresh, not at once.
    bool signedIn = false;
    Router router(routerMakeTable(), u"/"_s, [&signedIn](const RouterState &state) -> std::optional<QString> {
        if (!signedIn && state.path() != u"/login"_s) {
            return u"/login"_s;
        }
        if (signedIn && state.path() == u"/login"_s) {
            return u"/home"_s;
        }
        return std::nullopt;
    });
    // The callback also applies to the initial location: "/" was asked for while signed out.
    QCOMPARE(router.location(), u"/login"_s);

    QSignalSpy changed(&router, &Router::changed);
    router.refresh();
    // A refresh that ends where it began is silent.
    QCOMPARE(changed.count(), 0);

    signedIn = true;
    router.refresh();
    QCOMPARE(stackOf(router), QStringList{u"/home"_s});
    router.push(u"/chat/3"_s);
    // Two pages are on the stack, /home and /chat/3. The refresh redirects the top one and
    // replaces the whole stack, so no page from the signed-in time stays underneath.
    signedIn = false;
    router.refresh();
    QCOMPARE(stackOf(router), QStringList{u"/login"_s});
}

void TestRouter::navigatesByName()
{
    Router router(routerMakeTable(), u"/"_s);
    QCOMPARE(router.namedLocation(u"recharge"_s), std::optional<QString>(u"/wallet/recharge"_s));
    // Values are escaped by their place: the slash in the path parameter becomes %2F to stay in
    // one segment, and the space in the query becomes a plus.
    QCOMPARE(router.namedLocation(u"groupProfile"_s, {{u"groupId"_s, u"g/1"_s}}, {{u"name"_s, u"A B"_s}}),
             std::optional<QString>(u"/group/g%2F1/profile?name=A+B"_s));
    // The pattern needs groupId, so without it there is no location to give. An unknown name has
    // the same result.
    QCOMPARE(router.namedLocation(u"groupProfile"_s), std::nullopt);
    QCOMPARE(router.namedLocation(u"nothing"_s), std::nullopt);

    router.goNamed(u"login"_s);
    QCOMPARE(router.location(), u"/login"_s);
    router.pushNamed(u"chatDetail"_s, {{u"chatId"_s, u"c9"_s}}, {{u"type"_s, u"group"_s}});
    QCOMPARE(router.location(), u"/chat/c9?type=group"_s);
    QCOMPARE(router.top().state.pathParameter(u"chatId"_s), u"c9"_s);

    QSignalSpy changed(&router, &Router::changed);
    // A name that gives no location leaves the stack alone, and no signal is sent.
    router.goNamed(u"nothing"_s);
    QCOMPARE(changed.count(), 0);
}

void TestRouter::samePageKeepsItsKey()
{
    Router router(routerMakeTable(), u"/home"_s);
    const QString shellKey = router.top().state.pageKey;
    router.go(u"/settings/profile"_s);
    // Both shell branches share one key. Going from /home to /settings/profile changes the
    // location, but the first entry still counts as the same page.
    QCOMPARE(router.matches().first().state.pageKey, shellKey);

    router.go(u"/wallet/recharge"_s);
    const QString walletKey = router.matches().first().state.pageKey;
    router.go(u"/wallet"_s);
    // The key belongs to the page and not to its position: /wallet was the parent under
    // /wallet/recharge and is now the top, with the same key.
    QCOMPARE(router.top().state.pageKey, walletKey);

    router.go(u"/chat/1?name=A"_s);
    const QString chatKey = router.top().state.pageKey;
    router.go(u"/chat/1?name=B"_s);
    // The query is part of what identifies a page here, so the same chat with another name gets a
    // new key.
    QVERIFY(router.top().state.pageKey != chatKey);
}

NIMBREL_TEST_MAIN(TestRouter)
#include "tst_router.moc"
