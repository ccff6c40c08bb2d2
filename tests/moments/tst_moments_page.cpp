/*
 * Qt Test cases for the moments feed and Discover pages, in three styles: tables of rows fed to
 * rule functions, lone widgets watched by signal spies, and whole pages in a window backed by a
 * local server. A page test signs in, sets the server's replies, builds the screen and then waits,
 * in that order, because the feed page asks for its list as soon as it is opened. The account's
 * provider container holds the feed and the desktop panel's state, so the tests read and change
 * there what the page shows. Replies that hang keep a request open while its loading state is
 * checked.
 */
#include "support/fake_ui_platform.h"
#include "support/recording_alert_feedback.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/server/demo_data.h"
#include "support/server/moment_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/services/api/api_config.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/theme/text_style.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/moments/pages/discover_page.h>
#include <features/moments/pages/moment_detail_page.h>
#include <features/moments/pages/moment_notifications_page.h>
#include <features/moments/pages/moment_publish_page.h>
#include <features/moments/pages/moment_search_page.h>
#include <features/moments/pages/moments_page.h>
#include <features/moments/providers/discover_menu_provider.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/utils/moment_feed_rules.h>
#include <features/moments/widgets/discover_rows.h>
#include <features/moments/widgets/moment_feed_grid.h>
#include <features/moments/widgets/waterfall_moment_card.h>
#include <routes/app_routes.h>
#include <shared/navigation/desktop_state.h>

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::ServerReply;
using nimbrel::test::RecordingPreferenceStore;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

// Table columns carry their values as QVariant, so these types are made known to Qt's meta-type
// system. The macro has to be expanded at global scope, outside the anonymous namespace below, and
// before the first table uses the type.
Q_DECLARE_METATYPE(nimbrel::MomentFeedBody)
Q_DECLARE_METATYPE(nimbrel::MomentFeedFooter)
Q_DECLARE_METATYPE(nimbrel::Moment)
Q_DECLARE_METATYPE(nimbrel::MomentCoverKind)

namespace {

const QString kMomentsPageList = u"/moment/list"_s;
// The bell's count is the sum over this list and the received likes, so tests that expect an exact
// count set both replies.
const QString kMomentsPageComments = u"/moment/my/comments"_s;
const QString kLikes = u"/moment/my/received-likes"_s;
// The value stored under this key is a time in milliseconds since the epoch.
const QString kLastRead = u"moment_notification_last_read"_s;

// Returns false when ten seconds pass without the condition holding, so callers wrap it in
// QVERIFY. The condition can run many times before that; it should be cheap and give the right
// answer when repeated.
bool waitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// The post starts unliked with 3 likes, so a test that likes it expects 4. The default name is the
// same for different authors, which lets a test tell matching by user id from matching by name.
Json momentsPageMomentJson(const QString &id, const QString &author, const QString &name = u"Ann"_s,
                           const QString &content = u"hello there"_s)
{
    return {{"id", id},
            {"user_id", author},
            {"user_name", name},
            {"content", content},
            {"created_at", "2026-01-15T08:00:00Z"},
            {"like_count", 3},
            {"is_liked", false}};
}

// Ids are the prefix plus an index from 0: pageOf(3, "bob", "b") gives b0, b1 and b2. Pages that
// end up in one feed need different prefixes, because cards are looked up by id.
Json pageOf(int count, const QString &author = u"77"_s, const QString &prefix = u"m"_s)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(momentsPageMomentJson(prefix + QString::number(i), author));
    }
    return list;
}

ServerReply momentsPageListReply(const Json &list)
{
    return ServerReply::ok({{"list", list}});
}

// A null string makes an item with no "created_at" at all, while an empty or unreadable string is
// sent as it is. The test for null, not for empty, keeps these two cases apart.
Json itemsAt(const QStringList &times)
{
    Json list = Json::array();
    for (const QString &t : times) {
        list.push_back(t.isNull() ? Json::object() : Json{{"created_at", t.toStdString()}});
    }
    return {{"list", list}};
}

// The cast is unchecked: it relies on the test platform having registered a
// RecordingPreferenceStore as its PreferenceStore.
RecordingPreferenceStore &momentsPagePreferences()
{
    return *static_cast<RecordingPreferenceStore *>(platform().find<PreferenceStore>());
}

// A window with an overlay, a navigator of the application's routes (the root one) and a page in it.
struct Screen {
    // Builds the whole window before any page exists. The overlay is installed on the window
    // itself, so dialogs and menus can be found among the window's children, and the default size
    // is narrow enough for a phone-like layout.
    explicit Screen(QSize size = QSize(420, 760))
    {
        window.resize(size);
        OverlayHost::install(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The router asks this callback for the sign-in state; the fixed answer makes it treat the
        // visitor as signed in without asking the account.
        router = createAppRouter([] { return AuthStatus::Authenticated; });
        // The window is the navigator's parent and deletes it, so the struct keeps a plain
        // pointer. The global key marks this navigator as the root one.
        navigator = new Navigator(router.get(), &rootNavigatorKey, &window);
        column->addWidget(navigator);
        window.show();
        test::drainEvents();
    }
    // Ends the page transition at once and runs the pending events, so the page is on top when the
    // caller gets it back. The same pointer is returned for use in the test, which does not delete
    // it.
    template <class Page> Page *push(Page *page)
    {
        navigator->pushPage(createPageRoute(page));
        navigator->finishTransition();
        test::drainEvents();
        return page;
    }
    // Gives an empty string both when the window has no snack bar host and when the host shows
    // nothing, so comparing with QString() checks that no message is up.
    QString snack() const
    {
        SnackBarHost *host = SnackBarHost::of(&window);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }

    QWidget window;
    std::unique_ptr<Router> router;
    Navigator *navigator;
};

// Desktop mode opens other screens in the side panel and has no back button; the page form pushes
// them on the navigator and has one. The two options are set as opposites here.
MomentsPage *feedPage(Screen &screen, bool desktop)
{
    return screen.push(new MomentsPage({.desktopMode = desktop, .showBackButton = !desktop}));
}

// Checks the body as well as the number: the right count in a grid that is hidden behind the
// spinner or the empty state does not pass.
bool gridHolds(MomentsPage *page, int count)
{
    return page->body() == MomentFeedBody::Grid && page->grid()->moments().size() == count;
}

} // namespace

