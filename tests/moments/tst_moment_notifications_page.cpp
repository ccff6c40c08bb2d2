/*
 * Drives the notifications page offscreen, from its first load to its actions, against a local
 * test server with alice as the user. init() and cleanup() give each test and data row its own run
 * of the environment; in between, a test opens a page, waits with loaded(), and reads the page's
 * state or the requests the server recorded. Replies that differ from the demo data have to be
 * overridden before the page or action asks for them. GETs for the user's own posts serve as the
 * count of page loads, and the test clock is advanced by hand.
 */
#include "support/conversation_screen.h"
#include "support/moment_screen_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/moment_routes.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <algorithm>

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/platform/preference_store.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/clock.h>
#include <core/widgets/lazy_list_view.h>
#include <features/moments/pages/moment_detail_page.h>
#include <features/moments/pages/moment_notifications_page.h>
#include <features/moments/panels/desktop_moment_notifications_panel.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/utils/moment_notification_rules.h>
#include <features/moments/widgets/moment_notification_tiles.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;

namespace {

// The four lists that one load of the page asks for. Tab 0 shows the first and tab 1 the second;
// tab 2 merges the comments with the received likes.
const QString kMyMoments = u"/moment/my/moments"_s;
const QString kMyLikes = u"/moment/my/likes"_s;
const QString kMomentNotificationsPageComments = u"/moment/my/comments"_s;
const QString kReceivedLikes = u"/moment/my/received-likes"_s;

// Wraps the items in an object under "list", the key under which the page's lists arrive. An empty
// array makes a successful reply with nothing in it.
ServerReply momentNotificationsPageListReply(const Json &items)
{
    return ServerReply::ok({{"list", items}});
}

// The result of find() is used unchecked, so a preference store has to be registered before the
// first call.
PreferenceStore &momentNotificationsPagePreferences()
{
    return *platform().find<PreferenceStore>();
}

} // namespace

// The moment notifications offscreen against the local server's demo moments.
class TestMomentNotificationsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and every data row, so
    // overrides and recorded requests are set up anew for each row.
    void init();
    void cleanup();

    void tabClamping_data();
    void tabClamping();
    void demoListsLoad();
    void tileKindByType_data();
    void tileKindByType();
    void longTextsStayInsideTheTile_data();
    void longTextsStayInsideTheTile();
    void firstLoadFailingEndsTheIndicator();
    void oneRefusedListEmptiesOnlyItself();
    void visibilityChange_data();
    void visibilityChange();
    void deleteUsesTheUuidAndReloads();
    void emptyIdSendsNothing();
    void clearAllSendsNothingAndPersists();
    void clearedTimeHidesOlderOnTheNextLoad();
    void embeddedBackClosesThePanel();
    void openingAnInteraction();
    void unreadableMomentOpensNothing();
    void horizontalDragSwitchesTabs();
    void screenshots();

private:
    MomentNotificationsPage *open(Presentation presentation, int tab = 0);
    // Tests m_page first, so a page that is gone gives a timeout and false instead of a crash.
    // Callers wrap it in QVERIFY, which leaves the test function on failure.
    bool loaded()
    {
        return m_env.waitUntil([this] { return m_page && m_page->isLoaded(); });
    }
    // Counts loads by one of their four requests. Tests take the number before an action and
    // compare afterwards, which also shows when an action must not load anything.
    int loads() { return int(m_env.account().server()->requestsTo("GET", kMyMoments).size()); }
    // Collects the requests that act on a single post. Paths under /moment/my are the page's own
    // lists and are left out, as is everything outside /moment/. The path compared here has no
    // /api/v1 in front, unlike rawPath.
    QList<server::ServerRequest> requestsOf(QByteArrayView method)
    {
        QList<server::ServerRequest> found;
        for (const server::ServerRequest &r : m_env.account().server()->requests()) {
            if (r.method == method && r.path.startsWith(u"/moment/"_s) &&
                !r.path.startsWith(u"/moment/my"_s)) {
                found.append(r);
            }
        }
        return found;
    }

    MomentScreenEnv m_env;
    // Set by open(), or by hand in a test that shows its page another way, because loaded() looks
    // at nothing else. It turns null by itself when the page is deleted.
    QPointer<MomentNotificationsPage> m_page;
};

