/*
 * Drives the announcement entry row, list page, detail page and their text helpers against a local
 * test server, checking visible state as well as the requests the server receives. A typical test
 * signs in an account, scripts server replies or adds announcements to the desk, pushes a page
 * into a navigator and then waits for the page to settle. Platform services and the theme are
 * shared by the whole process, so tests install the fakes they need before a page is pushed, and
 * the theme is reset after each test. The table-driven tests of margins, plain text and link
 * decisions call plain functions and need no server.
 */
#include "support/fake_ui_platform.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/announcement_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/services/api/websocket_provider.h>
#include <core/state/provider_container.h>
#include <core/theme/app_theme.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <features/announcement/pages/announcement_detail_page.h>
#include <features/announcement/pages/announcement_list_page.h>
#include <features/announcement/providers/announcement_provider.h>
#include <features/announcement/utils/announcement_document.h>
#include <features/announcement/utils/announcement_time.h>
#include <features/announcement/widgets/announcement_entry_tile.h>
#include <linux_web_view.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::AnnouncementDesk;
using nimbrel::server::ServerReply;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

// QTest tables carry their column values as QVariant, so this type has to be known to the
// meta-type system before it is used as a column. The macro belongs at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(nimbrel::AnnouncementLinkAction)

namespace {

const QString kList = u"/announcement/list"_s;
const QString kAnnouncementScreensRead = u"/announcement/read"_s;

// Gives the asynchronous tests one common ten-second limit. Callers wrap the result in QVERIFY, so
// a condition that is not met fails the test.
bool announcementScreensWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// Builds the body of a list reply, keeping the ids in the order given. Tests pass them newest
// first, and id 30 becomes an entry titled "Item 30".
Json pageOf(std::initializer_list<int> ids, bool hasMore)
{
    Json list = Json::array();
    for (int id : ids) {
        list.push_back({{"id", id}, {"title", u"Item %1"_s.arg(id).toStdString()}});
    }
    return {{"list", list}, {"has_more", hasMore}};
}

// A window holding one screen, inside a navigator of its own (as the desktop panel does).
struct AnnouncementScreensScreen {
    // The navigator is a child of the window and fills it without margins, so a page gets the full
    // requested size. The window is shown before any page is pushed.
    explicit AnnouncementScreensScreen(QSize size = QSize(440, 720))
    {
        window.resize(size);
        OverlayHost::install(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(nullptr, nullptr, &window);
        column->addWidget(navigator);
        window.show();
    }
    // Ends the push animation and drains pending events, so the page is in place and its start-up
    // work has begun when this returns. The returned pointer is borrowed: the page goes away with
    // the screen, or earlier if it is popped.
    template <class Page> Page *push(Page *page)
    {
        navigator->pushPage(createPageRoute(page));
        navigator->finishTransition();
        test::drainEvents();
        return page;
    }

    // Owns the navigator through Qt parentage, so the raw pointer below is valid just as long as
    // this window.
    QWidget window;
    Navigator *navigator;
};

// Compares object names rather than visible texts, so the result doesn't depend on the language.
// Separators are left out, and the order of the menu is kept.
QStringList menuEntries(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator()) {
            names.append(action->objectName());
        }
    }
    return names;
}

} // namespace

// The announcement screens against the local server: the entry row, the list and the detail.
class TestAnnouncementScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void rowMenuAndBadge_data();
    void rowMenuAndBadge();
    void hiddenRowTakesNoRoom();

    void listMarksReadAfterPageOne();
    void eventDuringANextPageDropsIt();
    void nextPageAppendsOnlyNewIds();
    void failedFirstLoadRetriesOnAClick();
    void noNextPageBeforePageOne();
    void demoPagesToTheEndAndAReloadStartsAgain();
    void margins_data();
    void margins();
    void embeddedCardOpensItsDetailInThePanel();

    void withdrawnDespiteAPreloadedRecord();
    void linkOpensOutsideAndPops();
    void buildsTheDocument();
    void plainText_data();
    void plainText();
    void navigationDecisions_data();
    void navigationDecisions();
    void themeSwitchRendersAgain();

    void screenshots_data();
    void screenshots();
};