// The moments feed screen and the Discover tab against the local server: body states and footer,
// one card per like, the bell and its dot, where each screen opens, the card menu's actions and the
// Discover entries.
class TestMomentsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    // Qt Test pairs a table with its test by name: the slot ending in _data fills the rows, and
    // the slot without the ending runs once for each row. Rename both together. The slots run in
    // the order they are declared here.
    void bodyAndFooter_data();
    void bodyAndFooter();
    void formatCount_data();
    void formatCount();
    void dotCount_data();
    void dotCount();
    void masonryPutsEachCardInTheShorterColumn();

    void spinnerThenEmptyThenGrid();
    void footerAtTheEnd();
    void likeRepaintsOnlyItsCard();
    void cardWidgetsStayBounded();
    void nearTheEndAsksForOnePage();
    void bellDotAgainstTheLastReadTime();
    void failedPreferenceWriteStillOpensTheNotifications();
    void desktopOpensPanels();
    void pageFormPushesPages();
    void hidingAnAuthorRemovesAllTheirCards();
    void refusedDeleteKeepsTheCard();
    void reportIsAcknowledgedOnlyAfterTheServer_data();
    void reportIsAcknowledgedOnlyAfterTheServer();

    void discoverGroupsInOrder();
    void discoverIcons_data();
    void discoverIcons();
    void discoverLinkRefusals_data();
    void discoverLinkRefusals();
    void squareRowOpensTheFeedPage();

    void heartAsksOnlyForTheLike();
    void heldMouseOpensTheMenuNotThePost();
    void coverKinds_data();
    void coverKinds();
    void squareBadge_data();
    void squareBadge();
    void squareRowFollowsItsTwoSelectionsOnly();
    void demoFeedPagesToItsEnd();

    void screenshots_data();
    void screenshots();
    void cardScreenshots_data();
    void cardScreenshots();
};

// Qt Test calls this after each test function and each table row. The theme lives in a singleton
// that outlasts a test, so without the reset a dark screenshot row would leave the following tests
// dark.
void TestMomentsPage::cleanup()
{
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// The rows spell out the rule: a feed with posts shows the grid whatever the loading flag says,
// and the flag only picks between spinner and empty state when there are none. Values in a row
// must follow the order and types of the columns.
void TestMomentsPage::bodyAndFooter_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("loadingMore");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<MomentFeedBody>("body");
    QTest::addColumn<MomentFeedFooter>("footer");

    using B = MomentFeedBody;
    using F = MomentFeedFooter;
    QTest::newRow("first load") << true << true << false << true << B::Spinner << F::Nothing;
    QTest::newRow("empty after the load") << true << false << false << true << B::Empty << F::Nothing;
    // No more pages would normally mean the "all loaded" footer; being empty takes precedence, so
    // the text does not appear under the empty state.
    QTest::newRow("empty, no more") << true << false << false << false << B::Empty << F::Nothing;
    // A refresh keeps the old posts on screen instead of replacing them with the spinner.
    QTest::newRow("refreshing a full feed") << false << true << false << true << B::Grid << F::Nothing;
    QTest::newRow("more to come") << false << false << false << true << B::Grid << F::Nothing;
    QTest::newRow("a page loading") << false << false << true << true << B::Grid << F::Loading;
    QTest::newRow("the end") << false << false << false << false << B::Grid << F::AllLoaded;
}

void TestMomentsPage::bodyAndFooter()
{
    QFETCH(bool, empty);
    QFETCH(bool, loading);
    QFETCH(bool, loadingMore);
    QFETCH(bool, hasMore);
    QFETCH(MomentFeedBody, body);
    QFETCH(MomentFeedFooter, footer);
    // Both functions take plain bools, and the footer takes the empty flag last while the body
    // takes it first. A swapped pair would still compile, so keep an eye on the order when
    // changing either signature.
    QCOMPARE(momentFeedBody(empty, loading), body);
    QCOMPARE(momentFeedFooter(loadingMore, hasMore, empty), footer);
}

void TestMomentsPage::formatCount_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // Zero gives no text at all rather than "0".
    QTest::newRow("0") << qint64(0) << QString();
    QTest::newRow("999") << qint64(999) << u"999"_s;
    QTest::newRow("1000") << qint64(1000) << u"1.0k"_s;
    // 1250 / 1000 is 1.25, exactly half way between two tenths. Rounding halves to even would give
    // 1.2k, so this row pins rounding up.
    QTest::newRow("1250 halves up") << qint64(1250) << u"1.3k"_s;
    // The unit is chosen from the raw count before rounding: 9999 is below 10000, so it stays in k
    // and 9.999 rounds to 10.0k instead of turning into 1.0w.
    QTest::newRow("9999") << qint64(9999) << u"10.0k"_s;
    QTest::newRow("10000") << qint64(10000) << u"1.0w"_s;
    // 123456 / 10000 is 12.3456, which rounds to 12.3.
    QTest::newRow("123456") << qint64(123456) << u"12.3w"_s;
}

void TestMomentsPage::formatCount()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(formatWaterfallCount(count), text);
}

void TestMomentsPage::dotCount_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<std::optional<QDateTime>>("lastRead");
    QTest::addColumn<int>("count");

    const QDateTime noon = QDateTime::fromString(u"2026-03-01T12:00:00Z"_s, Qt::ISODate);
    // Two readable times an hour either side of noon, one string that is no time and one null
    // string for an item without a time.
    const QStringList times{u"2026-03-01T11:00:00Z"_s, u"2026-03-01T13:00:00Z"_s, u"not a time"_s, QString()};
    // With no last-read time each item is new, even the two whose time cannot be read, hence 4.
    QTest::newRow("no last-read: every item") << times << std::optional<QDateTime>() << 4;
    // Once there is a last-read time an unreadable one no longer counts, and 11:00 is before noon,
    // which leaves 13:00 alone.
    QTest::newRow("later items only") << times << std::optional(noon) << 1;
    // The day before lies ahead of both readable times, so the count is 2 and not 4: the
    // unreadable items stay out however early the last read is.
    QTest::newRow("before everything") << times << std::optional(noon.addDays(-1)) << 2;
    QTest::newRow("after everything") << times << std::optional(noon.addDays(1)) << 0;
    QTest::newRow("nothing") << QStringList() << std::optional<QDateTime>() << 0;
}

void TestMomentsPage::dotCount()
{
    QFETCH(QStringList, times);
    QFETCH(std::optional<QDateTime>, lastRead);
    QFETCH(int, count);
    QCOMPARE(countNewInteractions(times, lastRead), count);
}

void TestMomentsPage::masonryPutsEachCardInTheShorterColumn()
{
    // With margins and a gap of 8, a width of 216 leaves (216 - 24) / 2 = 96 for each column, and
    // the second column starts at 8 + 96 + 8 = 112.
    const MasonryLayout layout = masonryLayout({100, 50, 60, 30}, 216);
    const int column = masonryColumnWidth(216);
    QCOMPARE(column, 96);
    // Both columns start level at 8, and the tie goes to the left one.
    QCOMPARE(layout.cells[0], QRect(8, 8, 96, 100));
    QCOMPARE(layout.cells[1], QRect(112, 8, 96, 50));
    // The next free places are 8 + 100 + 8 = 116 on the left and 8 + 50 + 8 = 66 on the right, so
    // the third card goes right.
    QCOMPARE(layout.cells[2], QRect(112, 66, 96, 60));
    // The right column's next place is now 66 + 60 + 8 = 134, which makes the left one, at 116,
    // the shorter.
    QCOMPARE(layout.cells[3], QRect(8, 116, 96, 30));
    // The taller column (8 + 100 + 8 + 30) ends with the bottom margin.
    QCOMPARE(layout.height, 146 + 16);
}

