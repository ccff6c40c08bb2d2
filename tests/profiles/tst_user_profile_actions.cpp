/*
 * Drives the user profile page and the report page as a signed-in alice against a test server,
 * with bob as the profile shown and carol as a third person. A typical test first changes the
 * server's data or overrides a route, then opens the page, waits for it to load, triggers one
 * action and checks the requests sent, the snack bar, the page's state and the server's records.
 * That order matters, since the page reads the server while loading. Time is partly manual: snack
 * bars and retries follow a clock that the wait helpers push forward. Each test starts from a new
 * environment made in init() and torn down in cleanup().
 */
#include "contacts/contacts_screen_env.h"
#include "support/conversation_screen.h"
#include "support/full_disk.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/services/call_service.h>
#include <core/services/storage/local_database.h>
#include <core/services/storage/local_db.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <features/chat/providers/chat_item.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/contacts/pages/report_page.h>
#include <features/contacts/pages/user_profile_page.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/contacts/widgets/add_friend_dialog.h>
#include <features/contacts/widgets/friend_selector_sheet.h>
#include <features/contacts/widgets/share_contact_sheet.h>
#include <features/profiles/pages/search_messages_page.h>
#include <features/profiles/widgets/profile_kit.h>
#include <shared/navigation/desktop_state.h>
#include <support/server/backend.h>
#include <support/server/user_action_routes.h>
#include <support/server/user_profile_routes.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

namespace {

// Upper limit for one polled condition, so a slow reply is tolerated while a missing one still
// ends the test.
constexpr auto kUserProfileActionsWait = 5s;

// Fills just the fields the clearing tests depend on: the id to recognise the message and the
// chatId that decides whether it is deleted. The content follows from the id, so "b1" gives "hello
// b1".
storage::MessageModel storedMessage(const QString &id, const QString &chatId)
{
    storage::MessageModel message;
    message.id = id;
    message.chatId = chatId;
    message.content = u"hello "_s + id;
    return message;
}

} // namespace

// What a user's profile does to the user, against the local server: the conversation, calls, mute,
// friendship, blocking, the shared text and the card, clearing the conversation, and the report form.
class TestUserProfileActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startChat_data();
    void startChat();
    void callFailureShowsTheServiceError();
    void muteCreatesTheConversationAndUpdatesTheRow();
    void muteReplyWithoutAFlagFlips();
    void addFriendOutcomes_data();
    void addFriendOutcomes();
    void refusedContactRemovalKeepsTheContact();
    void moreOptionsEntries_data();
    void moreOptionsEntries();
    void blockOutcomes_data();
    void blockOutcomes();
    void contactText_data();
    void contactText();
    void shareSheetCopies();
    void contactCardRequestsInOrder();
    void contactCardEmptyValues();
    void clearHistoryDeletesOnlyThatConversation();
    void clearHistoryRefusedCreateShowsNothing();
    void clearHistoryFailedDeletion();
    void searchOpensTheUserVariant();

    void reportWithoutReason();
    void reportSendsTrimmedDescription();
    void reportDoubleSubmitSendsOnce();
    void reportPasteIsCutAt500();
    void reportRefusalKeepsTheForm();
    void reportSuccessPopsThenTells();
    void reportServerChecksTheReport_data();
    void reportServerChecksTheReport();

    void screenshots();

private:
    UserProfilePage *open(const QString &userId, const std::optional<QString> &chatId = std::nullopt,
                          Presentation presentation = Presentation::Embedded);
    bool waitLoaded(UserProfilePage *page);
    // Empty when no snack bar text is shown, which the tests use to check that nothing was
    // reported.
    QString snack() { return snackText(&m_env.window()); }
    bool waitSnack(const QString &text);
    ProfileActionSheet *sheet();
    ReportPage *showReport(Navigator **navigator = nullptr);
    QList<ServerRequest> requests(QByteArrayView method, const QString &path)
    {
        return m_env.account().server()->requestsTo(method, path);
    }

    // Declared before m_env, so that implicit destruction, which runs in reverse order, also takes
    // the environment down first, as cleanup() does.
    std::unique_ptr<ScopedFullDisk> m_disk;
    ContactsScreenEnv m_env;
    // The id from userId(). It opens the page and keys the server's user lookups, and it is what
    // call, block and report requests carry.
    QString m_bob;
    // The id field of bob's server record. The contact requests and the shared card carry this
    // one, so the two ids must not be swapped in expectations.
    QString m_bobId;
    QString m_carol;
};

// Gives bob a full profile, so that tests wanting a missing username or bio clear it themselves.
// If the environment fails to start, QVERIFY leaves init() here and Qt Test skips the test
// function.
void TestUserProfileActions::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_disk = std::make_unique<ScopedFullDisk>();
    QVERIFY(m_env.start(u"alice"_s));
    TestServer &server = m_env.account().server();
    server.signIn(u"bob"_s);
    server.signIn(u"carol"_s);
    m_bob = server.userId(u"bob"_s);
    m_carol = server.userId(u"carol"_s);
    m_bobId = server.backend().user(m_bob)->id;
    server.backend().findUser(m_bob)->nickname = u"Bob Martin"_s;
    server.backend().findUser(m_bob)->username = u"bobm"_s;
    server.backend().findUser(m_bob)->bio = u"Bikes and bread."_s;
    server.backend().findUser(m_carol)->nickname = u"Carol"_s;
}

// The environment goes first, so that nothing in it outlives the disk object it was started under.
void TestUserProfileActions::cleanup()
{
    m_env.reset();
    m_disk.reset();
}

