/*
 * Checks how the search page turns typed text into requests to one search path, and replies into
 * rows, messages and navigation. A test opens the page with openPage, often replaces the server's
 * answer with override, types, and calls searchGoesOut, which moves the account's clock by the
 * typing delay and waits for the request. The page takes in the reply some time later, so the
 * tests poll its state with waitUntil before they compare. An override has to be in place before
 * the clock moves, because that is when the request leaves. The tests share m_env and m_page,
 * which cleanup clears after each test or data row.
 */
#include "contacts/contacts_screen_env.h"
#include "support/screenshots.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <features/contacts/pages/new_contact_page.h>
#include <routes/app_routes.h>
#include <shared/navigation/desktop_state.h>
#include <support/server/demo_data.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::ServerRequest;

namespace {

constexpr QSize kNewContactPageWindowSize(380, 640);
// Longest time a poll for page state may take. It limits the wait for a reply and does not move
// the manual clock.
constexpr auto kNewContactPageWait = 5s;
const QString kSearch = u"/user/search-all"_s;

// The defaults describe a user without members. Without a username the key is left out of the
// object altogether, which is not the same as sending an empty one.
Json item(const QString &id, const QString &name, const QString &type = u"user"_s, qint64 members = 0,
          const std::optional<QString> &username = std::nullopt)
{
    Json j{{"id", id}, {"name", name}, {"type", type}, {"member_count", members}};
    if (username) {
        j["username"] = *username;
    }
    return j;
}

// The page finds its results under "list". The "nolist" row of bodyFollowsTheReply shows what
// happens when that key is absent.
ServerReply listOf(const Json &items)
{
    return ServerReply::ok({{"list", items}});
}

} // namespace

// The new-contact search offscreen against the local server, on the manual clock.
class TestNewContactPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void typingSendsOneRequestAfterTheDelay();
    void onlyANormalisedQueryIsSent_data();
    void onlyANormalisedQueryIsSent();
    void aStaleReplyIsDropped();
    void clearingDropsTheReplyInFlight();
    void bodyFollowsTheReply_data();
    void bodyFollowsTheReply();
    void olderResultsStayWhileTheNextSearchRuns();
    void resultRowsShowTagAndSecondLine_data();
    void resultRowsShowTagAndSecondLine();
    void openingAResult_data();
    void openingAResult();
    void backArrowClosesThePanel();
    void findsPeopleAndPublicChatsOnTheLocalServer_data();
    void findsPeopleAndPublicChatsOnTheLocalServer();
    void screenshots();

private:
    void start(const QString &username = u"alice"_s);
    void openPage(Presentation presentation);
    void type(const QString &text);
    // Lets the delay run out and waits for the `count`-th search request.
    bool searchGoesOut(int count = 1);
    bool waitForSettled();

    SignedInAccount &account() { return m_env.account(); }

    ContactsScreenEnv m_env;
    // Set by openPage and usable until cleanup, so a test must open the page before it calls type
    // or waitForSettled.
    NewContactPage *m_page = nullptr;
};

// Qt Test calls this after every data row as well as after every plain test, so rows do not
// inherit requests, overrides or a selected chat from each other.
void TestNewContactPage::cleanup()
{
    m_page = nullptr;
    m_env.reset();
}

// QVERIFY leaves the function with a bare return when it fails, so this has to stay a void
// function.
void TestNewContactPage::start(const QString &username)
{
    QVERIFY(m_env.start(username));
}

// Signs in the default user only if the test has not started the environment itself. Tests that
// need another user or seeded data call start first and open the page afterwards.
void TestNewContactPage::openPage(Presentation presentation)
{
    if (!m_env.isStarted()) {
        start();
    }
    m_page = m_env.show(new NewContactPage(presentation), kNewContactPageWindowSize);
}

// Replaces the whole text instead of adding to it: type("bob") after type("bo") leaves "bob", not
// "bobob". It sends no key events; onlyANormalisedQueryIsSent uses keyClicks for that.
void TestNewContactPage::type(const QString &text)
{
    m_page->searchField()->setText(text);
}

// The count runs from the first search of the test, so a second search has to ask for 2. Asking
// for 1 again would be met by the earlier request.
bool TestNewContactPage::searchGoesOut(int count)
{
    account().clock().advance(NewContactPage::kDebounce);
    return account().server().waitForRequests("GET", kSearch, count);
}