// QtTest runs this after each test function and data row, even a failed one. Without the reset, a
// test that ends in dark mode would pass its theme on to the next.
void TestAnnouncementScreens::cleanup()
{
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// The rows sit on both sides of two limits: 0 gives no badge and no "read" entry, 99 is still
// shown in full, and 100 turns into "99+".
void TestAnnouncementScreens::rowMenuAndBadge_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("nothing unread") << qint64(0) << QString() << QStringList{u"delete"_s};
    QTest::newRow("five unread") << qint64(5) << u"5"_s << QStringList{u"read"_s, u"delete"_s};
    QTest::newRow("99 unread") << qint64(99) << u"99"_s << QStringList{u"read"_s, u"delete"_s};
    QTest::newRow("100 unread") << qint64(100) << u"99+"_s << QStringList{u"read"_s, u"delete"_s};
}

void TestAnnouncementScreens::rowMenuAndBadge()
{
    QFETCH(qint64, unread);
    QFETCH(QString, badge);
    QFETCH(QStringList, entries);

    SignedInAccount account;
    QVERIFY(account.isReady());
    test::RecordingAlertFeedback feedback;
    // The unread count of the row comes from the server, so the badge is tested through the same
    // summary request the app makes.
    account.server()->override(
        "GET", u"/announcement/summary"_s,
        ServerReply::ok({{"latest", {{"id", 1}, {"title", "Hello"}}}, {"unread", unread}}));
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    // The summary is loaded before the tile is built, so the checks below need no waiting.
    QCoro::waitFor(summary.refresh());
    AnnouncementEntryTile tile({}, Presentation::Embedded);
    // The tile has no parent and no layout here, so it must be given its size by hand.
    tile.resize(360, tile.sizeHint().height());
    QCOMPARE(tile.badgeText(), badge);
    QCOMPARE(tile.previewText(), u"Hello"_s);
    // QPointer turns null if the menu gets deleted, which a raw pointer would not show.
    QPointer<QMenu> menu = tile.openMenu(QPoint(10, 10));
    QVERIFY(menu);
    QCOMPARE(menuEntries(menu), entries);

    // "read" clears the badge; "delete" hides the row (and the server hears both).
    if (entries.contains(u"read"_s)) {
        menu->findChild<QAction *>(u"read"_s)->trigger();
        // Checked before waiting for the request: the badge has to clear at once, not when the
        // server has answered.
        QCOMPARE(tile.badgeText(), QString());
        QVERIFY(account.server().waitForRequests("POST", kAnnouncementScreensRead));
        // A second menu is opened because the unread count is now 0, so only "delete" may be
        // offered. The rest of the test goes on with this menu.
        menu = tile.openMenu(QPoint(10, 10));
        QCOMPARE(menuEntries(menu), QStringList{u"delete"_s});
    }
    menu->findChild<QAction *>(u"delete"_s)->trigger();
    // As with "read", the local state changes first and the request is awaited afterwards.
    QVERIFY(summary.state().hidden);
    QCOMPARE(tile.sizeHint().height(), 0);
    QVERIFY(account.server().waitForRequests("POST", u"/announcement/hide"_s));
    QCOMPARE(feedback.haptics.last(), HapticKind::Heavy);
    menu->close();
}

// Starts without a loaded summary, which also covers the tile's placeholders: the "no preview"
// text and an empty time.
void TestAnnouncementScreens::hiddenRowTakesNoRoom()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QWidget row;
    auto *column = new QVBoxLayout(&row);
    auto *tile = new AnnouncementEntryTile({}, Presentation::Embedded, &row);
    column->addWidget(tile);
    QCOMPARE(tile->sizeHint().height(),
             AnnouncementEntryTile::kContentHeight + AnnouncementEntryTile::kSeparatorBand);
    QCOMPARE(tile->previewText(), nimbrel::tr(u"an_no_preview"_s));
    QCOMPARE(tile->timeText(), QString());
    // Hides through the notifier instead of the menu, so the tile must follow a state change that
    // it didn't start itself.
    QCoro::waitFor(account.container().read(announcementSummaryProvider).hide());
    QCOMPARE(tile->sizeHint().height(), 0);
    // The hint alone would not prove the point: the laid-out height has to shrink too, or the row
    // would leave a gap in the column.
    QCOMPARE(tile->height(), 0);
    // A hidden row yields a null menu, so callers must check the pointer.
    QVERIFY(!tile->openMenu(QPoint()));
}