// The name passed in is "Bob", while the server's nickname is "Bob Martin". Tests rely on the
// difference: confirmations and the selected conversation show the passed name, the shared text
// and the card use the loaded nickname.
UserProfilePage *TestUserProfileActions::open(const QString &userId, const std::optional<QString> &chatId,
                                              Presentation presentation)
{
    return m_env.show(new UserProfilePage(userId, u"Bob"_s, std::nullopt, chatId, presentation),
                      QSize(420, 900));
}

// Returns the result instead of checking it here, because a QVERIFY inside a helper would leave
// just the helper and let the test run on.
bool TestUserProfileActions::waitLoaded(UserProfilePage *page)
{
    return TestServer::waitUntil([page] { return !page->isLoading(); }, kUserProfileActionsWait);
}

// Compares the whole text, so a caller has to include any prefix the snack bar carries, such as
// the check mark in contactCardRequestsInOrder().
bool TestUserProfileActions::waitSnack(const QString &text)
{
    // Time goes on meanwhile: retries wait on the clock, and an earlier snack bar has to leave.
    return TestServer::waitUntil(
        [&] {
            m_env.account().clock().advance(100ms);
            return snack() == text;
        },
        kUserProfileActionsWait);
}

// Finds the sheet that is open now. A sheet that is closing can still be in the window's object
// tree beside its successor, so those whose route is closing, or that have no route, are passed
// over. Returns null when none is left.
ProfileActionSheet *TestUserProfileActions::sheet()
{
    drainEvents();
    const QList<ProfileActionSheet *> sheets = m_env.window().findChildren<ProfileActionSheet *>();
    for (ProfileActionSheet *s : sheets) {
        if (ModalRoute *route = ModalRoute::of(s); route && !route->isClosing()) {
            return s;
        }
    }
    return nullptr;
}

// Puts the report page on a navigator of its own, so that a successful report has something to pop
// the page from. The push transition is finished at once, which lets tests act on the page
// straight away. The navigator is handed out only to callers that pass a pointer for it.
ReportPage *TestUserProfileActions::showReport(Navigator **navigator)
{
    auto *nav = m_env.show(new Navigator(&m_env.router()), QSize(420, 800));
    auto *page = new ReportPage(m_bob, u"user"_s, u"Bob"_s);
    nav->pushPage(createPageRoute(page));
    nav->finishTransition();
    drainEvents();
    if (navigator) {
        *navigator = nav;
    }
    return page;
}

// --- the conversation and calls -----------------------------------------------------------------

void TestUserProfileActions::startChat_data()
{
    // The third column tells whether the action has to select the conversation. It is false only
    // for the panel that already sits beside that conversation, where closing the panel is enough.
    // A standalone page selects it even when it knows the chat id.
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("withChatId");
    QTest::addColumn<bool>("creates");
    QTest::newRow("in the panel beside its conversation") << true << true << false;
    QTest::newRow("in the panel from elsewhere") << true << false << true;
    QTest::newRow("as a page of its own") << false << true << true;
}

// Checks that starting a chat closes the desktop profile panel in each case, and selects the
// conversation only where it is not already beside the panel.
void TestUserProfileActions::startChat()
{
    QFETCH(bool, embedded);
    QFETCH(bool, withChatId);
    QFETCH(bool, creates);
    ProviderContainer &c = m_env.account().container();
    // The conversation exists beforehand, so the id selected later has to be this one and not that
    // of a second conversation with bob.
    const QString chat = m_env.account().server().backend().addPrivateChat(m_env.account().uuid(), m_bob);
    // The section and the open panel are set to known values first. The closed panel is then a
    // change made by the action, and the unchanged section shows that the action leaves navigation
    // alone.
    c.read(desktopNavIndexProvider).set(qint64(DesktopNavEntry::Contacts));
    c.read(desktopProfileProvider).set({.type = DesktopPanelType::userProfile, .id = chat});
    UserProfilePage *page = open(m_bob, withChatId ? std::optional<QString>(chat) : std::nullopt,
                                 embedded ? Presentation::Embedded : Presentation::Standalone);
    // Drops the requests made while opening, so that the check for no POST below covers the action
    // alone.
    m_env.account().server()->clearRequests();

    QCoro::waitFor(page->runStartChat());
    QCOMPARE(c.read(desktopProfileProvider).state(), DesktopProfileInfo::closed());
    QCOMPARE(c.read(desktopNavIndexProvider).state(), qint64(DesktopNavEntry::Contacts));
    QVERIFY(!page->isStartingChat());
    // Beside its own conversation nothing is selected and nothing is asked of the server; the
    // remaining checks do not apply.
    if (!creates) {
        QCOMPARE(c.read(selectedChatIdProvider).state(), std::nullopt);
        QVERIFY(requests("POST", u"/chat/create"_s).isEmpty());
        return;
    }
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(chat));
    const std::optional<SelectedChatInfo> info = c.read(selectedChatInfoProvider).state();
    QVERIFY(info);
    QCOMPARE(info->chatId, chat);
    QCOMPARE(info->name, std::optional<QString>(u"Bob"_s));
    QCOMPARE(info->type, ChatType::Private);
}

// The server reports calls as disabled, which makes the call service fail. The expected text is
// read from the service, so the test checks that the page passes that message on whatever its
// wording.
void TestUserProfileActions::callFailureShowsTheServiceError()
{
    m_env.account().server()->override("GET", u"/call/config"_s, ServerReply::ok({{"enabled", false}}));
    UserProfilePage *page = open(m_bob);
    QCoro::waitFor(page->runStartCall(CallType::Video));
    CallService &calls = m_env.account().container().read(callServiceProvider);
    QVERIFY(calls.errorMessage());
    QVERIFY(!calls.errorMessage()->isEmpty());
    QVERIFY(waitSnack(*calls.errorMessage()));
    // The attempt is recorded although it failed, once, with the right person and call type.
    QCOMPARE(calls.requests().size(), 1);
    QCOMPARE(calls.requests().constFirst().peerId, m_bob);
    QCOMPARE(calls.requests().constFirst().type, CallType::Video);
}