// An idle page passes this check too, so it tells something only after the request has been seen
// on the server.
bool TestNewContactPage::waitForSettled()
{
    return TestServer::waitUntil([this] { return !m_page->isSearching(); }, kNewContactPageWait);
}

void TestNewContactPage::typingSendsOneRequestAfterTheDelay()
{
    openPage(Presentation::Embedded);
    // The 100 ms steps have to stay shorter than kDebounce, otherwise "b" would go out on its own.
    // Each new text starts the delay afresh.
    for (const QString &text : {u"b"_s, u"bo"_s, u"bob"_s}) {
        type(text);
        account().clock().advance(100ms);
    }
    // "bob" has already been in the field for 100 ms, so this brings its age to kDebounce - 1 ms
    // and nothing may have been sent. The single millisecond further down completes the delay.
    account().clock().advance(NewContactPage::kDebounce - 101ms);
    drainEvents();
    QVERIFY(account().server()->requestsTo("GET", kSearch).isEmpty());
    account().clock().advance(1ms);
    QVERIFY(account().server().waitForRequests("GET", kSearch));
    QVERIFY(waitForSettled());
    // Read after the reply has settled, so a request for "b" or "bo" that went out in the meantime
    // would be counted as well.
    const QList<ServerRequest> sent = account().server()->requestsTo("GET", kSearch);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].queryValue(u"keyword"_s), u"bob"_s);
    QCOMPARE(sent[0].queryValue(u"type"_s), u"all"_s);
}

// An empty keyword means that no request may leave and the prompt stays. In the first row the at
// sign and the trailing blank are dropped, so "@bob " reaches the server as keyword=bob.
void TestNewContactPage::onlyANormalisedQueryIsSent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");

    QTest::newRow("at sign, name and a blank") << u"@bob "_s << u"bob"_s;
    QTest::newRow("at sign alone: the prompt") << u"@"_s << u""_s;
    QTest::newRow("blanks alone: the prompt") << u"   "_s << u""_s;
}

void TestNewContactPage::onlyANormalisedQueryIsSent()
{
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    openPage(Presentation::Embedded);
    QTest::keyClicks(m_page->searchField(), text);
    // The clear action follows the raw text, not the normalised query: it shows for "@" or blanks
    // alone, although those count as an empty search.
    QVERIFY(m_page->clearAction()->isVisible());
    if (keyword.isEmpty()) {
        // Neither the delay running out nor the Return key may send an empty query, so both are
        // tried before the request list is checked.
        account().clock().advance(NewContactPage::kDebounce * 2);
        QTest::keyClick(m_page->searchField(), Qt::Key_Return);
        drainEvents();
        QVERIFY(account().server()->requestsTo("GET", kSearch).isEmpty());
        QCOMPARE(m_page->body(), NewContactPage::Body::Prompt);
        return;
    }
    QVERIFY(searchGoesOut());
    QCOMPARE(account().server()->requestsTo("GET", kSearch).last().queryValue(u"keyword"_s), keyword);
}

void TestNewContactPage::aStaleReplyIsDropped()
{
    openPage(Presentation::Embedded);
    // The answer depends on the keyword, so one override serves both searches: "bo" is held back
    // for a second while "bob" is answered at once. That makes the older reply arrive last.
    account().server()->override("GET", kSearch, [](const ServerRequest &request) {
        if (request.queryValue(u"keyword"_s) == u"bo") {
            return listOf(Json::array({item(u"u-bo"_s, u"Bo"_s)})).after(1s);
        }
        return listOf(Json::array({item(u"u-bob"_s, u"Bob"_s)}));
    });
    type(u"bo"_s);
    // Waiting for each request before typing on makes sure that "bo" really is on its way. Typed
    // without a pause, the two texts would merge into one search.
    QVERIFY(searchGoesOut(1));
    type(u"bob"_s);
    QVERIFY(searchGoesOut(2));
    QVERIFY(TestServer::waitUntil([this] { return m_page->shownQuery() == u"bob"; }, kNewContactPageWait));

    // Makes the held reply for "bo" due. The short real wait gives it time to arrive, so the
    // checks below would find "u-bo" if the page still accepted it.
    account().clock().advance(1s);
    QTest::qWait(100);
    QCOMPARE(m_page->results().size(), 1);
    QCOMPARE(m_page->results()[0].id, u"u-bob"_s);
    QCOMPARE(m_page->shownQuery(), u"bob"_s);
}