void TestMomentsPage::spinnerThenEmptyThenGrid()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Holding the first list request keeps the page in its loading state for as long as the test
    // needs. With a normal reply the spinner could be gone before it is checked.
    account.server()->override("GET", kMomentsPageList, ServerReply::hang(), 1);
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    // The request has to have reached the server before anything is released; otherwise there
    // would be nothing hanging to answer.
    QVERIFY(account.server().waitForHanging(1));
    QCOMPARE(page->body(), MomentFeedBody::Spinner);
    account.server()->releaseHanging(momentsPageListReply(Json::array()));
    QVERIFY(waitUntil([&] { return page->body() == MomentFeedBody::Empty; }));
    // An empty feed has no footer text, although an empty list also means there are no further
    // pages.
    QCOMPARE(page->grid()->footerText(), QString());

    // The empty state's button opens publishing (in the panel here).
    page->findChild<QPushButton *>(u"momentsNewPost"_s)->click();
    QCOMPARE(account.container().read(desktopProfileProvider).state().type, DesktopPanelType::momentPublish);

    // The reply must be in place before the refresh is started, since the refresh asks the server
    // straight away.
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(3)));
    // waitFor runs an event loop until the coroutine is done, so the new list is in the provider
    // on return and the grid can be checked without another wait.
    QCoro::waitFor(account.container().read(momentProvider).refresh());
    QVERIFY(gridHolds(page, 3));
}

void TestMomentsPage::footerAtTheEnd()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Five posts are fewer than a full page, which ends the feed after one request. The twenty
    // used in nearTheEndAsksForOnePage leave it open for more.
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(5)));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 5); }));
    QCOMPARE(page->grid()->footerText(), nimbrel::tr(u"mo_all_loaded"_s));
}

void TestMomentsPage::likeRepaintsOnlyItsCard()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(12)));
    account.server()->override("POST", u"/moment/m1/like"_s, ServerReply::ok(Json::object()));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 12); }));
    // Change counts are kept per widget, so the check afterwards also notices a card widget that
    // was replaced: it is not in the hash, and its count is compared with 0.
    QHash<WaterfallMomentCard *, int> before;
    for (WaterfallMomentCard *card : page->grid()->liveCards()) {
        before.insert(card, card->changeCount());
    }
    // These two counters catch work that the per-card counts would not show, such as rebuilding
    // the grid or placing all cards again for one changed number.
    const int rebuilds = page->gridRebuilds();
    const int layouts = page->grid()->layoutCount();
    WaterfallMomentCard *liked = page->grid()->cardFor(u"m1"_s);
    QVERIFY(liked);

    // The heart is an area inside the card, not a widget of its own, so the click goes to the card
    // at the centre of that area.
    QTest::mouseClick(liked, Qt::LeftButton, {}, liked->heartRect().center());
    QVERIFY(waitUntil([&] { return liked->moment().isLiked; }));
    // The posts start with 3 likes.
    QCOMPARE(liked->moment().likeCount, 4);
    for (WaterfallMomentCard *card : page->grid()->liveCards()) {
        // The liked card may change exactly once. A second change, or one in a neighbour, means
        // the update is wider than the one post.
        QCOMPARE(card->changeCount(), before.value(card) + (card == liked ? 1 : 0));
    }
    QCOMPARE(page->gridRebuilds(), rebuilds);
    QCOMPARE(page->grid()->layoutCount(), layouts);
    // The card's new state does not prove that anything was sent, so the request is checked
    // separately.
    QVERIFY(account.server().waitForRequests("POST", u"/moment/m1/like"_s));
}

void TestMomentsPage::cardWidgetsStayBounded()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Far more posts than the window can show, so that keeping a widget for each would be plain
    // from the count.
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(200)));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 200); }));
    QScrollBar *bar = page->grid()->verticalScrollBar();
    int most = 0;
    // The step of 300 is well below the window's height of 760, so no stretch of the feed is
    // skipped. The maximum is read again on each pass in case scrolling changes it.
    for (int y = 0; y <= bar->maximum(); y += 300) {
        bar->setValue(y);
        most = std::max(most, page->grid()->cardWidgetCount());
    }
    // The visible area plus 800 px above and below (about 60 short cards), not the 200 cards.
    QVERIFY2(most < 100, qPrintable(QString::number(most)));
    // The loop can stop up to 299 px short of the end, which is still inside the 800 px built
    // below the visible area, so the last card must have a widget.
    QVERIFY(page->grid()->cardFor(u"m199"_s));
}

void TestMomentsPage::nearTheEndAsksForOnePage()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // A full page of twenty leaves the feed expecting more. The reply is set for one request, so
    // the next request gets the hanging reply set below.
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(20)), 1);
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 20); }));
    // Set before any scrolling, so the second request stays open and both the loading footer and
    // the absence of a third request can be observed.
    account.server()->override("GET", kMomentsPageList, ServerReply::hang(), 1);
    QScrollBar *bar = page->grid()->verticalScrollBar();
    // One pixel too far from the end: what remains is the load distance plus 1, which must not ask
    // for a page. The pending events run before the count is read, so a request caused by this
    // scroll has a chance to show.
    bar->setValue(bar->maximum() - MomentsPage::kLoadMoreDistance - 1);
    test::drainEvents();
    QCOMPARE(account.server()->requestsTo("GET", kMomentsPageList).size(), 1);
    // Now the remainder is the load distance minus 1, which asks for the next page. Moving on to
    // the very end while that request is open must not ask again, so the total stays at 2.
    bar->setValue(bar->maximum() - MomentsPage::kLoadMoreDistance + 1);
    bar->setValue(bar->maximum());
    QVERIFY(account.server().waitForHanging(1));
    QCOMPARE(account.server()->requestsTo("GET", kMomentsPageList).size(), 2);
    QCOMPARE(page->grid()->footerText(), nimbrel::tr(u"loading"_s));
    // The prefix keeps the new ids apart from m0 to m19. Five posts are a short page, so after 20
    // + 5 = 25 the footer says that all is loaded.
    account.server()->releaseHanging(momentsPageListReply(pageOf(5, u"77"_s, u"older"_s)));
    QVERIFY(waitUntil([&] { return gridHolds(page, 25); }));
    QCOMPARE(page->grid()->footerText(), nimbrel::tr(u"mo_all_loaded"_s));
}