void TestAnnouncementScreens::listMarksReadAfterPageOne()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementDesk &desk = AnnouncementDesk::of(account.server().backend());
    for (int i = 0; i < 3; ++i) {
        // The times lie one second apart to make the order definite: A2 is the newest and must
        // come first in the list.
        desk.add({{"title", u"A%1"_s.arg(i).toStdString()}}, account.clock().now().addSecs(i));
    }
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    QCoro::waitFor(summary.refresh());
    QCOMPARE(summary.state().unread, 3);

    // The last argument limits the override to one request. The first list load is held open,
    // which lets the test look at the state before page one arrives.
    account.server()->override("GET", kList, ServerReply::hang(), 1);
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(account.server().waitForHanging(1));
    QCOMPARE(page->body(), AnnouncementListPage::Body::Loading);
    // Opening the page is not enough to count as reading: while page one is pending, the count
    // stays at 3 and no read request goes out.
    QCOMPARE(summary.state().unread, 3);
    QCOMPARE(account.server()->requestsTo("POST", kAnnouncementScreensRead).size(), 0);

    // Released without a reply of its own, the request is answered with the desk's three
    // announcements.
    account.server()->releaseHanging();
    QVERIFY(announcementScreensWaitUntil([&] { return page->body() == AnnouncementListPage::Body::List; }));
    QCOMPARE(page->items().size(), 3);
    QCOMPARE(page->items().first().title, u"A2"_s);
    QCOMPARE(summary.state().unread, 0);
    // The read request must have reached the server before the refresh below, which could
    // otherwise bring the old count back.
    QVERIFY(account.server().waitForRequests("POST", kAnnouncementScreensRead));
    QVERIFY(!page->hasMore());
    // Asks the server again, so the 0 is confirmed by its own count and not just by the local
    // state.
    QCoro::waitFor(summary.refresh());
    QCOMPARE(summary.state().unread, 0);
}

// Covers a race: a next page is under way when an event reloads page one. The late reply belongs
// to the old paging and must not be added to the new list.
void TestAnnouncementScreens::eventDuringANextPageDropsIt()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kList, ServerReply::ok(pageOf({30, 29, 28}, true)), 1);
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil([&] { return page->page() == 1; }));

    account.server()->override("GET", kList, ServerReply::hang(), 1);
    // The task is started but not awaited, since its request is going to hang. It is kept and
    // awaited further down, so it doesn't outlive the test.
    QCoro::Task<> older = page->loadMore();
    QVERIFY(account.server().waitForHanging(1));
    // This reply is for the reload caused by the event. The hanging request has already used up
    // the earlier override.
    account.server()->override("GET", kList, ServerReply::ok(pageOf({31, 30, 29}, true)), 1);
    // Dispatches straight into the handler registry, as if the message had come over the socket.
    account.container().read(webSocketServiceProvider).registry().dispatch({{"type", "announcement_new"}});
    QVERIFY(announcementScreensWaitUntil(
        [&] { return !page->items().isEmpty() && page->items().first().id == 31; }));
    // The old page arrives last. If it were applied, the list would hold five entries, the page
    // number would be 2 and hasMore would be false; the checks below rule out all three.
    account.server()->releaseHanging(ServerReply::ok(pageOf({27, 26}, false)));
    QCoro::waitFor(std::move(older));
    QCOMPARE(page->items().size(), 3);
    QCOMPARE(page->page(), 1);
    QVERIFY(page->hasMore());
}

void TestAnnouncementScreens::nextPageAppendsOnlyNewIds()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Page one ends at id 28. The next page overlaps it on purpose, as happens when new entries
    // push older ones across a page border.
    account.server()->override("GET", kList, ServerReply::ok(pageOf({30, 29, 28}, true)), 1);
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Standalone));
    QVERIFY(announcementScreensWaitUntil([&] { return page->page() == 1; }));

    // A failed next page changes nothing and may be tried again.
    account.server()->override("GET", kList, ServerReply::failure(500, 500, u"busy"_s), 1);
    // The task completes normally in spite of the error. The page number must stay at 1 so that
    // the next attempt asks for the same page, and the loading flag must be cleared or that
    // attempt would be refused.
    QCoro::waitFor(page->loadMore());
    QCOMPARE(page->page(), 1);
    QVERIFY(!page->isLoading());

    // Four entries arrive, but 29 and 28 are already listed, so only 27 and 26 are added: 3 + 2 =
    // 5.
    account.server()->override("GET", kList, ServerReply::ok(pageOf({29, 28, 27, 26}, false)), 1);
    QCoro::waitFor(page->loadMore());
    QList<qint64> ids;
    for (const Announcement &a : page->items()) {
        ids.append(a.id);
    }
    QCOMPARE(ids, (QList<qint64>{30, 29, 28, 27, 26}));
    QCOMPARE(page->page(), 2);
    QVERIFY(!page->hasMore());
    // Without more pages nothing is asked.
    const qsizetype asked = account.server()->requestsTo("GET", kList).size();
    // The request count is taken just before, so an equal count afterwards proves that this call
    // sent nothing.
    QCoro::waitFor(page->loadMore());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), asked);
}

