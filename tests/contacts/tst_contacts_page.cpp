/*
 * Shows a contacts page in a test window against a local server and checks what its controls,
 * index bar, empty states and timers do. Every test gets a fresh signed-in environment from init,
 * usually adds friends directly in the server's backend, opens the page with openPage and waits
 * until the expected contacts are listed. It then acts on real widgets and compares three places:
 * the page, the providers in the account's container, and the server's own records. Time-dependent
 * behaviour runs on a manual clock, so a test moves it to the exact moment it wants to look at.
 */
#include "contacts/contacts_screen_env.h"
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/services/api/auth_service.h>
#include <core/theme/theme_service.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/contacts/pages/contacts_page.h>
#include <features/contacts/pages/friend_requests_page.h>
#include <features/contacts/providers/friend_request_provider.h>
#include <features/contacts/widgets/alphabet_index_bar.h>
#include <features/contacts/widgets/contact_list_view.h>
#include <routes/app_routes.h>
#include <shared/navigation/desktop_state.h>
#include <support/server/demo_data.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Small on purpose for the jump test, which needs most of its 104 contacts to lie outside the
// viewport.
constexpr QSize kContactsPageWindowSize(400, 640);
constexpr auto kContactsPageWait = 5s;

// Takes the first argument of each recorded emission in order, so one comparison catches a wrong
// letter, a wrong order and a repeated signal alike. The spied signal must have a QChar as its
// first argument.
QList<QChar> charsOf(const QSignalSpy &spy)
{
    QList<QChar> out;
    for (const QList<QVariant> &call : spy) {
        out.append(call.at(0).value<QChar>());
    }
    return out;
}

// Delivers the event synchronously, so its effects can be checked on the next line. The buttons
// argument is the state after the event: the left button for a press or a move while dragging,
// none for the release.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The contacts screen offscreen against the local server, in both of its forms.
class TestContactsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlsLeadToPanelsOrPages_data();
    void controlsLeadToPanelsOrPages();
    void aContactTapCreatesTheConversationOnceAndReusesIt();
    void aFailedCreationKeepsTheSelection();
    void loadsNothingWhileSignedOut();
    void badgeFollowsTheUnreadCount_data();
    void badgeFollowsTheUnreadCount();
    void emptyStatesAndTheIndexBar_data();
    void emptyStatesAndTheIndexBar();
    void indexBarDragSelectsEachLetterOnce();
    void indexBarTapShowsTheLetterForHalfASecond();
    void jumpsOnlyToBuiltSections();
    void lastSeenTextsRenewEveryMinuteOnlyWhileShown();
    void screenshots();

private:
    QString addFriend(const QString &username, const QString &nickname, const QString &bio = {});
    void openPage(Presentation presentation);
    bool waitForContacts(int count);
    QWidget *row(const QString &name) const;
    void click(QWidget *widget, QPoint at = {});
    std::optional<QString> privateChatWith(const QString &uuid);

    SignedInAccount &account() { return m_env.account(); }

    // One object for all tests: init starts it and cleanup resets it, so no contacts, providers or
    // requests carry over from one test to the next.
    ContactsScreenEnv m_env;
    // Borrowed from the environment and valid only between openPage and cleanup.
    ContactsPage *m_page = nullptr;
};

void TestContactsPage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
}

void TestContactsPage::cleanup()
{
    // Cleared first, so that the pointer does not outlive the environment that shows the page.
    m_page = nullptr;
    m_env.reset();
}

// Creates a user and befriends it with the signed-in account directly in the backend, without any
// request from the page. Tests call it before openPage, so the first load already brings the
// contact. The result is the uuid; the names of contact rows need the user's id instead, which
// backend().user(uuid)->id gives.
QString TestContactsPage::addFriend(const QString &username, const QString &nickname, const QString &bio)
{
    server::Backend &backend = account().server().backend();
    const auto added = backend.addUser({username, u"secret1"_s, nickname, {}, bio, {}});
    // Throws if addUser returned anything other than a uuid, so a user that could not be created
    // never gets as far as befriend.
    const QString uuid = std::get<QString>(added);
    backend.contacts().befriend(account().uuid(), uuid);
    return uuid;
}

