/*
 * Opens the blocked users page against a local server and checks how entries are read, shown and
 * removed. A typical test scripts the list with serve(), loads the page with openPage(), answers
 * the question through unblock() and waits for the snack bar text. The list has to be set before
 * the page opens, because the page loads it then. Time is on a manual clock, so the helpers
 * advance it while they wait for the outcome.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/user_profile_routes.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/models/blocked_user.h>
#include <features/settings/pages/blocked_users_page.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

// Needed at global scope so that test data columns can hold a BlockedUser.
Q_DECLARE_METATYPE(nimbrel::BlockedUser)

namespace {

const QString kBlockedUsersPageBlocked = u"/user/blocked"_s;
constexpr auto kBlockedUsersPageWait = 5s;
const QSize kBlockedUsersPageWindowSize(420, 720);

} // namespace

// The blocked users: how an entry is read, the list and its empty state, and unblocking.
class TestBlockedUsersPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void readsAnEntry_data();
    void readsAnEntry();
    void anEntryWithAUsernameOnlyShowsItTwice();
    void oneUnreadableEntryShowsTheEmptyState();
    void unblocksThroughTheOlderId();
    void unblockingTheLastEntryShowsTheEmptyState();
    void unblockingRemovesEveryEntryOfTheUser();
    void aRefusalKeepsTheEntry_data();
    void aRefusalKeepsTheEntry();
    void cancellingSendsNothing();
    void anEntryWithoutAUserIdSendsNothing();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    // The override gives the same list even after a DELETE, so an entry that disappears was
    // removed by the page itself and not by loading the list again.
    void serve(const Json &list)
    {
        account().server()->override("GET", kBlockedUsersPageBlocked, ServerReply::ok({{"list", list}}));
    }
    // Each call shows a new page and points m_page at it. Returns false if the page is still
    // loading when the wait runs out.
    bool openPage()
    {
        m_page = m_env.show(new BlockedUsersPage, kBlockedUsersPageWindowSize);
        return TestServer::waitUntil([this] { return !m_page->isLoading(); }, kBlockedUsersPageWait);
    }
    // Empty when there is no snack bar host or no message showing, so it is safe to poll.
    QString snack() const
    {
        SnackBarHost *host = SnackBarHost::of(m_page);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }
    // Starts unblocking row `row` and answers the question.
    bool unblock(int row, bool yes)
    {
        // Started without waiting for it, because the coroutine stops at the question and the
        // click that answers it comes from this same function. The row must exist, as at() does
        // not accept one out of range.
        spawn(u"test", m_page->unblockUser(m_page->users().at(row)));
        QWidget *dialog = nullptr;
        // The lambda stores what it finds on each poll, so dialog is set once the wait succeeds.
        if (!TestServer::waitUntil(
                [&] { return (dialog = m_env.window().findChild<QWidget *>(u"unblockDialog"_s)) != nullptr; },
                kBlockedUsersPageWait)) {
            return false;
        }
        dialog->findChild<QPushButton *>(yes ? u"unblockConfirm"_s : u"unblockCancel"_s)->click();
        account().clock().advance(1s);
        drainEvents();
        // True means that the question was answered, not that the user was unblocked; callers
        // check the outcome themselves.
        return true;
    }
    // Compares the whole text, so a different message counts as not there yet and ends in false
    // when the time is up.
    bool waitForSnack(const QString &text)
    {
        return TestServer::waitUntil(
            [&] {
                account().clock().advance(1s); // a dropped request is tried again on the clock
                account().settle();
                return snack() == text;
            },
            kBlockedUsersPageWait);
    }
    // Looks at the method alone, so 0 rules out an unblock request under any id.
    int deletes()
    {
        int count = 0;
        for (const auto &request : account().server()->requests()) {
            count += request.method == "DELETE" ? 1 : 0;
        }
        return count;
    }

    ContactsScreenEnv m_env;
    BlockedUsersPage *m_page = nullptr;
};

void TestBlockedUsersPage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

void TestBlockedUsersPage::cleanup()
{
    // Cleared before the environment that was given the page is taken down, so no stale pointer is
    // left for the next test.
    m_page = nullptr;
    m_env.reset();
}

void TestBlockedUsersPage::readsAnEntry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<BlockedUser>("user");

    // The expected values are the entry's id, user id, username, nickname and avatar, in that
    // order. The number 7 is read as the text "7".
    QTest::newRow("every field")
        << QByteArray(R"({"id":7,"user_id":"u-1","username":"dave","nickname":"Dave","avatar":"/a.png"})")
        << true << BlockedUser{u"7"_s, u"u-1"_s, u"dave"_s, u"Dave"_s, u"/a.png"_s};
    // Without user_id the older blocked_user_id is used, and without a nickname the username fills
    // both names.
    QTest::newRow("the older id") << QByteArray(R"({"blocked_user_id":42,"username":"g"})") << true
                                  << BlockedUser{{}, u"42"_s, u"g"_s, u"g"_s, std::nullopt};
    // An entry with no name at all is still readable; both names are then empty.
    QTest::newRow("user_id wins") << QByteArray(R"({"user_id":1,"blocked_user_id":2})") << true
                                  << BlockedUser{{}, u"1"_s, {}, {}, std::nullopt};
    QTest::newRow("null nickname") << QByteArray(R"({"user_id":1,"nickname":null,"username":"x"})") << true
                                   << BlockedUser{{}, u"1"_s, u"x"_s, u"x"_s, std::nullopt};
    // A null nickname counts as absent, but a value of the wrong type makes the whole entry
    // unreadable.
    QTest::newRow("a number nickname")
        << QByteArray(R"({"user_id":1,"nickname":5})") << false << BlockedUser{};
    QTest::newRow("a number username")
        << QByteArray(R"({"user_id":1,"username":5})") << false << BlockedUser{};
    QTest::newRow("a number avatar") << QByteArray(R"({"user_id":1,"avatar":5})") << false << BlockedUser{};
    QTest::newRow("not an object") << QByteArray(R"("u-1")") << false << BlockedUser{};
}

void TestBlockedUsersPage::readsAnEntry()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(BlockedUser, user);

    // The result of parseJson() is dereferenced unchecked, so every row must hold valid JSON; the
    // last one is a quoted string, which is valid but not an object.
    const std::optional<BlockedUser> read = BlockedUser::fromJson(*parseJson(json));
    QCOMPARE(read.has_value(), readable);
    // Unreadable rows carry a default BlockedUser just to fill the column, so it is not compared.
    if (readable) {
        QCOMPARE(*read, user);
    }
}

void TestBlockedUsersPage::anEntryWithAUsernameOnlyShowsItTwice()
{
    serve(Json::array({{{"user_id", 3}, {"username", "frank"}}}));
    QVERIFY(openPage());
    QCOMPARE(m_page->shownBody(), static_cast<QWidget *>(m_page->list()));
    // Lets the list build its rows before row 0 is asked for.
    drainEvents();
    QWidget *row = m_page->list()->rowWidget(0);
    QVERIFY(row);
    QStringList texts;
    for (QLabel *label : row->findChildren<QLabel *>()) {
        texts << label->text();
    }
    // The username appears once in place of the nickname and once with "@" in front.
    QVERIFY2(texts.contains(u"frank"_s) && texts.contains(u"@frank"_s), qPrintable(texts.join(u", ")));
}

void TestBlockedUsersPage::oneUnreadableEntryShowsTheEmptyState()
{
    // The first entry is fine, but the nickname 12 of the second spoils the whole list: the page
    // shows all entries or none.
    serve(Json::array({{{"user_id", 1}, {"nickname", "Fine"}}, {{"user_id", 2}, {"nickname", 12}}}));
    QVERIFY(openPage());
    QVERIFY(m_page->users().isEmpty());
    QCOMPARE(m_page->shownBody(), m_page->emptyState());
}

void TestBlockedUsersPage::unblocksThroughTheOlderId()
{
    server::Backend &backend = account().server().backend();
    const auto grace =
        backend.addUser({.username = u"grace"_s, .password = u"pw-grace-1"_s, .nickname = u"Grace"_s});
    // std::get throws if addUser() did not return an id, so a failed setup stops the test here.
    const QString graceId = std::get<QString>(grace);
    server::BlockList::of(backend).block(account().uuid(), graceId, server::BlockList::Entry::Older);
    QVERIFY(openPage());
    QCOMPARE(m_page->users().size(), 1);
    // The older form of the entry names the user by this id instead of the one addUser() returned.
    // The page has to send back the id it was given.
    const QString numeric = backend.user(graceId)->id;
    QCOMPARE(m_page->users().first().userId, numeric);
    QVERIFY(unblock(0, true));
    QVERIFY(account().server().waitForRequests("DELETE", u"/user/blocked/"_s + numeric));
    QVERIFY(waitForSnack(nimbrel::tr(u"st_unblocked_user"_s, {{u"name"_s, u"Grace"_s}})));
    QVERIFY(server::BlockList::of(backend).blockedBy(account().uuid()).isEmpty());
}

void TestBlockedUsersPage::unblockingTheLastEntryShowsTheEmptyState()
{
    // The id holds a space and a slash. Sent as it is, the slash would split it into two path
    // segments and the :id route would not match.
    serve(Json::array({{{"user_id", "u 1/2"}, {"nickname", "Odd Id"}}}));
    account().server()->override("DELETE", u"/user/blocked/:id"_s, ServerReply::ok());
    QVERIFY(openPage());
    RecordingAlertFeedback haptics;
    QVERIFY(unblock(0, true));
    // The id travels as one encoded segment.
    QVERIFY(account().server().waitForRequests("DELETE", u"/user/blocked/u%201%2F2"_s));
    QVERIFY(waitForSnack(nimbrel::tr(u"st_unblocked_user"_s, {{u"name"_s, u"Odd Id"_s}})));
    QCOMPARE(m_page->shownBody(), m_page->emptyState());
    // value(0) gives a default instead of failing an assertion when no haptic was recorded.
    QCOMPARE(haptics.haptics.value(0), HapticKind::Medium);
}

void TestBlockedUsersPage::unblockingRemovesEveryEntryOfTheUser()
{
    serve(Json::array({{{"id", 1}, {"user_id", "a"}, {"nickname", "A"}},
                       {{"id", 2}, {"user_id", "b"}, {"nickname", "B"}},
                       {{"id", 3}, {"user_id", "a"}, {"nickname", "A again"}}}));
    account().server()->override("DELETE", u"/user/blocked/a"_s, ServerReply::ok());
    QVERIFY(openPage());
    // Rows 0 and 2 both belong to user "a". Unblocking row 2 removes both, so the list goes from
    // three entries to one.
    QVERIFY(unblock(2, true));
    QVERIFY(TestServer::waitUntil([this] { return m_page->users().size() == 1; }, kBlockedUsersPageWait));
    QCOMPARE(m_page->users().first().userId, u"b"_s);
    QCOMPARE(m_page->shownBody(), static_cast<QWidget *>(m_page->list()));
}

void TestBlockedUsersPage::aRefusalKeepsTheEntry_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("message");

    // A refusal shows the server's own message, while a lost connection has none to show and gets
    // the general retry text.
    QTest::newRow("refused") << ServerReply::failure(404, 404, u"This user is not blocked"_s)
                             << u"This user is not blocked"_s;
    QTest::newRow("dropped") << ServerReply::drop() << nimbrel::tr(u"st_operation_failed_retry"_s);
}

void TestBlockedUsersPage::aRefusalKeepsTheEntry()
{
    QFETCH(ServerReply, reply);
    QFETCH(QString, message);

    serve(Json::array({{{"user_id", "a"}, {"nickname", "A"}}}));
    account().server()->override("DELETE", u"/user/blocked/a"_s, reply);
    QVERIFY(openPage());
    QVERIFY(unblock(0, true));
    // For the dropped row, each poll moves the clock on by a second, so the repeated attempts run
    // out before the wait does.
    QVERIFY(waitForSnack(message));
    QCOMPARE(m_page->users().size(), 1);
}

void TestBlockedUsersPage::cancellingSendsNothing()
{
    serve(Json::array({{{"user_id", "a"}, {"nickname", "A"}}}));
    QVERIFY(openPage());
    QVERIFY(unblock(0, false));
    // Gives a request sent by mistake time to arrive; counting at once could pass too early.
    account().settle();
    QCOMPARE(deletes(), 0);
    QCOMPARE(m_page->users().size(), 1);
}

void TestBlockedUsersPage::anEntryWithoutAUserIdSendsNothing()
{
    // The 9 is the id of the entry, not of the user. The page must not send it instead, so even a
    // confirmed unblock ends in the failure message with no DELETE.
    serve(Json::array({{{"id", 9}, {"nickname", "Nobody"}}}));
    QVERIFY(openPage());
    QVERIFY(unblock(0, true));
    QVERIFY(waitForSnack(nimbrel::tr(u"st_operation_failed_retry"_s)));
    QCOMPARE(deletes(), 0);
    QCOMPARE(m_page->users().size(), 1);
}

void TestBlockedUsersPage::screenshots()
{
    // One entry with both names, one with the older id, and one with a username alone.
    serve(Json::array({{{"user_id", 1}, {"nickname", "Dave Brooks"}, {"username", "dave"}},
                       {{"blocked_user_id", 2}, {"nickname", "Grace Lin"}, {"username", "grace"}},
                       {{"user_id", 3}, {"username", "spam_sender"}}}));
    // The theme is set before each page is made. Dark comes last and stays on, which is why the
    // empty list below is captured in dark without setting it again.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        QVERIFY(openPage());
        drainEvents();
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"blocked_users_"_s + suffix));
    }
    serve(Json::array());
    QVERIFY(openPage());
    QVERIFY(saveScreenshot(m_env.window(), u"blocked_users_empty_dark"_s));
}

NIMBREL_TEST_MAIN(TestBlockedUsersPage)
#include "tst_blocked_users_page.moc"