void TestAnnouncementScreens::failedFirstLoadRetriesOnAClick()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Only the first request fails. The retry further down gets past the override and reaches the
    // desk.
    account.server()->override("GET", kList, ServerReply::failure(500, 500, u"busy"_s), 1);
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil([&] { return page->body() == AnnouncementListPage::Body::Failed; }));
    auto *text = page->findChild<QLabel *>(u"announcementListMessageText"_s);
    QCOMPARE(text->text(), nimbrel::tr(u"an_load_failed"_s));
    // A failed reload stops the next pages.
    QCoro::waitFor(page->loadMore());
    // The single request is the failed first load. With no page one to continue from, loadMore()
    // must return without asking.
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 1);

    // Added after the failure, so seeing this title proves that the click loaded fresh data.
    AnnouncementDesk::of(account.server().backend()).add({{"title", "Back"}}, account.clock().now());
    // The click goes to the message widget as a whole, not to a button inside it.
    QTest::mouseClick(page->findChild<QWidget *>(u"announcementListMessage"_s), Qt::LeftButton);
    QVERIFY(announcementScreensWaitUntil([&] { return page->body() == AnnouncementListPage::Body::List; }));
    QCOMPARE(page->items().first().title, u"Back"_s);
}

void TestAnnouncementScreens::noNextPageBeforePageOne()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kList, ServerReply::hang(), 1);
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(account.server().waitForHanging(1));
    // This has to finish although the first load is still hanging. If it waited for that load, the
    // test would block here, because the release comes later.
    QCoro::waitFor(page->loadMore());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 1);
    // Lets the first load complete, which also shows that the refused call did it no harm.
    account.server()->releaseHanging();
    QVERIFY(announcementScreensWaitUntil([&] { return page->page() == 1; }));
}

void TestAnnouncementScreens::demoPagesToTheEndAndAReloadStartsAgain()
{
    SignedInAccount account(u"alice"_s, [](server::Backend &b) { server::seedAnnouncementDemo(b); });
    QVERIFY(account.isReady());
    WSHandlerRegistry &registry = account.container().read(webSocketServiceProvider).registry();
    // Handlers may be registered before the page exists, so the test compares with these starting
    // counts instead of expecting 0.
    const int handlersBefore = registry.handlerCount(u"announcement_new"_s);
    const int changedBefore = registry.handlerCount(u"announcement_changed"_s);
    // Declared outside the block, so it can show after the screen is gone that the page was really
    // deleted.
    QPointer<AnnouncementListPage> page;
    {
        AnnouncementScreensScreen screen;
        page = screen.push(new AnnouncementListPage(Presentation::Embedded));
        QCOMPARE(registry.handlerCount(u"announcement_new"_s), handlersBefore + 1);
        QCOMPARE(registry.handlerCount(u"announcement_changed"_s), changedBefore + 1);
        QVERIFY(announcementScreensWaitUntil([&] { return page->page() == 1; }));
        // The seeded data holds 45 entries in pages of 20, so the list grows from 20 to 40 to 45
        // and the third page is the last.
        QCOMPARE(page->items().size(), 20);
        // Older pages come from the top of the bottom-up list.
        for (int expected : {40, 45}) {
            QCoro::waitFor(page->loadMore());
            QCOMPARE(page->items().size(), expected);
        }
        QCOMPARE(page->page(), 3);
        QVERIFY(!page->hasMore());
        // The model is ordered newest first, so the oldest entry is the last item, however the
        // view draws it.
        QCOMPARE(page->items().last().title, u"Welcome to Nimbrel"_s);
        const qsizetype asked = account.server()->requestsTo("GET", kList).size();
        QCoro::waitFor(page->loadMore());
        QCOMPARE(account.server()->requestsTo("GET", kList).size(), asked);

        // A new announcement reloads page one, and paging starts again.
        AnnouncementDesk::of(account.server().backend()).add({{"title", "Fresh"}}, account.clock().now());
        registry.dispatch({{"type", "announcement_new"}});
        // The item count can't be used as the signal here, so the test waits for the new title at
        // the top.
        QVERIFY(announcementScreensWaitUntil(
            [&] { return !page->items().isEmpty() && page->items().first().title == u"Fresh"_s; }));
        QCOMPARE(page->page(), 1);
        QVERIFY(page->hasMore());
        QCoro::waitFor(page->loadMore());
        QCOMPARE(page->items().size(), 40);
    }
    // Closing the list leaves no handler of its own behind.
    QVERIFY(!page);
    // A handler left in the registry would be called for a deleted page at the next event, so both
    // counts must return to their starting values.
    QCOMPARE(registry.handlerCount(u"announcement_new"_s), handlersBefore);
    QCOMPARE(registry.handlerCount(u"announcement_changed"_s), changedBefore);
}