// --- mute ---------------------------------------------------------------------------------------

void TestUserProfileActions::muteCreatesTheConversationAndUpdatesTheRow()
{
    ProviderContainer &c = m_env.account().container();
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    // With no conversation known, the toggle has to create one before it can mute. The page then
    // keeps the id, which the mute path below and the second toggle depend on.
    QVERIFY(!page->privateChatId());
    QCoro::waitFor(page->runToggleMute());
    QCOMPARE(requests("POST", u"/chat/create"_s).size(), 1);
    QVERIFY(page->privateChatId());
    const QString chatId = *page->privateChatId();
    QCOMPARE(requests("POST", u"/chat/%1/mute-chat"_s.arg(chatId)).size(), 1);
    QVERIFY(page->isMuted());
    QVERIFY(waitSnack(nimbrel::tr(u"muted"_s)));
    // The list's row follows the server.
    const std::optional<ChatItem> row = c.read(chatListProvider).findChatById(chatId);
    QVERIFY(row);
    QVERIFY(row->isMuted);
    // A second tap asks no new conversation and unmutes.
    QCoro::waitFor(page->runToggleMute());
    // The request log was not cleared, so a total of one means that the second toggle reused the
    // conversation.
    QCOMPARE(requests("POST", u"/chat/create"_s).size(), 1);
    QVERIFY(!page->isMuted());
    QVERIFY(!c.read(chatListProvider).findChatById(chatId)->isMuted);
}

// When the reply does not say whether the chat is muted, the page falls back to the opposite of
// its current flag: false becomes true, then false again. A failed request must not go through
// that fallback.
void TestUserProfileActions::muteReplyWithoutAFlagFlips()
{
    const QString chat = m_env.account().server().backend().addPrivateChat(m_env.account().uuid(), m_bob);
    m_env.account().server()->override("POST", u"/chat/:id/mute-chat"_s, ServerReply::ok(Json::object()));
    UserProfilePage *page = open(m_bob, chat);
    QCoro::waitFor(page->runToggleMute());
    QVERIFY(page->isMuted());
    QCoro::waitFor(page->runToggleMute());
    QVERIFY(!page->isMuted());
    // A refusal keeps the flag and says why.
    m_env.account().server()->override("POST", u"/chat/:id/mute-chat"_s,
                                       ServerReply::failure(400, 400, u"Not now"_s));
    QCoro::waitFor(page->runToggleMute());
    QVERIFY(!page->isMuted());
    QVERIFY(waitSnack(nimbrel::tr(u"ch_set_failed_reason"_s, {{u"reason", u"Not now"_s}})));
}

// --- friendship ---------------------------------------------------------------------------------

void TestUserProfileActions::addFriendOutcomes_data()
{
    // The status in the server's reply decides the outcome: "added" makes bob a contact at once,
    // "requested" leaves a request pending. In neither row are both flags set.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("contact");
    QTest::addColumn<bool>("pending");
    QTest::newRow("added") << u"added"_s << true << false;
    QTest::newRow("requested") << u"requested"_s << false << true;
}

void TestUserProfileActions::addFriendOutcomes()
{
    QFETCH(QString, status);
    QFETCH(bool, contact);
    QFETCH(bool, pending);
    // Fixing the reply lets each row pick its status without arranging the server's own data for
    // it.
    m_env.account().server()->override("POST", u"/contact/add"_s, ServerReply::ok({{"status", status}}));
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    drainEvents();
    page->findChild<QPushButton *>(u"userProfileAddFriend"_s)->click();
    AddFriendDialog *dialog = nullptr;
    // The assignment inside the condition is intended: it keeps the dialog for the lines below as
    // soon as the search finds one.
    QVERIFY(TestServer::waitUntil([&] { return (dialog = m_env.window().findChild<AddFriendDialog *>()); },
                                  kUserProfileActionsWait));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(TestServer::waitUntil(
        [&] { return page->isContact() == contact && page->isRequestPending() == pending; },
        kUserProfileActionsWait));
    // The request names bob by the id from his record, not by the one the page was opened with.
    QCOMPARE(requests("POST", u"/contact/add"_s).constFirst().json->value("user_id", ""),
             m_bobId.toStdString());
    drainEvents();
    // Looked up again instead of kept from before the click, because becoming a contact removes
    // the button and an old pointer could then dangle.
    QPushButton *button = page->findChild<QPushButton *>(u"userProfileAddFriend"_s);
    if (contact) {
        QVERIFY(!button);
    } else {
        QVERIFY(button);
        QCOMPARE(button->text(), nimbrel::tr(u"ct_request_pending"_s));
    }
}

// Checks that a failed removal leaves both the page's flag and the menu entry as they were, so the
// user can try again.
void TestUserProfileActions::refusedContactRemovalKeepsTheContact()
{
    m_env.account().server().backend().contacts().befriend(m_env.account().uuid(), m_bob);
    // befriend() changes the server's data alone; the client's contact list has to be loaded again
    // before the page can treat bob as a contact.
    QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
    m_env.account().server()->override("DELETE", u"/contact/:id"_s, ServerReply::failure(500, 500, u"No"_s));
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    QVERIFY(page->isContact());
    page->toggleContact();
    QWidget *dialog = nullptr;
    QVERIFY(TestServer::waitUntil(
        [&] { return (dialog = m_env.window().findChild<QWidget *>(u"removeContactDialog"_s)); },
        kUserProfileActionsWait));
    dialog->findChild<QPushButton *>(u"removeContactAccept"_s)->click();
    QVERIFY(waitSnack(nimbrel::tr(u"ch_remove_failed_retry"_s)));
    // A count of one also shows that the failed DELETE had not been repeated by the time the
    // message appeared.
    QCOMPARE(requests("DELETE", u"/contact/%1"_s.arg(m_bobId)).size(), 1);
    QVERIFY(page->isContact());
    page->showMoreOptions();
    ProfileActionSheet *more = sheet();
    QVERIFY(more);
    QCOMPARE(more->options().items.constFirst().title, nimbrel::tr(u"ch_remove_from_contacts"_s));
}

