/*
 * Shows the friend requests page in a window and checks its body, its rows, its toasts and where
 * its controls lead, with the test server behind it. A fresh environment is started before each
 * test or data row and torn down after it. The list reply has to be set before the page opens,
 * because opening it triggers the load, and the tests then wait for rows found by object names
 * that contain the request id. Clicks go to the widgets themselves, and hanging replies hold the
 * page in the middle of a load or a decision.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/friend_request_routes.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/contacts/pages/friend_requests_page.h>
#include <features/contacts/providers/friend_request_provider.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/app_toast.h>
#include <shared/widgets/qq_refresh_control.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

Q_DECLARE_METATYPE(nimbrel::FriendRequestsPage::Body)

namespace {

const QString kFriendRequestsPageRequests = u"/contact/requests"_s;
constexpr auto kFriendRequestsPageWait = 5s;
// A fixed size, so that layout and screenshots do not depend on a default window size.
const QSize kFriendRequestsPageWindowSize(420, 640);

// The nickname contains the id and a space, "Ann 4" for 4, which shows up in the toasts and,
// encoded, in the profile's location. The avatar is empty on purpose, and pageControls depends on
// that.
Json friendRequestsPageRequestJson(qint64 id, bool outgoing, qint64 status,
                                   const QString &message = u"hello"_s)
{
    return {{"id", id},
            {"user_id", u"u-%1"_s.arg(id)},
            {"direction", outgoing ? "out" : "in"},
            {"user_num_id", id},
            {"nickname", u"Ann %1"_s.arg(id)},
            {"avatar", ""},
            {"message", message},
            {"status", status}};
}

} // namespace

// The friend requests screen: what each row shows, accepting and rejecting with their toasts, the
// first load and the empty list, pull-to-refresh, and where its controls lead in the panel and as a
// page.
class TestFriendRequestsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test and also around every data row, so no
    // row sees the state of the one before.
    void init();
    void cleanup();
    void rows_data();
    void rows();
    void doubleAcceptSendsOneRequest();
    void failedDecisionToast_data();
    void failedDecisionToast();
    void firstLoadShowsTheSpinnerThenTheEmptyList();
    void opensAfterTheLoadAndMarksRead();
    void pullToRefreshKeepsTheRows();
    void panelControls();
    void pageControls();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    FriendRequestNotifier &holder() { return account().container().read(friendRequestProvider); }
    // Sets the reply for the loads that follow. A later call replaces it, which lets a test change
    // the list while the page is open.
    void serve(const Json &list)
    {
        account().server()->override("GET", kFriendRequestsPageRequests, ServerReply::ok({{"list", list}}));
    }
    void openPage(Presentation presentation)
    {
        m_page = m_env.show(new FriendRequestsPage(presentation), kFriendRequestsPageWindowSize);
    }
    bool waitForBody(FriendRequestsPage::Body body)
    {
        return TestServer::waitUntil([this, body] { return m_page->body() == body; },
                                     kFriendRequestsPageWait);
    }
    // Gives null while the row has not been built, so callers wait for it before they use it.
    QWidget *row(qint64 id) const
    {
        return m_page->findChild<QWidget *>(u"friendRequestRow_"_s + QString::number(id));
    }
    // The kind is part of the object name: "Accept" and 5 look for friendRequestAccept_5.
    QAbstractButton *button(const QString &kind, qint64 id) const
    {
        return m_page->findChild<QAbstractButton *>(u"friendRequest"_s + kind + u'_' + QString::number(id));
    }
    // Reads the text from the accessible name. An empty string means that no toast is showing.
    static QString toast() { return AppToast::current() ? AppToast::current()->accessibleName() : QString(); }
    // Returns void because QVERIFY leaves a function with a plain return. That ends only this
    // helper, and the calling test goes on.
    static void click(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    ContactsScreenEnv m_env;
    // Points to the page of the running test and is null between tests.
    FriendRequestsPage *m_page = nullptr;
};

void TestFriendRequestsPage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

void TestFriendRequestsPage::cleanup()
{
    // Cleared before the environment goes, so that the pointer does not outlive the page.
    m_page = nullptr;
    m_env.reset();
}

// The trailing column says what stands at the end of a row: a status text, the two buttons or a
// spinner. statusKey is the translation key of the status text and is empty where there is none.
void TestFriendRequestsPage::rows_data()
{
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<qint64>("status");
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("statusKey");
    QTest::addColumn<bool>("mePrefix");

    // An outgoing request shows a status even while it is open, since only the receiver can decide
    // on it.
    QTest::newRow("outgoing, waiting")
        << true << qint64(0) << false << u"status"_s << u"ct_request_pending"_s << true;
    QTest::newRow("outgoing, accepted")
        << true << qint64(1) << false << u"status"_s << u"ct_accepted"_s << true;
    QTest::newRow("outgoing, rejected")
        << true << qint64(2) << false << u"status"_s << u"ct_rejected"_s << true;
    QTest::newRow("incoming, pending") << false << qint64(0) << false << u"buttons"_s << QString() << false;
    // The same pending request as in the row above, but looked at while the accept call is
    // unanswered.
    QTest::newRow("incoming, on its way") << false << qint64(0) << true << u"spinner"_s << QString() << false;
    QTest::newRow("incoming, accepted")
        << false << qint64(1) << false << u"status"_s << u"ct_accepted"_s << false;
    QTest::newRow("incoming, rejected")
        << false << qint64(2) << false << u"status"_s << u"ct_rejected"_s << false;
}

void TestFriendRequestsPage::rows()
{
    QFETCH(bool, outgoing);
    QFETCH(qint64, status);
    QFETCH(bool, inFlight);
    QFETCH(QString, trailing);
    QFETCH(QString, statusKey);
    QFETCH(bool, mePrefix);

    serve(Json::array({friendRequestsPageRequestJson(5, outgoing, status)}));
    // Set for every row but used only by the one that clicks. The call must stay open for the
    // spinner to be seen.
    account().server()->override("POST", u"/contact/requests/5/accept"_s, ServerReply::hang());
    openPage(Presentation::Embedded);
    QVERIFY(waitForBody(FriendRequestsPage::Body::List));
    // The list body can be up before its rows are built, so the row is waited for separately.
    QVERIFY(TestServer::waitUntil([this] { return row(5) != nullptr; }, kFriendRequestsPageWait));
    if (inFlight) {
        click(button(u"Accept"_s, 5));
        QVERIFY(account().server().waitForHanging());
    }
    drainEvents();
    QWidget *shown = row(5);
    QCOMPARE(shown->property("trailing").toString(), trailing);
    QCOMPARE(shown->property("statusText").toString(),
             statusKey.isEmpty() ? QString() : nimbrel::tr(statusKey));
    QCOMPARE(shown->property("messageText").toString(),
             mePrefix ? nimbrel::tr(u"ct_me_prefix"_s) + u"hello"_s : u"hello"_s);
    // The buttons are looked up for every kind of row, so they have to exist throughout and are
    // merely hidden when there is nothing to decide.
    QCOMPARE(button(u"Accept"_s, 5)->isVisible(), trailing == u"buttons");
    QCOMPARE(button(u"Reject"_s, 5)->isVisible(), trailing == u"buttons");
    // The page keeps the ids whose decision is under way, and handleRequest relies on that to
    // ignore a second one.
    QCOMPARE(m_page->handling().contains(5), inFlight);
}

void TestFriendRequestsPage::doubleAcceptSendsOneRequest()
{
    serve(Json::array({friendRequestsPageRequestJson(7, false, 0)}));
    const QString accept = u"/contact/requests/7/accept"_s;
    account().server()->override("POST", accept, ServerReply::hang());
    openPage(Presentation::Embedded);
    QVERIFY(TestServer::waitUntil([this] { return row(7) != nullptr; }, kFriendRequestsPageWait));
    const FriendRequestItem item = holder().state().list[0];
    click(button(u"Accept"_s, 7));
    // The click has already hidden the button, so the second attempt calls the handler directly.
    // It has to return at once: if it sent a request of its own, this wait would hang on the
    // unanswered reply.
    QCoro::waitFor(m_page->handleRequest(item, true));
    QVERIFY(account().server().waitForHanging());
    // Gives a second request time to arrive before the exact count is taken.
    account().settle();
    QCOMPARE(account().server()->requestsTo("POST", accept).size(), 1);

    // Put in place before the release, so that a reload after the accept brings status 1 and not
    // the pending request again.
    serve(Json::array({friendRequestsPageRequestJson(7, false, 1)}));
    account().server()->releaseHanging(ServerReply::ok());
    QVERIFY(TestServer::waitUntil(
        [this] { return row(7)->property("statusText") == nimbrel::tr(u"ct_accepted"_s); },
        kFriendRequestsPageWait));
    QCOMPARE(toast(), nimbrel::tr(u"ct_friend_added"_s, {{u"name"_s, u"Ann 7"_s}}));
    // A finished decision takes its id out again, otherwise the request would stay blocked.
    QVERIFY(m_page->handling().isEmpty());
}

void TestFriendRequestsPage::failedDecisionToast_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A failure without a text from the server falls back to the general message.
    QTest::newRow("reject, empty message") << false << QString() << nimbrel::tr(u"operation_failed"_s);
    QTest::newRow("accept, the server's message") << true << u"Too many friends"_s << u"Too many friends"_s;
}

void TestFriendRequestsPage::failedDecisionToast()
{
    QFETCH(bool, accept);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    serve(Json::array({friendRequestsPageRequestJson(3, false, 0)}));
    // The placeholder in the path matches accept as well as reject, so one reply serves both rows.
    account().server()->override("POST", u"/contact/requests/3/:action"_s,
                                 ServerReply::envelope(4090, message));
    openPage(Presentation::Embedded);
    QVERIFY(TestServer::waitUntil([this] { return row(3) != nullptr; }, kFriendRequestsPageWait));
    click(button(accept ? u"Accept"_s : u"Reject"_s, 3));
    QVERIFY(TestServer::waitUntil([] { return !toast().isEmpty(); }, kFriendRequestsPageWait));
    QCOMPARE(toast(), shown);
    // The toast can appear before the row has been updated, so pending events are handled first.
    drainEvents();
    // The request stays pending, its buttons back.
    QCOMPARE(row(3)->property("trailing").toString(), u"buttons"_s);
    QVERIFY(holder().state().list[0].isPending());
}

void TestFriendRequestsPage::firstLoadShowsTheSpinnerThenTheEmptyList()
{
    account().server()->override("GET", kFriendRequestsPageRequests, ServerReply::hang());
    openPage(Presentation::Embedded);
    QVERIFY(account().server().waitForHanging());
    drainEvents();
    // With nothing loaded yet the page shows the loading body, not the empty text, although there
    // are no rows in either case.
    QCOMPARE(m_page->body(), FriendRequestsPage::Body::Loading);
    account().server()->releaseHanging(ServerReply::ok({{"list", Json::array()}}));
    QVERIFY(waitForBody(FriendRequestsPage::Body::Empty));
    auto *text = m_page->findChild<QLabel *>(u"friendRequestsEmptyText"_s);
    QVERIFY(text && text->isVisible());
    QCOMPARE(text->text(), nimbrel::tr(u"ct_no_friend_requests"_s));
}

void TestFriendRequestsPage::opensAfterTheLoadAndMarksRead()
{
    // The count must not be 0, because marking as read sends nothing then.
    holder().setUnread(2);
    account().server()->override("GET", kFriendRequestsPageRequests, ServerReply::hang());
    openPage(Presentation::Standalone);
    QVERIFY(account().server().waitForHanging());
    // Gives a request sent too early time to show up. Neither the server nor the local count may
    // change before the list is there.
    account().settle();
    QCOMPARE(account().server()->requestsTo("POST", u"/contact/requests/read"_s).size(), 0);
    QCOMPARE(holder().state().unread, 2);
    account().server()->releaseHanging(
        ServerReply::ok({{"list", Json::array({friendRequestsPageRequestJson(1, false, 0)})}}));
    QVERIFY(account().server().waitForRequests("POST", u"/contact/requests/read"_s));
    // Needs no wait: the holder sets the count to 0 before the server has answered.
    QCOMPARE(holder().state().unread, 0);
}

void TestFriendRequestsPage::pullToRefreshKeepsTheRows()
{
    serve(
        Json::array({friendRequestsPageRequestJson(1, false, 0), friendRequestsPageRequestJson(2, true, 0)}));
    openPage(Presentation::Embedded);
    QVERIFY(waitForBody(FriendRequestsPage::Body::List));
    account().server()->override("GET", kFriendRequestsPageRequests, ServerReply::hang());
    // Pulls 10 past the distance that triggers a refresh. The load itself starts on release.
    m_page->refreshControl()->pullBy(QQRefreshControl::kTriggerDistance + 10);
    m_page->refreshControl()->release();
    QVERIFY(account().server().waitForHanging());
    drainEvents();
    // A reload over existing rows keeps the list body. The full loading body belongs to the first
    // load.
    QCOMPARE(m_page->body(), FriendRequestsPage::Body::List);
    QCOMPARE(m_page->list()->rowCount(), 2);
    // The control stays active for as long as the request is unanswered.
    QVERIFY(m_page->refreshControl()->mode() != PullToRefresh::Mode::Inactive);
    account().server()->releaseHanging(
        ServerReply::ok({{"list", Json::array({friendRequestsPageRequestJson(1, false, 1)})}}));
    // The new reply has one request instead of two, so the row count shows that the old list was
    // replaced, not added to.
    QVERIFY(
        TestServer::waitUntil([this] { return m_page->list()->rowCount() == 1; }, kFriendRequestsPageWait));
}

void TestFriendRequestsPage::panelControls()
{
    serve(Json::array({friendRequestsPageRequestJson(4, false, 0)}));
    ProviderContainer &c = account().container();
    // Puts the panel into the state it has while this page is open in it, so that the controls
    // have something to replace and to clear.
    c.read(desktopProfileProvider)
        .set({.type = DesktopPanelType::friendRequests, .id = u"friend_requests"_s});
    openPage(Presentation::Embedded);
    QVERIFY(TestServer::waitUntil([this] { return row(4) != nullptr; }, kFriendRequestsPageWait));
    // Embedded, the leading button closes the panel. Standalone, the same place holds a back
    // button.
    QCOMPARE(m_page->leadingButton()->objectName(), u"friendRequestsCloseButton"_s);

    // A click on the row itself, away from its buttons, swaps the panel's content for the sender's
    // profile and hands the nickname along.
    click(row(4));
    const DesktopProfileInfo profile = c.read(desktopProfileProvider).state();
    QCOMPARE(profile.type, DesktopPanelType::userProfile);
    QCOMPARE(profile.id, u"u-4"_s);
    QCOMPARE(profile.name, std::optional(u"Ann 4"_s));

    // Closing resets the id together with the type, so nothing of the profile is left behind.
    click(m_page->leadingButton());
    QCOMPARE(c.read(desktopProfileProvider).state().type, DesktopPanelType::none);
    QCOMPARE(c.read(desktopProfileProvider).state().id, QString());
}

void TestFriendRequestsPage::pageControls()
{
    serve(Json::array({friendRequestsPageRequestJson(4, false, 0)}));
    // Built here and not through openPage, because going back needs a page that was pushed onto
    // the navigator.
    m_page = new FriendRequestsPage(Presentation::Standalone);
    m_env.navigator().resize(kFriendRequestsPageWindowSize);
    m_env.navigator().show();
    m_env.navigator().pushPage(createPageRoute(m_page));
    // The row must also be visible, or the click below would not reach it.
    QVERIFY(TestServer::waitUntil([this] { return row(4) != nullptr && row(4)->isVisible(); },
                                  kFriendRequestsPageWait));
    QCOMPARE(m_page->leadingButton()->objectName(), u"friendRequestsBackButton"_s);

    // An empty avatar is left out of the location.
    click(row(4));
    // The space in "Ann 4" is written as a plus sign in the query.
    QVERIFY(TestServer::waitUntil([this] { return m_env.router().location() == u"/user/u-4?name=Ann+4"_s; },
                                  kFriendRequestsPageWait));
    m_env.router().pop();
    // Moves the test's clock on by a second, so that the transition can finish before the top page
    // is compared.
    account().clock().advance(1s);
    drainEvents();
    QCOMPARE(m_env.navigator().topPage(), m_page);

    // Going back may delete the page. A QPointer turns null then, while a plain pointer would
    // dangle.
    const QPointer<FriendRequestsPage> page(m_page);
    click(m_page->leadingButton());
    account().clock().advance(1s);
    drainEvents();
    QVERIFY(m_env.navigator().topPage() != page);
    // Nothing may use the page after it has been left, so the member is cleared here and not only
    // in cleanup().
    m_page = nullptr;
    m_env.navigator().hide();
}

void TestFriendRequestsPage::screenshots()
{
    server::Backend &backend = account().server().backend();
    server::FriendRequestDesk &desk = server::FriendRequestDesk::of(backend);
    // Taken from the account's clock, so that the ages of the requests are measured from the time
    // the page sees.
    const QDateTime now = account().clock().now();
    // Covers the different looks of a row: both directions, all three statuses and an empty
    // message. Status 0 leaves a request open, 1 accepts it and 2 rejects it.
    const struct {
        const char *username;
        const char *nickname;
        const char *color;
        bool outgoing;
        int status;
        const char *message;
    } people[] = {
        {"frank", "Frank Weber", "", false, 0, "Hi Alice, we met at the trail meet-up"},
        {"grace", "Grace Liu", "bg:3,name:7", true, 0, "Hi Grace, it's Alice from the design team"},
        {"hana", "Hana Sato", "", false, 1, "Hello! Carol gave me your name."},
        {"ivan", "Ivan Petrov", "", true, 2, "Are you the Ivan from the bike club?"},
        {"june", "June Park", "", false, 0, ""},
    };
    // Age of the first request in minutes. Each further one is 50 minutes younger, so the five are
    // 300, 250, 200, 150 and 100 minutes old and have a definite order.
    int minutes = 300;
    for (const auto &p : people) {
        backend.addUser({QString::fromLatin1(p.username),
                         u"secret1"_s,
                         QString::fromUtf8(p.nickname),
                         {},
                         {},
                         QString::fromLatin1(p.color)});
        const QString uuid = backend.userByUsername(QString::fromLatin1(p.username))->uuid;
        // The first argument is the one who asks, so the two ids change places with the direction.
        const qint64 id =
            p.outgoing
                ? desk.ask(account().uuid(), uuid, QString::fromUtf8(p.message), now.addSecs(-minutes * 60))
                : desk.ask(uuid, account().uuid(), QString::fromUtf8(p.message), now.addSecs(-minutes * 60));
        if (p.status != 0) {
            // The decision belongs to the receiver: the other person for an outgoing request, the
            // account's user for an incoming one.
            const QString decider = p.outgoing ? uuid : account().uuid();
            desk.decide(decider, QString::number(id), p.status == 1);
        }
        minutes -= 50;
    }
    // Opened only after all requests are entered, so the first load has them all. The reply comes
    // from the server's own data, as no override is set here.
    openPage(Presentation::Embedded);
    QVERIFY(waitForBody(FriendRequestsPage::Body::List));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        drainEvents();
        // Waits in real time, beyond the pending events, so that the window can repaint in the new
        // theme before it is captured.
        QTest::qWait(100);
        const QString theme = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"friend_requests_"_s + theme));
    }
}

NIMBREL_TEST_MAIN(TestFriendRequestsPage)
#include "tst_friend_requests_page.moc"
