/*
 * Checks that Navigator keeps a stack of page widgets in step with a Router, and that pages pushed
 * by hand fit between the router's own. Each case changes the router or the navigator and then
 * looks at the widgets' position, visibility, opacity and lifetime. Where timing matters a manual
 * clock moves the animations, so positions and end times are exact; elsewhere finishTransition()
 * jumps to the end. Removed pages are deleted later, so cases call flushDeletes() before they
 * expect a page to be gone.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace std::chrono_literals;

namespace {

// Deletes the widgets that were handed to deleteLater().
void flushDeletes()
{
    // The cases don't return to an event loop, so deferred deletions would stay queued. A null
    // receiver means the queued deletions of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The start offsets expected below derive from this size.
constexpr QSize kSize(400, 300);

// Makes a builder whose page is called name:location, such as "chat:/chat/1". The name is fixed
// when the page is built, so it tells which location a widget was built for, even if the router
// has moved on since.
PageBuilder named(const QString &name)
{
    return [name](const RouterState &state) {
        auto *page = new QWidget;
        page->setObjectName(name + u":"_s + state.location());
        return page;
    };
}

// Has one route for each kind of transition, plus a shell whose two locations, /home and
// /contacts, share a single page built as "home".
RouteTable navigatorMakeTable()
{
    RouteTable table;
    table.add(Route(u"/"_s, u"splash"_s, PageKind::Fade, named(u"splash"_s)))
        .add(Route(u"/chat/:chatId"_s, u"chat"_s, PageKind::IOSPage, named(u"chat"_s)))
        .add(Route(u"/sheet"_s, u"sheet"_s, PageKind::IOSModalPage, named(u"sheet"_s)))
        .add(Route(u"/call"_s, u"call"_s, PageKind::Call, named(u"call"_s)))
        .addShell(ShellRoute{{{Route(u"/home"_s, u"chats"_s, PageKind::None, named(u"chats"_s))},
                              {Route(u"/contacts"_s, u"contacts"_s, PageKind::None, named(u"contacts"_s))}},
                             named(u"home"_s)});
    return table;
}

// Without an effect a widget is fully opaque, so 1.0 also covers pages that only slide.
double opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace

// Each case declares the Router before the Navigator that points to it, so the navigator is
// destroyed first. The clock and the key come earlier for the same reason.
class TestNavigator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheRoutersTopPage();
    void pushSlidesInFromTheRight();
    void popSlidesBackAndDropsThePage();
    void transitionsFollowThePageKind_data();
    void transitionsFollowThePageKind();
    void shellLocationsShareOnePage();
    void handPushedPagesStayWithThePageBelow();
    void maybePopTakesHandPushedPagesFirst();
    void keyReachesTheNavigatorWhileItLives();
    void rebuildsRouterPagesInPlace();
};

void TestNavigator::showsTheRoutersTopPage()
{
    Router router(navigatorMakeTable(), u"/"_s);
    Navigator nav(&router);
    nav.resize(kSize);
    QCOMPARE(nav.pages().size(), 1);
    QCOMPARE(nav.topPage()->objectName(), u"splash:/"_s);
    QCOMPARE(nav.topRouteName(), u"/"_s);
    // The page that is there from the start appears without an animation.
    QVERIFY(!nav.isTransitioning());
}

void TestNavigator::pushSlidesInFromTheRight()
{
    test::ScopedManualClock clock;
    Router router(navigatorMakeTable(), u"/home"_s);
    Navigator nav(&router);
    nav.resize(kSize);
    nav.show();
    QWidget *home = nav.topPage();

    router.push(u"/chat/1"_s);
    QWidget *chat = nav.topPage();
    QVERIFY(nav.isTransitioning());
    // Starts just outside the right edge, at x = 400, before the clock has moved.
    QCOMPARE(chat->x(), kSize.width());
    QVERIFY(chat->isVisible() && home->isVisible());

    clock.advance(100ms);
    QVERIFY(chat->x() > 0 && chat->x() < kSize.width());
    QVERIFY2(home->x() < 0, "the page below moves aside");

    QSignalSpy done(&nav, &Navigator::transitionFinished);
    // With the 100 ms above this makes 500 ms, the full length of the slide.
    clock.advance(400ms);
    QCOMPARE(done.count(), 1);
    QCOMPARE(chat->geometry(), QRect(QPoint(), kSize));
    QVERIFY(!home->isVisible());
    // The covered page is hidden and also moved back from its shifted place, so it lies right when
    // it is shown again.
    QCOMPARE(home->geometry(), QRect(QPoint(), kSize));
}

void TestNavigator::popSlidesBackAndDropsThePage()
{
    test::ScopedManualClock clock;
    Router router(navigatorMakeTable(), u"/home"_s);
    Navigator nav(&router);
    nav.resize(kSize);
    nav.show();
    router.push(u"/chat/1"_s);
    clock.advance(500ms);
    // A QPointer becomes null when its widget is deleted, which is how the end of the page is
    // detected.
    QPointer<QWidget> chat = nav.topPage();

    router.pop();
    QVERIFY(nav.isTransitioning());
    // The router has already dropped the location, but the widget must live on until it has slid
    // out.
    QVERIFY(chat && chat->isVisible());
    clock.advance(250ms);
    QVERIFY(chat && chat->x() > 0 && chat->x() < kSize.width());
    clock.advance(250ms);
    QVERIFY(!nav.isTransitioning());
    flushDeletes();
    QVERIFY(chat.isNull());
    QCOMPARE(nav.pages().size(), 1);
    QVERIFY(nav.topPage()->isVisible());
}

void TestNavigator::transitionsFollowThePageKind_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("forwardMs");
    QTest::addColumn<int>("reverseMs");
    QTest::addColumn<bool>("fades");
    QTest::addColumn<QPoint>("startOffset");

    QTest::newRow("slide from the right") << u"/chat/1"_s << 500 << 500 << false << QPoint(kSize.width(), 0);
    QTest::newRow("modal slide-up") << u"/sheet"_s << 500 << 500 << false << QPoint(0, kSize.height());
    QTest::newRow("fade") << u"/"_s << 300 << 300 << true << QPoint(0, 0);
    // 15 percent of the height of 300 gives a start 45 pixels down. It is also the one kind that
    // leaves faster than it enters.
    QTest::newRow("call") << u"/call"_s << 350 << 300 << true << QPoint(0, int(kSize.height() * 0.15));
}

void TestNavigator::transitionsFollowThePageKind()
{
    QFETCH(QString, location);
    QFETCH(int, forwardMs);
    QFETCH(int, reverseMs);
    QFETCH(bool, fades);
    QFETCH(QPoint, startOffset);

    test::ScopedManualClock clock;
    Router router(navigatorMakeTable(), u"/home"_s);
    Navigator nav(&router);
    nav.resize(kSize);
    nav.show();

    router.push(location);
    QWidget *page = nav.topPage();
    QCOMPARE(page->pos(), startOffset);
    // Fading pages start almost transparent, while the others have no effect and read as 1.0.
    QCOMPARE(opacityOf(page) < 0.01, fades);
    // Stops 20 ms short of the end, for a call at 330 of 350 ms, and then steps onto it, so a
    // duration that is too long or too short fails.
    clock.advance(Millis(forwardMs - 20));
    QVERIFY(nav.isTransitioning());
    QCOMPARE(opacityOf(page) < 1.0, fades);
    clock.advance(20ms);
    QVERIFY(!nav.isTransitioning());
    QCOMPARE(page->pos(), QPoint());
    // The opacity effect is removed after the fade, not left at 1.0.
    QVERIFY(!page->graphicsEffect());

    router.pop();
    clock.advance(Millis(reverseMs - 20));
    QVERIFY(nav.isTransitioning());
    clock.advance(20ms);
    QVERIFY(!nav.isTransitioning());
}

void TestNavigator::shellLocationsShareOnePage()
{
    Router router(navigatorMakeTable(), u"/home"_s);
    Navigator nav(&router);
    QPointer<QWidget> home = nav.topPage();
    QCOMPARE(home->objectName(), u"home:/home"_s);
    router.go(u"/contacts"_s);
    // The same widget stays, still named after /home where it was built; only the route name
    // follows the new location.
    QCOMPARE(nav.topPage(), home.data());
    QVERIFY(!nav.isTransitioning());
    QCOMPARE(nav.topRouteName(), u"/contacts"_s);
}

void TestNavigator::handPushedPagesStayWithThePageBelow()
{
    Router router(navigatorMakeTable(), u"/home"_s);
    Navigator nav(&router);
    nav.resize(kSize);
    QPointer<QWidget> incoming = new QWidget;
    nav.pushPage({incoming, PageKind::Fade, u"/incoming_call"_s});
    nav.finishTransition();
    QCOMPARE(nav.topRouteName(), u"/incoming_call"_s);

    // The stack is now the shell page, the page pushed by hand and the chat on top.
    router.push(u"/chat/1"_s);
    nav.finishTransition();
    QCOMPARE(nav.topPage()->objectName(), u"chat:/chat/1"_s);
    QVERIFY2(incoming, "still there below the pushed page");

    router.go(u"/contacts"_s);
    nav.finishTransition();
    QVERIFY2(incoming, "the shell page it sits on stays");
    // Replaces the shell page itself, and the page pushed over it goes too.
    router.go(u"/"_s);
    nav.finishTransition();
    flushDeletes();
    QVERIFY2(incoming.isNull(), "gone with the page it was pushed over");
}

void TestNavigator::maybePopTakesHandPushedPagesFirst()
{
    Router router(navigatorMakeTable(), u"/home"_s);
    router.push(u"/chat/1"_s);
    Navigator nav(&router);
    // This page is unknown to the router, so closing it must leave the location as it is.
    const int id = nav.pushPage(createPageRoute(new QWidget, u"cropper"_s));
    QVERIFY(id > 0);
    QVERIFY(nav.canPop());
    QVERIFY(nav.maybePop());
    nav.finishTransition();
    QCOMPARE(router.location(), u"/chat/1"_s);
    // With the page pushed by hand gone, the pop is passed to the router, which returns to /home.
    // After that one page is left and maybePop() refuses.
    QVERIFY(nav.maybePop());
    nav.finishTransition();
    QCOMPARE(router.location(), u"/home"_s);
    QVERIFY(!nav.canPop());
    QVERIFY(!nav.maybePop());
}

void TestNavigator::keyReachesTheNavigatorWhileItLives()
{
    NavigatorKey key(u"test"_s);
    Router router(navigatorMakeTable(), u"/"_s);
    QVERIFY(!key.currentNavigator());
    {
        // The navigator registers with the key on construction and withdraws when the inner scope
        // ends.
        Navigator nav(&router, &key);
        QCOMPARE(key.currentNavigator(), &nav);
    }
    QVERIFY(!key.currentNavigator());
    QCOMPARE(rootNavigatorKey.label(), u"root"_s);
}

void TestNavigator::rebuildsRouterPagesInPlace()
{
    Router router(navigatorMakeTable(), u"/home"_s);
    router.push(u"/chat/1"_s);
    Navigator nav(&router);
    QPointer<QWidget> home = nav.pages().at(0);
    QPointer<QWidget> chat = nav.pages().at(1);
    QPointer<QWidget> byHand = new QWidget;
    nav.pushPage({byHand, PageKind::None, u"sheet"_s});

    // Builds new widgets for the router's two pages, while the one pushed by hand keeps its widget
    // and its place on top. The new pages have the same names, so only the null pointers below
    // prove the exchange.
    nav.rebuildPages();
    flushDeletes();
    QVERIFY(home.isNull() && chat.isNull());
    QCOMPARE(nav.pages().size(), 3);
    QCOMPARE(nav.pages().at(1)->objectName(), u"chat:/chat/1"_s);
    QCOMPARE(nav.topPage(), byHand.data());
    QVERIFY(!nav.isTransitioning());
}

NIMBREL_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