void TestMomentNotificationsPage::init()
{
    // Messages are compared with translated texts, so the language is set before any widget is
    // made.
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestMomentNotificationsPage::cleanup()
{
    m_env.reset();
}

// Shows an embedded page on its own and pushes any other onto the navigator, as the two
// presentations are used differently. The page is remembered in m_page, so that loaded() waits for
// the page opened last.
MomentNotificationsPage *TestMomentNotificationsPage::open(Presentation presentation, int tab)
{
    auto *page = new MomentNotificationsPage(presentation, tab);
    m_page = presentation == Presentation::Embedded ? m_env.showAlone(page) : m_env.push(page);
    return page;
}

void TestMomentNotificationsPage::tabClamping_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("shown");
    QTest::newRow("5 -> 2") << 5 << 2;
    QTest::newRow("-1 -> 0") << -1 << 0;
    QTest::newRow("1") << 1 << 1;
}

void TestMomentNotificationsPage::tabClamping()
{
    QFETCH(int, tab);
    QFETCH(int, shown);
    // The shown tab and its button are checked without waiting for the lists, so the clamping has
    // to happen when the page is made.
    MomentNotificationsPage *page = open(Presentation::Standalone, tab);
    QCOMPARE(page->currentTab(), shown);
    QVERIFY(page->tabButton(shown)->isChecked());
}

void TestMomentNotificationsPage::demoListsLoad()
{
    MomentNotifier &feed = m_env.account().container().read(momentProvider);
    // Makes the unread count nonzero first. Otherwise the zero expected further down would hold
    // even if the page never reset it.
    feed.incrementUnreadCount();
    MomentNotificationsPage *page = open(Presentation::Standalone, 2);
    QVERIFY(loaded());
    m_env.account().clock().advance(1ms); // after the first frame
    QCOMPARE(feed.state().unreadCount, 0);
    QVERIFY(!page->showsIndicator());
    // Alice's posts (one private), the posts she liked, and what others left on hers.
    TestServer &server = m_env.account().server();
    const QString alice = server.userId(u"alice"_s);
    const auto &posts = server::MomentDesk::of(server.backend()).posts();
    const auto own =
        std::count_if(posts.cbegin(), posts.cend(), [&](const auto &p) { return p.author == alice; });
    // Guards the comparison below: with no posts by alice in the demo data, an empty list would
    // match and prove nothing.
    QVERIFY(own >= 5);
    QCOMPARE(page->myMoments().size(), qsizetype(own));
    QVERIFY(!page->myLikes().isEmpty());
    QVERIFY(page->interactions().size() >= 10);
    QVERIFY(page->clearButton()->isVisible());
    const auto comments = m_env.account().server()->requestsTo("GET", kMomentNotificationsPageComments);
    // The comments route is asked for all types, so that replies come along with comments.
    QCOMPARE(comments.first().query.queryItemValue(u"type"_s), u"all"_s);
    // Compares each neighbouring pair, newest first. Equal times are allowed, since the merge
    // keeps both items.
    for (qsizetype i = 1; i < page->interactions().size(); ++i) {
        QVERIFY(notificationTimeOf(page->interactions()[i - 1]) >=
                notificationTimeOf(page->interactions()[i]));
    }
    // The clear button belongs to the interactions, so it has to go when another tab is chosen.
    page->setCurrentTab(0);
    QVERIFY(!page->clearButton()->isVisible());
    auto *tile = qobject_cast<MomentNotificationTile *>(page->tabList(0)->rowWidget(0));
    QVERIFY(tile);
    QCOMPARE(tile->kind(), MomentNotificationTile::Kind::MyMoment);
}

void TestMomentNotificationsPage::tileKindByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("badgeKey");
    using Kind = MomentNotificationTile::Kind;
    // This item comes through the comments route and still gets a Like tile: the type decides the
    // kind, not the list it arrived in.
    QTest::newRow("like") << u"like"_s << int(Kind::Like) << QString();
    QTest::newRow("comment") << u"received_comment"_s << int(Kind::Comment) << u"mo_commented_your_moment"_s;
    QTest::newRow("reply") << u"received_reply"_s << int(Kind::Comment) << u"mo_replied_you"_s;
    // An unknown type falls back to a Comment tile without a badge, so the item still shows.
    QTest::newRow("another type") << u"mention"_s << int(Kind::Comment) << QString();
}