void TestUserProfileActions::moreOptionsEntries_data()
{
    QTest::addColumn<bool>("contact");
    QTest::addColumn<QString>("first");
    QTest::newRow("a contact") << true << u"ch_remove_from_contacts"_s;
    QTest::newRow("a stranger") << false << u"ch_add_to_contacts"_s;
}

// Fixes the number, order and wording of the menu entries. The first one depends on whether bob is
// a contact, the other three do not.
void TestUserProfileActions::moreOptionsEntries()
{
    QFETCH(bool, contact);
    QFETCH(QString, first);
    if (contact) {
        m_env.account().server().backend().contacts().befriend(m_env.account().uuid(), m_bob);
        QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
    }
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    page->findChild<QToolButton *>(u"userProfileMore"_s)->click();
    ProfileActionSheet *more = sheet();
    QVERIFY(more);
    const QList<ProfileSheetItem> &items = more->options().items;
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).title, nimbrel::tr(first));
    // Removing a contact is marked destructive, adding one is not, so the expected flag equals the
    // contact column.
    QCOMPARE(items.at(0).isDestructive, contact);
    QCOMPARE(items.at(1).title, nimbrel::tr(u"ch_share_contact"_s));
    QCOMPARE(items.at(2).title, nimbrel::tr(u"ch_search_messages"_s));
    QCOMPARE(items.at(3).title, nimbrel::tr(u"ch_clear_chat_history"_s));
    QVERIFY(items.at(3).isDestructive);
    // An entry closes the sheet before it acts: "clear" opens its own confirmation.
    more->entries().at(3)->click();
    drainEvents();
    // After the events have run, the old sheet has either lost its route or is on its way out;
    // both count as closed.
    QVERIFY(ModalRoute::of(more) == nullptr || ModalRoute::of(more)->isClosing());
    // sheet() skips the closing menu, so what it returns here is the confirmation.
    ProfileActionSheet *confirm = sheet();
    QVERIFY(confirm);
    QCOMPARE(confirm->options().title, nimbrel::tr(u"ch_clear_chat_with_confirm"_s, {{u"name", u"Bob"_s}}));
}

// --- block --------------------------------------------------------------------------------------

void TestUserProfileActions::blockOutcomes_data()
{
    // Two actions times four kinds of reply. The blocked column is the state afterwards, which
    // changes only on an accepted reply: a refused block stays false, a refused unblock stays
    // true. An empty text means that some message must appear, whatever it says.
    QTest::addColumn<bool>("block");
    QTest::addColumn<int>("reply"); // 0 accepted, 1 refused with a message, 2 refused without, 3 dropped
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("text"); // a key, or the server's message
    QTest::newRow("block") << true << 0 << true << u"ch_user_blocked"_s;
    QTest::newRow("block refused") << true << 1 << false << u"Too many"_s;
    QTest::newRow("block refused, no message") << true << 2 << false << u"ch_block_failed_retry"_s;
    QTest::newRow("block, connection lost") << true << 3 << false << QString();
    QTest::newRow("unblock") << false << 0 << false << u"ch_user_unblocked"_s;
    QTest::newRow("unblock refused") << false << 1 << true << u"Too many"_s;
    QTest::newRow("unblock refused, no message") << false << 2 << true << u"ch_unblock_failed_retry"_s;
    QTest::newRow("unblock, connection lost") << false << 3 << true << QString();
}

