/*
 * Checks the application's real route table: where each sign-in status sends a location, which
 * screen and page kind each location opens, and what the screens take from the path, query and
 * extra value. Each test makes its router from createAppRouter with a callback that returns the
 * sign-in status. The router asks that callback when it navigates or refreshes, so a test changes
 * the status first and then calls go or refresh. Screens are built from the top match and
 * inspected directly, without being shown.
 */
#include "support/fake_platform.h"
#include "support/scoped_container.h"
#include "support/test_main.h"

#include <features/announcement/pages/announcement_detail_page.h>
#include <features/contacts/pages/user_profile_page.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/home/pages/home_page.h>
#include <features/profiles/pages/channel_profile_page.h>
#include <features/profiles/pages/group_profile_page.h>
#include <features/wallet/pages/set_pay_password_page.h>
#include <routes/app_routes.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// The screen the router builds for its top page.
template <typename Page> std::unique_ptr<Page> topScreen(Router &router)
{
    // The widget is owned from the start, so a page of another type is deleted when the function
    // returns null.
    std::unique_ptr<QWidget> widget(router.buildPage(router.top()));
    auto *page = qobject_cast<Page *>(widget.get());
    if (!page) {
        return nullptr;
    }
    // Ownership moves to the typed pointer. Without the release, both smart pointers would delete
    // the same widget.
    widget.release();
    return std::unique_ptr<Page>(page);
}

} // namespace

class TestAppRoutes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redirectsBySignInStatus_data();
    void redirectsBySignInStatus();
    void everyNewStatusRerunsTheRedirect();
    void everyStartShowsTheSplash_data();
    void everyStartShowsTheSplash();
    void everyRouteOpensItsScreen_data();
    void everyRouteOpensItsScreen();
    void conversationReadsItsQuery_data();
    void conversationReadsItsQuery();
    void profilesReadTheirQuery();
    void announcementReadsIdAndExtra_data();
    void announcementReadsIdAndExtra();
    void payPasswordModeFollowsUpdate_data();
    void payPasswordModeFollowsUpdate();
    void shellLocationsShowTheHome();

private:
    // The screens read their preferences through the platform, and their state and services through
    // the container, as in the application.
    test::FakePlatform m_platform;
    // Declared after the platform, so it is constructed second and destroyed first; the platform
    // is there for the container's whole life.
    test::ScopedContainer m_container;
};

void TestAppRoutes::redirectsBySignInStatus_data()
{
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("lands");

    // Fixes the type and order of the values streamed into a row, which must agree with the three
    // columns above.
    const auto row = [](const char *name, AuthStatus s, const QString &from, const QString &to) {
        QTest::newRow(name) << s << from << to;
    };
    row("initial: splash stays", AuthStatus::Initial, u"/"_s, u"/"_s);
    // Until the status is known, every location in these rows leads to the splash. The original
    // target is not kept: the chat row loses its id and query too.
    row("initial: home to splash", AuthStatus::Initial, u"/home"_s, u"/"_s);
    row("initial: login to splash", AuthStatus::Initial, u"/login"_s, u"/"_s);
    row("initial: chat to splash", AuthStatus::Initial, u"/chat/1?type=group"_s, u"/"_s);
    // Loading moves nothing, not even from /login or /home, so the current page stays in place
    // while a sign-in is in progress.
    row("loading: home stays", AuthStatus::Loading, u"/home"_s, u"/home"_s);
    row("loading: login stays", AuthStatus::Loading, u"/login"_s, u"/login"_s);
    row("loading: splash stays", AuthStatus::Loading, u"/"_s, u"/"_s);
    // Once signed in, the splash and the two entry pages lead to /home, while other locations are
    // left as they are, query included.
    row("signed in: splash to home", AuthStatus::Authenticated, u"/"_s, u"/home"_s);
    row("signed in: login to home", AuthStatus::Authenticated, u"/login"_s, u"/home"_s);
    row("signed in: register to home", AuthStatus::Authenticated, u"/register"_s, u"/home"_s);
    row("signed in: chat stays", AuthStatus::Authenticated, u"/chat/1?type=group"_s, u"/chat/1?type=group"_s);
    row("signed in: wallet child stays", AuthStatus::Authenticated, u"/wallet/recharge"_s,
        u"/wallet/recharge"_s);
    row("signed out: home to login", AuthStatus::Unauthenticated, u"/home"_s, u"/login"_s);
    row("signed out: splash to login", AuthStatus::Unauthenticated, u"/"_s, u"/login"_s);
    row("signed out: chat to login", AuthStatus::Unauthenticated, u"/chat/1"_s, u"/login"_s);
    // The redirect comes before the error page: a signed-out user who asks for an unknown path
    // gets the login page.
    row("signed out: unknown to login", AuthStatus::Unauthenticated, u"/nowhere"_s, u"/login"_s);
    // Registration is open to a signed-out user, as is /login; sending /login to itself would be a
    // loop.
    row("signed out: register stays", AuthStatus::Unauthenticated, u"/register"_s, u"/register"_s);
    row("signed out: login stays", AuthStatus::Unauthenticated, u"/login"_s, u"/login"_s);
}

