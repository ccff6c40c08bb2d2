/*
 * Calls the AppNavigation functions on the application's own route table and checks what they do
 * to the router's stack. Opening a chat first looks for that chat among the open pages and pops
 * back to it; past a limit of 30 pops it pushes a new page instead. The other tests check the
 * location string built for each kind of page and how a router is found from a widget. Each test
 * builds its own router, while the platform and the container are members shared by all of them.
 */
#include "support/fake_platform.h"
#include "support/scoped_container.h"
#include "support/test_main.h"

#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <routes/app_routes.h>
#include <shared/navigation/app_navigation.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// The status callback is fixed at Authenticated, so the tests reach /home and the chat pages
// without an account or a sign-in.
std::unique_ptr<Router> signedInRouter()
{
    return createAppRouter([] { return AuthStatus::Authenticated; });
}

// Pushes `count` distinct pages.
void pushPages(Router &router, int count)
{
    for (int i = 0; i < count; ++i) {
        // These are user pages, so none of them can be taken for the chat that a test wants to
        // return to.
        router.push(u"/user/u"_s + QString::number(i));
    }
}

} // namespace

class TestAppNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void popsBackToAnOpenPage_data();
    void popsBackToAnOpenPage();
    void keepsTheArgumentsOfThePageFound();
    void pushesWithAnEncodedQuery_data();
    void pushesWithAnEncodedQuery();
    void reachesTheRouterOfTheContext();

private:
    // The screens read their preferences through the platform, and their state and services through
    // the container, as in the application.
    test::FakePlatform m_platform;
    // Declared after m_platform, so it is built later and destroyed first, while the platform
    // still exists.
    test::ScopedContainer m_container;
};

void TestAppNavigation::popsBackToAnOpenPage_data()
{
    QTest::addColumn<int>("pagesAbove");
    QTest::addColumn<int>("pops");
    QTest::addColumn<bool>("pushed");

    QTest::newRow("on top: nothing happens") << 0 << 0 << false;
    QTest::newRow("two above") << 2 << 2 << false;
    QTest::newRow("thirty above") << 30 << 30 << false;
    // A worked case: home, the chat and 31 pages make 33 entries. Thirty pops leave home, the chat
    // and one user page, and the push makes 4, so the chat is then on the stack twice.
    QTest::newRow("thirty-one above: 30 pops, then a push") << 31 << 30 << true;
    QTest::newRow("forty above") << 40 << 30 << true;
}

void TestAppNavigation::popsBackToAnOpenPage()
{
    QFETCH(int, pagesAbove);
    QFETCH(int, pops);
    QFETCH(bool, pushed);

    auto router = signedInRouter();
    router->go(u"/home"_s);
    router->push(u"/chat/c1?type=private"_s);
    pushPages(*router, pagesAbove);
    const int before = int(router->matches().size());

    // Created after the stack is set up, so it counts the navigation under test alone: one signal
    // for each pop and one for the push.
    QSignalSpy changed(router.get(), &Router::changed);
    AppNavigation::openChatWithRouter(*router, u"c1"_s, u"private"_s);
    QCOMPARE(changed.count(), pops + (pushed ? 1 : 0));
    QCOMPARE(int(router->matches().size()), before - pops + (pushed ? 1 : 0));
    // matchedLocation is the path without its query, so the check holds for the old page and for a
    // newly pushed one.
    QCOMPARE(router->top().state.matchedLocation, u"/chat/c1"_s);
}

void TestAppNavigation::keepsTheArgumentsOfThePageFound()
{
    auto router = signedInRouter();
    router->go(u"/home"_s);
    AppNavigation::openChatWithRouter(*router, u"c1"_s, u"group"_s, u"Old"_s, u"old.png"_s);
    const QString opened = router->location();
    pushPages(*router, 2);

    // The chat is found by its id alone. Type, name and picture differ here on purpose, and all
    // three must be ignored because the page is already open.
    AppNavigation::openChatWithRouter(*router, u"c1"_s, u"private"_s, u"New"_s, u"new.png"_s);
    QCOMPARE(router->location(), opened);
    // The page is built from the top entry by hand, as no Navigator exists in this test; the
    // unique_ptr deletes it.
    std::unique_ptr<QWidget> widget(router->buildPage(router->top()));
    auto *page = qobject_cast<ChatDetailPage *>(widget.get());
    QVERIFY(page);
    QCOMPARE(page->name(), u"Old"_s);
    QCOMPARE(page->chatType(), ChatType::Group);
}

