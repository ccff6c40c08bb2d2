/*
 * Drives the join-request page against a test server whose backend the tests fill and inspect
 * directly. makeClub() seeds a group with two waiting requests, open() shows the page for it, and
 * waitFor() holds the test until the page reaches the expected body. Replies that differ from the
 * backend's own are laid over a route with override(), which has to happen before the request it
 * should answer. The tests then compare both sides: what the page shows, and what the server
 * received or stored. The environment in m_env is shared by the helpers and is renewed around each
 * test.
 */
#include "contacts/contacts_screen_env.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/theme_service.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/snack_bar_host.h>
#include <features/profiles/pages/join_requests_page.h>
#include <features/profiles/utils/group_member_rules.h>
#include <support/server/backend.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;

namespace {
// The upper limit for one waitFor(). When it runs out, the condition is reported as not met and
// the surrounding QVERIFY fails.
constexpr auto kJoinRequestsWait = 5s;
}

// The review of join requests: what the page shows while it loads, fails, finds nothing and lists,
// and what approving and rejecting do.
class TestJoinRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and also around each row of a
    // data table, so no test sees the chats or overrides of another.
    void init();
    void cleanup();

    void time_data();
    void time();
    void titles();
    void spinnerThenList();
    void errorAndRetry();
    void unreadableListIsLoadFailed();
    void empty();
    void approveReloadsWithoutIt();
    void refusedReviewKeepsTheCard();
    void screenshots();

private:
    // Alice's group that approves who joins, with requests from bob and mei.
    QString makeClub();
    // The type picks the wording: a channel's page speaks of subscribe requests where a group's
    // speaks of join requests. The group made by makeClub() serves for both, since titles() looks
    // at nothing but the title.
    JoinRequestsPage *open(const QString &chatId, ChatType type = ChatType::Group);
    bool waitFor(const std::function<bool()> &condition)
    {
        return TestServer::waitUntil(condition, kJoinRequestsWait);
    }
    // Finds a button by object name inside the card at `row`. It is null when the list has no
    // widget for that row, so the tests wait for Body::List and drain the events before they ask
    // for one.
    QAbstractButton *cardButton(JoinRequestsPage *page, int row, const QString &name);

    ContactsScreenEnv m_env;
};

void TestJoinRequests::init()
{
    // The tests compare with English literals such as "30 min ago", so the language is fixed
    // before the environment starts.
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestJoinRequests::cleanup()
{
    m_env.reset();
}

QString TestJoinRequests::makeClub()
{
    TestServer &server = m_env.account().server();
    Backend &backend = server.backend();
    server.signIn(u"bob"_s);
    server.signIn(u"mei"_s);
    // The nicknames differ from the user names in their capital letter, which lets
    // spinnerThenList() tell the name label ("Bob") from the user name label ("@bob").
    backend.findUser(server.userId(u"mei"_s))->nickname = u"Mei"_s;
    backend.findUser(server.userId(u"bob"_s))->nickname = u"Bob"_s;
    Backend::NewChat club;
    club.type = Backend::ChatType::Group;
    club.name = u"Story Circle"_s;
    club.ownerId = server.userId(u"alice"_s);
    club.isPublic = true;
    const QString id = backend.addChat(club);
    // The approval flag and the waiting requests are written straight into the stored chat, so the
    // setup itself sends no join request through the server's routes.
    Backend::Chat *chat = backend.findChat(id);
    chat->joinApproval = true;
    int n = 0;
    for (const QString &asker : {u"bob"_s, u"mei"_s}) {
        // Elements of a braced list are evaluated from left to right, so ++n has run before n is
        // used for the time. Bob gets "jr-1" at 1800 s ago and Mei "jr-2" at 3600 s ago. Other
        // tests rely on these ids, on this order and on Bob's 30 minutes.
        chat->joinRequests.push_back(
            {u"jr-%1"_s.arg(++n), server.userId(asker), nimbrel::clock().now().addSecs(-1800 * n)});
    }
    return id;
}

JoinRequestsPage *TestJoinRequests::open(const QString &chatId, ChatType type)
{
    return m_env.show(new JoinRequestsPage(chatId, type), QSize(420, 640));
}

QAbstractButton *TestJoinRequests::cardButton(JoinRequestsPage *page, int row, const QString &name)
{
    QWidget *card = page->list()->rowWidget(row);
    return card ? card->findChild<QAbstractButton *>(name) : nullptr;
}

void TestJoinRequests::time_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    // The values sit at the upper edge of their unit to show that the text rounds down: 59 * 60 +
    // 59 = 3599 s is one second short of an hour and still reads 59 min, and 23 * 3600 + 3599 =
    // 86399 s is one second short of a day and still reads 23h. A request time ahead of the clock,
    // here by an hour, gives "just now" and no negative number.
    QTest::newRow("30 s") << qint64(30) << u"just now"_s;
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << u"59 min ago"_s;
    QTest::newRow("23 h") << qint64(23 * 3600 + 3599) << u"23h ago"_s;
    QTest::newRow("6 days") << qint64(6 * 86400 + 100) << u"6d ago"_s;
    QTest::newRow("in the future") << qint64(-3600) << u"just now"_s;
}

