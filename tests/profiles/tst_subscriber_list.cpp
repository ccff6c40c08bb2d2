/*
 * Drives the real page against an in-process test server and a clock that the tests move by hand.
 * Each data row or test gets its own account session between init() and cleanup(). A test seeds a
 * channel in the backend or overrides the members reply, opens the page and waits for loading to
 * end, then types, clicks or reports built rows. Results are read from two sides: the page's own
 * state, and the log of GET requests the server received. Overrides meant for the first load must
 * be in place before open(), because opening the page sends that request.
 */
#include "contacts/contacts_screen_env.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/models/chat.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/profiles/pages/subscriber_list_page.h>
#include <support/server/backend.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {
// Upper limit for one wait; a condition that holds sooner ends the wait sooner.
constexpr auto kSubscriberListWait = 5s;

bool subscriberListWaitFor(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kSubscriberListWait);
}
} // namespace

// A channel's subscriber list: what it shows for each state of the paged list, paging on near the
// end, the search's wait and the badges, and a tap opening the subscriber's profile.
class TestSubscriberList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void badges_data();
    void badges();

    void emptyTexts_data();
    void emptyTexts();
    void noProgressRowWithoutMore();
    void nextPageFromRow45Of60();
    void trimmedSearchReloadsOnce();
    void backToTheKeywordInForceReloadsNothing();
    void oldRowsStayDuringAReload();
    void failedViewRetries();
    void tapOpensTheProfile();

    void screenshots();

private:
    QString makeChannel(int listeners);
    // Returns once the first load has ended, so an override that holds the reply back belongs
    // after this call.
    SubscriberListPage *open(const QString &channelId, QSize size = QSize(420, 700));
    QString uuidOf(const QString &name);
    // Counts first-page requests for one keyword, so later pages of the same search don't count as
    // reloads.
    int reloadsFor(const QString &channelId, const QString &keyword);
    int pagesAsked(const QString &channelId, int page);

    ContactsScreenEnv m_env;
};

void TestSubscriberList::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    // Qt Test skips the test function when init() fails, so the tests can use the account without
    // checking it again.
    QVERIFY(m_env.start(u"alice"_s));
}

void TestSubscriberList::cleanup()
{
    m_env.reset();
}

// Signs the name in on first use and then looks the id up again, so repeated calls for one name
// give the same user.
QString TestSubscriberList::uuidOf(const QString &name)
{
    TestServer &server = m_env.account().server();
    if (server.userId(name).isEmpty()) {
        server.signIn(name);
    }
    return server.userId(name);
}

// The channel holds listeners + 3 people: carol as owner, alice, bob and the numbered listeners.
// makeChannel(5) therefore gives 8 rows, and the size checks in the tests rest on this sum.
QString TestSubscriberList::makeChannel(int listeners)
{
    Backend &backend = m_env.account().server().backend();
    Backend::NewChat chat;
    chat.type = Backend::ChatType::Channel;
    chat.name = u"Radio"_s;
    chat.ownerId = uuidOf(u"carol"_s);
    chat.memberIds << uuidOf(u"alice"_s) << uuidOf(u"bob"_s);
    for (int i = 0; i < listeners; ++i) {
        // Pads the number to three digits, so i = 7 gives "listener007". The shared "listener"
        // prefix is what lets a search for "list" match these users and nobody else in the
        // channel.
        chat.memberIds << uuidOf(u"listener%1"_s.arg(i, 3, 10, QLatin1Char('0')));
    }
    const QString id = backend.addChat(chat);
    // The role is set on the stored member after addChat(), since NewChat is filled with plain ids
    // here. It makes the signed-in user an admin of the channel.
    backend.findChat(id)->member(uuidOf(u"alice"_s))->role = Backend::Role::Admin;
    return id;
}

SubscriberListPage *TestSubscriberList::open(const QString &channelId, QSize size)
{
    auto *page = m_env.show(new SubscriberListPage(channelId), size);
    subscriberListWaitFor([&] { return !page->members().loading; });
    drainEvents();
    return page;
}