void TestUserProfileActions::blockOutcomes()
{
    QFETCH(bool, block);
    QFETCH(int, reply);
    QFETCH(bool, blocked);
    QFETCH(QString, text);
    server::Backend &backend = m_env.account().server().backend();
    // Unblocking needs a block to undo, and it is put in place before the page opens so that the
    // page loads it.
    if (!block) {
        server::BlockList::of(backend).block(m_env.account().uuid(), m_bob);
    }
    const QByteArray method = block ? "POST" : "DELETE";
    // Overrides take the route pattern with ":id", whereas the recorded request further down is
    // looked up by its real path with bob's id in it.
    const QString route = block ? u"/user/blocked"_s : u"/user/blocked/:id"_s;
    if (reply == 1) {
        m_env.account().server()->override(method, route, ServerReply::failure(429, 429, u"Too many"_s));
    } else if (reply == 2) {
        m_env.account().server()->override(method, route, ServerReply::failure(400, 400, QString()));
    } else if (reply == 3) {
        m_env.account().server()->override(method, route, ServerReply::drop());
    }
    UserProfilePage *page = open(m_bob);
    // Waits for the starting state, which is the opposite of the action. For an unblock, the page
    // must first have learnt that bob is blocked, or the cell would open the wrong confirmation.
    QVERIFY(TestServer::waitUntil([&] { return page->isBlocked() != block; }, kUserProfileActionsWait));
    QVERIFY(waitLoaded(page));
    drainEvents();
    // The cell opens the confirmation; its destructive entry sends.
    QTest::mouseClick(page->findChild<ProfileCell *>(u"userProfileBlock"_s), Qt::LeftButton);
    ProfileActionSheet *confirm = sheet();
    QVERIFY(confirm);
    QCOMPARE(confirm->options().title,
             nimbrel::tr(block ? u"ch_block_user_confirm"_s : u"ch_unblock_user_confirm"_s,
                         {{u"name", u"Bob"_s}}));
    confirm->entries().constFirst()->click();
    // Makes sure that the request went out before any message is judged.
    QVERIFY(m_env.account().server().waitForRequests(method, block ? u"/user/blocked"_s
                                                                   : u"/user/blocked/%1"_s.arg(m_bob)));
    if (text.isEmpty()) {
        // The REST client's own text for a lost connection.
        QVERIFY(TestServer::waitUntil(
            [&] {
                // Same polling as waitSnack(), but accepting whatever text turns up.
                m_env.account().clock().advance(100ms);
                return !snack().isEmpty();
            },
            kUserProfileActionsWait));
    } else {
        // Translation keys in the table contain an underscore and the server's own messages do
        // not: "ch_user_blocked" is translated, "Too many" is compared as it stands. A new row has
        // to keep to that.
        QVERIFY(waitSnack(text.contains(u'_') ? nimbrel::tr(text) : text));
    }
    QCOMPARE(page->isBlocked(), blocked);
    // The server's list must agree with the page. An accepted block gives true; a refused unblock
    // has block false, so the expected value is !false, and bob is still on the list.
    QCOMPARE(server::BlockList::of(backend).blockedBy(m_env.account().uuid()).contains(m_bob),
             reply == 0 ? block : !block);
    drainEvents();
    // The cell offers the opposite of the current state, so it reads "unblock" when bob is
    // blocked.
    QCOMPARE(page->findChild<ProfileCell *>(u"userProfileBlock"_s)->shownTitle(),
             nimbrel::tr(blocked ? u"unblock"_s : u"block_user"_s));
}

// --- sharing ------------------------------------------------------------------------------------

void TestUserProfileActions::contactText_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("bio");
    QTest::addColumn<QString>("text");
    // The rows fit one pattern: name, line break, "@" and username if there is one, line break,
    // bio, with the outer white space then trimmed. That is why a missing username leaves an empty
    // line before the bio, a missing bio leaves no trailing line break, and the spaced bio keeps
    // its leading spaces but loses its trailing ones.
    QTest::newRow("everything") << u"bobm"_s << u"Bikes."_s << u"Bob Martin\n@bobm\nBikes."_s;
    QTest::newRow("no username, a bio") << QString() << u"Bikes."_s << u"Bob Martin\n\nBikes."_s;
    QTest::newRow("a username, no bio") << u"bobm"_s << QString() << u"Bob Martin\n@bobm"_s;
    QTest::newRow("the name alone") << QString() << QString() << u"Bob Martin"_s;
    QTest::newRow("a bio with spaces around") << QString() << u"  Bikes.  "_s << u"Bob Martin\n\n  Bikes."_s;
}

void TestUserProfileActions::contactText()
{
    QFETCH(QString, username);
    QFETCH(QString, bio);
    QFETCH(QString, text);
    // Points at the server's own record, so the edits have to be made before the page opens and
    // loads it.
    server::Backend::User *bob = m_env.account().server().backend().findUser(m_bob);
    bob->username = username;
    bob->bio = bio;
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    QCOMPARE(page->contactText(), text);
}

void TestUserProfileActions::shareSheetCopies()
{
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    page->shareContact();
    drainEvents();
    auto *share = m_env.window().findChild<ShareContactSheet *>();
    QVERIFY(share);
    QCOMPARE(share->findChild<QLabel *>(u"shareContactUsername"_s)->text(), u"@bobm"_s);
    share->copyButton()->click();
    // The sheet starts to close within the click itself; no events are processed in between.
    QVERIFY(ModalRoute::of(share)->isClosing());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Bob Martin\n@bobm\nBikes and bread."_s);
    // Only the end is compared, which leaves room for a prefix in front of the message.
    QVERIFY(TestServer::waitUntil([&] { return snack().endsWith(nimbrel::tr(u"ch_contact_info_copied"_s)); },
                                  kUserProfileActionsWait));
}