void TestContactsPage::openPage(Presentation presentation)
{
    m_page = m_env.show(new ContactsPage(presentation), kContactsPageWindowSize);
}

// Adds up the contacts of all sections, so the grouping by letter does not matter: 26 letters with
// 4 names each count as 104. The match is exact, so a surplus contact fails the wait as well. Do
// not use it with 0, which would hold even before the list has loaded.
bool TestContactsPage::waitForContacts(int count)
{
    return TestServer::waitUntil(
        [this, count] {
            int shown = 0;
            for (const ContactSection &s : m_page->sections()) {
                shown += int(s.contacts.size());
            }
            return shown == count;
        },
        kContactsPageWait);
}

// Looks only at direct children of the viewport, where the list places its row widgets, and waits
// because rows appear some time after the data. When the time runs out the result is null if there
// was no such row, or the hidden widget if it never became visible.
QWidget *TestContactsPage::row(const QString &name) const
{
    QWidget *found = nullptr;
    TestServer::waitUntil(
        [&] {
            found = m_page->list()->viewport()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
            return found && found->isVisible();
        },
        kContactsPageWait);
    return found;
}

// The default point is null and means the centre of the widget; an explicit (0, 0) therefore also
// clicks the centre. A missing widget is reported as a test failure here instead of being
// dereferenced.
void TestContactsPage::click(QWidget *widget, QPoint at)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Asks the server's records and not the page, so tests can tell whether a conversation was really
// created and compare its id with what the application shows. Gives nullopt as long as there is
// none, which lets it serve as a wait condition.
std::optional<QString> TestContactsPage::privateChatWith(const QString &uuid)
{
    for (const server::Backend::Chat *chat : account().server().backend().chatsOf(account().uuid())) {
        if (chat->type == server::Backend::ChatType::Private && chat->member(uuid)) {
            return chat->uuid;
        }
    }
    return std::nullopt;
}

void TestContactsPage::controlsLeadToPanelsOrPages_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("control");
    // For a panel: "panel:<type>:<id>"; for the selection: "selected"; for a page: "page:<location>"
    // ({bob} and {chat} stand for Bob's uuid and the conversation's id).
    QTest::addColumn<QString>("outcome");

    QTest::newRow("desktop: add button opens the search panel")
        << true << u"add"_s << u"panel:searchUsers:search_users"_s;
    QTest::newRow("desktop: new friends opens the requests panel")
        << true << u"friends"_s << u"panel:friendRequests:friend_requests"_s;
    QTest::newRow("desktop: a contact is selected in the home") << true << u"contact"_s << u"selected"_s;
    // The avatar is the one control that behaves the same in both forms: even on the desktop it
    // leaves for a page and not for the panel.
    QTest::newRow("desktop: an avatar still opens the profile page")
        << true << u"avatar"_s << u"page:/user/{bob}?name=Bob+Martin"_s;
    QTest::newRow("page: add button pushes the search") << false << u"add"_s << u"page:/search-users"_s;
    // Unlike the other page outcomes, this one is checked by the class of the top page and not by
    // a location.
    QTest::newRow("page: new friends pushes the requests page") << false << u"friends"_s << u"requests"_s;
    // The space in the name is expected as a plus sign in the query. The conversation does not
    // exist yet when the row is tapped, so its id is filled in later.
    QTest::newRow("page: a contact opens its conversation")
        << false << u"contact"_s << u"page:/chat/{chat}?name=Bob+Martin&type=private"_s;
    QTest::newRow("page: an avatar opens the profile")
        << false << u"avatar"_s << u"page:/user/{bob}?name=Bob+Martin"_s;
}