void TestMomentNotificationsPage::tileKindByType()
{
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(QString, badgeKey);
    TestServer &server = m_env.account().server();
    server->override(
        "GET", kMomentNotificationsPageComments,
        momentNotificationsPageListReply(Json::array({Json{{"id", 1},
                                                           {"type", type},
                                                           {"user_name", "Bob"},
                                                           {"content", "Hello"},
                                                           {"moment_id", 3},
                                                           {"moment_brief", "Sunrise"},
                                                           {"created_at", "2026-01-01T10:00:00Z"}}})));
    // Empties the other half of tab 2, so that row 0 can only be the item above.
    server->override("GET", kReceivedLikes, momentNotificationsPageListReply(Json::array()));
    MomentNotificationsPage *page = open(Presentation::Standalone, 2);
    QVERIFY(loaded());
    // The row's widget can appear later than the data, so a finished load alone is not enough to
    // read the tile.
    QVERIFY(m_env.waitUntil([page] { return page->tabList(2)->rowWidget(0) != nullptr; }));
    auto *tile = qobject_cast<MomentNotificationTile *>(page->tabList(2)->rowWidget(0));
    QVERIFY(tile);
    QCOMPARE(int(tile->kind()), kind);
    if (kind == int(MomentNotificationTile::Kind::Comment)) {
        // A missing badge is compared as an empty string, because an empty key has no translation
        // to look up.
        QCOMPARE(tile->badgeText(), badgeKey.isEmpty() ? QString() : nimbrel::tr(badgeKey));
    } else {
        QVERIFY(tile->nameText().contains(nimbrel::tr(u"mo_liked_your_moment"_s)));
    }
}

void TestMomentNotificationsPage::longTextsStayInsideTheTile_data()
{
    using Kind = MomentNotificationTile::Kind;
    // 240 wide letters can't fit in the 360 pixels of the tile, whatever the font, so the text has
    // to be shortened.
    const std::string longText(240, 'w');
    const Json base = {{"id", 1}, {"created_at", "2026-01-01T10:00:00Z"}};
    // Copies the base item and then sets the given fields, so a row names just what matters to it
    // and can't change the others.
    auto with = [&](std::initializer_list<std::pair<const char *, Json>> fields) {
        Json item = base;
        for (const auto &[key, value] : fields) {
            item[key] = value;
        }
        return item;
    };
    QTest::addColumn<int>("kind");
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("cut");  // the start of the painted text that must end in an ellipsis
    QTest::addColumn<QString>("kept"); // a painted text that must stay whole
    // The kept text "1-1" is the month-day form of the created_at in base, 1 January 2026. It
    // shows that a long name doesn't push the time out.
    QTest::newRow("my post's name") << int(Kind::MyMoment)
                                    << with({{"user_name", longText}, {"content", "Hi"}, {"visibility", 4}})
                                    << u"www"_s << u"1-1"_s;
    QTest::newRow("liker's name")
        << int(Kind::Like) << with({{"type", "like"}, {"user_name", longText}, {"moment_brief", "Sunrise"}})
        << u"www"_s << u"Sunrise"_s;
    QTest::newRow("liked post's brief")
        << int(Kind::Like) << with({{"type", "like"}, {"user_name", "Bob"}, {"moment_brief", longText}})
        << u"www"_s << u"1-1"_s;
    // A kept text starting with "mo_" is a translation key. It is looked up in the test itself,
    // here to check that the badge survives a long name.
    QTest::newRow("commenter's name") << int(Kind::Comment)
                                      << with({{"type", "received_reply"},
                                               {"user_name", longText},
                                               {"content", "Hi"},
                                               {"moment_brief", "Sunrise"}})
                                      << u"www"_s << u"mo_replied_you"_s;
    // Made of ordinary words, unlike the rows of w, so it can wrap at spaces. That tests the limit
    // of two lines together with the ellipsis.
    QTest::newRow("quote over two lines")
        << int(Kind::Comment)
        << with({{"type", "received_comment"},
                 {"user_name", "Bob"},
                 {"content", "Hi"},
                 {"moment_brief",
                  "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                  "fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two"}})
        << u"one two"_s << u"Bob"_s;
}

void TestMomentNotificationsPage::longTextsStayInsideTheTile()
{
    QFETCH(int, kind);
    QFETCH(Json, item);
    QFETCH(QString, cut);
    QFETCH(QString, kept);
    QWidget window;
    auto *tile = new MomentNotificationTile(MomentNotificationTile::Kind(kind), &window);
    // The item is set before the height is asked for, so that heightForWidth() measures the tile
    // with its texts.
    tile->setItem(item);
    constexpr int kWidth = 360;
    tile->setGeometry(0, 0, kWidth, tile->heightForWidth(kWidth));
    window.resize(tile->size());
    window.show();
    const QStringList texts = tile->paintedTexts();
    // Finds the shortened text by its beginning, since its end is what changes. On failure the
    // message lists all painted texts.
    const auto cutText =
        std::find_if(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.startsWith(cut); });
    QVERIFY2(cutText != texts.cend(), qPrintable(texts.join(u" | "_s)));
    QVERIFY2(cutText->contains(u"…"_s), qPrintable(*cutText));
    // A quote keeps to two lines.
    QVERIFY(cutText->count(u'\n') <= 1);
    const QString keptText = kept.startsWith(u"mo_"_s) ? nimbrel::tr(kept) : kept;
    QVERIFY2(
        std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(keptText); }),
        qPrintable(texts.join(u" | "_s)));
    // In a like the phrase follows the name. Ending with it proves that the name is shortened and
    // the phrase isn't cut off with it.
    if (MomentNotificationTile::Kind(kind) == MomentNotificationTile::Kind::Like) {
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const QString &t) {
            return t.endsWith(nimbrel::tr(u"mo_liked_your_moment"_s));
        }));
    }
    // Nothing that can be pressed is pushed out of the tile.
    if (auto *more = tile->findChild<QAbstractButton *>(u"notificationMore"_s)) {
        QVERIFY(tile->rect().contains(more->geometry()));
    }
}