void TestMomentsPage::bellDotAgainstTheLastReadTime()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QDateTime lastRead = QDateTime::fromString(u"2026-03-01T12:00:00Z"_s, Qt::ISODate);
    // Seeded before the page is made, so the page finds the time when it works out its first
    // count.
    momentsPagePreferences().seed(kLastRead, lastRead.toMSecsSinceEpoch());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    // Neither item here counts: 11:00 is before the last read at 12:00, and "bad" is not a time.
    // The single new item comes from the likes, at 12:30, which shows that both lists are looked
    // at.
    account.server()->override("GET", kMomentsPageComments,
                               ServerReply::ok(itemsAt({u"2026-03-01T11:00:00Z"_s, u"bad"_s})));
    account.server()->override("GET", kLikes, ServerReply::ok(itemsAt({u"2026-03-01T12:30:00Z"_s})));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return page->notificationCount() == 1; }));
    // QDateTime compares moments in time, so the result does not depend on the time zone of the
    // machine running the test.
    QCOMPARE(page->lastReadTime(), std::optional(lastRead.toLocalTime()));
    const QList<server::ServerRequest> asked = account.server()->requestsTo("GET", kMomentsPageComments);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().queryValue(u"type"_s), u"all"_s);
}

void TestMomentsPage::failedPreferenceWriteStillOpensTheNotifications()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Only writes of the last-read key are made to fail, before the page tries to store it.
    momentsPagePreferences().failWritesOf(kLastRead);
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    account.server()->override("GET", kMomentsPageComments,
                               ServerReply::ok(itemsAt({u"2026-03-01T11:00:00Z"_s})));
    account.server()->override("GET", kLikes, ServerReply::ok(itemsAt({})));
    Screen screen;
    MomentsPage *page = feedPage(screen, false);
    // No last-read time has been seeded, so the one comment counts whatever its date and the dot
    // is up before the notifications are opened.
    QVERIFY(waitUntil([&] { return page->notificationCount() == 1; }));
    // Returns once the notifications page has been opened, not when it is closed, so the test can
    // go on to look at it.
    QCoro::waitFor(page->openNotifications());
    screen.navigator->finishTransition();
    // The dot is cleared even though the time could not be stored, while the last-read time stays
    // unset: the page does not claim a time that was not saved.
    QCOMPARE(page->notificationCount(), 0);
    QVERIFY(!page->lastReadTime());
    auto *notifications = qobject_cast<MomentNotificationsPage *>(screen.navigator->topPage());
    QVERIFY(notifications);
    // The dot was shown: the interactions tab.
    QCOMPARE(notifications->initialTab(), 2);
    QCOMPARE(notifications->presentation(), Presentation::Standalone);

    // Closing it counts again.
    const qsizetype asked = account.server()->requestsTo("GET", kMomentsPageComments).size();
    screen.navigator->maybePop();
    screen.navigator->finishTransition();
    QVERIFY(waitUntil(
        [&] { return account.server()->requestsTo("GET", kMomentsPageComments).size() == asked + 1; }));
}

void TestMomentsPage::desktopOpensPanels()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 2); }));
    // Noted before anything is opened; at the end the same number proves that no page was pushed
    // by any of the four actions.
    const int pages = int(screen.navigator->pages().size());
    DesktopProfileNotifier &panel = account.container().read(desktopProfileProvider);

    page->openPublish();
    // The publish, search and notifications panels belong to no single post, so their ids are
    // fixed words. For a detail panel the id is the post's own.
    QCOMPARE(panel.state(),
             (DesktopProfileInfo{.type = DesktopPanelType::momentPublish, .id = u"publish"_s}));
    page->openSearch();
    QCOMPARE(panel.state(), (DesktopProfileInfo{.type = DesktopPanelType::momentSearch, .id = u"search"_s}));
    QCoro::waitFor(page->openNotifications());
    QCOMPARE(panel.state(),
             (DesktopProfileInfo{.type = DesktopPanelType::momentNotifications, .id = u"notifications"_s}));
    WaterfallMomentCard *card = page->grid()->cardFor(u"m1"_s);
    // Half way across and 10 px from the top is clear of the heart, so the click opens the post
    // instead of liking it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 10));
    QCOMPARE(panel.state().type, DesktopPanelType::momentDetail);
    QCOMPARE(panel.state().id, u"m1"_s);
    // The panel's state carries the whole post, not just its id.
    QCOMPARE(panel.state().moment->id, u"m1"_s);
    QCOMPARE(screen.navigator->pages().size(), pages);
}

void TestMomentsPage::pageFormPushesPages()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    // With both lists empty there is no dot, and so the notifications page is expected on tab 0
    // further down. With a dot up it opens on tab 2.
    account.server()->override("GET", kMomentsPageComments, ServerReply::ok(itemsAt({})));
    account.server()->override("GET", kLikes, ServerReply::ok(itemsAt({})));
    Screen screen;
    MomentsPage *page = feedPage(screen, false);
    QVERIFY(waitUntil([&] { return gridHolds(page, 2); }));
    DesktopProfileNotifier &panel = account.container().read(desktopProfileProvider);

    // The transition is finished before the page is read, because the open calls push their page
    // with an animation that may still be running.
    const auto top = [&] {
        screen.navigator->finishTransition();
        return screen.navigator->topPage();
    };
    // Called after each check so that the next action starts from the feed, and a page left over
    // from the step before cannot be taken for the new one.
    const auto back = [&] {
        screen.navigator->maybePop();
        screen.navigator->finishTransition();
    };
    page->openPublish();
    QVERIFY(qobject_cast<MomentPublishPage *>(top()));
    back();
    page->openSearch();
    QVERIFY(qobject_cast<MomentSearchPage *>(top()));
    back();
    QCoro::waitFor(page->openNotifications());
    auto *notifications = qobject_cast<MomentNotificationsPage *>(top());
    QVERIFY(notifications);
    QCOMPARE(notifications->initialTab(), 0);
    back();
    WaterfallMomentCard *card = page->grid()->cardFor(u"m0"_s);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 10));
    auto *detail = qobject_cast<MomentDetailPage *>(top());
    QVERIFY(detail);
    QCOMPARE(detail->moment().id, u"m0"_s);
    // Opening a post by its card leaves the comment field without focus.
    QVERIFY(!detail->focusComment());
    // The panel is checked last, so it covers all four actions: in the page form none of them may
    // touch the desktop state.
    QVERIFY(panel.state().isClosed());
}