void TestContactsPage::controlsLeadToPanelsOrPages()
{
    QFETCH(bool, embedded);
    QFETCH(QString, control);
    QFETCH(QString, outcome);

    const QString bob = addFriend(u"bob"_s, u"Bob Martin"_s);
    openPage(embedded ? Presentation::Embedded : Presentation::Standalone);
    QVERIFY(waitForContacts(1));
    ProviderContainer &c = account().container();
    // Kept to prove that outcomes other than a panel leave the desktop panel exactly as it was.
    const DesktopProfileInfo panelBefore = c.read(desktopProfileProvider).state();

    if (control == u"add") {
        click(m_page->findChild<QWidget *>(u"contactsAddButton"_s));
    } else if (control == u"friends") {
        click(row(u"contactsNewFriendsRow"_s));
    } else if (control == u"avatar") {
        // This point, near the left edge of the row, hits the avatar. The branch below clicks the
        // centre of the same row and so reaches the contact itself.
        click(row(u"contactRow_"_s + account().server().backend().user(bob)->id), QPoint(30, 32));
    } else {
        click(row(u"contactRow_"_s + account().server().backend().user(bob)->id));
    }

    if (outcome.startsWith(u"panel:")) {
        // For example, "panel:searchUsers:search_users" gives the type "searchUsers" and the id
        // "search_users". The panel is read without waiting, since it opens within the click, and
        // the router must not have moved.
        const QStringList parts = outcome.split(u':');
        const DesktopProfileInfo panel = c.read(desktopProfileProvider).state();
        QCOMPARE(desktopPanelTypeValueName(panel.type), parts[1]);
        QCOMPARE(panel.id, parts[2]);
        QCOMPARE(m_env.router().location(), u"/home"_s);
    } else if (outcome == u"selected") {
        // The selection can only follow once the server has created the conversation, so this one
        // needs a wait.
        QVERIFY(TestServer::waitUntil([&] { return c.read(selectedChatIdProvider).state().has_value(); },
                                      kContactsPageWait));
        const std::optional<QString> chat = privateChatWith(bob);
        QVERIFY(chat);
        QCOMPARE(c.read(selectedChatIdProvider).state(), chat);
        const std::optional<SelectedChatInfo> info = c.read(selectedChatInfoProvider).state();
        QVERIFY(info);
        // The id and the info live in two providers and must name the same conversation.
        QCOMPARE(info->chatId, *chat);
        QCOMPARE(info->name, u"Bob Martin"_s);
        QCOMPARE(info->type, ChatType::Private);
        QCOMPARE(c.read(desktopProfileProvider).state(), panelBefore);
        QCOMPARE(m_env.router().location(), u"/home"_s);
    } else if (outcome == u"requests") {
        QVERIFY(qobject_cast<FriendRequestsPage *>(m_env.navigator().topPage()));
        QCOMPARE(c.read(desktopProfileProvider).state(), panelBefore);
    } else {
        // Drops the five characters of "page:", so "page:/search-users" becomes "/search-users".
        QString location = outcome.mid(5).replace(u"{bob}"_s, bob);
        // The id exists only after the server has handled the creation; waiting for it first keeps
        // the dereference below from meeting an empty optional.
        if (location.contains(u"{chat}")) {
            QVERIFY(
                TestServer::waitUntil([&] { return privateChatWith(bob).has_value(); }, kContactsPageWait));
            location.replace(u"{chat}"_s, *privateChatWith(bob));
        }
        QVERIFY(
            TestServer::waitUntil([&] { return m_env.router().location() == location; }, kContactsPageWait));
        QCOMPARE(c.read(desktopProfileProvider).state(), panelBefore);
        // The standalone form navigates and must leave the desktop selection empty.
        QVERIFY(!c.read(selectedChatIdProvider).state());
    }
}