void TestAppRoutes::redirectsBySignInStatus()
{
    QFETCH(AuthStatus, status);
    QFETCH(QString, location);
    QFETCH(QString, lands);

    AuthStatus current = AuthStatus::Loading;
    // The callback holds a reference, so the assignment below changes what the router sees without
    // making a new one.
    auto router = createAppRouter([&current] { return current; });
    // Loading keeps the router on the splash, so each row starts from the same place before its
    // own status applies.
    QCOMPARE(router->location(), u"/"_s);
    current = status;
    router->go(location);
    QCOMPARE(router->location(), lands);
}

void TestAppRoutes::everyStartShowsTheSplash_data()
{
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("leavesTo");
    // The status is fixed for the whole test. What changes between the first screen and the next
    // is the navigation, not the sign-in state.
    QTest::newRow("signed out before the first screen") << AuthStatus::Unauthenticated << u"/login"_s;
    QTest::newRow("signed in before the first screen") << AuthStatus::Authenticated << u"/home"_s;
}

// A sign-in state that settled before the router was made still shows the splash first; the next
// navigation or new state leaves it as the state says.
void TestAppRoutes::everyStartShowsTheSplash()
{
    QFETCH(AuthStatus, status);
    QFETCH(QString, leavesTo);
    auto router = createAppRouter([status] { return status; });
    QCOMPARE(router->location(), u"/"_s);
    std::unique_ptr<QWidget> page(router->buildPage(router->top()));
    // The widget is checked as well as the location, to make sure the splash is what would be
    // drawn.
    QCOMPARE(page->objectName(), u"splashPage"_s);
    router->refresh();
    QCOMPARE(router->location(), leavesTo);
    // The exception holds for the first screen. Asking for "/" again later is redirected like any
    // other navigation.
    router->go(u"/"_s);
    QCOMPARE(router->location(), leavesTo);
}

void TestAppRoutes::everyNewStatusRerunsTheRedirect()
{
    AuthStatus current = AuthStatus::Initial;
    auto router = createAppRouter([&current] { return current; });
    current = AuthStatus::Loading;
    router->refresh();
    // From Initial to Loading the splash stays, because neither status leads away from it.
    QCOMPARE(router->location(), u"/"_s);
    current = AuthStatus::Authenticated;
    router->refresh();
    QCOMPARE(router->location(), u"/home"_s);
    // Puts a second page on the stack, so the sign-out below has something to clear. If the
    // refresh replaced just the top page, /home would remain under /login and canPop would be
    // true.
    router->push(u"/chat/5"_s);
    current = AuthStatus::Unauthenticated;
    router->refresh();
    QCOMPARE(router->location(), u"/login"_s);
    QVERIFY(!router->canPop());
}

