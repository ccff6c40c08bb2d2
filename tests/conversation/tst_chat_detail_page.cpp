/*
 * Runs the conversation page against a local server on a clock that the tests advance themselves.
 * A test usually seeds messages in the backend, loads the conversation list, opens the page, and
 * then waits with settle before it reads the page, the shared list state or the requests the
 * server recorded. The tests cover the steps on opening and leaving, read marks, paging, jumps to
 * a message, selection, input, dropped files and repainting. Window and session are shared through
 * members, and the window has to be destroyed before the session.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/app_lifecycle.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <core/theme/bubble_colors.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/pinned_messages_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/chat_detail_parts.h>
#include <features/conversation/widgets/message_list/message_list_placeholders.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>

#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::snackText;

namespace {

} // namespace

// The conversation screen against the local server, with the real conversation state, in virtual time.
class TestChatDetailPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startMarksReadOnlyWhenUnread_data();
    void startMarksReadOnlyWhenUnread();
    void callActionAfterHalfASecond_data();
    void callActionAfterHalfASecond();
    void leaveStepsRunOnce();
    void routePopsRunTheLeaveStepsOnce_data();
    void routePopsRunTheLeaveStepsOnce();
    void embeddedDisposalSendsNoReadMark();
    void oneReloadPerResume();
    void skeletonThenEmptyViewAfterAFailingFirstLoad();
    void backBadgeCountsOtherConversations_data();
    void backBadgeCountsOtherConversations();
    void droppedFilesArriveInOrder();

    void newMessagesAnimateOnceAndNeverOwn();
    void oneOlderPageLoadPerTrigger();
    void insetFollowsTheBottomArea();
    void mentionAndReEditFillTheInput();
    void selectionEndsWithTheLastDeselection();

    void jumpToQuote_data();
    void jumpToQuote();
    void jumpToPinned_data();
    void jumpToPinned();
    void leavingMidJumpEndsQuietly();
    void rowWidgetsStayBounded();
    void floodAtTheNewestEndKeepsTheListBounded();
    void aChosenBubblePresetRepaintsOwnBubbles();

    void screenshots_data();
    void screenshots();

private:
    // Valid only between init and cleanup; outside them there is no session to refer to.
    test::ConversationSession &session() { return *m_session; }
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return session().settle(condition, timeout);
    }
    // Called before checking that something did not happen: a request or a state change that comes
    // late would otherwise go unnoticed.
    void idle() { test::idle(session().clock()); }
    int count(QByteArrayView method, const QString &path) { return session().requests(method, path); }
    // The conversation list's read marks (the message list reports with a sequence number).
    int readMarks()
    {
        int marks = 0;
        for (const auto &request : session().server()->requestsTo("POST", u"/message/read"_s)) {
            // A request without JSON content is passed over as well.
            if (request.json && !request.json->contains("msg_seq")) {
                ++marks;
            }
        }
        return marks;
    }
    ChatListNotifier &chats() { return session().account().container().read(chatListProvider); }
    // Has to run before a test looks a conversation up in the list, because the tests dereference
    // the result of findChatById directly. It also has to precede opening the page where the page
    // needs the unread counts.
    bool loadChats() { return session().finish(chats().initialize()); }
    // `count` messages of the conversation, alternately bob's and ann's in runs, a minute apart,
    // ending an hour ago; the last `unread` of them are bob's and unread.
    void seedHistory(int count, int unread = 0);
    ChatDetailPage &open(ChatDetailArgs args, QSize size = {420, 640});
    ChatDetailPage &openStarted(Presentation presentation = Presentation::Embedded);
    // Loads older pages until `count` messages are in the list.
    bool loadAtLeast(int count);

    // Declared before the window so that it is destroyed after it, also when cleanup has not run.
    std::unique_ptr<test::ConversationSession> m_session;
    std::unique_ptr<QWidget> m_window;
    // Turns null once the window has deleted the page, which lets a test prove that the page is
    // really gone.
    QPointer<ChatDetailPage> m_page;
};

void TestChatDetailPage::init()
{
    m_session = std::make_unique<test::ConversationSession>();
    QVERIFY(m_session->isReady());
}

void TestChatDetailPage::cleanup()
{
    // The page's leave steps act on the session's state while it is being destroyed, so the
    // session must still exist at this point.
    m_window.reset();
    m_session.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Message i gets the time end minus (count - i) minutes, so the backend receives the messages
// oldest first. With count 10 and unread 3, messages 0 to 2 are bob's, 3 to 5 the user's, 6 bob's
// by the pattern and 7 to 9 bob's because they are to be unread.
void TestChatDetailPage::seedHistory(int count, int unread)
{
    Backend &backend = session().server().backend();
    const QDateTime end = nimbrel::clock().now().addSecs(-3600);
    for (int i = 0; i < count; ++i) {
        const bool fromBob = i >= count - unread || (i / 3) % 2 == 0;
        backend.addMessage(session().chatId(), fromBob ? session().bob() : session().me(), 1,
                           Json{{"text", u"message %1"_s.arg(i)}}, end.addSecs(-60 * qint64(count - i)));
        // The read mark is set while the later messages do not exist yet, which is what leaves
        // them unread. With count 10 and unread 3 this happens right after message 6. When all
        // messages are to be unread, the index would be -1 and no mark is set.
        if (i == count - unread - 1) {
            backend.markRead(session().chatId(), session().me(), std::nullopt);
        }
    }
    // Also covers an empty history, for which the loop never runs.
    if (unread == 0) {
        backend.markRead(session().chatId(), session().me(), std::nullopt);
    }
}

// Shows a page in a new window and remembers both in the members. It returns without waiting for
// the first load, so that tests can look at the state before it. References to an earlier page are
// dangling after this call.
ChatDetailPage &TestChatDetailPage::open(ChatDetailArgs args, QSize size)
{
    // The old page goes first and the events it left behind are run, because both pages work on
    // the same session state: a late step of the old one could undo what the new one sets on
    // starting.
    m_window.reset();
    QCoreApplication::processEvents();
    test::drainEvents();
    m_page = new ChatDetailPage(std::move(args));
    m_window = test::showInWindow(m_page, size);
    return *m_page;
}

// Opens the session's group and waits for its first load. The default, Embedded, has no back
// button and sends no read mark when it is destroyed; tests of leaving by the back button ask for
// Standalone.
ChatDetailPage &TestChatDetailPage::openStarted(Presentation presentation)
{
    ChatDetailPage &page = open({.chatId = session().chatId(),
                                 .name = u"Club"_s,
                                 .chatType = ChatType::Group,
                                 .presentation = presentation});
    settle([&] { return page.initialLoadDone(); });
    return page;
}

bool TestChatDetailPage::loadAtLeast(int count)
{
    // Logs how far the loading came and returns false, so that it can be used directly in a return
    // statement or after an or.
    const auto failed = [&](const QString &why) {
        qWarning("loadAtLeast(%d): %s with %d loaded, more: %d", count, qPrintable(why),
                 int(session().list().state().size()), int(session().list().hasMore()));
        return false;
    };
    // The limit of 60 rounds ends the loop when the history is too short: the count then stops
    // growing and the call reports failure instead of running forever.
    for (int round = 0; round < 60 && session().list().state().size() < count; ++round) {
        // A page the screen asked for itself (its top came near) answers first: a second ask
        // meanwhile loads nothing.
        if (!session().settle([this] { return !session().list().isLoadingMore(); })) {
            return failed(u"a running page never answered"_s);
        }
        if (!session().finish(session().list().loadMoreMessages())) {
            return failed(u"the page asked for never answered"_s);
        }
    }
    return session().list().state().size() >= count || failed(u"60 pages did not reach the count"_s);
}

void TestChatDetailPage::startMarksReadOnlyWhenUnread_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("marks");
    // One mark is expected for the three messages together, not one for each.
    QTest::newRow("three unread") << 3 << 1;
    QTest::newRow("all read") << 0 << 0;
}

void TestChatDetailPage::startMarksReadOnlyWhenUnread()
{
    QFETCH(int, unread);
    QFETCH(int, marks);
    seedHistory(10, unread);
    QVERIFY(loadChats());
    QCOMPARE(chats().findChatById(session().chatId())->unreadCount, unread);
    // Switched off beforehand, so that finding the list active later proves that the page switched
    // it on.
    session().list().setActive(false);

    ChatDetailPage &page = open({.chatId = session().chatId(), .presentation = Presentation::Embedded});
    // Nothing before the first frame.
    QVERIFY(!chats().activeChatId);
    QVERIFY(settle([&] { return page.initialLoadDone(); }));
    QCOMPARE(chats().activeChatId, std::optional<QString>(session().chatId()));
    QVERIFY(session().list().isActive());
    // The list's own count is cleared in both rows, whether or not the server needed a mark.
    QCOMPARE(chats().findChatById(session().chatId())->unreadCount, 0);
    idle();
    // Checked after idling, so that the row that expects no mark would also catch one sent late.
    QCOMPARE(readMarks(), marks);
    QCOMPARE(page.messageRows()->messageCount(), 10);
}

void TestChatDetailPage::callActionAfterHalfASecond_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("leaveEarly");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("video");
    // Same action as the next row, but the page is closed before the delay is over, so no call may
    // follow.
    QTest::newRow("call, left within 500 ms") << u"call"_s << true << 0 << false;
    QTest::newRow("call") << u"call"_s << false << 1 << false;
    QTest::newRow("video") << u"video"_s << false << 1 << true;
    QTest::newRow("anything else") << u"chat"_s << false << 0 << false;
}

void TestChatDetailPage::callActionAfterHalfASecond()
{
    QFETCH(QString, action);
    QFETCH(bool, leaveEarly);
    QFETCH(int, calls);
    QFETCH(bool, video);
    ChatDetailPage &page = open({.chatId = session().chatId(), .action = action});
    QSignalSpy requested(&page, &ChatDetailPage::callRequested);
    QVERIFY(settle([&] { return page.initialLoadDone(); }));
    // Stops 100 ms short of the delay: with the half second of the row names, 400 ms have passed
    // and nothing may have been requested.
    session().clock().advance(ChatDetailPage::kActionDelay - 100ms);
    QCOMPARE(requested.size(), 0);
    if (leaveEarly) {
        // Deletes the page while its delay is still running. The spy is a separate object and can
        // still be read afterwards.
        m_window.reset();
    }
    // Completes the delay exactly, so the request has to come now if it comes at all.
    session().clock().advance(100ms);
    idle();
    QCOMPARE(requested.size(), calls);
    if (calls > 0) {
        QCOMPARE(requested.first().at(0).toBool(), video);
    }
}

void TestChatDetailPage::leaveStepsRunOnce()
{
    seedHistory(5, 2);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted(Presentation::Standalone);
    idle();
    // The single mark comes from opening the page with two unread messages; everything after this
    // must leave the number at 1.
    QCOMPARE(readMarks(), 1);

    page.handleBackButton();
    QVERIFY(page.exitCleanupDone());
    QVERIFY(!session().list().isActive());
    QVERIFY(!chats().activeChatId);
    // Messages that arrive now count unread; the second run of the leave steps does nothing.
    session().server().backend().sendMessage(session().chatId(), session().bob(), 1, Json{{"text", "late"}},
                                             u"late-1"_s, Json());
    QVERIFY(settle([&] { return chats().findChatById(session().chatId())->unreadCount == 1; }));
    // The leave steps are asked for twice more, directly here and through the destruction of the
    // page below. A repeated run would show in the number of marks or in the unread count of the
    // late message.
    page.cleanupOnExit();
    m_window.reset();
    idle();
    QCOMPARE(readMarks(), 1);
    QCOMPARE(chats().findChatById(session().chatId())->unreadCount, 1);
}

void TestChatDetailPage::routePopsRunTheLeaveStepsOnce_data()
{
    QTest::addColumn<bool>("backButton");
    QTest::newRow("back button") << true;
    QTest::newRow("a pop started elsewhere") << false;
}

void TestChatDetailPage::routePopsRunTheLeaveStepsOnce()
{
    QFETCH(bool, backButton);
    seedHistory(5, 0);
    QVERIFY(loadChats());
    RouteTable table;
    // The root route only gives the navigator something to return to when the conversation is
    // popped.
    table.add(Route(u"/"_s, u"root"_s, PageKind::Fade, [](const RouterState &) { return new QWidget; }))
        .add(Route(u"/chat/:chatId"_s, u"chat"_s, PageKind::IOSPage, [](const RouterState &s) {
            return new ChatDetailPage({.chatId = s.pathParameter(u"chatId"_s)});
        }));
    Router router(std::move(table), u"/"_s);
    auto *navigator = new Navigator(&router, &rootNavigatorKey);
    m_window = test::showInWindow(navigator);
    router.push(u"/chat/"_s + session().chatId());
    // Ends the push animation at once, so that the conversation is the settled top page before the
    // test goes on.
    navigator->finishTransition();
    // A guarded pointer, because the test has to tell a page that still exists from one the pop
    // has already deleted.
    QPointer<ChatDetailPage> page = qobject_cast<ChatDetailPage *>(navigator->topPage());
    QVERIFY(page);
    QVERIFY(settle([&] { return page->initialLoadDone(); }));
    QCOMPARE(chats().activeChatId, std::optional<QString>(session().chatId()));

    if (backButton) {
        QTest::mouseClick(page->findChild<ChatBackButton *>(), Qt::LeftButton);
    } else {
        router.pop();
    }
    // The leave steps ran while the page was still there (disposal comes after the transition).
    QVERIFY(page);
    QVERIFY(page->exitCleanupDone());
    navigator->finishTransition();
    QVERIFY(!chats().activeChatId);
    QVERIFY(!session().list().isActive());
    // Only the root route is left, so the back button popped one route and not two.
    QCOMPARE(router.matches().size(), 1);
    session().server().backend().sendMessage(session().chatId(), session().bob(), 1, Json{{"text", "later"}},
                                             u"later-1"_s, Json());
    // Proves that the message has reached the list. The count is compared again after idling,
    // since a leave step that ran late would clear it only then.
    QVERIFY(settle([&] { return chats().findChatById(session().chatId())->unreadCount == 1; }));
    idle();
    // The leave steps ran once: the arrival after them stays unread.
    QCOMPARE(chats().findChatById(session().chatId())->unreadCount, 1);
    // The navigator in this window holds a pointer to the local router, so the window must go
    // before the router leaves its scope.
    m_window.reset();
}

void TestChatDetailPage::embeddedDisposalSendsNoReadMark()
{
    seedHistory(5, 0);
    QVERIFY(loadChats());
    openStarted(Presentation::Embedded);
    QVERIFY(session().list().isActive());
    // Counts all requests to this path, also those with a sequence number that readMarks leaves
    // out, because destroying an embedded page may send neither kind.
    const int before = int(session().server()->requestsTo("POST", u"/message/read"_s).size());
    m_window.reset();
    // Read right after the reset without any waiting: the leave steps run during the destruction
    // itself.
    QVERIFY(!session().list().isActive());
    QVERIFY(!chats().activeChatId);
    session().server().backend().sendMessage(session().chatId(), session().bob(), 1, Json{{"text", "after"}},
                                             u"after-1"_s, Json());
    QVERIFY(settle([&] { return chats().findChatById(session().chatId())->unreadCount == 1; }));
    idle();
    QCOMPARE(int(session().server()->requestsTo("POST", u"/message/read"_s).size()), before);
}

void TestChatDetailPage::oneReloadPerResume()
{
    seedHistory(5);
    openStarted();
    idle();
    // The baseline is taken after idling, so that requests from the start of the page are not
    // counted as part of the reload.
    const int lists = count("GET", u"/message/list"_s);
    const QString detailPath = u"/chat/"_s + session().chatId();
    QVERIFY(settle([&] { return count("GET", detailPath) == 1; }));
    AppLifecycle::instance().report(AppLifecycleState::Inactive);
    AppLifecycle::instance().report(AppLifecycleState::Resumed);
    // One resume must bring exactly one more message list and one more request for the
    // conversation's details.
    QVERIFY(settle(
        [&] { return count("GET", u"/message/list"_s) == lists + 1 && count("GET", detailPath) == 2; }));
    idle();
    // Compared again after idling, because the wait above ends as soon as the numbers match and
    // would miss a second reload that follows.
    QCOMPARE(count("GET", u"/message/list"_s), lists + 1);
    QCOMPARE(count("GET", detailPath), 2);
}

void TestChatDetailPage::skeletonThenEmptyViewAfterAFailingFirstLoad()
{
    // Set before the page opens, since the first load begins with the page. The load then counts
    // as done although it failed, and the page has to leave the skeleton.
    session().server()->override("GET", u"/message/list"_s, ServerReply::failure(500, 500, u"boom"_s));
    ChatDetailPage &page = open({.chatId = session().chatId(), .chatType = ChatType::Group});
    auto *skeleton = page.findChild<MessageListSkeleton *>();
    auto *empty = page.findChild<EmptyChatView *>();
    QVERIFY(skeleton->isVisible());
    QVERIFY(!empty->isVisible());
    QVERIFY(settle([&] { return page.initialLoadDone(); }));
    QVERIFY(!skeleton->isVisible());
    QVERIFY(empty->isVisible());
    QVERIFY(!page.messageList()->isVisible());
    // The hint depends on the chat type, which is why the page was opened as a group.
    QCOMPARE(empty->hint(), nimbrel::tr(u"cd_empty_group_hint"_s));
}

void TestChatDetailPage::backBadgeCountsOtherConversations_data()
{
    QTest::addColumn<QList<int>>("others");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << QList<int>{} << QString();
    // The limit lies between these two rows: 60 + 39 = 99 is shown as a number, 60 + 40 = 100
    // becomes 99+.
    QTest::newRow("99") << QList<int>{60, 39} << u"99"_s;
    QTest::newRow("100") << QList<int>{60, 40} << u"99+"_s;
}

void TestChatDetailPage::backBadgeCountsOtherConversations()
{
    QFETCH(QList<int>, others);
    QFETCH(QString, badge);
    // The open conversation has unread messages of its own: they never count.
    seedHistory(8, 7);
    Backend &backend = session().server().backend();
    for (int unread : others) {
        // The user name is made from the unread count, so the counts within one row must differ
        // from each other.
        const QString peer = std::get<QString>(
            backend.addUser({u"peer%1"_s.arg(unread), u"secret1"_s, u"Peer"_s, {}, {}, {}}));
        const QString chatId = backend.addPrivateChat(session().me(), peer);
        for (int i = 0; i < unread; ++i) {
            // The messages start ten minutes ago and follow one second apart, which keeps their
            // times distinct and in the past: 60 of them end at 541 seconds ago.
            backend.addMessage(chatId, peer, 1, Json{{"text", "hi"}},
                               nimbrel::clock().now().addSecs(-600 + i));
        }
    }
    QVERIFY(loadChats());
    ChatDetailPage &page = open({.chatId = session().chatId(), .presentation = Presentation::Standalone});
    auto *back = page.findChild<ChatBackButton *>();
    QVERIFY(back);
    // Read without waiting, so the badge has to be right from the moment the page is built; the
    // list was loaded before for that reason.
    QCOMPARE(back->badgeText(), badge);
    QVERIFY(back->sizeHint().width() >= ChatBackButton::kMinSide);
    QCOMPARE(back->sizeHint().height(), ChatBackButton::kMinSide);
    // Embedded, there is no back button.
    ChatDetailPage &embedded = open({.chatId = session().chatId(), .presentation = Presentation::Embedded});
    QVERIFY(!embedded.findChild<ChatBackButton *>());
}

void TestChatDetailPage::droppedFilesArriveInOrder()
{
    ChatDetailPage &page = openStarted();
    QSignalSpy dropped(&page, &ChatDetailPage::filesDropped);
    auto *overlay = page.findChild<FileDropOverlay *>();
    QMimeData data;
    // Deliberately not in alphabetical order, so that a sorted list would fail the comparison at
    // the end. Only the paths matter; the files are never opened here.
    data.setUrls({QUrl::fromLocalFile(u"/tmp/b.png"_s), QUrl::fromLocalFile(u"/tmp/a.txt"_s)});
    const QPoint at = page.rect().center();

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(page.isDragging());
    QVERIFY(overlay->isVisible());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&page, &leave);
    QVERIFY(!page.isDragging());
    QVERIFY(!overlay->isVisible());
    // Leaving with the drag hides the overlay without reporting files.
    QCOMPARE(dropped.size(), 0);

    // The leave event ended the first drag, so the drop needs a new enter event before it.
    QDragEnterEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &again);
    QVERIFY(overlay->isVisible());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &drop);
    QVERIFY(!overlay->isVisible());
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().at(0).toStringList(), (QStringList{u"/tmp/b.png"_s, u"/tmp/a.txt"_s}));
}

void TestChatDetailPage::newMessagesAnimateOnceAndNeverOwn()
{
    seedHistory(6);
    ChatDetailPage &page = openStarted();
    QVERIFY(settle([&] { return page.rowOfMessage(0) != nullptr; }));
    // What the first load showed does not animate.
    QVERIFY(!page.rowOfMessage(0)->isEntryAnimating());

    session().server().backend().sendMessage(session().chatId(), session().bob(), 1, Json{{"text", "fresh"}},
                                             u"fresh-1"_s, Json());
    // Index 0 is the newest message. The model gets the new message first and its row widget may
    // follow later, hence the second wait.
    QVERIFY(settle([&] { return page.messageRows()->messageAt(0)->content == u"fresh"_s; }));
    QVERIFY(settle([&] { return page.rowOfMessage(0) != nullptr; }));
    QVERIFY(page.rowOfMessage(0)->isEntryAnimating());
    // Advances by exactly the length of the entry, after which the row must be at rest.
    session().clock().advance(MessageRow::kEntryDuration);
    QVERIFY(!page.rowOfMessage(0)->isEntryAnimating());
    // Bound again (a change of the row's message): no second entry.
    page.messageRows()->refreshAll();
    // The row is fetched afresh each time instead of being kept, since a refresh may give the
    // message another widget.
    QVERIFY(settle([&] { return page.rowOfMessage(0) != nullptr; }));
    QVERIFY(!page.rowOfMessage(0)->isEntryAnimating());

    // The user's own message never animates.
    session().start(session().list().sendTextMessage(u"mine"_s));
    QVERIFY(settle([&] { return page.messageRows()->messageAt(0)->content == u"mine"_s; }));
    QVERIFY(settle([&] { return page.rowOfMessage(0) != nullptr; }));
    QVERIFY(!page.rowOfMessage(0)->isEntryAnimating());
}

void TestChatDetailPage::oneOlderPageLoadPerTrigger()
{
    seedHistory(120);
    ChatDetailPage &page = openStarted();
    // The list must be taller than its view, or there would be no top to scroll to and no load to
    // trigger.
    QVERIFY(settle([&] { return page.messageRows()->messageCount() >= 30 && page.maxScrollOffset() > 0; }));
    const int loads = count("GET", u"/message/list"_s);
    // Holds back the reply to the next list request, so the load stays in progress until
    // releaseHanging is called.
    session().server()->override("GET", u"/message/list"_s, ServerReply::hang(), 1);
    page.setScrollOffset(page.maxScrollOffset());
    QVERIFY(session().server().waitForHanging(1));
    // Further scrolls near the top while the load runs start nothing.
    page.setScrollOffset(page.maxScrollOffset() - 10);
    page.setScrollOffset(page.maxScrollOffset());
    idle();
    // Just the held request was added, so the later scrolls asked for nothing.
    QCOMPARE(count("GET", u"/message/list"_s), loads + 1);
    session().server()->releaseHanging();
    QVERIFY(settle([&] { return page.messageRows()->messageCount() >= 60; }));
}

void TestChatDetailPage::insetFollowsTheBottomArea()
{
    seedHistory(3);
    ChatDetailPage &page = openStarted();
    QVERIFY(settle([&] { return page.bottomAreaHeight() > 0; }));
    QCOMPARE(page.messageRows()->bottomInset(), page.bottomAreaHeight() + ChatDetailPage::kListBottomGap);
    const int before = page.bottomAreaHeight();
    // The bottom area grows (a strip opens over the input): the list's inset follows.
    auto *strip = new QWidget;
    strip->setFixedHeight(50);
    page.bottomAreaSlot()->layout()->addWidget(strip);
    // The slot's layout puts its spacing between the old content and the strip, so the area grows
    // by 50 plus one spacing.
    QVERIFY(settle(
        [&] { return page.bottomAreaHeight() == before + 50 + page.bottomAreaSlot()->layout()->spacing(); }));
    QCOMPARE(page.messageRows()->bottomInset(), page.bottomAreaHeight() + ChatDetailPage::kListBottomGap);
    // Row 0 of the list is not a message but the empty space at the bottom, and its height is the
    // inset.
    QCOMPARE(page.messageList()->rowRect(0).height(),
             page.bottomAreaHeight() + ChatDetailPage::kListBottomGap);
}

void TestChatDetailPage::mentionAndReEditFillTheInput()
{
    ChatDetailPage &page = openStarted();
    QPlainTextEdit *input = page.input();
    input->setPlainText(u"hello world"_s);
    QTextCursor caret = input->textCursor();
    // Puts the caret between the space and the w of world, to show that a mention goes in at the
    // caret and not at the end.
    caret.setPosition(6);
    input->setTextCursor(caret);
    input->setFocus();
    page.mentionUser(u"Anna"_s);
    QCOMPARE(input->toPlainText(), u"hello @Anna world"_s);
    // The inserted text, @Anna and a space, is 6 characters long, so the caret moves from 6 to 12
    // and stands before world.
    QCOMPARE(input->textCursor().position(), 12);

    const MessageItem recalled({.id = u"r"_s, .content = u"take two"_s, .isMe = true, .isDeleted = true});
    page.handleReEdit(recalled);
    // Editing again replaces the whole input instead of inserting into it, and leaves the caret at
    // the end: 8 characters, position 8.
    QCOMPARE(input->toPlainText(), u"take two"_s);
    QCOMPARE(input->textCursor().position(), 8);
}

void TestChatDetailPage::selectionEndsWithTheLastDeselection()
{
    seedHistory(4);
    ChatDetailPage &page = openStarted();
    page.setSelectionMode(true);
    // Rows change to their selectable form some time after the mode is switched on, and the click
    // below needs such a row.
    QVERIFY(settle([&] {
        return page.rowOfMessage(0) && page.rowOfMessage(0)->type() == MessageRow::Type::Selectable;
    }));
    const QString a = page.messageRows()->messageAt(0)->id;
    const QString b = page.messageRows()->messageAt(1)->id;
    QTest::mouseClick(page.rowOfMessage(0), Qt::LeftButton, {},
                      QPoint(20, page.rowOfMessage(0)->height() / 2));
    // The check mark turns over 200 ms.
    QVERIFY(page.rowOfMessage(0)->checkValue() < 1.0);
    session().clock().advance(MessageRow::kCheckDuration);
    QCOMPARE(page.rowOfMessage(0)->checkValue(), 1.0);
    // The click selected a and this adds b. Taking a away leaves one message and keeps the mode;
    // taking b away empties the selection, and that ends the mode.
    page.toggleMessageSelection(b);
    QCOMPARE(page.selectedMessageIds(), (QSet<QString>{a, b}));
    page.toggleMessageSelection(a);
    QVERIFY(page.isSelectionMode());
    page.toggleMessageSelection(b);
    QVERIFY(!page.isSelectionMode());
    QVERIFY(settle(
        [&] { return page.rowOfMessage(0) && page.rowOfMessage(0)->type() == MessageRow::Type::Bubble; }));
}

void TestChatDetailPage::jumpToQuote_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("found");
    QTest::newRow("on screen") << u"id"_s << 2 << true;
    // Indexes count from the newest message, so 280 lies near the old end of the 300 that are
    // loaded.
    QTest::newRow("hundreds of rows away") << u"id"_s << 280 << true;
    QTest::newRow("by sender and text") << u"text"_s << 150 << true;
    // A target of -1 leaves the quote as one that matches no message by id or by sender and text.
    QTest::newRow("not loaded") << u"missing"_s << -1 << false;
}

void TestChatDetailPage::jumpToQuote()
{
    QFETCH(QString, how);
    QFETCH(int, target);
    QFETCH(bool, found);
    seedHistory(320);
    ChatDetailPage &page = openStarted();
    // The jump to a quote is tested on loaded messages only, so the list must be filled far enough
    // for the largest target first.
    QVERIFY(loadAtLeast(300));
    QVERIFY(settle([&] { return page.messageRows()->messageCount() >= 300; }));
    ReplyInfo quote{.msgId = u"nowhere"_s, .senderName = u"ghost"_s, .content = u"never said"_s};
    QString wanted;
    if (target >= 0) {
        const MessageItem &item = page.messageRows()->messageAt(target);
        wanted = item->id;
        // In the row by sender and text the id is one that no message has, so only the name and
        // the content are left to match. The two spaces in front mean that the match has to
        // disregard surrounding blanks.
        quote = {.msgId = how == u"id" ? item->id : u"gone"_s,
                 .senderName = item->senderName,
                 .content = u"  "_s + item->content};
    }
    const int offsetBefore = page.scrollOffset();
    page.scrollToReply(quote);
    if (!found) {
        QCOMPARE(snackText(&page), nimbrel::tr(u"cd_original_not_in_view"_s));
        // 30 steps of 16 ms are 480 ms of frames, time in which a scroll started by mistake would
        // have moved the list.
        for (int i = 0; i < 30; ++i) {
            session().clock().advance(16ms);
        }
        QCOMPARE(page.scrollOffset(), offsetBefore);
        QVERIFY(!page.currentHighlight());
        return;
    }
    // The jump moves on the test's clock, so the clock is advanced by one frame on each check of
    // the condition.
    QVERIFY(settle([&] {
        session().clock().advance(16ms);
        return page.currentHighlight().has_value();
    }));
    QCOMPARE(page.currentHighlight()->first, wanted);
    const int index = page.messageRows()->indexOfId(wanted);
    MessageRow *row = page.rowOfMessage(index);
    QVERIFY(row);
    // The highlight has only just been set, so its flash must still be strong.
    QVERIFY(row->flashValue() > 0.5);
    // The row lies fully inside the list.
    const QRect rect = page.messageList()->rowRect(MessageRowsModel::rowOfIndex(index));
    QVERIFY2(rect.top() >= 0 && rect.bottom() <= page.messageList()->viewport()->height(),
             qPrintable(u"%1..%2"_s.arg(rect.top()).arg(rect.bottom())));
    // The flash fades and the highlight clears itself.
    session().clock().advance(ChatDetailPage::kHighlightDuration);
    QVERIFY(!page.currentHighlight());
    QVERIFY(row->flashValue() < 0.001);
}

void TestChatDetailPage::jumpToPinned_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("paged in") << true;
    QTest::newRow("unavailable") << false;
}

void TestChatDetailPage::jumpToPinned()
{
    QFETCH(bool, exists);
    seedHistory(150);
    const Backend::Chat *chat = session().server().backend().chat(session().chatId());
    const QString oldest = chat->messages.front().msgId;
    ChatDetailPage &page = openStarted();
    const QString wanted = exists ? oldest : u"no-such-message"_s;
    // Makes sure the first load does not already contain the message; otherwise the jump would
    // have nothing to page in.
    QVERIFY(page.messageRows()->indexOfId(oldest) < 0);
    // The task runs alongside the test and the flag behind done turns true when it ends, which
    // both rows must reach, whether or not the message exists.
    const auto done = session().start(page.jumpToMessageById(wanted));
    QVERIFY(settle([&] {
        session().clock().advance(16ms);
        return *done;
    }));
    if (exists) {
        QVERIFY(page.messageRows()->indexOfId(oldest) >= 0);
        QVERIFY(page.currentHighlight());
        QCOMPARE(page.currentHighlight()->first, oldest);
    } else {
        QCOMPARE(snackText(&page), nimbrel::tr(u"cd_original_unavailable"_s));
        QVERIFY(!page.currentHighlight());
    }
}

void TestChatDetailPage::leavingMidJumpEndsQuietly()
{
    seedHistory(320);
    ChatDetailPage &page = openStarted();
    QVERIFY(loadAtLeast(300));
    QVERIFY(settle([&] { return page.messageRows()->messageCount() >= 300; }));
    const MessageItem far = page.messageRows()->messageAt(200);
    page.scrollToReply(ReplyInfo{.msgId = far->id});
    // One frame lets the jump begin, so the reset that follows deletes the page in the middle of
    // it.
    session().clock().advance(16ms);
    m_window.reset();
    // 200 steps of 16 ms are 3.2 seconds, in which anything the jump left scheduled gets its turn
    // and would fail if it still used the deleted page.
    for (int i = 0; i < 200; ++i) {
        session().clock().advance(16ms);
    }
    idle();
    QVERIFY(!m_page);
}

void TestChatDetailPage::rowWidgetsStayBounded()
{
    seedHistory(1000);
    ChatDetailPage &page = openStarted();
    QVERIFY(loadAtLeast(1000));
    QVERIFY(settle([&] { return page.messageRows()->messageCount() >= 1000; }));
    int most = 0;
    // Walks through the list in steps of 200 px, less than the window's 640, and notes the largest
    // number of row widgets seen. It has to stay below 60 although 1000 messages are loaded, so
    // widgets must be given up as rows leave the view.
    for (int offset = 0; offset < page.maxScrollOffset(); offset += 200) {
        page.setScrollOffset(offset);
        most = std::max(most, page.messageList()->rowWidgetCount());
    }
    QVERIFY2(most < 60, qPrintable(QString::number(most)));
}

void TestChatDetailPage::floodAtTheNewestEndKeepsTheListBounded()
{
    seedHistory(30, 0);
    ChatDetailPage &page = openStarted();
    const int kept = ChatDetailPage::kKeptMessages;
    // The peer keeps sending while the newest message shows: the list never holds more than twice
    // what it keeps.
    int most = 0;
    for (int i = 1; i <= 3 * kept; ++i) {
        session().server().backend().sendMessage(session().chatId(), session().bob(), 1,
                                                 Json{{"text", u"flood %1"_s.arg(i)}}, {}, Json());
        // Waits for each message before the next is sent, so the size of the list is sampled after
        // every single arrival.
        QVERIFY(settle([&] { return page.messageRows()->messageAt(0)->content == u"flood %1"_s.arg(i); }));
        most = std::max(most, page.messageRows()->messageCount());
    }
    // The one on top leaves room for a message that arrives while the list is at its limit.
    QVERIFY2(most <= 2 * kept + 1, qPrintable(QString::number(most)));
    // Messages were dropped from the old end, so the list has to report older ones to fetch again.
    QVERIFY(session().list().hasMore());
    // Scrolled back, the released messages come again, in order and without a hole.
    QVERIFY(loadAtLeast(3 * kept + 30));
    const QList<MessageItem> &all = session().list().state();
    for (qsizetype i = 1; i < all.size(); ++i) {
        // The newest message comes first, so each sequence number is one higher than that of the
        // next entry. A difference of 0 would be a duplicate and 2 a hole.
        QCOMPARE(all[i - 1]->seq - all[i]->seq, 1);
    }
    // Everything sent plus the 30 seeded: if the page kept 100, this would be 330.
    QCOMPARE(all.size(), 3 * kept + 30);
}

// The user's bubbles take the new outgoing colour at once; nothing painted before keeps the old one.
void TestChatDetailPage::aChosenBubblePresetRepaintsOwnBubbles()
{
    seedHistory(8);
    ChatDetailPage &page = openStarted();
    QVERIFY(settle([&] { return session().list().state().size() >= 8; }));
    idle();
    // Counts the pixels that have exactly this colour, so smoothed bubble edges and text do not
    // count. The conversion to ARGB32 is what allows a line to be read as QRgb values.
    const auto pixelsOf = [&page](QRgb color) {
        const QImage image = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                count += line[x] == color ? 1 : 0;
            }
        }
        return count;
    };
    const int before = pixelsOf(BubbleColors::kDefaultOutgoing);
    // Shows that the user's bubbles are in sight in the old colour; without them the later check
    // for zero pixels would prove nothing.
    QVERIFY2(before > 500, qPrintable(QString::number(before)));

    // The preset's outgoing colour has to differ from the default one, or the count of old pixels
    // could not drop to zero.
    const BubbleColorPreset &row = bubbleColorPresets()[13];
    BubbleColorNotifier &bubbles = session().account().container().read(bubbleColorProvider);
    // The tasks begin running when they are created, and the picture is taken before any of them
    // is awaited, so the new colours must show without waiting for the tasks to finish.
    QCoro::Task<> outgoing = bubbles.setOutgoingColor(QColor::fromRgba(row.outgoing));
    QCoro::Task<> incoming = bubbles.setIncomingColor(QColor::fromRgba(row.incoming));
    QCoro::Task<> index = bubbles.setPresetIndex(13);
    QCOMPARE(pixelsOf(BubbleColors::kDefaultOutgoing), 0);
    QVERIFY(pixelsOf(row.outgoing) > before / 2);
    // Lets the tasks finish before the test ends, because cleanup destroys the session whose
    // container holds the notifier.
    QCoro::waitFor(std::move(outgoing));
    QCoro::waitFor(std::move(incoming));
    QCoro::waitFor(std::move(index));
}

void TestChatDetailPage::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestChatDetailPage::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    Backend &backend = session().server().backend();
    const QDateTime now = nimbrel::clock().now();
    const QString chatId = session().chatId();
    // Adds a text message a given number of minutes in the past. The calls go from oldest to
    // newest, because the backend is filled in that order.
    const auto say = [&](const QString &who, const QString &text, qint64 minutesAgo) {
        backend.addMessage(chatId, who, 1, Json{{"text", text}}, now.addSecs(-60 * minutesAgo));
    };
    say(session().bob(), u"Are we still on for the hike?"_s, 60 * 24 * 3);
    say(session().bob(), u"The forecast looks fine."_s, 60 * 24 * 3 - 2);
    say(session().me(), u"Yes! Meet at 7:30."_s, 60 * 24 + 30);
    say(session().me(), u"I'll bring the map."_s, 60 * 24 + 27);
    // The text of this entry is itself a JSON document; it counts as one of the 8 messages awaited
    // below.
    backend.addMessage(chatId, session().bob(), 99,
                       Json{{"text", R"({"type":"red_packet_claimed","claimer_name":"Bob"})"}},
                       now.addSecs(-60 * (60 * 24 + 20)));
    say(session().bob(),
        u"Great, see you there. Don't forget water and a warm layer, it gets cold on the ridge."_s, 40);
    say(session().bob(), u"🙂"_s, 39);
    say(session().me(), u"Will do"_s, 10);
    ChatDetailPage &page = openStarted();
    QVERIFY(settle([&] { return page.messageRows()->messageCount() == 8 && page.rowOfMessage(0); }));
    // Index 2 is the long message from bob, the third from the newest. Jumping to it puts a
    // highlighted row into the picture.
    const auto done = session().start(page.jumpToMessageById(page.messageRows()->messageAt(2)->id));
    QVERIFY(settle([&] {
        session().clock().advance(16ms);
        return *done;
    }));
    session().clock().advance(200ms);
    QVERIFY(test::saveScreenshot(*m_window, u"chat_detail_runs_%1"_s.arg(theme)));

    // A conversation without messages: the skeleton, then the empty view.
    const QString quiet = backend.addChat({.name = u"Quiet"_s, .ownerId = session().me()});
    // Keeps the first load from finishing, so the skeleton is still there when its picture is
    // taken.
    session().server()->override("GET", u"/message/list"_s, ServerReply::hang(), 1);
    ChatDetailPage &empty = open({.chatId = quiet, .name = u"Quiet"_s, .chatType = ChatType::Group});
    QVERIFY(session().server().waitForHanging(1));
    session().clock().advance(500ms);
    QVERIFY(test::saveScreenshot(*m_window, u"chat_detail_skeleton_%1"_s.arg(theme)));
    session().server()->releaseHanging();
    QVERIFY(settle([&] { return empty.initialLoadDone(); }));
    QVERIFY(test::saveScreenshot(*m_window, u"chat_detail_empty_%1"_s.arg(theme)));
}

NIMBREL_TEST_MAIN(TestChatDetailPage)
#include "tst_chat_detail_page.moc"