void TestContactsPage::aContactTapCreatesTheConversationOnceAndReusesIt()
{
    const QString bob = addFriend(u"bob"_s, u"Bob Martin"_s);
    openPage(Presentation::Standalone);
    QVERIFY(waitForContacts(1));
    const QString rowName = u"contactRow_"_s + account().server().backend().user(bob)->id;
    click(row(rowName));
    QVERIFY(TestServer::waitUntil([&] { return m_env.router().location().startsWith(u"/chat/"); },
                                  kContactsPageWait));
    const std::optional<QString> chat = privateChatWith(bob);
    QVERIFY(chat);
    // The question mark pins the end of the id, so a longer id that merely begins with this one
    // would not pass.
    QVERIFY(m_env.router().location().startsWith(u"/chat/"_s + *chat + u'?'));

    // Leaves the conversation; otherwise the next wait would be satisfied at once by the location
    // from the first tap.
    m_env.router().pop();
    click(row(rowName));
    QVERIFY(TestServer::waitUntil([&] { return m_env.router().location().startsWith(u"/chat/"); },
                                  kContactsPageWait));
    // Counts the requests of both taps together: one means that the second tap found the existing
    // conversation.
    QCOMPARE(account().server()->requestsTo("POST", u"/chat/create"_s).size(), 1);
    QCOMPARE(privateChatWith(bob), chat);
}

void TestContactsPage::aFailedCreationKeepsTheSelection()
{
    const QString bob = addFriend(u"bob"_s, u"Bob Martin"_s);
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(1));
    ProviderContainer &c = account().container();
    // An invented selection that must survive the failure. Starting with none would not show
    // whether the page clears or replaces it.
    c.read(selectedChatInfoProvider).set(SelectedChatInfo{.chatId = u"earlier"_s, .name = u"Earlier"_s});
    c.read(selectedChatIdProvider).set(u"earlier"_s);
    // The server now answers the creation with this error in place of its normal handling, so no
    // conversation comes into being either.
    account().server()->override("POST", u"/chat/create"_s,
                                 server::ServerReply::failure(500, 500, u"cannot create"_s));

    click(row(u"contactRow_"_s + account().server().backend().user(bob)->id));
    // The snack bar marks the end of the failed attempt. Checking the selection before it appears
    // would prove nothing, since the request might still be under way.
    QVERIFY(TestServer::waitUntil(
        [this] {
            SnackBarHost *bars = SnackBarHost::of(m_page);
            return bars && bars->currentOptions() &&
                   bars->currentOptions()->message == nimbrel::tr(u"ch_open_chat_failed"_s);
        },
        kContactsPageWait));
    QCOMPARE(c.read(selectedChatIdProvider).state(), std::optional<QString>(u"earlier"_s));
    QCOMPARE(c.read(selectedChatInfoProvider).state()->chatId, u"earlier"_s);
    QVERIFY(!privateChatWith(bob));
}

void TestContactsPage::loadsNothingWhileSignedOut()
{
    // Its own process state: a server, stores and a container without a session.
    cleanup();
    // The environment that init started is gone by now, so these objects do not compete with its
    // clock, container and platform. The cleanup slot runs once more after this test, so resetting
    // an environment twice has to work.
    ScopedManualClock clock;
    TestServer server;
    server->setLogging(false);
    PluginRegistry platform;
    platform.registerService(std::make_unique<RecordingPreferenceStore>());
    platform.registerService(std::make_unique<FakeCredentialStore>());
    setPlatform(&platform);
    {
        // The inner block destroys the page first and then the container, while the platform
        // services and the server they may use are still there.
        ScopedContainer container;
        // Until the attempt to restore a session has finished, the status is not final and the
        // next check could read it too early.
        QCoro::waitFor(container.read(authServiceProvider).restored());
        QCOMPARE(container.read(authServiceProvider).state().status, AuthStatus::Unauthenticated);
        ContactsPage page(Presentation::Embedded);
        page.resize(kContactsPageWindowSize);
        page.show();
        clock.advance(0ms);
        drainEvents();
        // The absence of a request cannot be awaited, so a short stretch of real time gives a
        // wrongly sent one the chance to reach the server.
        QTest::qWait(50);
        QVERIFY(server->requestsTo("GET", u"/contact/list"_s).isEmpty());
        QVERIFY(!container.read(contactListProvider).isLoaded());
    }
    drainEvents();
    // The registry is a local object, so the global pointer to it has to go before the function
    // returns.
    setPlatform(nullptr);
}