void TestAppRoutes::everyRouteOpensItsScreen_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("kind");

    // The location doubles as the row's name, so a failure names the route. The kind is stored as
    // an int, and the test must cast its own side the same way.
    const auto row = [](const QString &location, const QString &screen, PageKind kind) {
        QTest::newRow(qPrintable(location)) << location << screen << int(kind);
    };
    row(u"/chat/c1"_s, u"chatDetailPage"_s, PageKind::IOSPage);
    row(u"/channel/k1"_s, u"officialAnnouncementPage"_s, PageKind::IOSPage);
    row(u"/search"_s, u"searchPage"_s, PageKind::IOSPage);
    // Two patterns begin with /group and have three segments. They differ in where the fixed word
    // stands: "edit" in the second segment here, "profile" in the third for the group's profile.
    row(u"/group/edit/g1"_s, u"groupEditPage"_s, PageKind::IOSPage);
    row(u"/user/u1"_s, u"userProfilePage"_s, PageKind::IOSPage);
    row(u"/group/g1/profile"_s, u"groupProfilePage"_s, PageKind::IOSPage);
    row(u"/channel/k1/profile"_s, u"channelProfilePage"_s, PageKind::IOSPage);
    row(u"/square"_s, u"momentsPage"_s, PageKind::IOSPage);
    row(u"/scan"_s, u"qRScannerPage"_s, PageKind::IOSPage);
    row(u"/search-users"_s, u"newContactPage"_s, PageKind::IOSModalPage);
    row(u"/call"_s, u"callPage"_s, PageKind::Call);
    // Every shell location builds the home page, whatever its depth. The page kind still comes
    // from the matched route, so /contacts/new is modal although its widget is the same as for
    // /contacts.
    row(u"/home"_s, u"homePage"_s, PageKind::None);
    row(u"/contacts"_s, u"homePage"_s, PageKind::None);
    row(u"/contacts/new"_s, u"homePage"_s, PageKind::IOSModalPage);
    row(u"/moments"_s, u"homePage"_s, PageKind::None);
    row(u"/settings"_s, u"homePage"_s, PageKind::None);
    row(u"/settings/profile"_s, u"homePage"_s, PageKind::IOSPage);
    row(u"/settings/chat-settings"_s, u"homePage"_s, PageKind::IOSPage);
    row(u"/settings/personalization"_s, u"homePage"_s, PageKind::IOSPage);
    row(u"/announcements"_s, u"announcementListPage"_s, PageKind::IOSPage);
    row(u"/announcements/3"_s, u"announcementDetailPage"_s, PageKind::IOSPage);
    row(u"/wallet"_s, u"walletPage"_s, PageKind::IOSPage);
    row(u"/wallet/recharge"_s, u"rechargePage"_s, PageKind::IOSPage);
    row(u"/wallet/withdraw"_s, u"withdrawPage"_s, PageKind::IOSPage);
    row(u"/wallet/transactions"_s, u"transactionListPage"_s, PageKind::IOSPage);
    row(u"/wallet/set-password"_s, u"setPayPasswordPage"_s, PageKind::IOSPage);
    row(u"/login"_s, u"loginPage"_s, PageKind::Fade);
    row(u"/register"_s, u"registerPage"_s, PageKind::IOSPage);
    row(u"/"_s, u"splashPage"_s, PageKind::Fade);
    // An unknown path keeps its location and opens as an ordinary page that holds the error
    // screen.
    row(u"/no/such/page"_s, u"routerErrorPage"_s, PageKind::IOSPage);
}

void TestAppRoutes::everyRouteOpensItsScreen()
{
    QFETCH(QString, location);
    QFETCH(QString, screen);
    QFETCH(int, kind);

    // Loading is the status that redirects none of these rows. Authenticated would turn /login,
    // /register and "/" into /home, and Unauthenticated would send most of the others to /login.
    auto router = createAppRouter([] { return AuthStatus::Loading; });
    router->go(location);
    QCOMPARE(router->location(), location);
    // Declared after the router, so the page is destroyed before the router that built it.
    std::unique_ptr<QWidget> page(router->buildPage(router->top()));
    QCOMPARE(page->objectName(), screen);
    QCOMPARE(int(router->pageKindOf(router->top())), kind);
}

