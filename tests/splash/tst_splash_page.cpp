/*
 * Steps the splash page through time by hand and checks when, where and how often it sends the
 * router away from "/". The navigation tests build a router and a navigator, pass sign-in states
 * straight to the page, advance the clock and then read the router's location. The other tests
 * look at the page on its own, for its entrance, its ping and its screenshots, or at the home
 * page. Where a manual clock is used, it is declared before the page, so that it is in place when
 * the page is built.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/router/navigator.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <features/home/pages/home_desktop_page.h>
#include <features/home/pages/home_page.h>
#include <features/splash/pages/splash_page.h>
#include <routes/app_routes.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace std::chrono_literals;

namespace {

// Deletes the widgets that were handed to deleteLater().
void flushDeletes()
{
    // deleteLater() only posts a DeferredDelete event. Sending that type with a null receiver
    // handles it for every object and leaves other posted events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The application's router while the sign-in is restoring (no redirect), shown by a navigator with
// the splash screen on top.
struct SplashFixture {
    // The sign-in page the splash may leave for restores the last user name from the preferences.
    test::FakePlatform platform;
    // The home the splash leaves for reads its state through the container.
    test::ScopedContainer container;
    // Declared before the navigator, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the router goes last.
    std::unique_ptr<Router> router = createAppRouter([] { return AuthStatus::Loading; });
    Navigator navigator{router.get()};

    // Null once another kind of page is on top, because the cast fails; doesNothingOnceGone()
    // relies on this.
    SplashPage *splash() const { return qobject_cast<SplashPage *>(navigator.topPage()); }
};

} // namespace

class TestSplashPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leavesOnceTheSignInSettles_data();
    void leavesOnceTheSignInSettles();
    void leavesAtMostOnce();
    void staysWhileRestoring();
    void doesNothingOnceGone();
    void entranceGrowsAndFadesIn();
    void startPingsTheServerOnce();
    void homeShowsTheDesktopHome();
    void screenshots_data();
    void screenshots();
};

void TestSplashPage::leavesOnceTheSignInSettles_data()
{
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("target");

    QTest::newRow("signed in") << AuthStatus::Authenticated << u"/home"_s;
    QTest::newRow("signed out") << AuthStatus::Unauthenticated << u"/login"_s;
}

void TestSplashPage::leavesOnceTheSignInSettles()
{
    QFETCH(AuthStatus, status);
    QFETCH(QString, target);

    test::ScopedManualClock clock;
    SplashFixture f;
    QVERIFY(f.splash());
    f.splash()->onAuthStatus(status);
    // One millisecond short of the delay nothing may have moved; the next one completes it, which
    // pins the length of the delay exactly.
    clock.advance(SplashPage::kNavigationDelay - 1ms);
    QCOMPARE(f.router->location(), u"/"_s);
    clock.advance(1ms);
    QCOMPARE(f.router->location(), target);
}

void TestSplashPage::leavesAtMostOnce()
{
    test::ScopedManualClock clock;
    SplashFixture f;
    SplashPage *splash = f.splash();
    splash->onAuthStatus(AuthStatus::Unauthenticated);
    // This state points at /home, so a departure scheduled for each state would show up as extra
    // changes on the spy.
    splash->onAuthStatus(AuthStatus::Authenticated);
    splash->onAuthStatus(AuthStatus::Unauthenticated);
    QSignalSpy changed(f.router.get(), &Router::changed);
    clock.advance(1s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.router->location(), u"/login"_s);
}

void TestSplashPage::staysWhileRestoring()
{
    test::ScopedManualClock clock;
    SplashFixture f;
    // Neither state settles the sign-in, so no departure is due even after 5 s. The later
    // Authenticated must still start the full delay.
    f.splash()->onAuthStatus(AuthStatus::Initial);
    f.splash()->onAuthStatus(AuthStatus::Loading);
    clock.advance(5s);
    QCOMPARE(f.router->location(), u"/"_s);
    QVERIFY(!f.splash()->hasNavigated());
    f.splash()->onAuthStatus(AuthStatus::Authenticated);
    clock.advance(SplashPage::kNavigationDelay);
    QCOMPARE(f.router->location(), u"/home"_s);
}

void TestSplashPage::doesNothingOnceGone()
{
    test::ScopedManualClock clock;
    SplashFixture f;
    f.splash()->onAuthStatus(AuthStatus::Authenticated);
    // Leaves by another route while the splash's own departure is pending. The transition has to
    // finish and the deferred deletes have to run before the page is really gone.
    f.router->go(u"/register"_s);
    f.navigator.finishTransition();
    flushDeletes();
    QVERIFY(!f.splash());
    clock.advance(1s);
    QCOMPARE(f.router->location(), u"/register"_s);
}

void TestSplashPage::entranceGrowsAndFadesIn()
{
    test::ScopedManualClock clock;
    test::ScopedContainer container;
    SplashPage splash;
    QCOMPARE(splash.opacity(), 0.0);
    QCOMPARE(splash.scale(), 0.8);
    clock.advance(400ms);
    QVERIFY(splash.opacity() > 0.5 && splash.opacity() < 1.0);
    QVERIFY(splash.scale() > 0.8);
    double peak = 0;
    // 25 steps of 16 ms cover another 400 ms. Sampling the scale at each step catches the
    // overshoot, which one jump to the end would miss.
    for (int i = 0; i < 25; ++i) {
        clock.advance(16ms);
        peak = std::max(peak, splash.scale());
    }
    QVERIFY2(peak > 1.0, "the entrance overshoots slightly before settling");
    clock.advance(SplashPage::kEntranceDuration);
    QCOMPARE(splash.opacity(), 1.0);
    QCOMPARE(splash.scale(), 1.0);
}

void TestSplashPage::startPingsTheServerOnce()
{
    test::TestServer server;
    ProviderContainer container;
    setProviderContainer(&container);
    {
        SplashPage splash;
        splash.show();
        QVERIFY(server.waitForRequests("GET", u"/ping"_s));
        splash.onAuthStatus(AuthStatus::Unauthenticated);
    }
    // Real time for a second request to arrive before the count is taken; the page is already
    // destroyed here.
    QTest::qWait(100);
    QCOMPARE(server->requests().size(), 1);
    setProviderContainer(nullptr);
}

void TestSplashPage::homeShowsTheDesktopHome()
{
    test::FakePlatform platform;
    test::ScopedContainer container;
    HomePage home;
    QVERIFY(home.desktop());
    QCOMPARE(home.desktop()->objectName(), u"homeDesktopPage"_s);
}

void TestSplashPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<QColor>("background");

    QTest::newRow("light") << ThemeMode::Light << QColor(Qt::white);
    QTest::newRow("dark") << ThemeMode::Dark << QColor(Qt::black);
}

void TestSplashPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    QFETCH(QColor, background);

    test::ScopedManualClock clock;
    test::FakePlatform platform;
    test::ScopedContainer container;
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(mode);
    SplashPage splash;
    splash.resize(1200, 800);
    // Runs the entrance to its end first, as the page starts at opacity 0 and the grab should show
    // it settled.
    clock.advance(SplashPage::kEntranceDuration);
    const QImage shot = splash.grab().toImage();
    QCOMPARE(shot.pixelColor(5, 5), background);

    QVERIFY(test::saveScreenshot(shot, u"splash_"_s + QString::fromLatin1(QTest::currentDataTag())));
}

NIMBREL_TEST_MAIN(TestSplashPage)
#include "tst_splash_page.moc"