void TestMomentNotificationsPage::firstLoadFailingEndsTheIndicator()
{
    TestServer &server = m_env.account().server();
    // All four replies are held back before the page opens, which keeps the first load in progress
    // for as long as the checks need.
    for (const QString &path : {kMyMoments, kMyLikes, kMomentNotificationsPageComments, kReceivedLikes}) {
        server->override("GET", path, ServerReply::hang());
    }
    MomentNotificationsPage *page = open(Presentation::Standalone, 2);
    // Four requests hang at once, so the page must send them together: one that waited for an
    // earlier reply would not have gone out yet.
    QVERIFY(server.waitForHanging(4));
    QVERIFY(page->showsIndicator());
    QVERIFY(!page->clearButton()->isVisible());
    // Answers all the held requests with an error. The load must still count as finished, with an
    // empty view in each tab instead of an endless indicator.
    server->releaseHanging(ServerReply::envelope(500, u"down"_s));
    QVERIFY(loaded());
    QVERIFY(!page->showsIndicator());
    for (int tab = 0; tab < 3; ++tab) {
        QVERIFY(page->showsEmptyView(tab));
    }
}

void TestMomentNotificationsPage::oneRefusedListEmptiesOnlyItself()
{
    // Refuses the list of tab 1 alone. The posts of tab 0 come in the same load and must not be
    // lost with it.
    m_env.account().server()->override("GET", kMyLikes, ServerReply::envelope(500, u"no"_s));
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    QVERIFY(page->myLikes().isEmpty());
    QVERIFY(page->showsEmptyView(1));
    QVERIFY(!page->myMoments().isEmpty());
    QVERIFY(!page->showsEmptyView(0));
}

void TestMomentNotificationsPage::visibilityChange_data()
{
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("visibility");
    QTest::addColumn<bool>("accepted");
    // Without a visibility the item counts as public, so the toggle sends 4, private.
    QTest::newRow("no visibility counts as public: made private")
        << Json{{"id", "m1"}} << u"/moment/m1"_s << 4 << true;
    // The space in "u 9" must be sent as %20. A private item is toggled to 1, public.
    QTest::newRow("private made public, by uuid")
        << Json{{"uuid", "u 9"}, {"visibility", 4}} << u"/moment/u%209"_s << 1 << true;
    QTest::newRow("refused: the reply's message, no reload")
        << Json{{"id", "m1"}} << u"/moment/m1"_s << 4 << false;
}