void TestNewContactPage::clearingDropsTheReplyInFlight()
{
    openPage(Presentation::Embedded);
    account().server()->override("GET", kSearch, ServerReply::hang());
    type(u"bob"_s);
    QVERIFY(searchGoesOut());
    // The server must already be holding the request when the field is cleared, otherwise there
    // would be no reply in flight to drop.
    QVERIFY(account().server().waitForHanging());
    m_page->clearAction()->trigger();
    QCOMPARE(m_page->searchField()->text(), QString());
    // A widget can have keyboard focus only in an active window, and offscreen the window may not
    // be active. Focus is therefore required only when it is.
    QVERIFY(m_page->searchField()->hasFocus() || !m_env.window().isActiveWindow());
    QCOMPARE(m_page->body(), NewContactPage::Body::Prompt);

    // The late answer carries a valid result, so an empty list afterwards means that the page
    // ignored it and not that there was nothing to show.
    account().server()->releaseHanging(listOf(Json::array({item(u"u-bob"_s, u"Bob"_s)})));
    // Nothing is supposed to change here, so there is no condition to poll for and a fixed wait
    // has to do.
    QTest::qWait(150);
    QVERIFY(m_page->results().isEmpty());
    QVERIFY(!m_page->isSearching());
    QCOMPARE(m_page->body(), NewContactPage::Body::Prompt);
}

// The reply column names a case that the test turns into a server answer. The text column holds a
// translation key, unless it starts with "=": then the rest is the literal text, as in "=Too many
// searches".
void TestNewContactPage::bodyFollowsTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("three items: the count")
        << QByteArray("three") << int(NewContactPage::Body::Results) << u"ch_search_results_count"_s;
    QTest::newRow("one item: the count in the singular")
        << QByteArray("one") << int(NewContactPage::Body::Results) << u"qa_search_result_one"_s;
    QTest::newRow("an empty list") << QByteArray("empty") << int(NewContactPage::Body::NoResults)
                                   << u"ch_no_results"_s;
    QTest::newRow("no list at all") << QByteArray("nolist") << int(NewContactPage::Body::NoResults)
                                    << u"ch_no_results"_s;
    QTest::newRow("a numeric id fails the search")
        << QByteArray("numeric") << int(NewContactPage::Body::Failure) << u"ch_search_failed_retry"_s;
    QTest::newRow("a refusal shows its message")
        << QByteArray("refused") << int(NewContactPage::Body::Failure) << u"=Too many searches"_s;
    QTest::newRow("a refusal without a message still fails")
        << QByteArray("silent") << int(NewContactPage::Body::Failure) << u"ch_search_failed_retry"_s;
}

void TestNewContactPage::bodyFollowsTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, body);
    QFETCH(QString, text);
    openPage(Presentation::Embedded);
    // "nolist" has no branch below and keeps this default, a successful answer whose object has no
    // "list" key.
    ServerReply answer = ServerReply::ok(Json::object());
    if (reply == "three") {
        answer = listOf(Json::array({item(u"a"_s, u"A"_s), item(u"b"_s, u"B"_s), item(u"c"_s, u"C"_s)}));
    } else if (reply == "one") {
        answer = listOf(Json::array({item(u"a"_s, u"A"_s)}));
    } else if (reply == "empty") {
        answer = listOf(Json::array());
    } else if (reply == "numeric") {
        // The id is the number 7 where a string is expected. This one item fails the whole search;
        // it is neither converted nor skipped.
        answer = listOf(Json::array({Json{{"id", 7}, {"name", "Seven"}}}));
    } else if (reply == "refused") {
        answer = ServerReply::envelope(429, u"Too many searches"_s);
    } else if (reply == "silent") {
        answer = ServerReply::envelope(500, u""_s);
    }
    account().server()->override("GET", kSearch, answer);
    type(u"ann"_s);
    QVERIFY(searchGoesOut());
    // A search that succeeds ends with shownQuery set to "ann", even for an empty list, and one
    // that fails ends with an error text. Either one ends the wait.
    QVERIFY(TestServer::waitUntil(
        [this] {
            return !m_page->isSearching() && m_page->shownQuery() == u"ann" ||
                   m_page->errorText().has_value();
        },
        kNewContactPageWait));
    QCOMPARE(int(m_page->body()), body);
    if (NewContactPage::Body(body) == NewContactPage::Body::Results) {
        QWidget *count = m_page->resultList()->viewport()->findChild<QWidget *>(u"searchResultsCount"_s,
                                                                                Qt::FindDirectChildrenOnly);
        // The list may create its widgets later than the body changes, so the header is looked up
        // again on every poll until it exists.
        QVERIFY(TestServer::waitUntil(
            [&] {
                count = m_page->resultList()->viewport()->findChild<QWidget *>(u"searchResultsCount"_s,
                                                                               Qt::FindDirectChildrenOnly);
                return count != nullptr;
            },
            kNewContactPageWait));
        // The number goes into the translated text: 1 for the reply "one" and 3 for "three", the
        // other reply that leads to results.
        QCOMPARE(count->property("text").toString(), nimbrel::tr(text, {{u"count", reply == "one" ? 1 : 3}}));
        return;
    }
    const QString expected = text.startsWith(u'=') ? text.mid(1) : nimbrel::tr(text);
    QCOMPARE(m_page->findChild<QLabel *>(u"newContactMessageTitle"_s)->text(), expected);
    auto *retry = m_page->findChild<QPushButton *>(u"newContactRetryButton"_s);
    // The retry button belongs to the failure body only. An empty result uses the same title label
    // but must not offer a retry.
    QCOMPARE(retry->isVisible(), NewContactPage::Body(body) == NewContactPage::Body::Failure);
    if (retry->isVisible()) {
        // The good answer has to replace the failing one before the click. The clock is not
        // advanced here, so the second request must leave without the typing delay.
        account().server()->override("GET", kSearch, listOf(Json::array({item(u"a"_s, u"A"_s)})));
        retry->click();
        QVERIFY(account().server().waitForRequests("GET", kSearch, 2));
        QVERIFY(TestServer::waitUntil([this] { return m_page->body() == NewContactPage::Body::Results; },
                                      kNewContactPageWait));
    }
}