void TestMomentsPage::hidingAnAuthorRemovesAllTheirCards()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Two authors in one feed, both shown under the name Ann. The cards therefore have to be
    // picked out by user id: matching on the name would take carol's posts away too.
    Json list = pageOf(3, u"bob"_s, u"b"_s);
    for (const Json &m : pageOf(2, u"carol"_s, u"c"_s)) {
        list.push_back(m);
    }
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(list));
    account.server()->override("POST", u"/moment/block-user/bob"_s, ServerReply::ok(Json::object()));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 5); }));
    // A copy, because hiding the author removes the card this moment is read from.
    const Moment bobs = page->grid()->cardFor(u"b0"_s)->moment();
    // Hiding an author asks for no confirmation, so the action can be awaited directly, unlike
    // deleting and reporting.
    QCoro::waitFor(page->handleMenuAction(u"block"_s, bobs));
    // 5 posts less bob's 3 leave 2.
    QVERIFY(gridHolds(page, 2));
    QVERIFY(!page->grid()->cardFor(u"b1"_s));
    QVERIFY(page->grid()->cardFor(u"c1"_s));
    QCOMPARE(screen.snack(), nimbrel::tr(u"mo_user_blocked"_s).replace(u"{name}"_s, u"Ann"_s));
}

void TestMomentsPage::refusedDeleteKeepsTheCard()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // The posts carry the signed-in user's own id, which makes them posts this user could delete.
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2, account.numericId())));
    account.server()->override("DELETE", u"/moment/m0"_s, ServerReply::failure(500, 500, u"refused"_s));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 2); }));
    const Moment own = page->grid()->cardFor(u"m0"_s)->moment();
    // The coroutine is kept and not yet awaited: it stops at the confirmation, and waiting for it
    // here would block the test before the button could be pressed.
    QCoro::Task<> deleting = page->handleMenuAction(u"delete"_s, own);
    QPushButton *accept = nullptr;
    QVERIFY(waitUntil(
        [&] { return (accept = screen.window.findChild<QPushButton *>(u"momentDeleteAccept"_s)); }));
    accept->click();
    // Awaited to the end so that the server's refusal has been handled before the grid and the
    // message are checked.
    QCoro::waitFor(std::move(deleting));
    QVERIFY(account.server().waitForRequests("DELETE", u"/moment/m0"_s));
    QVERIFY(gridHolds(page, 2));
    QVERIFY(page->grid()->cardFor(u"m0"_s));
    QCOMPARE(screen.snack(), nimbrel::tr(u"mo_delete_failed"_s));
}

void TestMomentsPage::reportIsAcknowledgedOnlyAfterTheServer_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<int>("left");
    // The message column holds translation keys, which the test translates when it compares. A
    // report that is taken also removes the post, so 1 of the 2 is left.
    QTest::newRow("taken") << true << u"mo_report_submitted"_s << 1;
    QTest::newRow("refused") << false << u"operation_failed"_s << 2;
}

void TestMomentsPage::reportIsAcknowledgedOnlyAfterTheServer()
{
    QFETCH(bool, accepted);
    QFETCH(QString, snack);
    QFETCH(int, left);
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    // A report is sent to the post's block address, unlike hiding an author, which goes to the
    // block-user address.
    account.server()->override("POST", u"/moment/m1/block"_s,
                               accepted ? ServerReply::ok(Json::object())
                                        : ServerReply::failure(500, 500, u"no"_s));
    Screen screen;
    MomentsPage *page = feedPage(screen, true);
    QVERIFY(waitUntil([&] { return gridHolds(page, 2); }));
    // Kept unawaited for the same reason as in refusedDeleteKeepsTheCard: the sheet of reasons has
    // to be answered first.
    QCoro::Task<> reporting = page->handleMenuAction(u"report"_s, page->grid()->cardFor(u"m1"_s)->moment());
    QWidget *reason = nullptr;
    QVERIFY(waitUntil([&] {
        return (reason = screen.window.findChild<QWidget *>(u"momentReportReason_mo_report_fraud"_s));
    }));
    // Picking a reason also submits it; there is no second button to press.
    QTest::mouseClick(reason, Qt::LeftButton);
    QCoro::waitFor(std::move(reporting));
    QCOMPARE(screen.snack(), nimbrel::tr(snack));
    QVERIFY(gridHolds(page, left));
}

void TestMomentsPage::discoverGroupsInOrder()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override(
        "GET", u"/app/discover-menus"_s,
        ServerReply::ok(Json::array({
            {{"id", 1}, {"title", "C"}, {"link_type", "url"}, {"link", "https://c.example"}, {"group_no", 3}},
            {{"id", 2},
             {"title", "A1"},
             {"link_type", "url"},
             {"link", "https://a.example"},
             {"group_no", 1}},
            {{"id", 3}, {"title", "B"}, {"link_type", "url"}, {"link", "https://b.example"}, {"group_no", 2}},
            {{"id", 4}, {"title", "A2"}, {"link_type", "url"}, {"link", "https://a2.example"}},
        })));
    Screen screen;
    auto *page = screen.push(new DiscoverPage);
    // Four entries arrive in the order 3, 1, 2 and without a group number. Waiting for three
    // groups shows that they have been sorted into groups and not listed one by one.
    QVERIFY(waitUntil([&] { return page->shownGroups().size() == 3; }));
    QList<qint64> numbers;
    for (const DiscoverMenuGroup &g : page->shownGroups()) {
        numbers.append(g.groupNo);
    }
    QCOMPARE(numbers, (QList<qint64>{1, 2, 3}));
    // Without "group_no" an entry joins group 1 after the ones listed before it.
    QCOMPARE(page->shownGroups().first().entries.size(), 2);
    QCOMPARE(page->shownGroups().first().entries[1].title, u"A2"_s);
    // On screen: the Square block, then the groups top to bottom.
    test::drainEvents();
    QList<int> tops;
    for (const QString &name :
         {u"discoverSquareGroup"_s, u"discoverGroup_1"_s, u"discoverGroup_2"_s, u"discoverGroup_3"_s}) {
        QWidget *block = page->findChild<QWidget *>(name);
        QVERIFY2(block, qPrintable(name));
        // The y position is relative to the block's parent, so comparing these numbers relies on
        // the four blocks sharing one parent.
        tops.append(block->y());
    }
    QVERIFY(std::is_sorted(tops.begin(), tops.end()));
}

void TestMomentsPage::discoverIcons_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("shown");

    // A known builtin name decides alone: the link /x plays no part.
    QTest::newRow("builtin wallet") << u"builtin:wallet"_s << u"route"_s << u"/x"_s << u"wallet"_s;
    // An unknown builtin name falls back to the icon for the link, here the one for /wallet.
    QTest::newRow("unknown builtin") << u"builtin:rocket"_s << u"route"_s << u"/wallet"_s << u"wallet"_s;
    // A prefix with no name after it counts as no icon, and the link type url then gives the link
    // icon.
    QTest::newRow("builtin: alone") << u"builtin:"_s << u"url"_s << u"https://a"_s << u"link"_s;
    QTest::newRow("empty") << QString() << u"external"_s << u"mailto:a@b"_s << u"open_link"_s;
    QTest::newRow("/scan") << QString() << u"route"_s << u"/scan"_s << u"qr_scan"_s;
    // Routes are matched whole: /scanner merely starts with /scan, so it gets the general route
    // icon.
    QTest::newRow("/scanner") << QString() << u"route"_s << u"/scanner"_s << u"mini_app"_s;
    QTest::newRow("external") << QString() << u"external"_s << u"https://x"_s << u"open_link"_s;
    // A picture address at which the connection is expected to fail. The icon then falls back to
    // the link's own, as if none had been given.
    QTest::newRow("picture that fails")
        << u"http://127.0.0.1:1/none.png"_s << u"route"_s << u"/search"_s << u"search"_s;
}