void TestMomentNotificationsPage::visibilityChange()
{
    QFETCH(Json, item);
    QFETCH(QString, path);
    QFETCH(int, visibility);
    QFETCH(bool, accepted);
    TestServer &server = m_env.account().server();
    server->override("PUT", u"/moment/:id"_s,
                     accepted ? ServerReply::ok() : ServerReply::envelope(403, u"Not your post"_s));
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    const int before = loads();
    // The id and the current state come from the same rules the page's tiles rely on, and the call
    // sends the opposite state. Waiting for the task matters: the load count is compared right
    // after it, with no further wait.
    QCoro::waitFor(page->toggleMomentVisibility(notificationMomentId(item), isPrivateNotificationItem(item)));
    const auto sent = requestsOf("PUT");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().rawPath, u"/api/v1"_s + path);
    QCOMPARE(sent.first().json->at("visibility").get<int>(), visibility);
    // An accepted change loads the lists once more, while a refused one leaves them alone.
    QCOMPARE(loads(), before + (accepted ? 1 : 0));
    QCOMPARE(snackText(page),
             accepted ? nimbrel::tr(visibility == 1 ? u"mo_set_public_done"_s : u"mo_set_private_done"_s)
                      : u"Not your post"_s);
}

void TestMomentNotificationsPage::deleteUsesTheUuidAndReloads()
{
    TestServer &server = m_env.account().server();
    server->override("DELETE", u"/moment/:id"_s, ServerReply::ok());
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    const int before = loads();
    const int feedLoads = int(server->requestsTo("GET", u"/moment/list"_s).size());
    // Without an id the uuid is used. Its slash has to be sent as %2F, or the server would see two
    // path segments.
    page->showMomentActions(Json{{"uuid", "x/y"}});
    auto *remove = m_env.window().findChild<QAbstractButton *>(u"notificationActionDelete"_s);
    QVERIFY(remove);
    remove->click();
    // Time is moved on after each click, so that the closing sheet and the opening dialog can run
    // before the next button is looked for.
    m_env.account().clock().advance(500ms);
    auto *confirm = m_env.window().findChild<QAbstractButton *>(u"notificationDeleteConfirm"_s);
    QVERIFY(confirm);
    confirm->click();
    m_env.account().clock().advance(500ms);
    QVERIFY(m_env.waitUntil([&] { return loads() == before + 1; }));
    // A deleted post must also vanish from the main feed, so that list is asked for again besides
    // the page's own.
    QVERIFY(m_env.waitUntil(
        [&] { return int(server->requestsTo("GET", u"/moment/list"_s).size()) == feedLoads + 1; }));
    const auto sent = requestsOf("DELETE");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().rawPath, u"/api/v1/moment/x%2Fy"_s);
    QCOMPARE(snackText(page), nimbrel::tr(u"mo_delete_success"_s));

    // Refused: its message and no reload.
    server->override("DELETE", u"/moment/:id"_s, ServerReply::envelope(500, u"Busy"_s));
    // Lets the success message run out, so that the text read next is the refusal's.
    m_env.account().clock().advance(5s);
    // Calls the deletion directly, past the sheet and the dialog, which were tested above.
    QCoro::waitFor(page->deleteMoment(u"m2"_s));
    QCOMPARE(loads(), before + 1);
    QCOMPARE(snackText(page), u"Busy"_s);
}

void TestMomentNotificationsPage::emptyIdSendsNothing()
{
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    QCoro::waitFor(page->toggleMomentVisibility(QString(), false));
    // Filling the error placeholder with nothing leaves the fixed beginning of the message, so the
    // check holds whatever the error's wording is.
    QVERIFY(snackText(page).startsWith(nimbrel::tr(u"mo_operation_failed_error"_s, {{u"error", QString()}})));
    m_env.account().clock().advance(5s);
    QCoro::waitFor(page->deleteMoment(QString()));
    QVERIFY(snackText(page).startsWith(nimbrel::tr(u"mo_delete_failed_error"_s, {{u"error", QString()}})));
    QVERIFY(requestsOf("PUT").isEmpty());
    QVERIFY(requestsOf("DELETE").isEmpty());
}