// A margin of 180 on both sides of 1000 leaves a column of 640. At 673 the spare 33 halves to 16,
// but at 650 it would be just 5, so the smallest margin applies: 16 standalone and 24 embedded.
void TestAnnouncementScreens::margins_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<Presentation>("presentation");
    QTest::addColumn<int>("margin");

    QTest::newRow("1000 standalone") << 1000 << Presentation::Standalone << 180;
    QTest::newRow("1000 embedded") << 1000 << Presentation::Embedded << 180;
    QTest::newRow("650 standalone") << 650 << Presentation::Standalone << 16;
    QTest::newRow("650 embedded") << 650 << Presentation::Embedded << 24;
    QTest::newRow("just wider than the column, standalone") << 673 << Presentation::Standalone << 16;
    QTest::newRow("narrow") << 300 << Presentation::Embedded << 24;
}

void TestAnnouncementScreens::margins()
{
    QFETCH(int, width);
    QFETCH(Presentation, presentation);
    QFETCH(int, margin);
    QCOMPARE(announcementListMargin(width, presentation), margin);
}

void TestAnnouncementScreens::embeddedCardOpensItsDetailInThePanel()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    auto launcher = std::make_unique<test::FakeUrlLauncher>();
    // Ownership moves to the platform on the next line, so the raw pointer is taken first. It is
    // good only while this launcher stays installed.
    test::FakeUrlLauncher *launched = launcher.get();
    platform().replaceService(std::move(launcher));
    AnnouncementDesk &desk = AnnouncementDesk::of(account.server().backend());
    const qint64 plain = desk.add({{"title", "Plain"}, {"content", "<p>Body</p>"}}, account.clock().now());
    // Added second, so it is the first item in the list and "Plain" is the last.
    desk.add({{"title", "Link"}, {"link_url", "https://example.org/x"}}, account.clock().now());
    AnnouncementScreensScreen screen;
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil([&] { return page->items().size() == 2; }));

    page->open(page->items().first());
    QVERIFY(announcementScreensWaitUntil([&] { return launched->launched.size() == 1; }));
    QCOMPARE(launched->launched.first(), QUrl(u"https://example.org/x"_s));
    // An announcement with a link goes straight to the launcher, and no detail page is pushed on
    // the way.
    QCOMPARE(screen.navigator->topPage(), page);

    page->open(page->items().last());
    screen.navigator->finishTransition();
    auto *detail = qobject_cast<AnnouncementDetailPage *>(screen.navigator->topPage());
    QVERIFY(detail);
    QCOMPARE(detail->announcementId(), plain);
    // The detail must take over the presentation of the list that opened it.
    QCOMPARE(detail->presentation(), Presentation::Embedded);
    // Waits only for loading to end, since this test is about navigation and not about how the
    // body is shown.
    QVERIFY(announcementScreensWaitUntil(
        [&] { return detail->body() != AnnouncementDetailPage::Body::Loading; }));
    QTest::mouseClick(detail->findChild<QWidget *>(u"announcementBackButton"_s), Qt::LeftButton);
    screen.navigator->finishTransition();
    QCOMPARE(screen.navigator->topPage(), page);
}

