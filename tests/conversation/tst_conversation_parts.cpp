/*
 * Opens a ChatDetailPage in a test window and checks how its header, bars and dialogs follow the
 * server's frames and replies. A test first shapes the backend's users, chats and messages, then
 * calls open, acts by click or pushed frame, and waits with settle until the widgets agree. Time
 * comes from a manual clock that tests advance themselves, so timeouts and animations move only as
 * far as a test says. A session is built before each test and dropped after it. Process-wide
 * settings such as the language, the theme and the add-friend opener outlive a session, so they
 * are set or restored around each test.
 */
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/animation_controller.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/conversation/pages/chat_detail_conversation.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/composer/composer.h>
#include <features/conversation/widgets/conversation_header.h>
#include <features/conversation/widgets/membership_bars.h>
#include <features/conversation/widgets/need_friend_dialog.h>
#include <features/conversation/widgets/pinned_message_bar.h>
#include <features/profiles/pages/join_requests_page.h>
#include <shared/navigation/desktop_state.h>
#include <shared/widgets/avatar_widget.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::snackText;

namespace {

} // namespace

// The header, bars and pinned bar of the conversation screen against the local server.
class TestConversationParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this pair around each test function and, for data-driven ones, around each row.
    // Every row of joinAgainstTheServer therefore gets its own session and backend.
    void init();
    void cleanup();

    void typingFramesDriveTheSubtitle();
    void joinAgainstTheServer_data();
    void joinAgainstTheServer();
    void friendFlow();
    void sendWithoutPeerIdSaysWhy();
    void failedUnpinShowsItsText();
    void joinRequestCountReloadsAfterThePageCloses();
    void embeddedAvatarTapOpensThePanel();
    void pinnedBarStepsBackAndWraps();
    void pinnedBarCutsItsTextsWithAnEllipsisAtEachWidth();
    void screenshots_data();
    void screenshots();

private:
    // Valid between init and cleanup only, since m_session is empty outside them.
    test::ConversationSession &session() { return *m_session; }
    Backend &backend() { return session().server().backend(); }
    bool settle(const std::function<bool()> &condition) { return session().settle(condition); }
    ChatDetailPage &open(ChatDetailArgs args);
    // Needs an earlier call of open in the same test. Before that m_page is null, and after a
    // second open it refers to the new page.
    ConversationParts &parts() { return *m_page->conversationParts(); }
    // Pushes a typing frame to the user as the server would and flushes it, so a test can compare
    // the subtitle right after the call. A failing QVERIFY here leaves only this helper; the test
    // is marked as failed but runs on.
    void typing(const QString &chatId, const QString &userId, const char *action)
    {
        backend().push({session().me()}, u"typing"_s,
                       Json{{"chat_id", chatId}, {"user_id", userId}, {"action", action}});
        QVERIFY(session().flushFrames());
    }
    // Adds a group owned by bob that the user has not joined, and returns its id.
    QString groupWithoutMe(bool isPublic, bool approval);
    // Lets the route that shows `content` finish its entry on the manual clock.
    bool settleRoute(QWidget *content)
    {
        // The condition itself moves the clock one 16 ms frame per poll, so the animation advances
        // while settle waits. A missing route keeps the wait going; a route without an animation
        // counts as finished.
        return settle([&] {
            session().clock().advance(16ms);
            const ModalRoute *route = ModalRoute::of(content);
            return route && (!route->animation() || !route->animation()->isAnimating());
        });
    }

    // Members are destroyed in reverse order, so the window goes before the session that its page
    // depends on. The QPointer turns null by itself once the page is destroyed.
    std::unique_ptr<test::ConversationSession> m_session;
    std::unique_ptr<QWidget> m_window;
    QPointer<ChatDetailPage> m_page;
};

void TestConversationParts::init()
{
    // Expected texts are looked up with tr while the tests run, so the language has to be fixed
    // before a page builds its own.
    AppLocalizations::setCurrent(AppLanguage::en);
    m_session = std::make_unique<test::ConversationSession>();
    // When this fails, Qt Test does not run the test function, so no test starts on a session that
    // is not ready.
    QVERIFY(m_session->isReady());
}