void TestMomentNotificationsPage::clearAllSendsNothingAndPersists()
{
    // Made before the clearing starts, so that it is in place to record the haptic feedback given
    // on confirmation.
    RecordingAlertFeedback haptics;
    MomentNotificationsPage *page = open(Presentation::Standalone, 2);
    QVERIFY(loaded());
    QVERIFY(!page->interactions().isEmpty());
    // The task stays open until the dialog is answered, so it is kept and awaited after the click.
    // Waiting here would block the test.
    auto asking = page->showClearConfirmDialog();
    auto *confirm = m_env.window().findChild<QAbstractButton *>(u"notificationClearConfirm"_s);
    QVERIFY(confirm);
    confirm->click();
    m_env.account().clock().advance(500ms);
    QCoro::waitFor(std::move(asking));
    QVERIFY(page->interactions().isEmpty());
    QVERIFY(!page->clearButton()->isVisible());
    QVERIFY(page->showsEmptyView(2));
    QCOMPARE(haptics.haptics, QList<HapticKind>{HapticKind::Medium});
    // Saving the cleared time may still be under way when the dialog's task ends, so it is given
    // time to finish before the store is read.
    m_env.account().settle();
    QVERIFY(page->clearedAt());
    // The stored number is the cleared time in milliseconds since the epoch, the same unit the
    // next test writes by hand.
    QCOMPARE(momentNotificationsPagePreferences().getInt(MomentNotificationsPage::kClearedAtKey).value,
             std::optional<qint64>(page->clearedAt()->toMSecsSinceEpoch()));
    // Clearing is a local matter: the items disappear for this user's page without any change on
    // the server.
    QVERIFY(requestsOf("POST").isEmpty() && requestsOf("PUT").isEmpty() && requestsOf("DELETE").isEmpty());
}

void TestMomentNotificationsPage::clearedTimeHidesOlderOnTheNextLoad()
{
    // Every demo interaction is older than now; one made afterwards shows.
    QCoro::waitFor(momentNotificationsPagePreferences().setInt(MomentNotificationsPage::kClearedAtKey,
                                                               nimbrel::clock().now().toMSecsSinceEpoch()));
    TestServer &server = m_env.account().server();
    // Written in UTC, so the text carries its Z and means one instant. One millisecond is the
    // smallest step the format can hold.
    const QString later = nimbrel::clock().now().addMSecs(1).toUTC().toString(Qt::ISODateWithMs);
    // Equal to the stored time, so item b is hidden and a alone is left. This relies on the test
    // clock standing still between the calls: had it moved on, b would be later than the clear.
    const QString same = nimbrel::clock().now().toUTC().toString(Qt::ISODateWithMs);
    server->override("GET", kReceivedLikes,
                     momentNotificationsPageListReply(
                         Json::array({Json{{"id", "a"}, {"type", "like"}, {"created_at", later}},
                                      Json{{"id", "b"}, {"type", "like"}, {"created_at", same}}})));
    MomentNotificationsPage *page = open(Presentation::Standalone, 2);
    QVERIFY(loaded());
    QCOMPARE(page->interactions().size(), 1);
    QCOMPARE(notificationText(page->interactions().first(), "id"), u"a"_s);
}

void TestMomentNotificationsPage::embeddedBackClosesThePanel()
{
    ProviderContainer &c = m_env.account().container();
    // Puts the desktop state in the condition in which this panel is open, so that its closing can
    // be seen afterwards.
    c.read(desktopProfileProvider)
        .set({.type = DesktopPanelType::momentNotifications, .id = u"moment_notifications"_s});
    auto *panel = m_env.showAlone(new DesktopMomentNotificationsPanel);
    auto *page = panel->findChild<MomentNotificationsPage *>();
    QVERIFY(page);
    QCOMPARE(page->currentTab(), 0);
    QWidget *top = m_env.navigator().topPage();
    page->backButton()->click();
    QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    // The embedded back button closes the panel through the desktop state. Popping the navigator
    // instead would take away a page that has nothing to do with it.
    QCOMPARE(m_env.navigator().topPage(), top);
}