void TestJoinRequests::time()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // A fixed "now" is passed in, so the result does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 5, 20), QTime(12, 0));
    QCOMPARE(joinRequestTimeText(now.addSecs(-secondsAgo), now), text);
    // Eight days ago: the month and day of the request.
    QCOMPARE(joinRequestTimeText(QDateTime(QDate(2026, 5, 12), QTime(9, 0)), now), u"5/12"_s);
}

void TestJoinRequests::titles()
{
    const QString club = makeClub();
    QCOMPARE(open(club, ChatType::Group)->title(),
             u"Join Requests"_s.isEmpty() ? QString() : nimbrel::tr(u"gc_join_requests"_s));
    QCOMPARE(open(club, ChatType::Channel)->title(), nimbrel::tr(u"gc_subscribe_requests"_s));
    // Two pages have been opened in this window by now, so the last matching label is read and not
    // the first.
    QCOMPARE(m_env.window().findChildren<QLabel *>(u"joinRequestsTitle"_s).last()->text(),
             nimbrel::tr(u"gc_subscribe_requests"_s));
}

void TestJoinRequests::spinnerThenList()
{
    const QString club = makeClub();
    // The final 1 limits the override to one request. The reply is held back, which keeps the page
    // in its loading state for as long as the test needs. Releasing it without a reply of its own
    // lets the backend's two requests through.
    m_env.account().server()->override("GET", u"/chat/:id/join-requests"_s, ServerReply::hang(), 1);
    JoinRequestsPage *page = open(club);
    QCOMPARE(page->body(), JoinRequestsPage::Body::Spinner);
    // The request must have reached the server before it can be answered.
    QVERIFY(waitFor([&] { return m_env.account().server()->hangingCount() == 1; }));
    m_env.account().server()->releaseHanging();
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::List; }));
    QCOMPARE(page->requests().size(), 2);
    drainEvents();
    QWidget *first = page->list()->rowWidget(0);
    QVERIFY(first);
    QCOMPARE(first->findChild<QLabel *>(u"joinRequestName"_s)->text(), u"Bob"_s);
    QCOMPARE(first->findChild<QLabel *>(u"joinRequestUsername"_s)->text(), u"@bob"_s);
    QCOMPARE(first->findChild<QLabel *>(u"joinRequestTime"_s)->text(), u"30 min ago"_s);
}

void TestJoinRequests::errorAndRetry()
{
    const QString club = makeClub();
    // The refusal covers the first load alone, so the retry below reaches the backend and gets the
    // list. The text is the server's, and the page must show it unchanged.
    m_env.account().server()->override(
        "GET", u"/chat/:id/join-requests"_s,
        ServerReply::failure(403, 403, u"Only admins can review join requests"_s), 1);
    JoinRequestsPage *page = open(club);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::Error; }));
    QCOMPARE(page->errorLabel()->text(), u"Only admins can review join requests"_s);
    page->retryButton()->click();
    // Checked without waiting: the click itself has to bring the spinner back, before an answer
    // can arrive.
    QCOMPARE(page->body(), JoinRequestsPage::Body::Spinner);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::List; }));
}

