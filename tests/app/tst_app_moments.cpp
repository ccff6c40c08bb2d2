#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/moment_routes.h"
#include "support/test_main.h"

#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <features/moments/pages/discover_page.h>
#include <features/moments/pages/moments_page.h>
#include <features/moments/widgets/discover_rows.h>
#include <features/moments/widgets/moment_feed_grid.h>
#include <features/moments/widgets/waterfall_moment_card.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The moments feed and Discover inside the whole application, as alice reaches them: the rail's
// moments entry shows the feed in the list column, a card opens its post in the right-hand panel,
// and Discover (which has no desktop entry) opens the feed as a page from its Square row.
class TestAppMoments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theRailShowsTheFeed();
    void scrollingEndsOnAllLoaded();
    void aCardOpensThePanel();
    void discoverOpensTheSquare();

private:
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    MomentsPage *feed() const
    {
        for (MomentsPage *page : m_app->view().findChildren<MomentsPage *>()) {
            if (page->desktopMode() && page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
};

void TestAppMoments::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    QHash<QString, QString> ids;
    for (const QString &name :
         {u"alice"_s, u"bob"_s, u"carol"_s, u"dave"_s, u"mei"_s, u"erin"_s, u"grace"_s}) {
        ids.insert(name, m_app->server().userId(name));
    }
    server::seedMomentsDemo(m_app->server().backend(), ids);
    m_app->storeSession(u"alice"_s);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    m_app->view().resize(1200, 800);
}

void TestAppMoments::theRailShowsTheFeed()
{
    auto *rail = m_app->view().findChild<QAbstractButton *>(u"railMoments"_s);
    QVERIFY(rail);
    rail->click();
    QVERIFY(settle([this] { return feed() && feed()->body() == MomentFeedBody::Grid; }));
    // Two columns of posts.
    QSet<int> columns;
    for (WaterfallMomentCard *card : feed()->grid()->liveCards()) {
        columns.insert(card->x());
    }
    QCOMPARE(columns.size(), 2);
    QVERIFY(settle([] { return true; }));
    QVERIFY(test::saveScreenshot(m_app->view(), u"app_moments_feed"_s));
}

void TestAppMoments::scrollingEndsOnAllLoaded()
{
    MomentsPage *page = feed();
    QVERIFY(page);
    QScrollBar *bar = page->grid()->verticalScrollBar();
    QVERIFY(settle([&] {
        bar->setValue(bar->maximum());
        return page->grid()->footer() == MomentFeedFooter::AllLoaded;
    }));
    QCOMPARE(page->grid()->footerText(), u"— No more posts —"_s);
}

void TestAppMoments::aCardOpensThePanel()
{
    MomentsPage *page = feed();
    QVERIFY(page);
    page->grid()->verticalScrollBar()->setValue(0);
    const QString first = page->grid()->moments().first().id;
    WaterfallMomentCard *card = page->grid()->cardFor(first);
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
    const DesktopProfileInfo &panel = providerContainer().read(desktopProfileProvider).state();
    QCOMPARE(panel.type, DesktopPanelType::momentDetail);
    QCOMPARE(panel.id, first);
}

void TestAppMoments::discoverOpensTheSquare()
{
    // The desktop home has no Discover entry: its location is a tab of the phone layout's shell, so
    // the page is put on the root navigator as a screen of its own.
    Navigator *root = rootNavigatorKey.currentNavigator();
    QVERIFY(root);
    auto *discover = new DiscoverPage;
    root->pushPage(createPageRoute(discover));
    root->finishTransition();
    QVERIFY(settle([&] { return discover->isVisible(); }));
    // The demo's two groups: the app's own screens, then the web and outside links.
    QVERIFY(settle([&] { return discover->shownGroups().size() == 2; }));
    auto *square = discover->findChild<DiscoverSquareRow *>();
    QVERIFY(settle([&] { return square->showsAvatar(); }));
    QVERIFY(test::saveScreenshot(m_app->view(), u"app_discover"_s));
    square->click();
    QVERIFY(settle([this] { return m_app->location() == u"/square"_s; }));
    root->finishTransition();
    MomentsPage *page = nullptr;
    QVERIFY(settle([&] {
        for (MomentsPage *p : m_app->view().findChildren<MomentsPage *>()) {
            if (p->showBackButton()) {
                page = p;
            }
        }
        return page && page->body() == MomentFeedBody::Grid;
    }));
    QCOMPARE(root->topPage(), page);
    QVERIFY(!page->desktopMode());
    QVERIFY(settle([] { return true; }));
    QVERIFY(test::saveScreenshot(m_app->view(), u"app_square_page"_s));
}

NIMBREL_TEST_MAIN(TestAppMoments)
#include "tst_app_moments.moc"