void TestNewContactPage::olderResultsStayWhileTheNextSearchRuns()
{
    openPage(Presentation::Embedded);
    type(u"bob"_s);
    // With no earlier results to keep, the page shows Loading as soon as text is entered, before
    // the delay has run out and before any request exists.
    QCOMPARE(m_page->body(), NewContactPage::Body::Loading);
    account().server()->override("GET", kSearch, listOf(Json::array({item(u"u-bob"_s, u"Bob"_s)})));
    QVERIFY(searchGoesOut());
    QVERIFY(TestServer::waitUntil([this] { return m_page->body() == NewContactPage::Body::Results; },
                                  kNewContactPageWait));

    // A reply that never comes keeps the second search open, so the state in the middle of it can
    // be checked without a race.
    account().server()->override("GET", kSearch, ServerReply::hang());
    type(u"bobby"_s);
    QCOMPARE(m_page->body(), NewContactPage::Body::Results);
    QVERIFY(searchGoesOut(2));
    QVERIFY(m_page->isSearching());
    QCOMPARE(m_page->body(), NewContactPage::Body::Results);
    // While older rows stay in view the body remains Results, so this indicator is what tells the
    // user that a newer search is running.
    QVERIFY(m_page->findChild<QWidget *>(u"newContactBusy"_s)->isVisible());
    QCOMPARE(m_page->results()[0].id, u"u-bob"_s);
}

// The names in braces stand for translated counts that the test fills in. The channel row thus
// expects "@news · " followed by the text for 12 subscribers. The user row has 9 members but
// expects only "@ann", because counts are not shown for people.
void TestNewContactPage::resultRowsShowTagAndSecondLine_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("members");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("detail");

    QTest::newRow("group without members or handle: no second line")
        << u"group"_s << qint64(0) << u""_s << u"ch_type_group"_s << u""_s;
    QTest::newRow("channel with a handle and subscribers")
        << u"channel"_s << qint64(12) << u"news"_s << u"ch_tag_channel"_s << u"@news · {ch_subscribers_n}"_s;
    QTest::newRow("group with members")
        << u"group"_s << qint64(5) << u""_s << u"ch_type_group"_s << u"{ch_members_n}"_s;
    QTest::newRow("user with a handle, no tag") << u"user"_s << qint64(9) << u"ann"_s << u""_s << u"@ann"_s;
}