// Sends bob's card to carol and checks the whole exchange: the conversation with carol is created
// or found first, because the message needs its id.
void TestUserProfileActions::contactCardRequestsInOrder()
{
    server::Backend &backend = m_env.account().server().backend();
    // The emoji and the colour are set here since init() leaves them alone, and the card should be
    // seen to carry real values for them.
    backend.findUser(m_bob)->emojiAvatar = u"🚲"_s;
    backend.findUser(m_bob)->nicknameColor = u"bg:3"_s;
    backend.contacts().befriend(m_env.account().uuid(), m_carol);
    QCoro::waitFor(m_env.account().container().read(contactListProvider).forceRefresh());
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    m_env.account().server()->clearRequests();

    page->sendContactCard();
    drainEvents();
    auto *picker = m_env.window().findChild<FriendSelectorSheet *>();
    QVERIFY(picker);
    // Carol is the only contact, so there is one row and picking row 0 means picking her.
    QCOMPARE(picker->model()->rowCount(), 1);
    picker->pick(0);
    QVERIFY(ModalRoute::of(picker)->isClosing());
    QVERIFY(m_env.account().server().waitForRequests("POST", u"/message/send"_s));
    QVERIFY(waitSnack(u"✓  "_s +
                      nimbrel::tr(u"ch_card_sent"_s, {{u"name", u"Bob Martin"_s}, {u"friend", u"Carol"_s}})));

    const QList<ServerRequest> all = m_env.account().server()->requests();
    // Other requests, such as reloads, may fall between the two that matter, so only the POST
    // requests are kept, in the order they arrived.
    QList<ServerRequest> posts;
    for (const ServerRequest &r : all) {
        if (r.method == "POST") {
            posts << r;
        }
    }
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.at(0).path, u"/chat/create"_s);
    QCOMPARE(*posts.at(0).json, (Json{{"type", 1}, {"member_ids", Json::array({m_carol.toStdString()})}}));
    QCOMPARE(posts.at(1).path, u"/message/send"_s);
    const Json &body = *posts.at(1).json;
    QCOMPARE(body.size(), std::size_t(3)); // no client id
    QCOMPARE(body.value("type", 0), 10);
    const std::string chatId = body.value("chat_id", "");
    QVERIFY(backend.chat(QString::fromStdString(chatId)));
    // The avatar is taken from the page's own card, which ties the sent value to contactCard();
    // the other fields are written out. The comparison covers the complete object, so an
    // additional key in the card would fail it.
    const Json expected = {{"user_id", m_bobId.toStdString()},
                           {"nickname", "Bob Martin"},
                           {"username", "bobm"},
                           {"avatar", page->contactCard().value("avatar", "")},
                           {"bio", "Bikes and bread."},
                           {"nickname_color", "bg:3"},
                           {"emoji_avatar", "🚲"}};
    QCOMPARE(body.at("content"), (Json{{"contact", expected}}));
}

// A card keeps its seven keys even when the profile has gaps. The five optional ones become empty
// strings and are neither left out nor null, so a reader of the card can rely on their type.
void TestUserProfileActions::contactCardEmptyValues()
{
    server::Backend::User *bob = m_env.account().server().backend().findUser(m_bob);
    bob->bio.clear();
    bob->username.clear();
    bob->avatar.clear();
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    const Json card = page->contactCard();
    QCOMPARE(card.size(), std::size_t(7));
    for (const char *key : {"username", "avatar", "bio", "nickname_color", "emoji_avatar"}) {
        QVERIFY2(card.at(key).is_string() && card.at(key).get<std::string>().empty(), key);
    }
}

// --- clearing the history -----------------------------------------------------------------------

void TestUserProfileActions::clearHistoryDeletesOnlyThatConversation()
{
    server::Backend &backend = m_env.account().server().backend();
    const QString withBob = backend.addPrivateChat(m_env.account().uuid(), m_bob);
    const QString withCarol = backend.addPrivateChat(m_env.account().uuid(), m_carol);
    // The server's messages and the local ones below are set up separately. One of the two here
    // holds a link, so the page's link count should be 1 before clearing and 0 after.
    backend.addMessage(withBob, m_bob, 1, {{"text", "old news"}}, nimbrel::clock().now());
    backend.addMessage(withBob, m_bob, 1, {{"text", "see https://nimbrel.test/a"}}, nimbrel::clock().now());
    QCoro::waitFor(storage::localDb()->writeTxn([&](storage::WriteTxn &txn) {
        txn.messageModels().put(storedMessage(u"b1"_s, withBob));
        txn.messageModels().put(storedMessage(u"b2"_s, withBob));
        txn.messageModels().put(storedMessage(u"c1"_s, withCarol));
    }));
    UserProfilePage *page = open(m_bob, withBob);
    QVERIFY(waitLoaded(page));
    m_env.account().clock().advance(1s); // the counts are asked for after the page's first frames
    // Gives -1 until the counts have arrived, so that "not loaded yet" cannot be mistaken for the
    // 0 expected after clearing.
    const auto links = [page] { return page->mediaCounts() ? page->mediaCounts()->link : -1; };
    QVERIFY(TestServer::waitUntil([&] { return links() == 1; }, kUserProfileActionsWait));
    // Taken before the action; a larger number later proves that the list was loaded again.
    const int listLoads = requests("GET", u"/chat/list"_s).size();

    QCoro::waitFor(page->clearChatHistory());
    QCOMPARE(requests("POST", u"/chat/%1/clear"_s.arg(withBob)).size(), 1);
    QList<QString> left;
    for (const storage::MessageModel &m : m_env.account().storedMessages()) {
        left << m.id;
    }
    QCOMPARE(left, QList<QString>{u"c1"_s});
    QVERIFY(waitSnack(nimbrel::tr(u"ch_chat_history_cleared"_s)));
    QVERIFY(TestServer::waitUntil([&] { return requests("GET", u"/chat/list"_s).size() > listLoads; },
                                  kUserProfileActionsWait));
    // The conversation's row no longer shows the cleared message.
    const auto rowOf = [&](const QString &chatId) -> std::optional<ChatItem> {
        const ChatListState &chats = providerContainer().read(chatListProvider).state();
        // The row may be in either list depending on whether the conversation is pinned, so both
        // are searched.
        for (const QList<ChatItem> *rows : {&chats.pinnedChats, &chats.regularChats}) {
            for (const ChatItem &row : *rows) {
                if (row.id == chatId) {
                    return row;
                }
            }
        }
        return std::nullopt;
    };
    QVERIFY(TestServer::waitUntil(
        [&] {
            const std::optional<ChatItem> row = rowOf(withBob);
            // A missing last message and an empty one both count as cleared, but the row itself
            // must still be there.
            return row && row->lastMessage.value_or(QString()).isEmpty();
        },
        kUserProfileActionsWait));
    // And the shared link with it, in the page's counts.
    QVERIFY(TestServer::waitUntil([&] { return links() == 0; }, kUserProfileActionsWait));
    // Hidden from alice only.
    const QString me = m_env.account().uuid();
    // The server keeps the messages and marks them hidden for the person who cleared, so bob's
    // view must stay untouched.
    for (const server::Backend::Message &m : backend.chat(withBob)->messages) {
        QVERIFY(m.hiddenFor.contains(me));
        QVERIFY(!m.hiddenFor.contains(m_bob));
    }
}

