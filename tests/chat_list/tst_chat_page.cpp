/*
 * Runs ChatPage against a seeded in-process server and checks three things side by side: provider
 * state, the widgets on screen and the requests the server recorded. A typical test seeds a
 * Backend through account(), puts the page up with showPage(), waits in settle() until the rows
 * have loaded, then acts and compares. The account owns the clock, the server and the provider
 * container that the helpers read, so it has to exist before settle(), idle(), count() or chats()
 * is used. Delays are crossed by advancing the manual clock, while sockets and painting get real
 * time from settle() and idle(). The window is taken down before the account, because the page in
 * it works on the account's providers.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/fake_credential_store.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/server/demo_data.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/app_lifecycle.h>
#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/announcement/providers/announcement_provider.h>
#include <features/announcement/widgets/announcement_entry_tile.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat_list/pages/chat_page.h>
#include <features/chat_list/widgets/chat_list_item.h>
#include <features/chat_list/widgets/chat_rows_model.h>
#include <features/chat_list/widgets/desktop_create_menu.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <shared/navigation/desktop_state.h>

#include <core/platform/plugin_registry.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::snackText;

namespace {

// Seeded messages are dated backwards from this moment, so the order of the list does not depend
// on the day the test runs.
const QDateTime kStart(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime);

// Returns the QString held in the backend's answer. It is the user's id, which the seeds pass on
// as chat member, sender, contact or entry in the official list.
QString addUser(Backend &backend, const QString &username, const QString &nickname)
{
    const auto added = backend.addUser({username, u"secret1"_s, nickname, {}, {}, {}});
    return std::get<QString>(added);
}

// Alice with `count` one-to-one conversations, the first the newest, each with one message from
// the peer; and Bob as her contact.
void seedChats(Backend &backend, int count)
{
    const QString alice = addUser(backend, u"alice"_s, u"Alice"_s);
    for (int i = 0; i < count; ++i) {
        const QString peer = addUser(backend, u"peer%1"_s.arg(i), u"Peer %1"_s.arg(i));
        const QString chatId = backend.addPrivateChat(alice, peer);
        // The time falls by a minute per index: conversation 0 is dated 08:59, conversation 1
        // 08:58, conversation 39 08:20. The seed index is therefore also the expected position in
        // the list.
        backend.addMessage(chatId, peer, 1, Json{{"text", u"hello %1"_s.arg(i)}},
                           kStart.addSecs(-60 * (i + 1)));
    }
    // Bob is added without a conversation, so the contact list has content while the chat list
    // still holds exactly `count` rows, the number loaded() is asked for.
    const QString bob = addUser(backend, u"bob"_s, u"Bob"_s);
    backend.contacts().befriend(alice, bob);
}

// What the official-flag table looks at: a one-to-one conversation with an official user and one
// with another user, a group listed among the official channels and one not listed.
void seedOfficial(Backend &backend)
{
    const QString alice = addUser(backend, u"alice"_s, u"Alice"_s);
    const QString team = addUser(backend, u"team"_s, u"Team"_s);
    const QString carol = addUser(backend, u"carol"_s, u"Carol"_s);
    backend.addPrivateChat(alice, team);
    backend.addPrivateChat(alice, carol);
    const QString listed =
        backend.addChat({.type = Backend::ChatType::Group, .name = u"Listed"_s, .ownerId = alice});
    backend.addChat({.type = Backend::ChatType::Group, .name = u"Unlisted"_s, .ownerId = alice});
    // The two settings hold different kinds of id: official_users takes a user's id,
    // official_channels takes the id of the conversation itself.
    backend.settings()["official_users"] = Json::array({team});
    backend.settings()["official_channels"] = Json::array({listed});
}

} // namespace

// QTest::addColumn and QFETCH carry values in a QVariant, which needs the enum known as a
// metatype. The macro has to stand at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(nimbrel::DesktopPanelType)

// The conversation list screen against the local server, in virtual time.
class TestChatPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and after every data row, also when a check
    // failed and the function returned early.
    void cleanup();

    void startUpAsksInItsOrder();
    void nothingWhileSignedOut();
    void resumeRefreshesBothLists();
    void refreshingTitleWhileTheFirstLoadRunsOnAnEmptyList();
    void aNewPreviewRepaintsItsRowOnly();
    void officialFlags_data();
    void officialFlags();
    void nothingIsOfficialBeforeTheSettingsArrive();
    void menuEntriesActOnTheConversation();
    void deletedShowsOnceTheServerHidTheConversation_data();
    void deletedShowsOnceTheServerHidTheConversation();
    void openingAConversation_data();
    void openingAConversation();
    void openingClearsItsUnreadCount();
    void headerAndSearchOpenTheirPanels();
    void announcementRowHeightFollowsTheSummary();
    void createMenuOpensUnderTheButton();
    void createMenuPlacement_data();
    void createMenuPlacement();
    void nextPageWithin400PixelsOfTheEnd();
    void screenshots();

private:
    // The reference stays valid until the next account() call or cleanup(). A caller checks
    // isReady() on it before going on.
    test::SignedInAccount &account(const std::function<void(Backend &)> &seed,
                                   const QString &username = u"alice"_s);
    ChatPage &showPage(int width = 340, int height = 640);
    // Waits for a condition under the account's clock and returns whether it was met, so callers
    // wrap it in QVERIFY. A condition that is constantly false turns it into a plain wait of
    // `timeout`.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 5s)
    {
        return test::settleApp(m_account->clock(), condition, timeout);
    }
    // Lets a short while of real time pass (sockets, the store) without moving the clock.
    void idle() { test::idle(m_account->clock()); }
    // Counts from the start of the server's life, not since the last call. A reload therefore
    // shows as 2 after 1, and a test that expects silence compares with the number it had before.
    int count(QByteArrayView method, const QString &path)
    {
        return int(m_account->server()->requestsTo(method, path).size());
    }
    ChatListNotifier &chats() { return m_account->container().read(chatListProvider); }
    // True when loading has ended and both the notifier and the page's row model hold `rows`
    // conversations. Checking the model too matters: the state can be ahead of the page, and
    // rowWidget() is used right after this.
    bool loaded(int rows)
    {
        const ChatListState &s = chats().state();
        return !s.isLoading && s.allChats().size() == rows && m_page->rows()->chats().size() == rows;
    }
    // Returns a copy of the first row with that name, or nullopt. The copy does not follow later
    // changes of the state.
    std::optional<ChatItem> byName(const QString &name)
    {
        for (const ChatItem &row : chats().state().allChats()) {
            if (row.name == name) {
                return row;
            }
        }
        return std::nullopt;
    }

    // Declared before the window, so that implicit destruction, which runs in reverse order, also
    // removes the window before the account.
    std::unique_ptr<test::SignedInAccount> m_account;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: the page lives in m_window and goes with it, which is why cleanup() clears
    // the pointer right after resetting the window.
    ChatPage *m_page = nullptr;
};

// The window goes first, while the providers its page uses are still alive. ThemeService is a
// singleton that outlives the account, so the mode screenshots() sets would otherwise carry over
// into the next test.
void TestChatPage::cleanup()
{
    m_window.reset();
    m_page = nullptr;
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_account.reset();
}

// The assignment builds the new account before the old one is destroyed. A test that needs a
// second account resets m_account first, as screenshots() does.
test::SignedInAccount &TestChatPage::account(const std::function<void(Backend &)> &seed,
                                             const QString &username)
{
    m_account = std::make_unique<test::SignedInAccount>(username, seed);
    return *m_account;
}

// Replaces a window from an earlier call and leaves m_page pointing at the new page. It does not
// touch m_account, so it also works in nothingWhileSignedOut(), which has none.
ChatPage &TestChatPage::showPage(int width, int height)
{
    // The application state that the last window's going changed is settled before the screen comes:
    // the screen counts only a later return to the foreground.
    m_window.reset();
    QCoreApplication::processEvents();
    test::drainEvents();
    m_page = new ChatPage(Presentation::Embedded);
    m_window = test::showInWindow(m_page, {width, height});
    return *m_page;
}

// Follows the start-up timeline from the moment the page shows: the chat list at once, the
// contacts after kContactsDelay, the official synchronisation after kOfficialSyncDelay and then
// both lists again. Team is seeded as official but not as a contact, so the friendship found at
// the end must come from the synchronisation.
void TestChatPage::startUpAsksInItsOrder()
{
    QString team;
    QVERIFY(account([&team](Backend &b) {
                seedChats(b, 3);
                team = addUser(b, u"team"_s, u"Team"_s);
                b.settings()["official_users"] = Json::array({team});
            }).isReady());
    showPage();
    QVERIFY(settle([&] { return loaded(3); }));
    QCOMPARE(count("GET", u"/chat/list"_s), 1);
    QCOMPARE(count("GET", u"/contact/list"_s), 0);

    // Stops one millisecond short and then takes that millisecond separately, which pins the delay
    // from both sides: nothing before it, one request exactly on it.
    m_account->clock().advance(ChatPage::kContactsDelay - 1ms);
    idle();
    QCOMPARE(count("GET", u"/contact/list"_s), 0);
    m_account->clock().advance(1ms);
    QVERIFY(settle([&] { return count("GET", u"/contact/list"_s) == 1; }));

    // The clock already stands at kContactsDelay, and both delays count from the same start, so
    // the time already spent is subtracted.
    m_account->clock().advance(ChatPage::kOfficialSyncDelay - ChatPage::kContactsDelay - 1ms);
    idle();
    QCOMPARE(count("POST", u"/user-settings/sync-official-contacts"_s), 0);
    QCOMPARE(count("GET", u"/chat/list"_s), 1);
    m_account->clock().advance(1ms);
    QVERIFY(
        settle([&] { return count("GET", u"/contact/list"_s) == 2 && count("GET", u"/chat/list"_s) == 2; }));
    const auto sync = m_account->server()->requestsTo("POST", u"/user-settings/sync-official-contacts"_s);
    QCOMPARE(sync.size(), 1);
    // The synchronisation is awaited; the two reloads follow it.
    QVERIFY(sync.first().index < m_account->server()->requestsTo("GET", u"/contact/list"_s).last().index);
    QVERIFY(sync.first().index < m_account->server()->requestsTo("GET", u"/chat/list"_s).last().index);

    // The official account became a contact, and the reload brought it.
    QVERIFY(m_account->server().backend().contacts().areFriends(m_account->uuid(), team));
    QVERIFY(settle([&] {
        const QList<ContactItem> &contacts = m_account->container().read(contactListProvider).state();
        return std::any_of(contacts.cbegin(), contacts.cend(),
                           [&](const ContactItem &c) { return c.uuid == std::optional<QString>(team); });
    }));

    // Nothing more is scheduled.
    m_account->clock().advance(10s);
    idle();
    QCOMPARE(count("GET", u"/chat/list"_s), 2);
    QCOMPARE(count("GET", u"/contact/list"_s), 2);
}

// SignedInAccount cannot be used for this case, so the test sets up clock, server, platform
// services and container itself. m_account stays null, and the helpers that read it must not be
// called here.
void TestChatPage::nothingWhileSignedOut()
{
    test::ScopedManualClock clock;
    test::TestServer server;
    server.server().setLogging(false);
    PluginRegistry platform;
    platform.registerService(std::make_unique<test::RecordingPreferenceStore>());
    platform.registerService(std::make_unique<test::FakeCredentialStore>());
    // Registers a pointer to a local object, which is why the test clears it again before that
    // object goes out of scope. The services have to be in place before the container reads the
    // auth service.
    setPlatform(&platform);
    {
        // The inner block ends the container's life while the platform is still registered.
        test::ScopedContainer container;
        // Waits for the stored session to be looked up, so that being signed out is the finished
        // result and not just the state before the lookup ended.
        QCoro::waitFor(container.read(authServiceProvider).restored());
        QVERIFY(!container.read(authServiceProvider).state().isAuthenticated());
        showPage();
        // The condition never holds, so this lasts the full 100 ms. The test looks for requests
        // that must not come, and there is no event to wait for.
        test::settleApp(
            clock, [] { return false; }, 100ms);
        clock.advance(5s);
        AppLifecycle::instance().report(AppLifecycleState::Inactive);
        AppLifecycle::instance().report(AppLifecycleState::Resumed);
        test::settleApp(
            clock, [] { return false; }, 150ms);
        // Requests to other paths are allowed; the three that start-up and resume would send for a
        // signed-in user are not.
        for (const auto &request : server->requests()) {
            QVERIFY2(request.path != u"/chat/list"_s && request.path != u"/contact/list"_s &&
                         request.path != u"/user-settings/sync-official-contacts"_s,
                     qPrintable(request.describe()));
        }
        // emptyState() tells whether the widget exists, showsEmptyState() whether it is presented.
        // Here the first is true and the second false.
        QVERIFY(m_page->emptyState());
        // A list that was never read does not claim to be empty.
        QVERIFY(!m_page->showsEmptyState());
        m_window.reset();
    }
    setPlatform(nullptr);
}

// Plays the whole start-up timeline first, which leaves both counts at 2. A count of 3 can then be
// put down to the return to the foreground.
void TestChatPage::resumeRefreshesBothLists()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 2); }).isReady());
    showPage();
    QVERIFY(settle([&] { return loaded(2); }));
    m_account->clock().advance(ChatPage::kContactsDelay);
    QVERIFY(settle([&] { return count("GET", u"/contact/list"_s) == 1; }));
    m_account->clock().advance(ChatPage::kOfficialSyncDelay - ChatPage::kContactsDelay);
    QVERIFY(
        settle([&] { return count("GET", u"/chat/list"_s) == 2 && count("GET", u"/contact/list"_s) == 2; }));
    idle();
    m_account->clock().advance(1s);

    // Going inactive first makes the following Resumed a real change of state. The second of
    // virtual time just before sets this return apart from the start-up reload; no such advance
    // comes before the second return below.
    AppLifecycle::instance().report(AppLifecycleState::Inactive);
    AppLifecycle::instance().report(AppLifecycleState::Resumed);
    QVERIFY(
        settle([&] { return count("GET", u"/chat/list"_s) == 3 && count("GET", u"/contact/list"_s) == 3; }));
    // A second return within the lists' throttle asks for nothing.
    AppLifecycle::instance().report(AppLifecycleState::Inactive);
    AppLifecycle::instance().report(AppLifecycleState::Resumed);
    idle();
    QCOMPARE(count("GET", u"/chat/list"_s), 3);
    QCOMPARE(count("GET", u"/contact/list"_s), 3);
}

void TestChatPage::refreshingTitleWhileTheFirstLoadRunsOnAnEmptyList()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 2); }).isReady());
    m_account->server()->override("GET", u"/chat/list"_s, ServerReply::hang(), 1);
    ChatPage &page = showPage();
    // One held request means the first load has reached the server and cannot finish, so the
    // checks below look at a stable state and not at a passing one.
    QVERIFY(settle([&] { return m_account->server()->hangingCount() == 1; }));
    QVERIFY(page.showsRefreshing());
    QCOMPARE(page.title(), nimbrel::tr(u"refreshing"_s));
    QVERIFY(page.findChild<QWidget *>(u"titleSpinner"_s)->isVisible());
    // Once the stored rows were read and none was found, the empty state shows at the same time.
    QVERIFY(page.showsEmptyState());

    // The held request now gets its regular answer. The rows arrive, and title, spinner and empty
    // state must all change back.
    m_account->server()->releaseHanging();
    QVERIFY(settle([&] { return loaded(2); }));
    QVERIFY(!page.showsRefreshing());
    QCOMPARE(page.title(), nimbrel::tr(u"tab_chat"_s));
    QVERIFY(!page.findChild<QWidget *>(u"titleSpinner"_s)->isVisible());
    QVERIFY(!page.emptyState());
}

// Compares two updates. Row 0 is already on top, so its new text touches one widget and rebuilds
// nothing; row 2 has to move to the top, which costs exactly one rebuild.
void TestChatPage::aNewPreviewRepaintsItsRowOnly()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 4); }).isReady());
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(4); }));
    const QList<ChatItem> rows = chats().state().allChats();
    QList<ChatListItem *> widgets;
    QList<int> changes;
    for (const ChatItem &row : rows) {
        widgets.append(page.rowWidget(row.id));
        QVERIFY(widgets.last());
        changes.append(widgets.last()->changeCount());
    }
    // The counters are compared as differences from this point, so whatever building the first
    // load needed does not matter.
    const int rebuilds = page.listRebuilds();

    chats().updateLastMessage(rows.at(0).id, u"on top already"_s, MessageItemType::Text);
    test::drainEvents();
    QCOMPARE(page.listRebuilds(), rebuilds);
    QCOMPARE(widgets.at(0)->changeCount(), changes.at(0) + 1);
    QCOMPARE(widgets.at(0)->chat().lastMessage, std::optional<QString>(u"on top already"_s));
    for (int i = 1; i < rows.size(); ++i) {
        QCOMPARE(widgets.at(i)->changeCount(), changes.at(i));
    }

    chats().updateLastMessage(rows.at(2).id, u"moves up"_s, MessageItemType::Text);
    test::drainEvents();
    QCOMPARE(page.listRebuilds(), rebuilds + 1);
    QCOMPARE(page.rows()->chats().first().id, rows.at(2).id);
    // The widget is asked for again by id instead of taken from `widgets`, so the test does not
    // depend on a rebuild keeping the old widgets.
    QCOMPARE(page.rowWidget(rows.at(2).id)->chat().lastMessage, std::optional<QString>(u"moves up"_s));
}

void TestChatPage::officialFlags_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("official");

    QTest::newRow("peer uuid in official_users") << u"Team"_s << true;
    QTest::newRow("another peer") << u"Carol"_s << false;
    QTest::newRow("a group listed under official_channels") << u"Listed"_s << true;
    QTest::newRow("a group not listed") << u"Unlisted"_s << false;
}

// Checks the flag in two places, the page's own decision and the row widget that displays it,
// since one could be right while the other was not updated.
void TestChatPage::officialFlags()
{
    QFETCH(QString, name);
    QFETCH(bool, official);

    QVERIFY(account(seedOfficial).isReady());
    ChatPage &page = showPage();
    // Rows and official sets come from separate requests and may arrive in either order, so the
    // test waits for both.
    QVERIFY(settle([&] { return loaded(4) && page.officialSetsLoaded(); }));
    const std::optional<ChatItem> row = byName(name);
    QVERIFY(row);
    QCOMPARE(page.isOfficial(*row), official);
    QCOMPARE(page.rowWidget(row->id)->isOfficial(), official);
    // A one-to-one conversation without a peer uuid is never official.
    if (row->type == ChatType::Private) {
        ChatItem withoutPeer = *row;
        withoutPeer.peerUserUuid.reset();
        QVERIFY(!page.isOfficial(withoutPeer));
    }
}

// Holds back the settings while the rows load. The rows must appear unflagged, and a row already
// on screen must pick up its flag once the sets arrive.
void TestChatPage::nothingIsOfficialBeforeTheSettingsArrive()
{
    QVERIFY(account(seedOfficial).isReady());
    m_account->server()->override("GET", u"/app/settings"_s, ServerReply::hang(), 1);
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(4) && m_account->server()->hangingCount() == 1; }));
    // Dereferenced without a check, which is sound here because loaded(4) has just confirmed the
    // four seeded conversations, Team among them.
    const ChatItem team = *byName(u"Team"_s);
    QVERIFY(!page.officialSetsLoaded());
    QVERIFY(!page.isOfficial(team));
    QVERIFY(!page.rowWidget(team.id)->isOfficial());

    m_account->server()->releaseHanging();
    QVERIFY(settle([&] { return page.officialSetsLoaded(); }));
    QVERIFY(page.rowWidget(team.id)->isOfficial());
}

// Works on the last row, because pinning the first would not change the order and would prove
// nothing. The menu is opened anew for each action, since its entries depend on the row's state:
// `pin` has become `unpin` by the second opening.
void TestChatPage::menuEntriesActOnTheConversation()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 3); }).isReady());
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(3); }));
    const ChatItem last = chats().state().allChats().last();
    const QString pinPath = u"/chat/"_s + last.id + u"/pin"_s;

    QMenu *menu = page.rowWidget(last.id)->openMenu(QPoint(40, 20));
    menu->findChild<QAction *>(u"pin"_s)->trigger();
    // At once: the row moves to the pinned section, which changes the order.
    QCOMPARE(chats().state().pinnedChats.size(), 1);
    // Compared without settle() in between, so the move has to happen as part of the trigger and
    // not after the server's answer.
    QCOMPARE(page.rows()->chats().first().id, last.id);
    QVERIFY(settle([&] { return count("POST", pinPath) == 1; }));

    menu = page.rowWidget(last.id)->openMenu(QPoint(40, 20));
    QCOMPARE(menu->actions().at(1)->objectName(), u"unpin"_s);
    menu->findChild<QAction *>(u"mute"_s)->trigger();
    QVERIFY(settle([&] { return count("POST", u"/chat/"_s + last.id + u"/mute-chat"_s) == 1; }));
    QVERIFY(chats().findChatById(last.id)->isMuted);

    menu = page.rowWidget(last.id)->openMenu(QPoint(40, 20));
    QCOMPARE(menu->actions().at(0)->objectName(), u"ch_mark_read"_s);
    menu->findChild<QAction *>(u"ch_mark_read"_s)->trigger();
    // The entry marks the conversation as read through the toggle-unread path. The seeded message
    // from the peer is what makes the row unread and puts this entry first.
    QVERIFY(settle([&] { return count("POST", u"/chat/"_s + last.id + u"/toggle-unread"_s) == 1; }));
    QCOMPARE(chats().findChatById(last.id)->unreadCount, 0);
}

void TestChatPage::deletedShowsOnceTheServerHidTheConversation_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("snack");

    QTest::newRow("hidden") << false << u"deleted"_s;
    QTest::newRow("refused: the row comes back") << true << u"operation_failed"_s;
}

void TestChatPage::deletedShowsOnceTheServerHidTheConversation()
{
    QFETCH(bool, refused);
    QFETCH(QString, snack);

    QVERIFY(account([](Backend &b) { seedChats(b, 3); }).isReady());
    // Holding the answer opens a gap between the row's disappearance and the server's decision, in
    // which the page must not report anything yet. The path is a pattern, so the conversation's id
    // need not be known here.
    m_account->server()->override("POST", u"/chat/:id/hide"_s, ServerReply::hang(), 1);
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(3); }));
    const QList<ChatItem> before = chats().state().allChats();
    // The middle row is used so that a refusal can show the old position being restored: index 1
    // of 3 differs from both a prepended and an appended row.
    const ChatItem middle = before.at(1);

    QMenu *menu = page.rowWidget(middle.id)->openMenu(QPoint(40, 20));
    menu->findChild<QAction *>(u"delete"_s)->trigger();
    test::drainEvents();
    // The row goes at once; nothing is said before the server answered.
    QCOMPARE(page.rows()->rowOf(middle.id), -1);
    QCOMPARE(snackText(&page), QString());
    QVERIFY(settle([&] { return m_account->server()->hangingCount() == 1; }));
    QCOMPARE(snackText(&page), QString());
    if (refused) {
        m_account->server()->releaseHanging(ServerReply::failure(500, 500, u"nope"_s));
    } else {
        m_account->server()->releaseHanging();
    }
    QVERIFY(settle([&] { return !snackText(&page).isEmpty(); }));
    QCOMPARE(snackText(&page), nimbrel::tr(snack));
    const std::optional<SnackBarOptions> shown = SnackBarHost::of(&page)->currentOptions();
    QCOMPARE(shown->duration, ChatPage::kDeletedSnackDuration);
    QCOMPARE(shown->radius, std::optional<double>(ChatPage::kSnackRadius));
    // rowOf() gives -1 for a missing row, so one comparison serves both cases: gone when the
    // server agreed, back when it refused.
    QCOMPARE(page.rows()->rowOf(middle.id) >= 0, refused);
    if (refused) {
        QCOMPARE(page.rows()->chats().at(1).id, middle.id);
    }
}

// Ids are not known until the backend is seeded, so panelOf names the field, `id` or `chatId`,
// that the test fills with the first conversation's id. An empty panelOf leaves the panel
// unrelated to that conversation.
void TestChatPage::openingAConversation_data()
{
    QTest::addColumn<DesktopPanelType>("panel");
    // The panel belongs to the conversation shown before: its id, or the one-to-one chat it came
    // from.
    QTest::addColumn<QString>("panelOf");
    QTest::addColumn<DesktopPanelType>("after");

    QTest::newRow("no panel") << DesktopPanelType::none << QString() << DesktopPanelType::none;
    QTest::newRow("the announcements close")
        << DesktopPanelType::announcements << QString() << DesktopPanelType::none;
    QTest::newRow("a profile stays") << DesktopPanelType::userProfile << QString()
                                     << DesktopPanelType::userProfile;
    QTest::newRow("the shown group's profile closes")
        << DesktopPanelType::groupProfile << u"id"_s << DesktopPanelType::none;
    QTest::newRow("the shown peer's profile closes")
        << DesktopPanelType::userProfile << u"chatId"_s << DesktopPanelType::none;
}

void TestChatPage::openingAConversation()
{
    QFETCH(DesktopPanelType, panel);
    QFETCH(QString, panelOf);
    QFETCH(DesktopPanelType, after);

    QVERIFY(account([](Backend &b) { seedChats(b, 2); }).isReady());
    ProviderContainer &c = m_account->container();
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(2); }));
    const QString first = chats().state().allChats().at(0).id;
    c.read(selectedChatIdProvider).set(first);
    // Builds the panel state from the row. For `chatId`, id stays `x` and chatId holds the first
    // conversation; for the empty case nothing matches, which is why that user profile survives
    // the click.
    c.read(desktopProfileProvider)
        .set(DesktopProfileInfo{.type = panel,
                                .id = panelOf == u"id"_s ? first : u"x"_s,
                                .chatId =
                                    panelOf == u"chatId"_s ? std::optional<QString>(first) : std::nullopt});
    const ChatItem second = chats().state().allChats().at(1);
    ChatListItem *row = page.rowWidget(second.id);
    QVERIFY(!row->isSelected());

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, 30));
    // Checked directly after the click: selected id, selected info and panel have to change within
    // the click's own handling.
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(second.id));
    QCOMPARE(
        c.read(selectedChatInfoProvider).state(),
        std::optional<SelectedChatInfo>(SelectedChatInfo{
            .chatId = second.id, .name = second.name, .avatar = second.avatar, .type = ChatType::Private}));
    QCOMPARE(c.read(desktopProfileProvider).state().type, after);
    QVERIFY(row->isSelected());
    QVERIFY(!page.rowWidget(chats().state().allChats().at(0).id)->isSelected());
}

// Follows one unread message through the list state, the row's badge and the server's stored read
// position, which must agree once the conversation has been opened.
void TestChatPage::openingClearsItsUnreadCount()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 2); }).isReady());
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(2); }));
    const ChatItem first = chats().state().allChats().at(0);
    QCOMPARE(first.unreadCount, 1);
    QCOMPARE(unreadBadgeOf(page.rowWidget(first.id)->chat()).text, u"1"_s);

    {
        // Lives in its own block so that its destructor has run before the check that no
        // conversation is active any more.
        ChatDetailPage detail(
            {.chatId = first.id, .name = first.name, .presentation = Presentation::Embedded});
        detail.show();
        // The conversation screen starts after its first frame.
        QVERIFY(settle([&] { return chats().activeChatId == std::optional<QString>(first.id); }));
        QCOMPARE(chats().findChatById(first.id)->unreadCount, 0);
        QCOMPARE(unreadBadgeOf(page.rowWidget(first.id)->chat()).kind, UnreadBadge::Kind::None);
        QVERIFY(settle([&] { return count("POST", u"/message/read"_s) >= 1; }));
    }
    // Disposal forgets the open conversation too.
    QVERIFY(!chats().activeChatId);
    // Read from the backend itself, after a read request was seen to arrive: the member's readSeq
    // must have caught up with the last message.
    const Backend::Chat *stored = m_account->server().backend().chat(first.id);
    QCOMPARE(stored->member(m_account->uuid())->readSeq, stored->lastSeq);
}

void TestChatPage::headerAndSearchOpenTheirPanels()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 1); }).isReady());
    ProviderContainer &c = m_account->container();
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(1); }));

    QTest::mouseClick(page.searchBox(), Qt::LeftButton);
    QCOMPARE(c.read(desktopProfileProvider).state(),
             (DesktopProfileInfo{.type = DesktopPanelType::search, .id = u"search"_s}));
    QTest::mouseClick(page.composeButton(), Qt::LeftButton);
    QCOMPARE(c.read(desktopProfileProvider).state(),
             (DesktopProfileInfo{.type = DesktopPanelType::searchUsers, .id = u"search_users"_s}));

    const QString id = chats().state().allChats().first().id;
    // Opens a conversation first, so that there is a selection for the announcement tile to clear;
    // otherwise the two null checks would pass without it doing anything.
    openDesktopChat(c, id, u"Peer 0"_s, std::nullopt, ChatType::Private);
    QVERIFY(!page.announcementTile()->isSelected());
    page.announcementTile()->tap();
    QVERIFY(!c.read(selectedChatIdProvider).state());
    QVERIFY(!c.read(selectedChatInfoProvider).state());
    QCOMPARE(c.read(desktopProfileProvider).state(),
             (DesktopProfileInfo{.type = DesktopPanelType::announcements, .id = u"announcements"_s}));
    QVERIFY(page.announcementTile()->isSelected());
    QCOMPARE(page.announcementTile()->presentation(), Presentation::Embedded);
}

// Hiding the announcements row shrinks the list's top row at once, and a row shown again grows it.
void TestChatPage::announcementRowHeightFollowsTheSummary()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 2); }).isReady());
    ChatPage &page = showPage();
    QVERIFY(settle([&] { return loaded(2); }));
    AnnouncementSummaryNotifier &summary = m_account->container().read(announcementSummaryProvider);
    QVERIFY(settle([&] { return page.list()->rowRect(0).height() > AnnouncementEntryTile::kContentHeight; }));
    // The top row's full height, taken once it is known to include the announcement tile. Hiding
    // must take off the tile's content plus its separator band, and a refusal must restore exactly
    // this value.
    const int shown = page.list()->rowRect(0).height();

    // The refusal is held on the manual clock, so the hidden row can be seen before it comes back.
    m_account->server()->override("POST", u"/announcement/hide"_s,
                                  ServerReply::failure(500, 500, u"no"_s).after(1s), 1);
    // The task is kept and awaited further down. Waiting for it here would block, because the
    // answer is held until the clock moves, and the clock is moved by this same function.
    QCoro::Task<> hiding = summary.hide();
    QVERIFY(settle([&] {
        return page.list()->rowRect(0).height() ==
               shown - AnnouncementEntryTile::kContentHeight - AnnouncementEntryTile::kSeparatorBand;
    }));
    // The answer's delay starts when the request arrives: the row hides before it is even sent.
    QVERIFY(m_account->server().waitForRequests("POST", u"/announcement/hide"_s));
    m_account->clock().advance(1s);
    QCoro::waitFor(std::move(hiding));
    // The server refused: the row comes back with the follow-up refresh.
    QVERIFY(settle([&] { return page.list()->rowRect(0).height() == shown; }));
}

void TestChatPage::createMenuOpensUnderTheButton()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 1); }).isReady());
    ChatPage &page = showPage(380);
    QTest::mouseClick(page.createButton(), Qt::LeftButton);
    DesktopCreateMenu *menu = page.createMenu();
    QVERIFY(menu);
    // The button's rectangle in window coordinates, so that it can be compared with the card's
    // geometry.
    const QRect button(page.createButton()->mapTo(m_window.get(), QPoint(0, 0)), page.createButton()->size());
    QCOMPARE(menu->entryCount(), 2);
    QCOMPARE(menu->card()->width(), DesktopCreateMenu::kWidth);
    // The manual clock has not moved since the click, so the entrance stands at its very start;
    // advancing by exactly kEntrance must bring it to the end.
    QCOMPARE(menu->entrance(), 0.0);
    m_account->clock().advance(DesktopCreateMenu::kEntrance);
    test::drainEvents();
    QCOMPARE(menu->entrance(), 1.0);
    QCOMPARE(menu->card()->geometry().right(), button.right());
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so 1 is added to get
    // the edge before the gap.
    QCOMPARE(menu->card()->y(), button.bottom() + 1 + DesktopCreateMenu::kGapBelowButton);
    QCOMPARE(menu->card()->findChild<QWidget *>(u"createItem_group"_s)->findChild<QLabel *>()->text(),
             nimbrel::tr(u"new_group"_s));

    // A click beside the card closes it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(4, m_window->height() - 4));
    QVERIFY(settle([&] { return !page.createMenu(); }));

    // A choice closes it first, then opens the sheet.
    QTest::mouseClick(page.createButton(), Qt::LeftButton);
    menu = page.createMenu();
    m_account->clock().advance(DesktopCreateMenu::kEntrance);
    QTest::mouseClick(menu->card()->findChild<QWidget *>(u"createItem_channel"_s), Qt::LeftButton);
    QVERIFY(settle([&] { return !page.createMenu(); }));
    QVERIFY(m_window->findChild<QWidget *>(u"bottomSheet"_s));
}

void TestChatPage::createMenuPlacement_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("card");

    // The card's right edge meets the button's: 300 + 32 = 332, and x = 72 leaves a width of 260.
    // Vertically, 10 + 32 = 42 plus a gap of 8 gives 50.
    QTest::newRow("right aligned with the button") << QRect(300, 10, 32, 32) << QPoint(72, 50);
    // Right alignment would give 0 + 32 - 260 = -228, outside the window, so x is held at the
    // minimum of 8.
    QTest::newRow("far left: the left edge at 8") << QRect(0, 10, 32, 32) << QPoint(8, 50);
    // The boundary case: 236 + 32 - 260 is exactly 8, where alignment and minimum agree. With y =
    // 0 the card starts at 32 + 8 = 40.
    QTest::newRow("exactly at 8") << QRect(236, 0, 32, 32) << QPoint(8, 40);
}

void TestChatPage::createMenuPlacement()
{
    QFETCH(QRect, button);
    QFETCH(QPoint, card);
    QCOMPARE(DesktopCreateMenu::placement(button), card);
}

// Seeds more conversations than the first page holds and scrolls towards the end, checking on
// which pixel the next request goes out.
void TestChatPage::nextPageWithin400PixelsOfTheEnd()
{
    QVERIFY(account([](Backend &b) { seedChats(b, 40); }).isReady());
    ChatPage &page = showPage(340, 600);
    QVERIFY(settle([&] { return loaded(int(ChatListNotifier::kPageSize)); }));
    QScrollBar *bar = page.list()->verticalScrollBar();
    // Laid out in the window's final size.
    QVERIFY(settle([&] { return page.list()->viewport()->height() > 500; }));
    idle();
    // A precondition of the steps below: if the whole scroll range were shorter than the distance,
    // the list would be near enough to its end from the start.
    QVERIFY(bar->maximum() > ChatPage::kLoadMoreDistance);

    // One pixel too far from the end must send nothing, and idle() gives a wrong request time to
    // turn up. The next setValue lands exactly on the distance, which already counts as near
    // enough.
    bar->setValue(bar->maximum() - ChatPage::kLoadMoreDistance - 1);
    idle();
    QCOMPARE(count("GET", u"/chat/list"_s), 1);
    bar->setValue(bar->maximum() - ChatPage::kLoadMoreDistance);
    QVERIFY(settle([&] { return count("GET", u"/chat/list"_s) == 2; }));
    // The second request asks for a larger page of 60, which covers the 40 seeded conversations,
    // so this one reload is enough to reach loaded(40).
    QCOMPARE(m_account->server()->requestsTo("GET", u"/chat/list"_s).last().queryValue(u"page_size"_s),
             u"60"_s);
    QVERIFY(settle([&] { return loaded(40); }));
}

// Takes the page in three states under both themes, and for the demo data also the open row menu
// and the create menu.
void TestChatPage::screenshots()
{
    struct Shot {
        QString name;
        std::function<void(Backend &)> seed;
        bool hang;
    };
    const QList<Shot> shots = {
        {u"demo"_s, [](Backend &b) { server::seedDemoData(b); }, false},
        {u"empty"_s, [](Backend &b) { addUser(b, u"alice"_s, u"Alice"_s); }, false},
        {u"loading"_s, [](Backend &b) { addUser(b, u"alice"_s, u"Alice"_s); }, true},
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        const QString theme = mode == ThemeMode::Light ? u"light"_s : u"dark"_s;
        for (const Shot &shot : shots) {
            // Done by hand because cleanup() runs after the whole function and not between shots.
            // The window goes before the account here too.
            m_window.reset();
            m_account.reset();
            QVERIFY(account(shot.seed).isReady());
            ThemeService::instance().setThemeMode(mode);
            if (shot.hang) {
                m_account->server()->override("GET", u"/chat/list"_s, ServerReply::hang(), 1);
            }
            ChatPage &page = showPage(340, 640);
            // A shot with a held request never finishes loading, so it waits for the request to
            // arrive at the server; the others wait for the list and the official sets.
            QVERIFY(settle([&] {
                return shot.hang ? m_account->server()->hangingCount() == 1
                                 : !chats().state().isLoading && chats().state().isInitialized &&
                                       page.officialSetsLoaded();
            }));
            // Pictures: avatars come from the server in real time.
            settle([] { return false; }, 400ms);
            QVERIFY(test::saveScreenshot(*m_window, u"chat_page_%1_%2"_s.arg(shot.name, theme)));
            if (shot.name != u"demo"_s) {
                m_account->server()->releaseHanging();
                continue;
            }
            // The row menu, drawn where it opens.
            const ChatItem first = chats().state().allChats().first();
            QMenu *menu = page.rowWidget(first.id)->openMenu(QPoint(150, 40));
            test::drainEvents();
            // The row menu is a window of its own and is missing from a grab of m_window. It is
            // grabbed separately and painted in at its screen position, mapped back to window
            // coordinates.
            QImage picture = m_window->grab().toImage();
            {
                QPainter painter(&picture);
                painter.drawPixmap(m_window->mapFromGlobal(menu->pos()), menu->grab());
            }
            QVERIFY(test::saveScreenshot(picture, u"chat_page_row_menu_%1"_s.arg(theme)));
            menu->close();
            QTest::mouseClick(page.createButton(), Qt::LeftButton);
            // Takes the entrance to its end, so the picture shows the card fully in place. This
            // menu lies inside m_window, so an ordinary screenshot includes it.
            m_account->clock().advance(DesktopCreateMenu::kEntrance);
            test::drainEvents();
            QVERIFY(test::saveScreenshot(*m_window, u"chat_page_create_menu_%1"_s.arg(theme)));
        }
    }
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, and
// it has to come after that definition.
NIMBREL_TEST_MAIN(TestChatPage)
#include "tst_chat_page.moc"