void TestContactsPage::badgeFollowsTheUnreadCount_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<QString>("badge");

    // The rows sit on both sides of the limit: 99 is the largest count shown in full, 100 the
    // first one shown as "99+".
    QTest::newRow("none: no badge") << qint64(0) << u""_s;
    QTest::newRow("99") << qint64(99) << u"99"_s;
    QTest::newRow("100 is capped") << qint64(100) << u"99+"_s;
}

void TestContactsPage::badgeFollowsTheUnreadCount()
{
    QFETCH(qint64, unread);
    QFETCH(QString, badge);
    addFriend(u"bob"_s, u"Bob Martin"_s);
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(1));
    // Taken after the contacts have arrived, so that any later increase could only come from the
    // badge.
    const int groupings = m_page->grouping().computations();
    // Sets the count straight in the provider, with no friend requests on the server behind it.
    account().container().read(friendRequestProvider).setUnread(unread);
    QWidget *friends = row(u"contactsNewFriendsRow"_s);
    QVERIFY(TestServer::waitUntil([&] { return friends->property("badgeText").toString() == badge; },
                                  kContactsPageWait));
    // The count alone changed: the sections are not computed again.
    QCOMPARE(m_page->grouping().computations(), groupings);
}

void TestContactsPage::emptyStatesAndTheIndexBar_data()
{
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");

    // Title and hint are translation keys. An empty hint means that the empty state must show
    // none, as for a search without matches.
    QTest::newRow("no contacts yet") << false << u""_s << u"no_contacts_yet"_s << u"click_to_add_friends"_s;
    QTest::newRow("no contact matches") << true << u"zzz"_s << u"no_contacts_found"_s << u""_s;
}

void TestContactsPage::emptyStatesAndTheIndexBar()
{
    QFETCH(bool, withContacts);
    QFETCH(QString, search);
    QFETCH(QString, title);
    QFETCH(QString, hint);
    if (withContacts) {
        addFriend(u"bob"_s, u"Bob Martin"_s);
    }
    openPage(Presentation::Embedded);
    // With no contacts there is no count to wait for, so the loaded flag tells an empty list from
    // one that has not arrived yet.
    QVERIFY(TestServer::waitUntil(
        [this] { return account().container().read(contactListProvider).isLoaded(); }, kContactsPageWait));
    if (withContacts) {
        QVERIFY(waitForContacts(1));
        // Makes sure that the bar was there before the search, so that its absence at the end is
        // the work of the filter.
        QVERIFY(m_page->indexBar()->isVisible());
    }
    QTest::keyClicks(m_page->searchField(), search);
    QWidget *empty = row(u"contactsEmptyState"_s);
    QVERIFY(empty);
    QCOMPARE(empty->property("title").toString(), nimbrel::tr(title));
    // An empty key is not passed to the translation; the property itself has to be empty.
    QCOMPARE(empty->property("hint").toString(), hint.isEmpty() ? QString() : nimbrel::tr(hint));
    QVERIFY(!m_page->indexBar()->isVisible());
}