void TestNewContactPage::resultRowsShowTagAndSecondLine()
{
    QFETCH(QString, type);
    QFETCH(qint64, members);
    QFETCH(QString, username);
    QFETCH(QString, tag);
    QFETCH(QString, detail);
    openPage(Presentation::Embedded);
    // An empty username column becomes a missing key, so the row must manage without a handle and
    // not show a lone "@".
    account().server()->override(
        "GET", kSearch,
        listOf(Json::array({item(u"r1"_s, u"Result"_s, type, members,
                                 username.isEmpty() ? std::nullopt : std::optional<QString>(username))})));
    // The fetched column called type hides the method of that name, hence the explicit this.
    this->type(u"res"_s);
    QVERIFY(searchGoesOut());
    QWidget *row = nullptr;
    QVERIFY(TestServer::waitUntil(
        [&] {
            row = m_page->resultList()->viewport()->findChild<QWidget *>(u"searchResultRow_r1"_s,
                                                                         Qt::FindDirectChildrenOnly);
            return row && row->isVisible();
        },
        kNewContactPageWait));
    QCOMPARE(row->property("tagText").toString(), tag.isEmpty() ? QString() : nimbrel::tr(tag));
    // Worked out for every data row, but it reaches the expected text only where detail contains a
    // placeholder. The group with 0 members and the user have none.
    const QString count =
        nimbrel::tr(type == u"channel" ? u"ch_subscribers_n"_s : u"ch_members_n"_s, {{u"count", members}});
    QString expected = detail;
    expected.replace(u"{ch_subscribers_n}"_s, count).replace(u"{ch_members_n}"_s, count);
    QCOMPARE(row->property("detailText").toString(), expected);
}

// The meaning of outcome depends on embedded. For the standalone page it is the router location
// after the click; for the desktop it is a word that picks the state to check: "panel" for the
// profile panel, "group" or "channel" for the type of the selected chat.
void TestNewContactPage::openingAResult_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("page: a user opens the profile")
        << false << u"u1"_s << u"user"_s << u"/user/u1?name=Found"_s;
    QTest::newRow("page: a group opens its conversation")
        << false << u"g1"_s << u"group"_s << u"/chat/g1?name=Found&type=group"_s;
    QTest::newRow("page: an unknown kind opens as a channel")
        << false << u"x1"_s << u"bot"_s << u"/chat/x1?name=Found&type=channel"_s;
    // Unescaped, the "?" in this id would end the path and "action" would turn into a query
    // parameter. Escaped, the route gives back the same id that the server sent.
    QTest::newRow("page: an id with ? & / # stays one segment")
        << false << u"a?b&action=call/x#y"_s << u"user"_s
        << u"/user/a%3Fb%26action%3Dcall%2Fx%23y?name=Found"_s;
    QTest::newRow("page: a result without an id opens nothing") << false << u""_s << u"user"_s << u"/home"_s;
    QTest::newRow("desktop: a user replaces the search panel") << true << u"u1"_s << u"user"_s << u"panel"_s;
    QTest::newRow("desktop: a group is selected") << true << u"g1"_s << u"group"_s << u"group"_s;
    QTest::newRow("desktop: a channel is selected") << true << u"c1"_s << u"channel"_s << u"channel"_s;
}

void TestNewContactPage::openingAResult()
{
    QFETCH(bool, embedded);
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, outcome);
    openPage(embedded ? Presentation::Embedded : Presentation::Standalone);
    ProviderContainer &c = account().container();
    // The search panel is marked open beforehand, so the embedded rows can show that it is
    // replaced or closed, and the standalone rows that it is left alone.
    c.read(desktopProfileProvider).set({.type = DesktopPanelType::searchUsers, .id = u"search_users"_s});
    account().server()->override("GET", kSearch, listOf(Json::array({item(id, u"Found"_s, type)})));
    this->type(u"found"_s);
    QVERIFY(searchGoesOut());
    QWidget *row = nullptr;
    QVERIFY(TestServer::waitUntil(
        [&] {
            // Rows are named after the result's id. With an empty id the name is just the prefix,
            // and the row can still be found and clicked.
            row = m_page->resultList()->viewport()->findChild<QWidget *>(u"searchResultRow_"_s + id,
                                                                         Qt::FindDirectChildrenOnly);
            return row && row->isVisible();
        },
        kNewContactPageWait));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());

    if (!embedded) {
        // Compared without waiting, so the click has to navigate before it returns. A result
        // without an id must leave the location at /home.
        QCOMPARE(m_env.router().location(), outcome);
        if (id.isEmpty()) {
            return;
        }
        // The route reads the id whole and nothing else of it.
        const RouterState &state = m_env.router().top().state;
        // The profile route calls its parameter userId, while groups and channels share a route
        // with chatId.
        QCOMPARE(state.pathParameter(type == u"user" ? u"userId"_s : u"chatId"_s), id);
        QVERIFY(!state.queryParameter(u"action"));
        QCOMPARE(c.read(desktopProfileProvider).state().type, DesktopPanelType::searchUsers);
        return;
    }
    // Inside the desktop layout a click changes the shared panel and selection state and never the
    // route.
    QCOMPARE(m_env.router().location(), u"/home"_s);
    const DesktopProfileInfo panel = c.read(desktopProfileProvider).state();
    if (outcome == u"panel") {
        QCOMPARE(panel.type, DesktopPanelType::userProfile);
        QCOMPARE(panel.id, id);
        QCOMPARE(panel.name, std::optional<QString>(u"Found"_s));
        QVERIFY(!c.read(selectedChatIdProvider).state());
        return;
    }
    // Selecting a chat closes the search panel and fills both providers, the id and the details,
    // which have to describe the same chat.
    QVERIFY(panel.isClosed());
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(id));
    const std::optional<SelectedChatInfo> info = c.read(selectedChatInfoProvider).state();
    QVERIFY(info);
    QCOMPARE(info->type, outcome == u"group" ? ChatType::Group : ChatType::Channel);
    QCOMPARE(info->name, std::optional<QString>(u"Found"_s));
}