void TestMomentsPage::discoverIcons()
{
    QFETCH(QString, icon);
    QFETCH(QString, linkType);
    QFETCH(QString, link);
    QFETCH(QString, shown);
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Built from JSON rather than field by field, so the parsing of the entry is covered along
    // with the choice of icon.
    const std::optional<DiscoverMenu> entry = DiscoverMenu::fromJson({{"id", 1},
                                                                      {"title", "T"},
                                                                      {"icon", icon.toStdString()},
                                                                      {"link_type", linkType.toStdString()},
                                                                      {"link", link.toStdString()}});
    QVERIFY(entry);
    DiscoverMenuIcon view(*entry);
    // Where an icon is a picture, the fallback is known only after its load has failed, so the key
    // is read once loading is over.
    QVERIFY(waitUntil([&] { return view.shown() != DiscoverMenuIcon::Shown::Loading; }));
    QCOMPARE(view.builtinKey(), shown);
}

void TestMomentsPage::discoverLinkRefusals_data()
{
    QTest::addColumn<QString>("linkType");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("opened");

    // The last column is where the link should end up. For a route that is the router's location,
    // otherwise the address given to the launcher, and it stays empty for refusals.
    QTest::newRow("a known route") << u"route"_s << u"/wallet"_s << false << u"/wallet"_s;
    QTest::newRow("an unknown route") << u"route"_s << u"/nowhere/at/all"_s << true << QString();
    QTest::newRow("mail outside") << u"external"_s << u"mailto:team@example.org"_s << false
                                  << u"mailto:team@example.org"_s;
    QTest::newRow("web outside") << u"external"_s << u"https://example.org/a"_s << false
                                 << u"https://example.org/a"_s;
    // External links are judged by their scheme: mailto and https are passed on, while file and
    // javascript are turned down with the same message as an unknown route.
    QTest::newRow("a file outside") << u"external"_s << u"file:///etc/passwd"_s << true << QString();
    QTest::newRow("a program's scheme") << u"external"_s << u"javascript:alert(1)"_s << true << QString();
}

void TestMomentsPage::discoverLinkRefusals()
{
    QFETCH(QString, linkType);
    QFETCH(QString, link);
    QFETCH(bool, refused);
    QFETCH(QString, opened);
    SignedInAccount account;
    QVERIFY(account.isReady());
    auto launcher = std::make_unique<test::FakeUrlLauncher>();
    // The plain pointer is taken before ownership moves to the platform. It stays usable for as
    // long as the platform keeps this launcher.
    test::FakeUrlLauncher *launched = launcher.get();
    platform().replaceService(std::move(launcher));
    test::RecordingAlertFeedback feedback;
    Screen screen;
    auto *page = screen.push(new DiscoverPage);
    // A refused route must leave the router exactly where it was, so its location is noted before
    // the entry is opened.
    const QString before = screen.router->location();
    DiscoverMenu entry;
    entry.title = u"Entry"_s;
    entry.linkType = linkType == u"route"_s ? DiscoverLinkType::Route : DiscoverLinkType::External;
    entry.link = link;
    QCoro::waitFor(page->openMenu(entry));
    // The tap is acknowledged once in each row, including those where the link is refused.
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Selection});
    QCOMPARE(screen.snack(), refused ? nimbrel::tr(u"mo_cannot_open_link"_s) : QString());
    if (linkType == u"route"_s) {
        QCOMPARE(screen.router->location(), refused ? before : opened);
        // A route is handled inside the application, so the launcher must stay untouched whether
        // or not the route exists.
        QVERIFY(launched->launched.isEmpty());
    } else {
        QCOMPARE(launched->launched.isEmpty(), refused);
        if (!refused) {
            QCOMPARE(launched->launched.first().toString(), opened);
        }
    }
}

void TestMomentsPage::squareRowOpensTheFeedPage()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    Screen screen;
    auto *page = screen.push(new DiscoverPage);
    auto *square = page->findChild<DiscoverSquareRow *>();
    QVERIFY(square);
    // The page starts the feed, which gives the row its avatar.
    QVERIFY(waitUntil([&] { return square->showsAvatar(); }));
    // Nothing unread gives an empty badge, not a zero.
    QCOMPARE(square->badgeText(), QString());
    square->click();
    screen.navigator->finishTransition();
    QCOMPARE(screen.router->location(), u"/square"_s);
    auto *feed = qobject_cast<MomentsPage *>(screen.navigator->topPage());
    QVERIFY(feed);
    // Reached by its route, the feed is in its page form: it has a back button and pushes its
    // screens instead of opening panels.
    QVERIFY(feed->showBackButton());
    QVERIFY(!feed->desktopMode());
}

void TestMomentsPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestMomentsPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    SignedInAccount account(u"alice"_s, [](server::Backend &backend) { server::seedDemoData(backend); });
    QVERIFY(account.isReady());
    {
        // Held open so that the picture shows the spinner and not whatever state follows it.
        account.server()->override("GET", kMomentsPageList, ServerReply::hang(), 1);
        Screen screen(QSize(380, 640));
        MomentsPage *page = feedPage(screen, true);
        QVERIFY(account.server().waitForHanging(1));
        QCOMPARE(page->body(), MomentFeedBody::Spinner);
        QVERIFY(test::saveScreenshot(screen.window, u"moments_feed_loading"_s + suffix));
        account.server()->releaseHanging(momentsPageListReply(Json::array()));
        QVERIFY(waitUntil([&] { return page->body() == MomentFeedBody::Empty; }));
        QVERIFY(test::saveScreenshot(screen.window, u"moments_feed_empty"_s + suffix));
    }
    {
        // The demo posts the local server keeps, with their pictures.
        account.server()->clearOverrides();
        // The feed lives in the account's container and still holds the empty list from the block
        // above. Refreshing first means the new page starts from the demo posts.
        QCoro::waitFor(account.container().read(momentProvider).refresh());
        Screen screen(QSize(380, 760));
        MomentsPage *page = feedPage(screen, true);
        QVERIFY(waitUntil([&] { return page->body() == MomentFeedBody::Grid; }));
        // Pictures load on their own after the grid appears. A card is ready when it has no cover,
        // when its picture is there, or when it starts below the 760 px of the window and would
        // not be seen.
        QVERIFY(waitUntil([&] {
            const QList<WaterfallMomentCard *> cards = page->grid()->liveCards();
            return std::all_of(cards.begin(), cards.end(), [](WaterfallMomentCard *card) {
                return momentCoverKind(card->moment()) == MomentCoverKind::None || card->hasCoverPicture() ||
                       card->geometry().top() > 760;
            });
        }));
        QVERIFY(test::saveScreenshot(screen.window, u"moments_feed_grid"_s + suffix));
        WaterfallMomentCard *card = page->grid()->cardFor(page->grid()->moments().first().id);
        // Started without waiting, because the menu is meant to stay open while its picture is
        // taken.
        spawn(u"Moment", page->showCardMenu(card->moment(), card->mapToGlobal(QPoint(40, 60))));
        QVERIFY(
            waitUntil([&] { return screen.window.findChild<QWidget *>(u"momentActionMenu"_s) != nullptr; }));
        QVERIFY(waitUntil(
            [&] { return screen.window.findChild<QWidget *>(u"momentActionMenu"_s)->isVisible(); }));
        // Time in these tests moves by hand: ten steps of 50 ms give the opening animation half a
        // second, and the events run between steps let each one be drawn.
        for (int i = 0; i < 10; ++i) {
            account.clock().advance(50ms);
            test::drainEvents();
        }
        QVERIFY(test::saveScreenshot(screen.window, u"moments_feed_menu"_s + suffix));
    }
    {
        account.server()->clearOverrides();
        // Three unseen notifications, for the badge text of 3 checked below.
        account.container().read(momentProvider).incrementUnreadCount();
        account.container().read(momentProvider).incrementUnreadCount();
        account.container().read(momentProvider).incrementUnreadCount();
        Screen screen(QSize(380, 640));
        auto *page = screen.push(new DiscoverPage);
        QVERIFY(waitUntil([&] { return page->shownGroups().size() == 2; }));
        auto *square = page->findChild<DiscoverSquareRow *>();
        QVERIFY(waitUntil([&] { return square->showsAvatar(); }));
        QCOMPARE(square->badgeText(), u"3"_s);
        QVERIFY(test::saveScreenshot(screen.window, u"discover"_s + suffix));
    }
}

namespace {

// Makes a post without any JSON or server. The picture paths name files that are not meant to be
// found, so a card given one ends in its failure box. The pictures fill the media list for videos
// as well, and 1250 likes show as 1.3k.
Moment cardMoment(MomentContentType type, int pictures, const QString &content, bool thumbnail = false)
{
    Moment m;
    m.id = u"card"_s;
    m.userId = u"u1"_s;
    m.userName = u"Ann Lee"_s;
    m.content = content;
    m.contentType = type;
    for (int i = 0; i < pictures; ++i) {
        m.mediaUrls.append(u"/uploads/image/missing-%1.png"_s.arg(i));
    }
    if (thumbnail) {
        m.videoThumbnail = u"/uploads/image/thumb.png"_s;
    }
    m.likeCount = 1250;
    return m;
}

} // namespace

void TestMomentsPage::heartAsksOnlyForTheLike()
{
    // Made before the click, so that it is in place to record the haptic the click causes.
    test::RecordingAlertFeedback feedback;
    WaterfallMomentCard card;
    card.resize(180, 90);
    card.setMoment(cardMoment(MomentContentType::Text, 0, u"hi"_s));
    card.show();
    QSignalSpy liked(&card, &WaterfallMomentCard::likeClicked);
    QSignalSpy opened(&card, &WaterfallMomentCard::opened);
    // Read after setMoment, which itself may count as a change.
    const int changes = card.changeCount();
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.heartRect().center());
    QCOMPARE(liked.size(), 1);
    QCOMPARE(liked.first().first().toString(), u"card"_s);
    // A click on the heart must not count as a click on the card too, or liking a post would also
    // open it.
    QCOMPARE(opened.size(), 0);
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Selection});
    // The card waits for the feed's new moment.
    QCOMPARE(card.changeCount(), changes);
    QVERIFY(!card.moment().isLiked);
}

void TestMomentsPage::heldMouseOpensTheMenuNotThePost()
{
    // Comes before the card, so the card's hold timer runs on the manual clock and the test does
    // not have to wait in real time.
    test::ScopedManualClock clock;
    test::RecordingAlertFeedback feedback;
    WaterfallMomentCard card;
    card.resize(180, 90);
    card.setMoment(cardMoment(MomentContentType::Text, 0, u"hi"_s));
    card.show();
    QSignalSpy menu(&card, &WaterfallMomentCard::menuRequested);
    QSignalSpy opened(&card, &WaterfallMomentCard::opened);
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(40, 20));
    // 600 ms is longer than the hold takes. The menu must come up while the button is still down,
    // which is why it is checked before the release.
    clock.advance(600ms);
    QCOMPARE(menu.size(), 1);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(40, 20));
    // The release that ends a hold is swallowed; without that the post would open behind its menu.
    QCOMPARE(opened.size(), 0);
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    // A short click opens the post.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 20));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(menu.size(), 1);
}

void TestMomentsPage::coverKinds_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<MomentCoverKind>("kind");
    QTest::addColumn<int>("coverHeight");
    QTest::addColumn<QString>("url");

    // The heights in these rows are for a cover 160 wide, the width the test passes in.
    QTest::newRow("text") << cardMoment(MomentContentType::Text, 0, u"t"_s) << MomentCoverKind::None << 0
                          << QString();
    // Without a thumbnail a video falls back to its first media address.
    QTest::newRow("video without thumbnail")
        << cardMoment(MomentContentType::Video, 1, u"v"_s) << MomentCoverKind::Video << 200
        << u"/uploads/image/missing-0.png"_s;
    // A thumbnail takes the place of the media address, while kind and height stay as they were.
    QTest::newRow("video with thumbnail") << cardMoment(MomentContentType::Video, 1, u"v"_s, true)
                                          << MomentCoverKind::Video << 200 << u"/uploads/image/thumb.png"_s;
    QTest::newRow("one image") << cardMoment(MomentContentType::Image, 1, u"i"_s)
                               << MomentCoverKind::SingleImage << 160 << u"/uploads/image/missing-0.png"_s;
    // Only the first of several pictures serves as the cover.
    QTest::newRow("nine images") << cardMoment(MomentContentType::Image, 9, u"i"_s)
                                 << MomentCoverKind::SeveralImages << 188
                                 << u"/uploads/image/missing-0.png"_s;
}