int TestSubscriberList::reloadsFor(const QString &channelId, const QString &keyword)
{
    int n = 0;
    for (const ServerRequest &r :
         m_env.account().server()->requestsTo("GET", u"/chat/%1/members"_s.arg(channelId))) {
        // The comparison adds 1 or 0. An empty keyword argument would count the loads without a
        // search.
        n += r.queryValue(u"page"_s) == u"1"_s && r.queryValue(u"keyword"_s) == keyword;
    }
    return n;
}

int TestSubscriberList::pagesAsked(const QString &channelId, int page)
{
    int n = 0;
    for (const ServerRequest &r :
         m_env.account().server()->requestsTo("GET", u"/chat/%1/members"_s.arg(channelId))) {
        n += r.queryValue(u"page"_s) == QString::number(page);
    }
    return n;
}

void TestSubscriberList::badges_data()
{
    QTest::addColumn<qint64>("role");
    QTest::addColumn<QString>("key");
    QTest::newRow("owner") << wire::ChatRole::kCreator << u"gc_role_creator"_s;
    QTest::newRow("admin") << wire::ChatRole::kAdmin << u"gc_role_admin"_s;
    // An empty key stands for "no badge"; badges() then expects an empty text instead of looking
    // up a translation.
    QTest::newRow("subscriber") << wire::ChatRole::kMember << QString();
}

void TestSubscriberList::badges()
{
    QFETCH(qint64, role);
    QFETCH(QString, key);
    QCOMPARE(SubscriberListPage::badgeText(role), key.isEmpty() ? QString() : nimbrel::tr(key));
}

void TestSubscriberList::emptyTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::newRow("no query") << QString() << u"gc_no_subscribers"_s;
    // The spaces around "zz" check that the query is trimmed before it becomes the keyword.
    QTest::newRow("a query") << u"  zz "_s << u"gc_no_matching_subscribers"_s;
}

void TestSubscriberList::emptyTexts()
{
    QFETCH(QString, typed);
    QFETCH(QString, key);
    const QString channel = makeChannel(0);
    // No use count is given, so this reply serves the first load as well as the search. Without it
    // the list would show the channel's three seeded members.
    m_env.account().server()->override(
        "GET", u"/chat/%1/members"_s.arg(channel),
        ServerReply::ok({{"list", Json::array()}, {"total", 0}, {"page", 1}, {"has_more", false}}));
    SubscriberListPage *page = open(channel);
    if (!typed.isEmpty()) {
        QTest::keyClicks(page->searchField(), typed);
        // The query follows the typing at once, while members().keyword changes only after the 300
        // ms wait.
        QCOMPARE(page->query(), typed.trimmed());
        m_env.account().clock().advance(300ms);
        QVERIFY(subscriberListWaitFor(
            [&] { return page->members().keyword == typed.trimmed() && !page->members().loading; }));
        drainEvents();
    }
    QCOMPARE(page->body(), SubscriberListPage::Body::Empty);
    QCOMPARE(page->emptyText(), nimbrel::tr(key));
}

void TestSubscriberList::noProgressRowWithoutMore()
{
    const QString channel = makeChannel(8);
    SubscriberListPage *page = open(channel);
    QCOMPARE(page->body(), SubscriberListPage::Body::List);
    QCOMPARE(page->members().members.size(), 11);
    QVERIFY(!page->members().hasMore);
    QVERIFY(!page->showsProgressRow());
    // Rows count from 0, so 10 is the last of the 11 rows. Even reaching the end must not ask for
    // page 2 when the reply said there is no more.
    page->rowBuilt(10);
    drainEvents();
    m_env.account().settle();
    QCOMPARE(pagesAsked(channel, 2), 0);
}