void TestConversationParts::cleanup()
{
    // The window goes first because its page still works with the session's server and providers.
    m_window.reset();
    m_session.reset();
    // friendFlow installs an opener that refers to one of its local variables. Putting the normal
    // dialog back here, and not at the end of that test, also covers a test that stops at a failed
    // check.
    ConversationParts::addFriendOpener() = [](QWidget *context, AddFriendTarget target) {
        return showAddFriendDialog(context, std::move(target));
    };
    // The dark row of screenshots changes the theme for the whole process; without this, later
    // tests would run in dark mode.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

ChatDetailPage &TestConversationParts::open(ChatDetailArgs args)
{
    // A test may call open several times, as screenshots does, so the earlier window is closed
    // before the next page is created.
    m_window.reset();
    m_page = new ChatDetailPage(std::move(args));
    m_window = test::showInWindow(m_page);
    // Waits for the first messages and for the details. The result is not checked here, so tests
    // that depend on a certain state wait for it again with QVERIFY.
    settle([this] { return m_page->initialLoadDone() && !parts().details.isLoading; });
    return *m_page;
}

QString TestConversationParts::groupWithoutMe(bool isPublic, bool approval)
{
    // With isPublic false the server refuses a join; with approval true it turns the join into a
    // waiting request. The rows of joinAgainstTheServer use both.
    Backend::NewChat chat;
    chat.name = u"Hikers"_s;
    chat.ownerId = session().bob();
    chat.isPublic = isPublic;
    const QString id = backend().addChat(chat);
    backend().findChat(id)->joinApproval = approval;
    return id;
}

void TestConversationParts::typingFramesDriveTheSubtitle()
{
    open({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    // The texts are built with the same key and count as the header's, so the check does not
    // depend on the wording.
    const QString oneTyping = nimbrel::tr(u"cd_people_typing"_s, {{u"count", 1}});
    typing(session().chatId(), session().bob(), "start");
    QVERIFY(settle([&] { return parts().header->subtitleText() == oneTyping; }));
    // Another "start" 4 s later keeps bob until 5 s after it.
    session().clock().advance(4s);
    // With the first frame at 0 s and this one at 4 s, the check below runs at 8 s. A timer that
    // was not restarted would have cleared bob at 5 s.
    typing(session().chatId(), session().bob(), "start");
    session().clock().advance(4s);
    QCOMPARE(parts().header->subtitleText(), oneTyping);
    // Reaches 9.1 s, just past the end at 4 + 5 = 9 s.
    session().clock().advance(1100ms);
    QVERIFY(settle([&] { return parts().header->subtitleText() != oneTyping; }));
    // "stop" takes effect at once, and the old timer fires nothing later.
    typing(session().chatId(), session().bob(), "start");
    QCOMPARE(parts().header->subtitleText(), oneTyping);
    // The check after this has no settle and no clock step, so only the frame itself can have
    // removed the text.
    typing(session().chatId(), session().bob(), "stop");
    QVERIFY(parts().header->subtitleText() != oneTyping);
    // Other conversations and the user's own frames change nothing.
    typing(u"other"_s, session().bob(), "start");
    typing(session().chatId(), session().me(), "start");
    QVERIFY(parts().header->subtitleText() != oneTyping);
    // Goes past the 5 s life of the last "start", to show that no leftover timer brings the text
    // back or changes it.
    session().clock().advance(6s);
    QVERIFY(parts().header->subtitleText() != oneTyping);
}

void TestConversationParts::joinAgainstTheServer_data()
{
    // The two flags set up the group on the server. The other columns give the bar that must be
    // shown after the click and the snack bar text that goes with it.
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("approval");
    QTest::addColumn<BottomKind>("after");
    QTest::addColumn<QString>("snack");
    // The server's own message wins over the fixed texts.
    QTest::newRow("waits for approval")
        << true << true << BottomKind::PendingRequestBar << u"Your request waits for an admin's approval"_s;
    // The one row whose text comes from the app's own translations; the other two expect sentences
    // sent by the server.
    QTest::newRow("joined") << true << false << BottomKind::Composer << nimbrel::tr(u"cd_group_joined"_s);
    // A refusal leaves the button in place, so the user can try again.
    QTest::newRow("refused") << false << false << BottomKind::JoinButton
                             << u"This conversation is not open to join"_s;
}

void TestConversationParts::joinAgainstTheServer()
{
    QFETCH(bool, isPublic);
    QFETCH(bool, approval);
    QFETCH(BottomKind, after);
    QFETCH(QString, snack);
    const QString chatId = groupWithoutMe(isPublic, approval);
    open({.chatId = chatId, .name = u"Hikers"_s, .chatType = ChatType::Group});
    // The click has to meet the join button, so the test first waits until the bar has settled on
    // that choice.
    QVERIFY(settle([&] { return parts().membershipBar->choice().kind == BottomKind::JoinButton; }));
    QCOMPARE(parts().membershipBar->text(), nimbrel::tr(u"cd_join_group"_s));
    QTest::mouseClick(parts().membershipBar, Qt::LeftButton);
    // The snack bar is awaited before the final bar is checked. In the "refused" row the bar shows
    // JoinButton from start to end, so without this wait the last check would pass before the
    // server had answered.
    QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
    QCOMPARE(snackText(m_page), snack);
    QVERIFY(settle([&] { return parts().membershipBar->choice().kind == after; }));
}

void TestConversationParts::friendFlow()
{
    // Signing carl in comes first, because his id and his backend record are looked up right after
    // it.
    session().server().signIn(u"carl"_s);
    const QString carl = session().server().userId(u"carl"_s);
    // Carl takes messages from friends only, and the user is not one, which is what brings up the
    // NeedFriend banner.
    backend().findUser(carl)->friendsOnly = true;
    const QString chatId = backend().addPrivateChat(session().me(), carl);
    QList<AddFriendTarget> asked;
    // Replaces the add-friend dialog with a coroutine that notes the target and answers Requested
    // at once. It holds a reference to asked, so it must not be called after this test; cleanup
    // takes it out.
    ConversationParts::addFriendOpener() =
        [&asked](QWidget *, AddFriendTarget target) -> QCoro::Task<std::optional<AddFriendResult>> {
        asked.append(target);
        co_return AddFriendResult{.status = AddFriendStatus::Requested};
    };
    ChatDetailPage &page = open({.chatId = chatId, .name = u"Carl"_s, .chatType = ChatType::Private});
    QVERIFY(settle([&] { return parts().friendBanner->mode() == FriendBanner::Mode::NeedFriend; }));

    // A send stops and offers the request.
    QVERIFY(page.guardFriendship());
    // The condition below assigns the pointer on each poll, so it is set as soon as the dialog
    // exists and the wait succeeds.
    NeedFriendDialog *dialog = nullptr;
    QVERIFY(settle([&] { return (dialog = m_window->findChild<NeedFriendDialog *>()) != nullptr; }));
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"needFriendAdd"_s), Qt::LeftButton);
    QVERIFY(settle([&] { return !asked.isEmpty(); }));
    QCOMPARE(asked.first().userId, carl);
    // The Requested answer from the stub is what moves the banner on from NeedFriend.
    QVERIFY(settle([&] { return parts().friendBanner->mode() == FriendBanner::Mode::Pending; }));
    QCOMPARE(parts().friendBanner->text(), nimbrel::tr(u"ct_banner_pending"_s));

    // Now a send shows the 2 s snack bar instead of the dialog.
    QVERIFY(page.guardFriendship());
    QCOMPARE(snackText(m_page), nimbrel::tr(u"ct_banner_pending"_s));
    // Still one entry: the second guard blocked the send without asking for a friend request
    // again.
    QCOMPARE(asked.size(), 1);
}

// Covers a blocked send where the friend request cannot be offered, because the details lack the
// user id it would go to. The page then explains itself in a snack bar instead of the dialog.
void TestConversationParts::sendWithoutPeerIdSaysWhy()
{
    session().server().signIn(u"carl"_s);
    const QString carl = session().server().userId(u"carl"_s);
    backend().findUser(carl)->friendsOnly = true;
    const QString chatId = backend().addPrivateChat(session().me(), carl);
    // Details that refuse messages but do not name the peer.
    session().server()->override("GET", u"/chat/"_s + chatId, [this, chatId](const server::ServerRequest &) {
        // The reply starts from the backend's regular JSON and changes two fields, so the rest of
        // the details parses as usual.
        Json chat = backend().chatJson(*backend().chat(chatId), session().me());
        chat["can_message"] = false;
        chat.erase("target_user_id");
        return ServerReply::ok(std::move(chat));
    });
    ChatDetailPage &page = open({.chatId = chatId, .name = u"Carl"_s, .chatType = ChatType::Private});
    // Waits for the altered details before sending, as the composer's decision depends on them.
    QVERIFY(settle([&] { return parts().details.value && !parts().details.value->canMessage; }));
    QVERIFY(!parts().details.value->targetUserId);

    // Counted before the send and compared at the end, so requests made earlier do not matter.
    const int sendsBefore = session().requests("POST", u"/message/send"_s);
    const auto done = session().start(page.composer()->sendWithContext(u"hello"_s));
    // start runs the coroutine and hands back a flag that turns true when it ends, so the snack
    // bar is read after sendWithContext has finished.
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(snackText(m_page), nimbrel::tr(u"ct_need_friend_desc"_s));
    QVERIFY(!m_window->findChild<NeedFriendDialog *>());
    // The condition is never true on purpose: this keeps events running for 300 ms, so that a send
    // that goes out late would still be counted.
    session().settle([] { return false; }, 300ms);
    QCOMPARE(session().requests("POST", u"/message/send"_s), sendsBefore);
}

// The server answers 403 with its own sentence, but the snack bar must show the app's text for a
// missing permission. This differs from joining a group, where the server's sentence is shown.
void TestConversationParts::failedUnpinShowsItsText()
{
    for (int i = 1; i <= 2; ++i) {
        // The times lie about ten minutes back and one second apart, so pin 2 is newer than pin 1.
        backend().addMessage(session().chatId(), session().bob(), 1, Json{{"text", u"pin %1"_s.arg(i)}},
                             nimbrel::clock().now().addSecs(-600 + i));
        // The new message is the last in the list, so it has to be marked before the next one is
        // added.
        backend().findChat(session().chatId())->messages.back().pinned = true;
    }
    // The override answers in place of the backend, so both messages stay pinned on the server.
    session().server()->override("POST", u"/message/unpin"_s,
                                 ServerReply::failure(403, 403, u"Only admins can unpin messages here"_s));
    open({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    PinnedMessageBar *bar = parts().pinnedBar;
    QVERIFY(settle([&] { return bar->messages().size() == 2; }));

    // showPinnedList ends when the list closes; the flag is checked further down.
    const auto closed = session().start(bar->showPinnedList());
    PinnedListSheet *sheet = nullptr;
    QVERIFY(settle([&] { return (sheet = m_window->findChild<PinnedListSheet *>()) != nullptr; }));
    const QList<QWidget *> unpins = sheet->findChildren<QWidget *>(u"pinnedListUnpin"_s);
    QCOMPARE(unpins.size(), 2);
    QTest::mouseClick(unpins.first(), Qt::LeftButton);
    QVERIFY(settle([&] { return session().requests("POST", u"/message/unpin"_s) == 1; }));
    QVERIFY(settle([&] { return !snackText(m_page).isEmpty(); }));
    QCOMPARE(snackText(m_page), nimbrel::tr(u"cd_unpin_failed_no_permission"_s));
    // The test does not close the list itself, so this shows that the click on unpin also ended
    // it.
    QVERIFY(settle([&] { return *closed; }));
    // Nothing was unpinned.
    QCOMPARE(bar->messages().size(), 2);
}

void TestConversationParts::joinRequestCountReloadsAfterThePageCloses()
{
    // Points at the backend's own record, so clearing the requests through it later changes what
    // the server answers next.
    Backend::Chat *club = backend().findChat(session().chatId());
    club->joinRequests.push_back({u"jr-1"_s, session().bob(), nimbrel::clock().now()});
    // The join requests page is pushed on the navigator behind rootNavigatorKey, not inside the
    // test window. One is therefore built here with a bare root route.
    RouteTable table;
    table.add(Route(u"/"_s, u"root"_s, PageKind::Fade, [](const RouterState &) { return new QWidget; }));
    Router router(std::move(table), u"/"_s);
    // Keeps a pointer to the router, so it is declared after it and destroyed before it.
    auto navigator = std::make_unique<Navigator>(&router, &rootNavigatorKey);
    navigator->resize(420, 640);
    navigator->show();

    open({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    QVERIFY(settle([&] { return parts().joinRequestBar->count() == 1; }));
    QTest::mouseClick(parts().joinRequestBar, Qt::LeftButton);
    // Ends the push transition at once, so the new page can be read as the top page.
    navigator->finishTransition();
    QPointer<JoinRequestsPage> pushed = qobject_cast<JoinRequestsPage *>(navigator->topPage());
    QVERIFY(pushed);

    // The request was handled elsewhere while the page was open.
    club->joinRequests.clear();
    // Taken before the pop, so the comparison at the end proves a new request and not just a
    // changed number on the bar.
    const int asked = session().requests("GET", u"/chat/"_s + session().chatId());
    QVERIFY(navigator->maybePop());
    navigator->finishTransition();
    // The navigator lets the page go with deleteLater, which a nested wait does not run by itself.
    QVERIFY(settle([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !pushed;
    }));
    QVERIFY(settle([&] { return parts().joinRequestBar->count() == 0; }));
    QVERIFY(session().requests("GET", u"/chat/"_s + session().chatId()) > asked);
    // Closes the page while the local navigator and router still exist; cleanup would do it only
    // after both are gone.
    m_window.reset();
}

// In the embedded presentation a tap on the avatar does not push a profile page. It stores the
// panel's type and id in desktopProfileProvider, which is read here straight after the click.
void TestConversationParts::embeddedAvatarTapOpensThePanel()
{
    open({.chatId = session().chatId(),
          .name = u"Club"_s,
          .chatType = ChatType::Group,
          .presentation = Presentation::Embedded});
    QTest::mouseClick(parts().header->avatar(), Qt::LeftButton);
    const DesktopProfileInfo info = session().account().container().read(desktopProfileProvider).state();
    QCOMPARE(info.type, DesktopPanelType::groupProfile);
    QCOMPARE(info.id, session().chatId());
}

void TestConversationParts::pinnedBarStepsBackAndWraps()
{
    for (int i = 1; i <= 3; ++i) {
        backend().addMessage(session().chatId(), session().bob(), 1, Json{{"text", u"pin %1"_s.arg(i)}},
                             nimbrel::clock().now().addSecs(-600 + i));
        backend().findChat(session().chatId())->messages.back().pinned = true;
    }
    open({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    PinnedMessageBar *bar = parts().pinnedBar;
    QVERIFY(settle([&] { return bar->messages().size() == 3; }));
    const QString label = nimbrel::tr(u"cd_pinned_message"_s);
    // The bar starts on the newest pin, which has the highest number.
    QCOMPARE(bar->labelText(), label + u"  #3"_s);
    QStringList shown;
    for (int click = 0; click < 4; ++click) {
        // Clicks a fixed point on the bar; by default QTest would click its centre.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(60, 20));
        // Takes what follows the first '#', so a label ending in "  #2" gives "2".
        shown << bar->labelText().section(u'#', 1);
    }
    // Starting from #3, two clicks reach #1, the third wraps to #3, and the fourth shows that
    // stepping goes on from there.
    QCOMPARE(shown, (QStringList{u"2"_s, u"1"_s, u"3"_s, u"2"_s}));
    // A member may not unpin all, but each row offers the close button.
    PinnedListSheet sheet(bar->messages(), false);
    QCOMPARE(sheet.rowIds().size(), 3);
    QVERIFY(!sheet.findChild<QPushButton *>(u"pinnedUnpinAll"_s));
    QCOMPARE(sheet.findChildren<QWidget *>(u"pinnedListUnpin"_s).size(), 3);
}

void TestConversationParts::pinnedBarCutsItsTextsWithAnEllipsisAtEachWidth()
{
    const QString text = u"The trail closes at dusk, so meet at the north gate by seven at the latest"_s;
    // The bar stands alone here, without a page, so its width can be set directly.
    PinnedMessageBar bar(u"c-1"_s, false, {});
    bar.setMessages({nimbrel::MessageItem({.id = u"m-1"_s, .chatId = u"c-1"_s, .content = text})});
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Finds the preview by its tooltip, which holds the full text even when the label shows a cut
    // one. If no label matches, the empty result fails the checks below.
    const auto shownPreview = [&bar, &text] {
        for (const QLabel *label : bar.findChildren<QLabel *>()) {
            if (label->toolTip() == text) {
                return label->text();
            }
        }
        return QString();
    };
    QCOMPARE(shownPreview(), text);
    // Narrowed after the text was set, the preview is cut anew and says so.
    bar.resize(220, bar.height());
    // The new layout may arrive after resize returns, so the text is polled instead of read once.
    QVERIFY(QTest::qWaitFor([&] { return shownPreview().endsWith(u"…"_s); }));
    // Without its last character, the ellipsis, the preview must be an exact start of the message.
    QVERIFY(text.startsWith(shownPreview().chopped(1)));
    bar.resize(900, bar.height());
    // Growing again brings back the whole text, which works only if each cut starts from the full
    // message and not from the shortened one.
    QVERIFY(QTest::qWaitFor([&] { return shownPreview() == text; }));
}

void TestConversationParts::screenshots_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << u"light"_s;
    QTest::newRow("dark") << u"dark"_s;
}

void TestConversationParts::screenshots()
{
    QFETCH(QString, theme);
    // Set before open, so the page is built in the row's theme.
    ThemeService::instance().setThemeMode(theme == u"dark" ? ThemeMode::Dark : ThemeMode::Light);
    // A group with pinned messages, waiting join requests (the user owns it) and a member mute. The
    // notes are longer than the bar, which cuts them with an ellipsis.
    for (int i = 1; i <= 6; ++i) {
        backend().addMessage(session().chatId(), session().bob(), 1,
                             Json{{"text", u"Pinned note %1: bring water, a map and a warm layer for the "
                                           "ridge, and meet at the north gate by seven"_s.arg(i)}},
                             nimbrel::clock().now().addSecs(-600 + i));
        backend().findChat(session().chatId())->messages.back().pinned = true;
    }
    Backend::Chat *club = backend().findChat(session().chatId());
    club->joinRequests.push_back({u"jr-1"_s, session().bob(), nimbrel::clock().now()});
    open({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    QVERIFY(settle([&] { return parts().pinnedBar->messages().size() == 6; }));
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_group_%1"_s.arg(theme)));

    const auto listClosed = session().start(parts().pinnedBar->showPinnedList());
    PinnedListSheet *sheet = nullptr;
    QVERIFY(settle([&] { return (sheet = m_window->findChild<PinnedListSheet *>()) != nullptr; }));
    // Without this the picture could catch the sheet halfway through its entry.
    QVERIFY(settleRoute(sheet));
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_pinned_list_%1"_s.arg(theme)));
    ModalRoute::of(sheet)->close();
    QVERIFY(settle([&] {
        // Closing is animated too, so the clock has to move for the list's coroutine to end.
        session().clock().advance(16ms);
        return *listClosed;
    }));

    const QString hikers = groupWithoutMe(true, false);
    open({.chatId = hikers, .name = u"Hikers"_s, .chatType = ChatType::Group});
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_join_%1"_s.arg(theme)));

    backend().findChat(hikers)->dissolved = true;
    // The old page is closed and the cached details are dropped, in this order, before the chat is
    // opened again. Otherwise the new page could show the details from before the group was
    // dissolved.
    m_window.reset();
    session().account().container().invalidate(chatDetailProvider(hikers));
    open({.chatId = hikers, .name = u"Hikers"_s, .chatType = ChatType::Group});
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_dissolved_%1"_s.arg(theme)));

    session().server().signIn(u"carl"_s);
    const QString carl = session().server().userId(u"carl"_s);
    backend().findUser(carl)->friendsOnly = true;
    const QString privateId = backend().addPrivateChat(session().me(), carl);
    open({.chatId = privateId, .name = u"Carl"_s, .chatType = ChatType::Private});
    // Waits until the banner has its full height, so the picture does not show it partly open.
    QVERIFY(settle([&] { return parts().friendBanner->height() == FriendBanner::kHeight; }));
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_friend_banner_%1"_s.arg(theme)));

    QVERIFY(m_page->guardFriendship());
    NeedFriendDialog *dialog = nullptr;
    QVERIFY(settle([&] { return (dialog = m_window->findChild<NeedFriendDialog *>()) != nullptr; }));
    QVERIFY(settleRoute(dialog));
    QVERIFY(test::saveScreenshot(*m_window, u"conversation_need_friend_%1"_s.arg(theme)));
    // Dismisses the dialog through its own button before cleanup takes the window away.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"needFriendLater"_s), Qt::LeftButton);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
NIMBREL_TEST_MAIN(TestConversationParts)
#include "tst_conversation_parts.moc"