void TestMomentsPage::coverKinds()
{
    QFETCH(Moment, moment);
    QFETCH(MomentCoverKind, kind);
    QFETCH(int, coverHeight);
    QFETCH(QString, url);
    QCOMPARE(momentCoverKind(moment), kind);
    QCOMPARE(momentCoverHeight(kind, 160), coverHeight);
    // An empty address is expected to stay empty, so it is not passed through getMediaUrl, which
    // builds the full address for the other rows.
    QCOMPARE(momentCoverUrl(moment), url.isEmpty() ? QString() : ApiConfig::getMediaUrl(url));
}

void TestMomentsPage::squareBadge_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << u"1"_s;
    // 99 is the last number shown as it is; from 100 the text stays at 99+.
    QTest::newRow("99") << 99 << u"99"_s;
    QTest::newRow("100") << 100 << u"99+"_s;
}

void TestMomentsPage::squareBadge()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QCOMPARE(discoverBadgeText(unread), badge);
}

void TestMomentsPage::squareRowFollowsItsTwoSelectionsOnly()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // The notifier is changed directly, so the row is tested alone, without a page or a window
    // around it.
    MomentNotifier &feed = account.container().read(momentProvider);
    for (int i = 0; i < 3; ++i) {
        feed.incrementUnreadCount();
    }
    DiscoverSquareRow row;
    // An empty feed with three unseen notifications: the badge, no avatar.
    QCOMPARE(row.badgeText(), u"3"_s);
    QVERIFY(!row.showsAvatar());

    account.server()->override("GET", kMomentsPageList, momentsPageListReply(pageOf(2)));
    account.server()->override("POST", u"/moment/m1/like"_s, ServerReply::ok(Json::object()));
    // A row by itself does not start the feed; on the Discover page the page does that. Here the
    // test loads it.
    QCoro::waitFor(feed.loadMoments());
    QVERIFY(row.showsAvatar());
    // Taken after the load, so the rebuild that brings in the avatar is not counted.
    const int rebuilds = row.rebuildCount();
    // A like of the second moment touches neither selection.
    QCoro::waitFor(feed.toggleLike(u"m1"_s));
    // The row depends on its avatar and on the unread number. Rebuilding on any change of the feed
    // would pass the other checks but fail this one.
    QCOMPARE(row.rebuildCount(), rebuilds);
    feed.clearUnreadCount();
    QCOMPARE(row.rebuildCount(), rebuilds + 1);
    QCOMPARE(row.badgeText(), QString());
}

void TestMomentsPage::demoFeedPagesToItsEnd()
{
    SignedInAccount account(u"alice"_s, [](server::Backend &backend) { server::seedDemoData(backend); });
    QVERIFY(account.isReady());
    Screen screen(QSize(420, 900));
    MomentsPage *page = feedPage(screen, true);
    // The first full page must be in before scrolling, or there would be no end of the list to
    // scroll to.
    QVERIFY(waitUntil([&] { return gridHolds(page, 20); }));
    QScrollBar *bar = page->grid()->verticalScrollBar();
    // The condition scrolls each time it is tried: a new page makes the list longer, so the old
    // end is no longer the end and has to be reached again before the next page is asked for.
    QVERIFY(waitUntil([&] {
        bar->setValue(bar->maximum());
        return page->grid()->footer() == MomentFeedFooter::AllLoaded;
    }));
    // About fifty posts over three pages.
    QVERIFY2(page->grid()->moments().size() > 40,
             qPrintable(QString::number(page->grid()->moments().size())));
    // Exactly three requests: nothing is fetched twice, and nothing more is asked for once the
    // feed has ended.
    QCOMPARE(account.server()->requestsTo("GET", kMomentsPageList).size(), 3);
}

void TestMomentsPage::cardScreenshots_data()
{
    // Uses the same light and dark rows. Qt Test adds them to the table of the test being
    // prepared, so calling the other slot directly works.
    screenshots_data();
}

void TestMomentsPage::cardScreenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    const bool dark = mode == ThemeMode::Dark;
    SignedInAccount account(u"alice"_s, [](server::Backend &backend) { server::seedDemoData(backend); });
    QVERIFY(account.isReady());
    // Demo posts of each kind, then the failure boxes of pictures that cannot be had.
    QCoro::waitFor(account.container().read(momentProvider).loadMoments());
    const QList<Moment> feed = account.container().read(momentProvider).state().moments;
    QList<Moment> shown;
    // The order matters: the three kinds with a cover come first, and the wait further down looks
    // at just the first three cards.
    for (MomentCoverKind kind : {MomentCoverKind::Video, MomentCoverKind::SingleImage,
                                 MomentCoverKind::SeveralImages, MomentCoverKind::None}) {
        const auto it = std::find_if(feed.begin(), feed.end(),
                                     [kind](const Moment &m) { return momentCoverKind(m) == kind; });
        // The demo data needs at least one post of each kind; without one the test stops here
        // rather than reading past the end of the list.
        QVERIFY(it != feed.end());
        shown.append(*it);
    }
    shown.append(cardMoment(MomentContentType::Video, 1, u"A clip that cannot be shown"_s));
    shown.append(cardMoment(MomentContentType::Image, 1, u"A picture that cannot be shown"_s));
    // Empty text as well, so the sheet also shows a card with a cover and no words.
    shown.append(cardMoment(MomentContentType::Image, 9, QString()));
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, dark ? QColor(Qt::black) : QColor(0xF4, 0xF5, 0xF8));
    sheet.setPalette(palette);
    const QFont font = pixelFont(waterfall_card::kTextPixelSize);
    QList<WaterfallMomentCard *> cards;
    int x = 8;
    for (int i = 0; i < shown.size(); ++i) {
        auto *card = new WaterfallMomentCard(&sheet);
        card->setDark(dark);
        // The made-up posts all share the id "card", so each one gets an id of its own before it
        // is given to a widget.
        shown[i].id = u"shot%1"_s.arg(i);
        card->setMoment(shown[i]);
        // No grid places these cards, so the height is worked out here for the width of 170. It
        // must be measured with the font the card draws with, or the text would not fit the box.
        card->setGeometry(x, 8, 170, waterfallCardHeight(shown[i], 170, font));
        // The card's width of 170 plus a gap of 8. Seven cards end at x = 8 + 7 * 178 = 1254,
        // which becomes the width of the sheet.
        x += 178;
        cards.append(card);
    }
    sheet.resize(x, 420);
    sheet.show();
    QVERIFY(waitUntil([&] {
        // Only the demo posts with covers are waited for: the text card has no picture, and those
        // of the last three cards are not expected to arrive.
        return std::all_of(cards.begin(), cards.begin() + 3,
                           [](WaterfallMomentCard *c) { return c->hasCoverPicture(); });
    }));
    test::drainEvents();
    QVERIFY(test::saveScreenshot(sheet, u"moment_cards"_s + (dark ? u"_dark"_s : u"_light"_s)));
}

// Supplies the program's entry point for the test class. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
NIMBREL_TEST_MAIN(TestMomentsPage)
#include "tst_moments_page.moc"