void TestMomentNotificationsPage::openingAnInteraction()
{
    MomentNotificationsPage *page = m_env.showAlone(new MomentNotificationsPage(Presentation::Embedded, 2));
    // This page is not made by open(), so m_page has to be set here for loaded() to work.
    m_page = page;
    QVERIFY(loaded());
    const Json item = page->interactions().first();
    const int before = loads();
    // The task lasts as long as the detail page is open. It is started here and awaited only after
    // the page has been closed.
    auto opening = page->openCommentDetail(item);
    QVERIFY(
        m_env.waitUntil([this] { return qobject_cast<MomentDetailPage *>(m_env.navigator().topPage()); }));
    auto *detail = qobject_cast<MomentDetailPage *>(m_env.navigator().topPage());
    QCOMPARE(detail->moment().id, notificationText(item, "moment_id"));
    QVERIFY(detail->focusComment());
    // Opening alone loads nothing; the lists are asked for again when the user comes back, as the
    // detail page may have changed them.
    QCOMPARE(loads(), before);
    // The opening transition is finished before the pop, and the pop's own transition after it, so
    // that the waiting task can end.
    m_env.navigator().finishTransition();
    m_env.navigator().maybePop();
    m_env.navigator().finishTransition();
    QCoro::waitFor(std::move(opening));
    QCOMPARE(loads(), before + 1);

    // Without a moment id nothing opens, and the lists load again.
    QCoro::waitFor(page->openCommentDetail(Json{{"type", "like"}}));
    QCOMPARE(loads(), before + 2);
    QVERIFY(!qobject_cast<MomentDetailPage *>(m_env.navigator().topPage()));
}

void TestMomentNotificationsPage::unreadableMomentOpensNothing()
{
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    const int before = loads();
    QWidget *top = m_env.navigator().topPage();
    // The id is fine but the time can't be read, so no moment can be made from the item. Unlike
    // openCommentDetail() without a moment id, this doesn't load the lists again.
    QCoro::waitFor(page->openMomentDetail(Json{{"id", "1"}, {"created_at", "not a time"}}));
    QCOMPARE(m_env.navigator().topPage(), top);
    QCOMPARE(loads(), before);
}

void TestMomentNotificationsPage::horizontalDragSwitchesTabs()
{
    MomentNotificationsPage *page = open(Presentation::Standalone, 0);
    QVERIFY(loaded());
    QWidget *viewport = page->tabList(0)->viewport();
    // 150 pixels to the left with 10 pixels of vertical drift still counts as horizontal and goes
    // to the next tab.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(150, 210));
    QCOMPARE(page->currentTab(), 1);
    // Each tab has its own list, so the way back has to start on the viewport of the tab now
    // shown. Moving 200 pixels to the right returns to tab 0.
    viewport = page->tabList(1)->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(page->currentTab(), 0);
}

void TestMomentNotificationsPage::screenshots()
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString theme = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        // Nothing cleared yet.
        QCoro::waitFor(
            momentNotificationsPagePreferences().setInt(MomentNotificationsPage::kClearedAtKey, 0));
        for (int tab = 0; tab < 3; ++tab) {
            MomentNotificationsPage *page = open(Presentation::Standalone, tab);
            QVERIFY(loaded());
            // The condition is never met, so this waits the full two seconds and its result is
            // ignored.
            TestServer::waitUntil([] { return false; }, 2000ms); // pictures and avatars arrive
            QVERIFY(saveScreenshot(m_env.window(), u"moment_notifications_tab%1_%2"_s.arg(tab).arg(theme)));
            // The empty picture is taken last, after the filled one, because clearing can't be
            // undone on the open page. The dialog is skipped.
            if (tab == 2) {
                page->clearAllNotifications();
                QVERIFY(saveScreenshot(m_env.window(), u"moment_notifications_tab2_empty_%1"_s.arg(theme)));
            }
            // Closes the page, so that the next one opens on the same base and pages don't pile up
            // on the navigator.
            m_env.navigator().maybePop();
            m_env.navigator().finishTransition();
        }
    }
}

NIMBREL_TEST_MAIN(TestMomentNotificationsPage)
#include "tst_moment_notifications_page.moc"