void TestAppNavigation::pushesWithAnEncodedQuery_data()
{
    // The number selects a case in the switch of the test function, so a new row with a new call
    // needs a new case there. Without one nothing is pushed and the stack size check fails.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("location");

    QTest::newRow("chat: type always, empty parts left out") << 0 << u"/chat/c1?type=private"_s;
    QTest::newRow("chat: name with a space") << 1 << u"/chat/c1?name=Ann+Lee&avatar=a.png&type=group"_s;
    QTest::newRow("user: with the chat it came from") << 2 << u"/user/u1?name=Ann&chat_id=c9"_s;
    QTest::newRow("user: empty chat id left out") << 3 << u"/user/u1?name=Ann&avatar=a.png"_s;
    QTest::newRow("group profile") << 4 << u"/group/g1/profile?name=Team&avatar=t.png"_s;
    QTest::newRow("channel profile, no avatar") << 5 << u"/channel/k1/profile?name=News"_s;
    // An unencoded slash would split the id into two path segments; as %2F it stays one, and the
    // test also checks that it is decoded again.
    QTest::newRow("id encoded as one segment") << 6 << u"/chat/a%2Fb?type=private"_s;
}

void TestAppNavigation::pushesWithAnEncodedQuery()
{
    QFETCH(int, operation);
    QFETCH(QString, location);

    auto router = signedInRouter();
    router->go(u"/home"_s);
    Navigator navigator(router.get());
    // A page inside the navigator serves as context, because the functions called with it have to
    // find the router through a widget.
    QWidget *context = navigator.topPage();
    switch (operation) {
    case 0:
        // Mind the argument order, which the compiler cannot check between strings: openChat takes
        // id, name, type, avatar; openChatWithRouter takes id, type, name, avatar; the user
        // profile starts with the name, the group and channel profiles with the avatar.
        AppNavigation::openChat(context, u"c1"_s, u""_s, u"private"_s, u""_s);
        break;
    case 1:
        AppNavigation::openChat(context, u"c1"_s, u"Ann Lee"_s, u"group"_s, u"a.png"_s);
        break;
    case 2:
        AppNavigation::openUserProfile(context, u"Ann"_s, u"u1"_s, std::nullopt, u"c9"_s);
        break;
    case 3:
        AppNavigation::openUserProfile(context, u"Ann"_s, u"u1"_s, u"a.png"_s, u""_s);
        break;
    case 4:
        AppNavigation::openGroupProfile(context, u"t.png"_s, u"g1"_s, u"Team"_s);
        break;
    case 5:
        AppNavigation::openChannelProfile(context, std::nullopt, u"k1"_s, u"News"_s);
        break;
    case 6:
        AppNavigation::openChatWithRouter(*router, u"a/b"_s, u"private"_s);
        QCOMPARE(router->top().state.pathParameter(u"chatId"_s), u"a/b"_s);
        break;
    }
    QCOMPARE(router->matches().size(), 2);
    QCOMPARE(router->location(), location);
}

void TestAppNavigation::reachesTheRouterOfTheContext()
{
    auto router = signedInRouter();
    // Has to come before the root navigator is built, since that navigator is what a null context
    // falls back on.
    QVERIFY(!AppNavigation::routerOf(nullptr));
    Navigator root(router.get(), &rootNavigatorKey);
    QCOMPARE(AppNavigation::routerOf(nullptr), router.get());
    QWidget outside;
    // A widget outside any navigator gets the root's router too, the same answer as for a null
    // context.
    QCOMPARE(AppNavigation::routerOf(&outside), router.get());
    QCOMPARE(AppNavigation::routerOf(root.topPage()), router.get());
}

NIMBREL_TEST_MAIN(TestAppNavigation)
#include "tst_app_navigation.moc"