// The desk has no announcement with id 404, while the page is handed a complete record for it. The
// server's answer must win, or withdrawn content would stay readable.
void TestAnnouncementScreens::withdrawnDespiteAPreloadedRecord()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    Announcement preloaded;
    preloaded.id = 404;
    preloaded.title = u"Preloaded"_s;
    preloaded.content = u"<p>stale</p>"_s;
    AnnouncementScreensScreen screen;
    auto *detail = screen.push(new AnnouncementDetailPage(404, preloaded, Presentation::Standalone));
    QVERIFY(announcementScreensWaitUntil(
        [&] { return detail->body() == AnnouncementDetailPage::Body::Withdrawn; }));
    QCOMPARE(detail->findChild<QLabel *>(u"announcementWithdrawn"_s)->text(), nimbrel::tr(u"an_withdrawn"_s));
}

void TestAnnouncementScreens::linkOpensOutsideAndPops()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    auto launcher = std::make_unique<test::FakeUrlLauncher>();
    test::FakeUrlLauncher *launched = launcher.get();
    platform().replaceService(std::move(launcher));
    const qint64 id =
        AnnouncementDesk::of(account.server().backend())
            .add({{"title", "Status"}, {"link_url", "status.example.org/now"}}, account.clock().now());
    AnnouncementScreensScreen screen;
    // A plain widget lies below the detail page, so there is something to return to when the
    // detail pops itself.
    auto *base = screen.push(new QWidget);
    // The returned pointer is dropped on purpose, because the page may remove itself at any time
    // from here on.
    screen.push(new AnnouncementDetailPage(id, std::nullopt, Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil([&] { return screen.navigator->topPage() == base; }));
    screen.navigator->finishTransition();
    QCOMPARE(launched->launched, QList<QUrl>{QUrl(u"https://status.example.org/now"_s)});
}

void TestAnnouncementScreens::buildsTheDocument()
{
    Announcement a;
    a.title = u"Big <b>news</b> & more"_s;
    a.content =
        u"<p>Hi</p><img src=\"http://localhost:8080/uploads/image/a.png\">"
        u"<img src=\"https://127.0.0.1/uploads/b.png\"><img src=\"https://cdn.example.org/uploads/c.png\">"_s;
    a.viewCount = 1234;
    const QString light = announcementHtml(a, false);
    QVERIFY(light.startsWith(u"<!DOCTYPE html>"_s));
    // The title is plain text and gets escaped, whereas the content is inserted as HTML, as the
    // unchanged paragraph below shows.
    QVERIFY(light.contains(u"<h1 class=\"ann-title\">Big &lt;b&gt;news&lt;/b&gt; &amp; more</h1>"_s));
    QVERIFY(light.contains(u"src=\"/uploads/image/a.png\""_s));
    QVERIFY(light.contains(u"src=\"/uploads/b.png\""_s));
    QVERIFY(light.contains(u"https://cdn.example.org/uploads/c.png"_s));
    QVERIFY(light.contains(u"<p>Hi</p>"_s));
    // No publish time is set, so the place between the two dots is empty and two spaces meet
    // there.
    QVERIFY(light.contains(u"<b>"_s + nimbrel::tr(u"an_title"_s) + u"</b> ·  · "_s +
                           nimbrel::tr(u"an_views"_s, {{u"n"_s, u"1234"_s}})));
    QVERIFY(light.contains(u"background: #FFFFFF; color: #1C1C1E;"_s));
    QVERIFY(light.contains(u"charset=\"utf-8\""_s));
    const QString dark = announcementHtml(a, true);
    QVERIFY(dark.contains(u"background: #000000; color: #F2F2F7;"_s));
    QVERIFY(dark.contains(u".ann-content a { color: #4DA3FF;"_s));

    // The meta line: the time alone, or the time and the views.
    Announcement timed;
    timed.publishedAt = QDateTime(QDate(2026, 1, 15), QTime(8, 5), Qt::LocalTime);
    const QString time = announcementFeedTime(timed.publishedAt);
    QVERIFY(!time.isEmpty());
    // Without a view count the line is the time alone, with no trailing dot.
    QCOMPARE(announcementMetaLine(timed), time);
    timed.viewCount = 3;
    QCOMPARE(announcementMetaLine(timed), time + u" · "_s + nimbrel::tr(u"an_views"_s, {{u"n"_s, u"3"_s}}));
    timed.viewCount = 1;
    // One view takes the singular form. The text is written out here, so this check relies on the
    // English wording.
    QCOMPARE(announcementMetaLine(timed), time + u" · 1 view"_s);
    QCOMPARE(announcementMetaLine(Announcement{}), QString());
    // The ampersand must not be escaped a second time inside the other entities. The single quote
    // is left alone.
    QCOMPARE(escapeAnnouncementHtml(u"a\"b'&<>"_s), u"a&quot;b'&amp;&lt;&gt;"_s);
}