void TestContactsPage::indexBarDragSelectsEachLetterOnce()
{
    for (const QString &name : {u"Ann"_s, u"Ben"_s, u"Cat"_s, u"Dan"_s}) {
        addFriend(name.toLower(), name);
    }
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(4));
    AlphabetIndexBar *bar = m_page->indexBar();
    QCOMPARE(bar->letters(), (QList<QChar>{u'A', u'B', u'C', u'D'}));
    QSignalSpy selected(bar, &AlphabetIndexBar::letterSelected);
    QSignalSpy highlighted(bar, &AlphabetIndexBar::letterHighlighted);
    QSignalSpy released(bar, &AlphabetIndexBar::released);

    const int x = bar->width() / 2;
    const QPoint start = bar->cellRect(0).center();
    sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves in steps of two pixels from the centre of the first cell to that of the third, so
    // several moves fall into the same cell. Signals sent per move instead of per change of letter
    // would show up as repeats in the lists below.
    for (int y = start.y(); y <= bar->cellRect(2).center().y(); y += 2) {
        sendMouse(bar, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
    }
    QCOMPARE(charsOf(selected), (QList<QChar>{u'A', u'B', u'C'}));
    QCOMPARE(charsOf(highlighted), (QList<QChar>{u'A', u'B', u'C'}));
    // During the drag both the bar and the page's large overlay follow the letter under the
    // pointer, and nothing counts as released yet.
    QCOMPARE(bar->currentLetter(), std::optional<QChar>(u'C'));
    QCOMPARE(m_page->overlayLetter(), std::optional<QChar>(u'C'));
    QVERIFY(released.isEmpty());

    // Letting go clears the mark and the overlay at once, without any hold time, and does not
    // select the last letter again: the count stays at three.
    sendMouse(bar, QEvent::MouseButtonRelease, bar->cellRect(2).center(), Qt::NoButton);
    QCOMPARE(released.count(), 1);
    QVERIFY(!bar->currentLetter());
    QVERIFY(!m_page->overlayLetter());
    QCOMPARE(selected.count(), 3);
}

void TestContactsPage::indexBarTapShowsTheLetterForHalfASecond()
{
    for (const QString &name : {u"Ann"_s, u"Ben"_s}) {
        addFriend(name.toLower(), name);
    }
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(2));
    AlphabetIndexBar *bar = m_page->indexBar();
    QSignalSpy selected(bar, &AlphabetIndexBar::letterSelected);
    // A press and a release without a move between them, which the bar treats as a tap: the
    // overlay outlasts the release, whereas after a drag it disappears with it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->cellRect(1).center());
    QCOMPARE(charsOf(selected), QList<QChar>{u'B'});
    QCOMPARE(m_page->overlayLetter(), std::optional<QChar>(u'B'));
    // A tap does not mark the letter in the bar.
    QVERIFY(!bar->currentLetter());
    // Checks both sides of the limit: one millisecond before the hold ends the letter still
    // stands, and the last millisecond removes it.
    account().clock().advance(AlphabetIndexBar::kTapHold - 1ms);
    QCOMPARE(m_page->overlayLetter(), std::optional<QChar>(u'B'));
    account().clock().advance(1ms);
    QVERIFY(!m_page->overlayLetter());
}

void TestContactsPage::jumpsOnlyToBuiltSections()
{
    // Four names for each of 26 letters, "Aname0" to "Zname3", make 104 contacts. That is long
    // enough for the last sections to stay unbuilt while the list is at the top.
    constexpr int kPerLetter = 4;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        for (int i = 0; i < kPerLetter; ++i) {
            const QString name = QString(QChar(letter)) + u"name"_s + QString::number(i);
            addFriend(name.toLower(), name);
        }
    }
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(26 * kPerLetter));
    ContactListView *list = m_page->list();
    QVERIFY(TestServer::waitUntil([list] { return list->isSectionBuilt(u'B'); }, kContactsPageWait));
    // Without this the jump to Z below would not be a test of an unbuilt section.
    QVERIFY(!list->isSectionBuilt(u'Z'));

    QScrollBar *scroll = list->verticalScrollBar();
    m_page->scrollToLetter(u'Z');
    // Gives a jump its full time to run; the scroll position must still be 0 because the request
    // for Z was ignored.
    account().clock().advance(ContactListView::kJumpDuration);
    QCOMPARE(scroll->value(), 0);

    m_page->scrollToLetter(u'B');
    // Stopping halfway shows that the list moves gradually; a jump that started only at the end
    // would still be at 0 here.
    account().clock().advance(ContactListView::kJumpDuration / 2);
    QVERIFY(scroll->value() > 0);
    account().clock().advance(ContactListView::kJumpDuration / 2);
    drainEvents();
    const int header = list->rows()->headerRow(u'B');
    // At the end of the jump the header of B sits exactly at the top edge, not merely somewhere in
    // view.
    QCOMPARE(list->rowRect(header).top(), 0);
}