void TestAppRoutes::conversationReadsItsQuery_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<std::optional<QString>>("action");

    // Missing keys are treated differently: the name becomes an empty string, while avatar and
    // action stay nullopt, so a screen can tell that they were not given.
    QTest::newRow("no query: private, empty name") << u"/chat/c1"_s << u""_s << std::optional<QString>()
                                                   << ChatType::Private << std::optional<QString>();
    // The avatar is a whole address inside a query value. Its colon and slashes arrive escaped and
    // must be decoded once before the screen sees them.
    QTest::newRow("group with name and avatar")
        << u"/chat/c1?name=Team+A&avatar=http%3A%2F%2Fh%2Fa.png&type=group"_s << u"Team A"_s
        << std::optional<QString>(u"http://h/a.png"_s) << ChatType::Group << std::optional<QString>();
    QTest::newRow("channel") << u"/chat/c1?type=channel"_s << u""_s << std::optional<QString>()
                             << ChatType::Channel << std::optional<QString>();
    // Type names are compared with their case. "Group" is not "group", so it falls back to Private
    // just as a missing type does.
    QTest::newRow("unknown type is private") << u"/chat/c1?type=Group"_s << u""_s << std::optional<QString>()
                                             << ChatType::Private << std::optional<QString>();
    // A key that none of the checked fields uses must not disturb the ones that follow it: type is
    // still read after jump_to.
    QTest::newRow("other keys ignored")
        << u"/chat/c1?jump_to=55&type=group"_s << u""_s << std::optional<QString>() << ChatType::Group
        << std::optional<QString>();
    QTest::newRow("action") << u"/chat/c1?action=call"_s << u""_s << std::optional<QString>()
                            << ChatType::Private << std::optional<QString>(u"call"_s);
}

void TestAppRoutes::conversationReadsItsQuery()
{
    QFETCH(QString, location);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, avatar);
    QFETCH(ChatType, type);
    QFETCH(std::optional<QString>, action);

    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    router->go(location);
    const auto page = topScreen<ChatDetailPage>(*router);
    // Null here means that the router built some other screen, for example after a redirect, and
    // the calls below would dereference it.
    QVERIFY(page);
    QCOMPARE(page->chatId(), u"c1"_s);
    QCOMPARE(page->name(), name);
    QCOMPARE(page->avatar(), avatar);
    QCOMPARE(page->chatType(), type);
    QCOMPARE(page->action(), action);
    // A conversation opened through its own route stands alone, whatever its query says.
    QCOMPARE(page->presentation(), Presentation::Standalone);
}

void TestAppRoutes::profilesReadTheirQuery()
{
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    // One router serves all three profiles. Each go replaces the stack, so the top page belongs to
    // the latest location. The id comes from the path and is decoded, "u%201" becoming "u 1",
    // while chat_id in the query supplies the screen's chatId.
    router->go(u"/user/u%201?name=Ann&chat_id=c9"_s);
    const auto user = topScreen<UserProfilePage>(*router);
    QVERIFY(user);
    QCOMPARE(user->userId(), u"u 1"_s);
    QCOMPARE(user->name(), std::optional<QString>(u"Ann"_s));
    QCOMPARE(user->avatar(), std::nullopt);
    QCOMPARE(user->chatId(), std::optional<QString>(u"c9"_s));

    router->go(u"/group/g1/profile?avatar=a.png"_s);
    const auto group = topScreen<GroupProfilePage>(*router);
    QVERIFY(group);
    QCOMPARE(group->groupId(), u"g1"_s);
    // A profile reports a missing name as nullopt, unlike the conversation screen, which gives an
    // empty string.
    QCOMPARE(group->name(), std::nullopt);
    QCOMPARE(group->avatar(), std::optional<QString>(u"a.png"_s));

    router->go(u"/channel/k1/profile?name=News"_s);
    const auto channel = topScreen<ChannelProfilePage>(*router);
    QVERIFY(channel);
    QCOMPARE(channel->channelId(), u"k1"_s);
    QCOMPARE(channel->name(), std::optional<QString>(u"News"_s));
}