void TestJoinRequests::unreadableListIsLoadFailed()
{
    const QString club = makeClub();
    // The reply reports success, but its entry carries a number as user_id where the ids in this
    // test are strings. The page must treat that as a failed load with its own general text, since
    // the server sent no message to show.
    m_env.account().server()->override(
        "GET", u"/chat/:id/join-requests"_s,
        ServerReply::ok({{"list", Json::array({{{"id", "jr-1"}, {"user_id", 7}, {"nickname", "Bob"}}})}}), 1);
    JoinRequestsPage *page = open(club);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::Error; }));
    QCOMPARE(page->errorLabel()->text(), nimbrel::tr(u"gc_load_failed"_s));
}

void TestJoinRequests::empty()
{
    const QString club = makeClub();
    // The group and its approval setting stay; just the waiting requests go, so the page gets a
    // successful but empty list.
    m_env.account().server().backend().findChat(club)->joinRequests.clear();
    JoinRequestsPage *page = open(club);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::Empty; }));
    QCOMPARE(page->findChild<QLabel *>(u"joinRequestsEmpty"_s)->text(),
             nimbrel::tr(u"gc_no_pending_requests"_s));
}

void TestJoinRequests::approveReloadsWithoutIt()
{
    const QString club = makeClub();
    JoinRequestsPage *page = open(club);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::List; }));
    drainEvents();
    cardButton(page, 0, u"joinRequestApprove"_s)->click();
    // Nothing leaves the list before the server answered.
    QCOMPARE(page->requests().size(), 2);
    // The body was List before the click already, so the count has to be part of the condition.
    // Otherwise the wait could end before the reload.
    QVERIFY(waitFor(
        [&] { return page->body() == JoinRequestsPage::Body::List && page->requests().size() == 1; }));
    QCOMPARE(page->requests().first().nickname, u"Mei"_s);
    const auto shown = SnackBarHost::of(&m_env.window())->currentOptions();
    QVERIFY(shown);
    QCOMPARE(shown->message, nimbrel::tr(u"gc_request_approved"_s));
    const Backend::Chat *chat = m_env.account().server().backend().chat(club);
    // The approval must have taken effect on the server, with Bob now a member, and not just have
    // removed his card.
    QVERIFY(chat->member(m_env.account().server().userId(u"bob"_s)));
    const auto sent =
        m_env.account().server()->requestsTo("POST", u"/chat/%1/join-requests/jr-1/review"_s.arg(club));
    QCOMPARE(sent.size(), 1);
    // The raw body is compared, so a changed key or an additional field in the review request
    // fails here.
    QCOMPARE(QString::fromUtf8(sent.first().body), uR"({"approve":true})"_s);
}

void TestJoinRequests::refusedReviewKeepsTheCard()
{
    const QString club = makeClub();
    JoinRequestsPage *page = open(club);
    QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::List; }));
    drainEvents();
    m_env.account().server()->override("POST", u"/chat/:id/join-requests/:request/review"_s,
                                       ServerReply::failure(403, 403, u"Not yours to review"_s), 1);
    // Counted before the click, so that the comparison at the end shows that a refused review
    // causes no further load.
    const int loads =
        m_env.account().server()->requestsTo("GET", u"/chat/%1/join-requests"_s.arg(club)).size();
    cardButton(page, 1, u"joinRequestReject"_s)->click();
    // The list does not change after a refusal, so the snack bar is what tells that the answer has
    // arrived.
    QVERIFY(waitFor([&] { return SnackBarHost::of(&m_env.window())->currentOptions().has_value(); }));
    QCOMPARE(SnackBarHost::of(&m_env.window())->currentOptions()->message, u"Not yours to review"_s);
    QCOMPARE(page->requests().size(), 2);
    QCOMPARE(page->body(), JoinRequestsPage::Body::List);
    QCOMPARE(m_env.account().server()->requestsTo("GET", u"/chat/%1/join-requests"_s.arg(club)).size(),
             loads);
}

void TestJoinRequests::screenshots()
{
    const QString club = makeClub();
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The theme is set before the page is created, and each theme gets a page of its own.
        ThemeService::instance().setThemeMode(mode);
        JoinRequestsPage *page = open(club);
        QVERIFY(waitFor([&] { return page->body() == JoinRequestsPage::Body::List; }));
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(),
                               u"join_requests_%1"_s.arg(mode == ThemeMode::Light ? u"light"_s : u"dark"_s)));
    }
}

NIMBREL_TEST_MAIN(TestJoinRequests)
#include "tst_join_requests.moc"