void TestUserProfileActions::clearHistoryRefusedCreateShowsNothing()
{
    // The page knows no conversation here and has to ask for one before clearing. With that
    // refused there is nothing to clear, and the action ends silently.
    m_env.account().server()->override("POST", u"/chat/create"_s, ServerReply::failure(403, 403, u"No"_s));
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    QCoro::waitFor(page->clearChatHistory());
    // Something that must not happen cannot be polled for, so a late snack bar or request is given
    // a moment to show up.
    QTest::qWait(100);
    QVERIFY(snack().isEmpty());
    QVERIFY(requests("POST", u"/chat/:id/clear"_s).isEmpty());
    // There is no conversation id to build an exact path from, so the real paths are checked by
    // their ending.
    for (const ServerRequest &r : m_env.account().server()->requests()) {
        QVERIFY(!r.path.endsWith(u"/clear"_s));
    }
}

// The server clears the history but the local deletion fails. The user is told to retry, the local
// message stays, and the chat list is still reloaded.
void TestUserProfileActions::clearHistoryFailedDeletion()
{
    server::Backend &backend = m_env.account().server().backend();
    const QString withBob = backend.addPrivateChat(m_env.account().uuid(), m_bob);
    QCoro::waitFor(storage::localDb()->writeTxn(
        [&](storage::WriteTxn &txn) { txn.messageModels().put(storedMessage(u"b1"_s, withBob)); }));
    UserProfilePage *page = open(m_bob);
    QVERIFY(waitLoaded(page));
    const int listLoads = requests("GET", u"/chat/list"_s).size();
    // The disk is full just for the clearing. It is freed before the first check, so a failing
    // check cannot leave it full.
    m_disk->setFull(true);
    QCoro::waitFor(page->clearChatHistory());
    m_disk->setFull(false);
    QVERIFY(waitSnack(nimbrel::tr(u"ch_clear_failed_retry"_s)));
    QCOMPARE(m_env.account().storedMessages().size(), 1);
    // The server cleared it, so the list is asked for again all the same.
    QVERIFY(TestServer::waitUntil([&] { return requests("GET", u"/chat/list"_s).size() > listLoads; },
                                  kUserProfileActionsWait));
}

void TestUserProfileActions::searchOpensTheUserVariant()
{
    UserProfilePage *page = open(m_bob);
    page->searchMessages();
    drainEvents();
    // qobject_cast gives null for any other page type, so this also checks which page was pushed.
    auto *search = qobject_cast<SearchMessagesPage *>(m_env.navigator().topPage());
    QVERIFY(search);
}

// --- report -------------------------------------------------------------------------------------

void TestUserProfileActions::reportWithoutReason()
{
    // Without a chosen reason the button still responds, but with a hint instead of a request, and
    // the form does not get stuck in its submitting state.
    ReportPage *page = showReport();
    page->submitButton()->click();
    QVERIFY(waitSnack(nimbrel::tr(u"ch_report_select_reason_tip"_s)));
    QVERIFY(requests("POST", u"/report"_s).isEmpty());
    QVERIFY(!page->isSubmitting());
}

void TestUserProfileActions::reportSendsTrimmedDescription()
{
    ReportPage *page = showReport();
    page->reasonRows().at(0)->click();
    page->reasonRows().at(4)->click(); // the last tapped reason counts
    QCOMPARE(page->selectedReason(), std::optional<QString>(u"harassment"_s));
    QVERIFY(page->reasonRows().at(4)->isChecked());
    QVERIFY(!page->reasonRows().at(0)->isChecked());
    // White space and line breaks around the text are dropped, while the space between the two
    // words stays.
    page->descriptionField()->setPlainText(u"  \n kept inside  \n "_s);
    QCoro::waitFor(page->submit());
    const QList<ServerRequest> sent = requests("POST", u"/report"_s);
    QCOMPARE(sent.size(), 1);
    // The raw body is examined next as well: after the opening brace and quote, index 2 is where
    // the name of the first key starts.
    QCOMPARE(*sent.constFirst().json, (Json{{"target_id", m_bob.toStdString()},
                                            {"target_type", "user"},
                                            {"reason", "harassment"},
                                            {"description", "kept inside"}}));
    // Key order as the server expects it.
    QCOMPARE(QString::fromUtf8(sent.constFirst().body).indexOf(u"target_id"_s), 2);
    const auto &reports = server::ReportDesk::of(m_env.account().server().backend()).reports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.constFirst().reporter, m_env.account().uuid());
}

void TestUserProfileActions::reportDoubleSubmitSendsOnce()
{
    // The reply is held back, so the first submission is still under way when the later attempts
    // come.
    m_env.account().server()->override("POST", u"/report"_s, ServerReply::hang(), 1);
    ReportPage *page = showReport();
    page->selectReason(u"spam"_s);
    page->submitButton()->click();
    QVERIFY(page->isSubmitting());
    QVERIFY(!page->submitButton()->isEnabled());
    // A disabled button ignores click(), so this tap tests the button. The direct submit() call
    // that follows tests the guard in the page, which has to return at once and not wait for the
    // held reply.
    page->submitButton()->click();
    QCoro::waitFor(page->submit());
    QVERIFY(m_env.account().server().waitForHanging());
    // Leaves time for a second request to arrive, should one have been sent, before counting.
    QTest::qWait(50);
    QCOMPARE(requests("POST", u"/report"_s).size(), 1);
    // Lets the held request end before the environment is torn down.
    m_env.account().server()->releaseHanging();
}