void TestSubscriberList::nextPageFromRow45Of60()
{
    const QString channel = makeChannel(57);
    // A first page of 60 with more to come.
    Json list = Json::array();
    for (int i = 0; i < 60; ++i) {
        list.push_back({{"user_id", u"u-%1"_s.arg(i)}, {"nickname", u"Listener %1"_s.arg(i)}, {"role", 1}});
    }
    // The trailing 1 limits the override to the first request; page 2 is answered by the backend,
    // whose channel also has 57 + 3 = 60 members.
    m_env.account().server()->override(
        "GET", u"/chat/%1/members"_s.arg(channel),
        ServerReply::ok({{"list", list}, {"total", 200}, {"page", 1}, {"has_more", true}}), 1);
    // The low window keeps the number of rows built by the layout itself small, so that the
    // explicit rowBuilt() calls decide when paging starts.
    SubscriberListPage *page = open(channel, QSize(420, 300));
    QCOMPARE(page->members().members.size(), 60);
    QVERIFY(page->members().hasMore);
    QVERIFY(page->showsProgressRow());
    m_env.account().server()->clearRequests();
    // Row 44 is the last one that must not trigger paging. Row 45, with 14 of the 60 rows after
    // it, is the first that does.
    page->rowBuilt(44);
    drainEvents();
    m_env.account().settle();
    QCOMPARE(pagesAsked(channel, 2), 0);
    page->rowBuilt(45);
    page->rowBuilt(46);                  // one request for the build
    QCOMPARE(pagesAsked(channel, 2), 0); // asked for after the build, not inside it
    QVERIFY(subscriberListWaitFor([&] { return pagesAsked(channel, 2) == 1; }));
}

void TestSubscriberList::trimmedSearchReloadsOnce()
{
    const QString channel = makeChannel(5);
    SubscriberListPage *page = open(channel);
    m_env.account().server()->clearRequests();
    page->searchField()->setText(u" ab "_s);
    m_env.account().clock().advance(100ms);
    // Both texts trim to "ab", yet the second edit starts the wait afresh: after 100 + 299 ms
    // there is still no request, and 1 ms later, 300 ms after the last edit, it goes out.
    page->searchField()->setText(u"ab"_s);
    QCOMPARE(page->query(), u"ab"_s);
    m_env.account().clock().advance(299ms);
    drainEvents();
    QCOMPARE(reloadsFor(channel, u"ab"_s), 0);
    m_env.account().clock().advance(1ms);
    QVERIFY(subscriberListWaitFor(
        [&] { return page->members().keyword == u"ab"_s && !page->members().loading; }));
    // Leaves time for a second reload to show up, so the count of 1 means exactly one.
    m_env.account().clock().advance(1s);
    m_env.account().settle();
    QCOMPARE(reloadsFor(channel, u"ab"_s), 1);
}

void TestSubscriberList::backToTheKeywordInForceReloadsNothing()
{
    const QString channel = makeChannel(5);
    SubscriberListPage *page = open(channel);
    page->searchField()->setText(u"list"_s);
    m_env.account().clock().advance(300ms);
    QVERIFY(subscriberListWaitFor(
        [&] { return page->members().keyword == u"list"_s && !page->members().loading; }));
    m_env.account().server()->clearRequests();
    page->searchField()->setText(u"listab"_s);
    m_env.account().clock().advance(200ms);
    // Returns to the loaded keyword 200 ms into the wait for "listab", before that search could be
    // sent.
    page->searchField()->setText(u"list"_s);
    m_env.account().clock().advance(1s);
    drainEvents();
    m_env.account().settle();
    QCOMPARE(m_env.account().server()->requestsTo("GET", u"/chat/%1/members"_s.arg(channel)).size(), 0);
    QCOMPARE(page->members().keyword, u"list"_s);
    // The 5 listeners match "list"; carol, alice and bob don't.
    QCOMPARE(page->members().members.size(), 5);
}