// Follows one contact seen 30 seconds ago. After one refresh interval the age is 90 seconds, shown
// as 1 minute. During a second interval the window is hidden, so the text stays although the age
// is now 150 seconds. Showing the window again brings it to 2 minutes.
void TestContactsPage::lastSeenTextsRenewEveryMinuteOnlyWhileShown()
{
    const QString bob = addFriend(u"bob"_s, u"Bob Martin"_s);
    ManualClock &clock = account().clock();
    // Measured from the manual clock and set before the page opens, so the age is exact and part
    // of the first load.
    account().server().backend().contacts().setLastSeen(bob, clock.now().addSecs(-30));
    openPage(Presentation::Embedded);
    QVERIFY(waitForContacts(1));
    // The same widget is read throughout, so the texts have to change in place and not by
    // replacing the row.
    QWidget *bobRow = row(u"contactRow_"_s + account().server().backend().user(bob)->id);
    const auto lastSeen = [](const QString &time) {
        return nimbrel::tr(u"ch_last_seen_time"_s, {{u"time", time}});
    };
    QCOMPARE(bobRow->property("statusText").toString(), lastSeen(nimbrel::tr(u"just_now"_s)));
    QVERIFY(m_page->isMinuteTimerRunning());
    const int groupings = m_page->grouping().computations();

    clock.advance(ContactsPage::kLastSeenRefresh);
    drainEvents();
    QCOMPARE(bobRow->property("statusText").toString(),
             lastSeen(nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", 1}})));
    // Only the texts were renewed; the contacts were not grouped again.
    QCOMPARE(m_page->grouping().computations(), groupings);

    m_env.window().hide();
    QVERIFY(!m_page->isMinuteTimerRunning());
    clock.advance(ContactsPage::kLastSeenRefresh);
    drainEvents();
    QCOMPARE(bobRow->property("statusText").toString(),
             lastSeen(nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", 1}})));

    // The clock does not move here, so the new text comes from the page being shown and not from
    // the timer.
    m_env.window().show();
    QVERIFY(m_page->isMinuteTimerRunning());
    drainEvents();
    QCOMPARE(bobRow->property("statusText").toString(),
             lastSeen(nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", 2}})));
}

void TestContactsPage::screenshots()
{
    server::Backend &backend = account().server().backend();
    server::seedDemoData(backend);
    // Makes every seeded user a contact, so the pictures show a well-filled list.
    for (const server::Backend::User *user : backend.users()) {
        backend.contacts().befriend(account().uuid(), user->uuid);
    }
    const server::Backend::User *bob = backend.userByUsername(u"bob"_s);
    backend.contacts().setLastSeen(bob->uuid, account().clock().now().addSecs(-25 * 60));
    account().container().read(friendRequestProvider).setUnread(3);

    openPage(Presentation::Standalone);
    // One less than the number of users, because the signed-in account is among them but is not
    // listed as its own contact.
    QVERIFY(waitForContacts(int(backend.users().size()) - 1));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        // The tap on the index bar in the previous round may have scrolled the list; both themes
        // should be pictured from the top.
        m_page->list()->verticalScrollBar()->setValue(0);
        drainEvents();
        const QString theme = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"contacts_page_"_s + theme));
        // Taps the third letter. The overlay stays up for the screenshot because the manual clock
        // stands still until it is advanced.
        QTest::mouseClick(m_page->indexBar(), Qt::LeftButton, {}, m_page->indexBar()->cellRect(2).center());
        QVERIFY(saveScreenshot(m_env.window(), u"contacts_page_index_"_s + theme));
        // Lets the hold run out, so the overlay is gone before the first picture of the next
        // theme.
        account().clock().advance(AlphabetIndexBar::kTapHold);
    }
}

NIMBREL_TEST_MAIN(TestContactsPage)
#include "tst_contacts_page.moc"