void TestUserProfileActions::reportPasteIsCutAt500()
{
    ReportPage *page = showReport();
    // Inserts 600 characters in one go, as a paste would, so the limit has to act on the result
    // and not on single keystrokes.
    page->descriptionField()->insertPlainText(QString(600, u'a'));
    QCOMPARE(page->descriptionField()->toPlainText().size(), 500);
    QCOMPARE(page->counter()->text(), u"500/500"_s);
    // An emoji counts as two units and is never split.
    page->descriptionField()->setPlainText(QString(499, u'a') + u"😀"_s);
    // 499 letters plus the emoji's two units make 501, one too many. Cutting at 500 would leave
    // half a surrogate pair, so the whole emoji goes and 499 remain.
    QCOMPARE(page->descriptionField()->toPlainText(), QString(499, u'a'));
    QCOMPARE(page->counter()->text(), u"499/500"_s);
}

// After a refusal the page stays on top with its reason and text, and the button works again, so
// the user can correct or resend the report without typing it anew.
void TestUserProfileActions::reportRefusalKeepsTheForm()
{
    m_env.account().server()->override("POST", u"/report"_s,
                                       ServerReply::failure(400, 400, u"Reported already"_s));
    Navigator *navigator = nullptr;
    ReportPage *page = showReport(&navigator);
    page->selectReason(u"fake"_s);
    page->descriptionField()->setPlainText(u"why"_s);
    QCoro::waitFor(page->submit());
    QVERIFY(waitSnack(u"Reported already"_s));
    QCOMPARE(navigator->topPage(), page);
    QCOMPARE(page->selectedReason(), std::optional<QString>(u"fake"_s));
    QCOMPARE(page->descriptionField()->toPlainText(), u"why"_s);
    QVERIFY(page->submitButton()->isEnabled());
    QVERIFY(!page->isSubmitting());
}

void TestUserProfileActions::reportSuccessPopsThenTells()
{
    Navigator *navigator = nullptr;
    // A successful report pops the page, which may delete it while the test still refers to it;
    // QPointer then becomes null instead of dangling.
    QPointer<ReportPage> page = showReport(&navigator);
    page->selectReason(u"other"_s);
    QCoro::waitFor(page->submit());
    QVERIFY(navigator->topPage() != page.data());
    // The message is looked for in the window, so it has to be shown outside the page that was
    // just left.
    QVERIFY(waitSnack(nimbrel::tr(u"ch_report_submitted"_s)));
}

void TestUserProfileActions::reportServerChecksTheReport_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("kept");
    // The page reports bob's id in each row, so only the type "user" can match something that
    // exists, and then only with a reason the server knows.
    QTest::newRow("a user") << u"user"_s << u"spam"_s << true;
    // A reported conversation must exist: a user's id names none.
    QTest::newRow("a channel that is not there") << u"channel"_s << u"copyright"_s << false;
    QTest::newRow("a group") << u"group"_s << u"spam"_s << false;
    QTest::newRow("an unknown reason") << u"user"_s << u"boring"_s << false;
}

void TestUserProfileActions::reportServerChecksTheReport()
{
    QFETCH(QString, type);
    QFETCH(QString, reason);
    QFETCH(bool, kept);
    // Shown directly instead of through showReport(), because that helper fixes the type to "user"
    // and these rows vary it.
    ReportPage *page = new ReportPage(m_bob, type, u"Bob"_s);
    m_env.show(page, QSize(420, 800));
    page->selectReason(reason);
    QCoro::waitFor(page->submit());
    // Counts what the server actually kept. A rejected report must leave no entry, and the page
    // must then show some message.
    QCOMPARE(server::ReportDesk::of(m_env.account().server().backend()).reports().size(), kept ? 1 : 0);
    if (!kept) {
        QVERIFY(TestServer::waitUntil([&] { return !snack().isEmpty(); }, kUserProfileActionsWait));
    }
}

// --- screenshots --------------------------------------------------------------------------------

void TestUserProfileActions::screenshots()
{
    m_env.account().server().backend().findUser(m_bob)->emojiAvatar = u"🚲"_s;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        // Moves the manual clock and real time on before the picture is taken, so that opening
        // sheets have settled.
        const auto shoot = [&](const QString &name) {
            m_env.account().clock().advance(1s);
            QTest::qWait(350);
            drainEvents();
            // Inside the lambda a failed QVERIFY leaves only the lambda: the test is marked as
            // failed, but the remaining pictures are still taken.
            QVERIFY(saveScreenshot(m_env.window(), name + suffix));
        };
        UserProfilePage *page = open(m_bob);
        QVERIFY(waitLoaded(page));
        page->showMoreOptions();
        shoot(u"user_profile_more_options"_s);
        // The page is opened anew for each picture, so that each sheet is opened from a freshly
        // loaded profile.
        page = open(m_bob);
        QVERIFY(waitLoaded(page));
        page->shareContact();
        shoot(u"user_profile_share"_s);
        page = open(m_bob);
        QVERIFY(waitLoaded(page));
        page->showBlockDialog();
        shoot(u"user_profile_block_confirm"_s);
        ReportPage *report = showReport();
        report->selectReason(u"harassment"_s);
        report->descriptionField()->setPlainText(u"Keeps sending me the same link."_s);
        shoot(u"user_profile_report"_s);
    }
}

// Q_OBJECT is used in a .cpp file here, so the .moc include below has to stay, or the class lacks
// its meta-object at link time.
NIMBREL_TEST_MAIN(TestUserProfileActions)
#include "tst_user_profile_actions.moc"