void TestSubscriberList::oldRowsStayDuringAReload()
{
    const QString channel = makeChannel(5);
    SubscriberListPage *page = open(channel);
    // Set after open(), whose wait for loading to end would otherwise run to its 5 s limit.
    m_env.account().server()->override("GET", u"/chat/%1/members"_s.arg(channel), ServerReply::hang());
    page->searchField()->setText(u"bob"_s);
    m_env.account().clock().advance(300ms);
    QVERIFY(m_env.account().server().waitForHanging());
    drainEvents();
    QVERIFY(page->members().loading);
    QCOMPARE(page->body(), SubscriberListPage::Body::List);
    // Still the 5 + 3 rows of the unfiltered list, though the search for "bob" is already under
    // way.
    QCOMPARE(page->members().members.size(), 8);
    m_env.account().server()->clearOverrides();
    m_env.account().server()->releaseHanging();
}

void TestSubscriberList::failedViewRetries()
{
    const QString channel = makeChannel(3);
    // Only the first request fails, so the click on the label below gets the backend's real list
    // of 3 + 3 members.
    m_env.account().server()->override("GET", u"/chat/%1/members"_s.arg(channel),
                                       ServerReply::failure(403, 403, u"Not now"_s), 1);
    SubscriberListPage *page = open(channel);
    QVERIFY(subscriberListWaitFor([&] { return page->body() == SubscriberListPage::Body::Failed; }));
    QCOMPARE(page->failedLabel()->text(), nimbrel::tr(u"gc_load_failed"_s));
    QTest::mouseClick(page->failedLabel(), Qt::LeftButton);
    QVERIFY(subscriberListWaitFor([&] { return page->body() == SubscriberListPage::Body::List; }));
    QCOMPARE(page->members().members.size(), 6);
}

void TestSubscriberList::tapOpensTheProfile()
{
    const QString channel = makeChannel(2);
    SubscriberListPage *page = open(channel);
    const QList<QWidget *> rows = page->list()->viewport()->findChildren<QWidget *>(u"subscriberRow"_s);
    QVERIFY(!rows.isEmpty());
    QWidget *first = nullptr;
    for (QWidget *row : rows) {
        // findChildren() gives no order by screen position, so the topmost visible row is found by
        // its y. It has to be the row of members().members.first(), which the expected address is
        // built from.
        if (row->isVisible() && (!first || row->y() < first->y())) {
            first = row;
        }
    }
    QVERIFY(first);
    // Copied before the click, so the later wait doesn't depend on the page's list.
    const wire::ChatMember member = page->members().members.first();
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(100, 20));
    QVERIFY(subscriberListWaitFor(
        [&] { return m_env.router().location().startsWith(u"/user/"_s + member.userId); }));
    QVERIFY2(m_env.router().location().contains(u"name="_s), qPrintable(m_env.router().location()));
}

void TestSubscriberList::screenshots()
{
    const QString channel = makeChannel(30);
    Backend &backend = m_env.account().server().backend();
    // Gives the picture an admin besides the signed-in user, next to the owner and plain
    // subscribers.
    backend.findChat(channel)->member(uuidOf(u"bob"_s))->role = Backend::Role::Admin;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Set before the page is created, so it is built under the theme being pictured.
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
        SubscriberListPage *page = open(channel);
        QVERIFY(saveScreenshot(m_env.window(), u"subscriber_list_%1"_s.arg(suffix)));
        page->searchField()->setText(u"nobody here"_s);
        m_env.account().clock().advance(300ms);
        subscriberListWaitFor(
            [&] { return !page->members().loading && page->members().keyword == u"nobody here"_s; });
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"subscriber_list_no_match_%1"_s.arg(suffix)));
        // The page goes before the next theme's turn, and the clock then moves on so that timers
        // still pending run out before another page opens.
        delete page;
        m_env.account().clock().advance(1s);
        drainEvents();
    }
}

NIMBREL_TEST_MAIN(TestSubscriberList)
#include "tst_subscriber_list.moc"