void TestAnnouncementScreens::plainText_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");

    // A break gives one newline in any letter case. The end of a block gives a blank line, and the
    // one after the last block is trimmed.
    QTest::newRow("breaks and blocks")
        << u"<p>One<br>Two<BR/>Three</p><h2>Four</h2>"_s << u"One\nTwo\nThree\n\nFour"_s;
    // The text &amp;lt; must come out as &lt;. If &amp; were decoded first, the result would be
    // decoded again and end up as a bare <.
    QTest::newRow("entities, &amp; last")
        << u"&lt;b&gt; &amp;lt; &quot;x&quot;&nbsp;y"_s << u"<b> &lt; \"x\" y"_s;
    // The empty blocks add newlines of their own, but the whole run shrinks to two.
    QTest::newRow("at most one blank line") << u"<p>A</p><p></p><div></div><p>B</p>"_s << u"A\n\nB"_s;
    QTest::newRow("other tags removed") << u"<ul><li>x</li><li>y</li></ul><img src=a>"_s << u"x\n\ny"_s;
}

void TestAnnouncementScreens::plainText()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(announcementPlainText(content), expected);
}

// Only http and https lead outside. The app's own scheme is blocked as well, so an announcement
// can't trigger in-app links.
void TestAnnouncementScreens::navigationDecisions_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<AnnouncementLinkAction>("action");

    QTest::newRow("https") << QUrl(u"https://example.org/a"_s) << AnnouncementLinkAction::OpenOutside;
    // QUrl lowercases the scheme when it parses the address, so the capitals must make no
    // difference.
    QTest::newRow("http") << QUrl(u"HTTP://example.org/a"_s) << AnnouncementLinkAction::OpenOutside;
    QTest::newRow("javascript") << QUrl(u"javascript:alert(1)"_s) << AnnouncementLinkAction::Block;
    QTest::newRow("file") << QUrl(u"file:///etc/passwd"_s) << AnnouncementLinkAction::Block;
    QTest::newRow("own scheme") << QUrl(u"nimbrel://chat/1"_s) << AnnouncementLinkAction::Block;
    QTest::newRow("mail") << QUrl(u"mailto:a@example.org"_s) << AnnouncementLinkAction::Block;
}

void TestAnnouncementScreens::navigationDecisions()
{
    QFETCH(QUrl, url);
    QFETCH(AnnouncementLinkAction, action);
    QCOMPARE(announcementLinkAction(url), action);
}