void TestNewContactPage::backArrowClosesThePanel()
{
    openPage(Presentation::Embedded);
    ProviderContainer &c = account().container();
    c.read(desktopProfileProvider).set({.type = DesktopPanelType::searchUsers, .id = u"search_users"_s});
    m_page->findChild<QAbstractButton *>(u"newContactBackButton"_s)->click();
    QVERIFY(c.read(desktopProfileProvider).state().isClosed());
}

// Each expected entry reads type:name:member count, in the order shown, so "people before chats"
// also checks the sorting. "ALICE" finding Alice Chen shows that case does not matter.
void TestNewContactPage::findsPeopleAndPublicChatsOnTheLocalServer_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("a person by name") << u"ALICE"_s << QStringList{u"user:Alice Chen:0"_s};
    QTest::newRow("a person by user name") << u"erin"_s << QStringList{u"user:Erin Novak:0"_s};
    QTest::newRow("a public group") << u"trails"_s << QStringList{u"group:Open Trails Club:3"_s};
    QTest::newRow("a public channel by its handle")
        << u"nimbrel_news"_s << QStringList{u"channel:Nimbrel News:6"_s};
    QTest::newRow("people before chats")
        << u"nimbrel"_s << QStringList{u"user:Nimbrel Team:0"_s, u"channel:Nimbrel News:6"_s};
    QTest::newRow("private groups stay hidden") << u"design"_s << QStringList{};
    QTest::newRow("the searcher is not found") << u"viewer"_s << QStringList{};
}

void TestNewContactPage::findsPeopleAndPublicChatsOnTheLocalServer()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    // Comes before openPage, which would otherwise sign in the default user, and before the
    // seeding, which needs the running server. The last data row relies on this user searching for
    // itself.
    start(u"viewer"_s);
    server::seedDemoData(account().server().backend());
    openPage(Presentation::Embedded);
    type(keyword);
    QVERIFY(searchGoesOut());
    // Waits for the query and not for rows, since two of the data rows expect an empty list.
    QVERIFY(TestServer::waitUntil([this, keyword] { return m_page->shownQuery() == keyword; },
                                  kNewContactPageWait));
    QStringList shown;
    for (const SearchResult &r : m_page->results()) {
        QVERIFY(!r.id.isEmpty());
        shown.append(r.type + u':' + r.name + u':' + QString::number(r.memberCount));
    }
    QCOMPARE(shown, found);
}

void TestNewContactPage::screenshots()
{
    start(u"viewer"_s);
    server::seedDemoData(account().server().backend());
    openPage(Presentation::Embedded);
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString theme = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        // Brings back the prompt. In the dark pass the results of the light pass are still on the
        // page at this point.
        type({});
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"new_contact_prompt_"_s + theme));
        type(u"n"_s);
        // Both themes use the same server, so its request count keeps growing: the light pass
        // waits for request 1 and the dark pass for request 2.
        const int before = int(account().server()->requestsTo("GET", kSearch).size());
        QVERIFY(searchGoesOut(before + 1));
        QVERIFY(TestServer::waitUntil([this] { return m_page->shownQuery() == u"n"; }, kNewContactPageWait));
        QTest::qWait(200);
        QVERIFY(saveScreenshot(m_env.window(), u"new_contact_results_"_s + theme));
    }
}

NIMBREL_TEST_MAIN(TestNewContactPage)
#include "tst_new_contact_page.moc"