void TestAppRoutes::announcementReadsIdAndExtra_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QVariant>("extra");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("hasAnnouncement");

    // The record to pass along as the extra value. Its id equals the one in the row's path, and
    // its title lets the test recognise it on the screen.
    Announcement announcement;
    announcement.id = 7;
    announcement.title = u"Maintenance"_s;
    QTest::newRow("number") << u"/announcements/42"_s << QVariant() << qint64(42) << false;
    // An id that is not a number still opens the detail screen, with 0 as the id, instead of the
    // error page.
    QTest::newRow("not a number") << u"/announcements/abc"_s << QVariant() << qint64(0) << false;
    QTest::newRow("with the record") << u"/announcements/7"_s << QVariant::fromValue(announcement)
                                     << qint64(7) << true;
    // The extra value is used only if it holds an announcement. A string is ignored, and the id
    // still comes from the path.
    QTest::newRow("other extra ignored") << u"/announcements/7"_s << QVariant(u"x"_s) << qint64(7) << false;
}

void TestAppRoutes::announcementReadsIdAndExtra()
{
    QFETCH(QString, location);
    QFETCH(QVariant, extra);
    QFETCH(qint64, id);
    QFETCH(bool, hasAnnouncement);

    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    // Pushed on top of the splash that a new router starts with; topScreen looks at the top match,
    // so the page below does not matter.
    router->push(location, extra);
    const auto page = topScreen<AnnouncementDetailPage>(*router);
    QVERIFY(page);
    QCOMPARE(page->announcementId(), id);
    QCOMPARE(page->announcement().has_value(), hasAnnouncement);
    // The optional may be read only in rows that carry a record; the check above has already
    // confirmed that it is filled.
    if (hasAnnouncement) {
        QCOMPARE(page->announcement()->title, u"Maintenance"_s);
    }
}

void TestAppRoutes::payPasswordModeFollowsUpdate_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("hasPassword");

    // Only the exact text "true" selects the update mode. "TRUE" and "1" count as no update, the
    // same as leaving the key out.
    QTest::newRow("update=true") << u"/wallet/set-password?update=true"_s << true;
    QTest::newRow("update=TRUE") << u"/wallet/set-password?update=TRUE"_s << false;
    QTest::newRow("update=1") << u"/wallet/set-password?update=1"_s << false;
    QTest::newRow("no update") << u"/wallet/set-password"_s << false;
}

void TestAppRoutes::payPasswordModeFollowsUpdate()
{
    QFETCH(QString, location);
    QFETCH(bool, hasPassword);

    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    router->go(location);
    const auto page = topScreen<SetPayPasswordPage>(*router);
    QVERIFY(page);
    // The screen learns from the query whether a password exists already; no stored state is set
    // up for it here.
    QCOMPARE(page->hasPassword(), hasPassword);
}

void TestAppRoutes::shellLocationsShowTheHome()
{
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    // Leaves the splash first, since the key to compare with must come from a page inside the
    // shell.
    router->go(u"/home"_s);
    const QString key = router->top().state.pageKey;
    for (const QString &location : {u"/contacts"_s, u"/moments"_s, u"/settings"_s, u"/settings/profile"_s}) {
        router->go(location);
        QVERIFY(router->top().isInShell());
        // Each location keeps the key taken at /home, even /settings/profile, whose top match is a
        // child route. To the router they are one home page showing different content, not new
        // pages.
        QCOMPARE(router->top().state.pageKey, key);
    }
}

NIMBREL_TEST_MAIN(TestAppRoutes)
#include "tst_app_routes.moc"