void TestAnnouncementScreens::themeSwitchRendersAgain()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    auto webViews = std::make_unique<test::FakeWebViewService>();
    test::FakeWebViewService *views = webViews.get();
    // The fakes have to be installed before the page is pushed, because the page creates its web
    // view while loading.
    platform().replaceService(std::move(webViews));
    auto launcher = std::make_unique<test::FakeUrlLauncher>();
    test::FakeUrlLauncher *launched = launcher.get();
    platform().replaceService(std::move(launcher));
    const qint64 id =
        AnnouncementDesk::of(account.server().backend())
            .add({{"title", "Doc"}, {"content", "<p><a href=\"https://example.org\">x</a></p>"}},
                 account.clock().now());
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    AnnouncementScreensScreen screen;
    auto *detail = screen.push(new AnnouncementDetailPage(id, std::nullopt, Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil(
        [&] { return detail->body() == AnnouncementDetailPage::Body::WebView; }));
    // Read only after the body has become WebView, when the page has surely created its view.
    test::FakeWebView *view = views->lastView();
    QCOMPARE(view->documents.size(), 1);
    QVERIFY(view->documents.last().contains(u"#FFFFFF"_s));
    // The base address points at the test server, so root-relative upload paths in the document
    // resolve against it.
    QCOMPARE(view->documentBase.host(), u"127.0.0.1"_s);

    // Every followed link is decided by the page: web links open outside, the rest go nowhere.
    QCOMPARE(view->requestNavigation(QUrl(u"https://example.org"_s)), NavigationDecision::Prevent);
    QVERIFY(announcementScreensWaitUntil([&] { return launched->launched.size() == 1; }));
    // The web view gets the same answer as for the web link. The difference shows only in the
    // launcher, whose count must stay at 1.
    QCOMPARE(view->requestNavigation(QUrl(u"javascript:alert(1)"_s)), NavigationDecision::Prevent);
    // Gives a wrongly started launch the chance to run, so the count below means something.
    test::drainEvents();
    QCOMPARE(launched->launched.size(), 1);

    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    // The second document must arrive in the same view: a theme change renders again without
    // building a new one.
    QVERIFY(announcementScreensWaitUntil([&] { return view->documents.size() == 2; }));
    QVERIFY(view->documents.last().contains(u"background: #000000"_s));
    QCOMPARE(detail->renderedDark(), std::optional<bool>(true));
}

void TestAnnouncementScreens::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestAnnouncementScreens::screenshots()
{
    QFETCH(ThemeMode, mode);
    const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
    // The seeded demo data gives both themes the same content, so the pictures differ only in
    // colours.
    SignedInAccount account(u"alice"_s, [](server::Backend &b) { server::seedAnnouncementDemo(b); });
    QVERIFY(account.isReady());
    // Uses the real Linux web view, since a fake would leave nothing of the document to see in the
    // picture.
    platform().replaceService(std::make_unique<host::LinuxWebViewService>());
    // Must come before any widget is built, because the row below takes its background colour from
    // the current theme.
    ThemeService::instance().setThemeMode(mode);
    QCoro::waitFor(account.container().read(announcementSummaryProvider).refresh());

    {
        // The inner block destroys the row window before the list screen is opened.
        QWidget row;
        row.resize(380, 200);
        row.setAutoFillBackground(true);
        QPalette page = row.palette();
        page.setColor(QPalette::Window, AppTheme::current().scaffoldBackground);
        row.setPalette(page);
        auto *column = new QVBoxLayout(&row);
        column->setContentsMargins(0, 16, 0, 0);
        auto *tile = new AnnouncementEntryTile({}, Presentation::Embedded, &row);
        column->addWidget(tile);
        // The same tile in its selected look, so one picture shows both states.
        auto *selected = new AnnouncementEntryTile({}, Presentation::Embedded, &row);
        selected->setSelected(true);
        column->addWidget(selected);
        column->addStretch();
        row.show();
        QVERIFY(test::saveScreenshot(row, u"announcement_row_"_s + suffix));
    }

    AnnouncementScreensScreen screen(QSize(720, 760));
    auto *page = screen.push(new AnnouncementListPage(Presentation::Embedded));
    QVERIFY(announcementScreensWaitUntil([&] { return page->body() == AnnouncementListPage::Body::List; }));
    // Give the covers time to arrive.
    QTest::qWait(600);
    QVERIFY(test::saveScreenshot(screen.window, u"announcement_list_"_s + suffix));

    // Keeps id 0 if the title isn't found, which the check after the loop turns into a clear
    // failure instead of opening an empty record.
    Announcement richest;
    for (const Announcement &a : page->items()) {
        if (a.title == u"Dark theme, take two"_s) {
            richest = a;
        }
    }
    QVERIFY(richest.id != 0);
    page->open(richest);
    screen.navigator->finishTransition();
    auto *detail = qobject_cast<AnnouncementDetailPage *>(screen.navigator->topPage());
    QVERIFY(detail);
    QVERIFY(announcementScreensWaitUntil(
        [&] { return detail->body() == AnnouncementDetailPage::Body::WebView; }));
    QVERIFY(test::saveScreenshot(screen.window, u"announcement_detail_"_s + suffix));
}

// Supplies the program's entry point for this class. The class is declared in a .cpp file with
// Q_OBJECT, so the generated moc code has to be included after it.
NIMBREL_TEST_MAIN(TestAnnouncementScreens)
#include "tst_announcement_screens.moc"
