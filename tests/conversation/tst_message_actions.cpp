/*
 * Checks what the conversation page does with messages that are on screen: the menu, copy, edit,
 * forward, pin, recall, reactions, delete, file saving and opening, and the same kind of work on a
 * selection. A test typically seeds the server's backend, opens the page with openStarted() and
 * calls one of the page's actions. The outcome is read from the requests the server received, the
 * page's rows, and the snack, toast or dialog in the window. Time is a virtual clock that the
 * tests move on by hand, so animations, toasts and delayed replies wait for an advance(). Messages
 * are seeded before the page opens, and conversations to forward to before loadChats().
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/fake_file_picker.h"
#include "support/fake_ui_platform.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/utils/safe_file_name.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/pinned_messages_provider.h>
#include <features/conversation/pages/chat_detail_actions.h>
#include <features/conversation/pages/chat_detail_conversation.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/pages/chat_detail_selection.h>
#include <features/conversation/widgets/composer/chat_input_bar.h>
#include <features/conversation/widgets/conversation_colors.h>
#include <features/conversation/widgets/delete_burst.h>
#include <features/conversation/widgets/forward_sheet.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>
#include <features/conversation/widgets/pin_confirm_dialog.h>
#include <features/conversation/widgets/selection_bar.h>
#include <features/conversation/widgets/top_toast.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::Backend;
using nimbrel::server::ServerReply;
using nimbrel::test::FakeFilePicker;
using nimbrel::test::FakeUrlLauncher;
using nimbrel::test::RecordingAlertFeedback;
using nimbrel::test::snackText;

namespace {

enum class Serve { Ok, NotFound, Slow, Dropped };

// Empty both when the context has no snack bar host and when no snack is shown, so the two cases
// look alike to a caller.
std::optional<SnackBarOptions> snack(const QWidget *context)
{
    SnackBarHost *bars = SnackBarHost::of(context);
    return bars ? bars->currentOptions() : std::nullopt;
}

// Red means the error color of the theme in force at the time of the call. With no snack shown the
// answer is false.
bool snackIsRed(const QWidget *context)
{
    const std::optional<SnackBarOptions> shown = snack(context);
    return shown && shown->background == AppTheme::current().colors.error;
}

} // namespace

// Lets a QVariant carry the enum, which the test data columns need. The macro specializes a
// template and must stand at global scope, so it comes after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Serve)

// The message actions and selection mode on the conversation screen, against the local server.
class TestMessageActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rightClickOpensTheMenuAndReplyTakesTheStrip();
    void copyAndEdit();
    void forwardOne_data();
    void forwardOne();
    void forwardSheetLeavesTheOpenConversationOut();
    void pin_data();
    void pin();
    void recall_data();
    void recall();
    void reactionTogglesOnlyTheUsersOwn();
    void deleteBurst();
    void refusedDeleteIsSaid();

    void saveAs_data();
    void saveAs();
    void showAndOpenStayInsideTheCache_data();
    void showAndOpenStayInsideTheCache();
    void filesOfTwoMessagesNeverMeet();

    void selectionEndsWithTheLastDeselection();
    void selectionDeleteDialog();
    void selectionForwardsNewestFirst();
    void selectionForwardWithoutSuccess_data();
    void selectionForwardWithoutSuccess();
    void toastsStackAndGoWithThePage();

    void screenshots_data();
    void screenshots();

private:
    test::ConversationSession &session() { return *m_session; }
    // Gives false when the condition still does not hold at the timeout. Tests wrap it in QVERIFY
    // so that a wait that fails is reported at its own line.
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return session().settle(condition, timeout);
    }
    // Lets the overlay's removed entries go (they are deleted later).
    static void flushDeletes()
    {
        test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void idle() { test::idle(session().clock()); }
    int count(QByteArrayView method, const QString &path) { return session().requests(method, path); }
    ChatDetailPage &openStarted(QSize size = {480, 720});
    // A text of the given sender `secondsAgo` in the past; its id once loaded.
    void say(const QString &who, const QString &text, qint64 secondsAgo);
    void addFileMessage(const QString &url, const QString &name, qint64 secondsAgo = 30);
    MessageItem item(int index) { return m_page->messageRows()->messageAt(index); }
    MessageItem itemWithText(const QString &text);
    // For actions that need no answer from the user: the task is driven to its end before this
    // returns. An action that waits for a sheet or dialog has to go through session().start(),
    // since here nobody could click while it waits.
    bool run(QCoro::Task<> task) { return session().finish(std::move(task)); }
    QString otherChat(const QString &name);
    // Fills the conversation list that the forward sheet picks from. Conversations made by
    // otherChat() have to exist before this runs.
    bool loadChats()
    {
        return session().finish(session().account().container().read(chatListProvider).initialize());
    }
    ForwardSheet *forwardSheet() const { return m_window->findChild<ForwardSheet *>(); }
    // Picks the conversation of this name in the open forward sheet.
    bool pickInSheet(const QString &name);
    QList<TopToast *> toasts() const { return m_window->findChildren<TopToast *>(); }
    QString mediaCache() const { return platform().directories().mediaCache(); }
    // Counts by the raw path, so a request whose file name is percent-encoded is counted too.
    // Comparing the number before and after an action tells whether the file came from the cache.
    int fileFetches()
    {
        int n = 0;
        for (const server::ServerRequest &r : session().server()->requests()) {
            n += r.method == "GET" && r.rawPath.startsWith(u"/files/"_s) ? 1 : 0;
        }
        return n;
    }

    // Declared before the window, so that the window and its page are destroyed first, as in
    // cleanup(). The page works with the session's container and clock.
    std::unique_ptr<test::ConversationSession> m_session;
    std::unique_ptr<QWidget> m_window;
    // A QPointer because the page can go before this object does: with its window, or by the
    // explicit delete in toastsStackAndGoWithThePage().
    QPointer<ChatDetailPage> m_page;
    std::unique_ptr<QTemporaryDir> m_dirs;
    // Not owned: init() moves both fakes into the platform and keeps these pointers to set answers
    // and read the recorded calls. They are set anew for each test.
    FakeFilePicker *m_picker = nullptr;
    FakeUrlLauncher *m_shell = nullptr;
};

void TestMessageActions::init()
{
    // If the session is not ready, QVERIFY fails in init() and Qt Test skips the test function
    // instead of running it against a server that is not there.
    m_session = std::make_unique<test::ConversationSession>();
    QVERIFY(m_session->isReady());
    m_dirs = std::make_unique<QTemporaryDir>();
    // Each test gets its own directory tree, so the media cache starts empty and a file fetched by
    // one test cannot spare another its download.
    platform().setDirectories(AppDirectories::under(m_dirs->path()));
    auto picker = std::make_unique<FakeFilePicker>();
    m_picker = picker.get();
    platform().replaceService(std::move(picker));
    auto shell = std::make_unique<FakeUrlLauncher>();
    m_shell = shell.get();
    platform().replaceService(std::move(shell));
    // A fixed seed makes the burst's random choices repeat from run to run; cleanup() lifts it
    // again.
    DeleteBurst::setSeed(31);
}

void TestMessageActions::cleanup()
{
    // The window goes first because its page still uses the session. Theme, seed and clipboard
    // outlive a test and are put back so that the next one starts from the same state.
    m_window.reset();
    m_session.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    DeleteBurst::setSeed(std::nullopt);
    QGuiApplication::clipboard()->clear();
}

ChatDetailPage &TestMessageActions::openStarted(QSize size)
{
    // An earlier page is torn down and its pending events are run before the new one is built, so
    // that two pages never share the session within a test.
    m_window.reset();
    test::drainEvents();
    m_page = new ChatDetailPage({.chatId = session().chatId(),
                                 .name = u"Club"_s,
                                 .chatType = ChatType::Group,
                                 .presentation = Presentation::Embedded});
    m_window = test::showInWindow(m_page, size);
    // Rows can be looked up by index or text after this; before the first load the model may still
    // be empty.
    settle([&] { return m_page->initialLoadDone(); });
    // The details decide the pin entry.
    settle([&] { return !m_page->conversationParts()->details.isLoading; });
    return *m_page;
}

void TestMessageActions::say(const QString &who, const QString &text, qint64 secondsAgo)
{
    // Writes to the server's backend and not to the page, so the text appears with the page's next
    // load. The age is subtracted from the application clock, the same clock that time limits are
    // tested against.
    session().server().backend().addMessage(session().chatId(), who, 1, Json{{"text", text}},
                                            nimbrel::clock().now().addSecs(-secondsAgo));
}

void TestMessageActions::addFileMessage(const QString &url, const QString &name, qint64 secondsAgo)
{
    Json file{{"url", url}, {"size", 5}};
    // An empty name leaves the key out altogether, which is how the tests get a file message whose
    // name has to come from its address.
    if (!name.isEmpty()) {
        file["name"] = name;
    }
    session().server().backend().addMessage(session().chatId(), session().bob(), 5, Json{{"file", file}},
                                            nimbrel::clock().now().addSecs(-secondsAgo));
}

MessageItem TestMessageActions::itemWithText(const QString &text)
{
    // Looks only at loaded messages and gives a default item when none has this text. With equal
    // texts the first row wins, so tests keep their texts distinct.
    for (const MessageItem &m : m_page->messageRows()->messages()) {
        if (m->content == text) {
            return m;
        }
    }
    return {};
}

QString TestMessageActions::otherChat(const QString &name)
{
    Backend::NewChat chat;
    chat.name = name;
    // The other user owns the conversation and the test's user is a member, which brings it into
    // the user's own list.
    chat.ownerId = session().bob();
    chat.memberIds = {session().me()};
    return session().server().backend().addChat(chat);
}

bool TestMessageActions::pickInSheet(const QString &name)
{
    // The sheet opens and fills asynchronously, so the wait covers both. The row is then found by
    // name, which keeps callers independent of the sheet's sorting; an unknown name gives false.
    if (!settle([&] { return forwardSheet() && forwardSheet()->model()->rowCount() > 0; })) {
        return false;
    }
    ForwardSheet *sheet = forwardSheet();
    for (int row = 0; row < sheet->model()->rowCount(); ++row) {
        if (sheet->model()->chatAt(row).name == name) {
            sheet->pick(row);
            return true;
        }
    }
    return false;
}

// ---- the menu on the screen --------------------------------------------------------------------

void TestMessageActions::rightClickOpensTheMenuAndReplyTakesTheStrip()
{
    say(session().bob(), u"Lunch?"_s, 60);
    ChatDetailPage &page = openStarted();
    QVERIFY(settle([&] { return page.rowOfMessage(0); }));
    const QPoint at = page.rowOfMessage(0)->mapToGlobal(page.rowOfMessage(0)->rect().center());
    page.showMessageOptions(item(0)->id, at);
    test::drainEvents();
    auto *menu = m_window->findChild<MessageContextMenu *>();
    QVERIFY(menu);
    // The expected place is computed in window coordinates, hence the mapping back from the global
    // point the action was given.
    QCOMPARE(menu->origin(), contextMenuOrigin(m_window->size(), m_window->mapFromGlobal(at)));
    // The clock has to be moved past the opening before the entry is clicked, and again past the
    // closing afterwards. Only then do the menu's deferred deletes exist for flushDeletes() to
    // run.
    session().clock().advance(MessageContextMenu::kOpenDuration);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center()); // reply
    session().clock().advance(MessageContextMenu::kOpenDuration);
    flushDeletes();
    QVERIFY(!m_window->findChild<MessageContextMenu *>());
    QVERIFY(page.composer()->replyingTo());
    QCOMPARE((*page.composer()->replyingTo())->content, u"Lunch?"_s);

    // Selection mode takes no menu.
    page.enterSelectionMode(item(0));
    // The same message and point as before, so that selection mode is the one difference that can
    // keep the menu away.
    page.showMessageOptions(item(0)->id, at);
    test::drainEvents();
    QVERIFY(!m_window->findChild<MessageContextMenu *>());
}

void TestMessageActions::copyAndEdit()
{
    RecordingAlertFeedback feedback;
    addFileMessage(session().server().origin() + u"/files/a.pdf"_s, QString(), 3600);
    // The two ages lie on either side of the edit limit: 49 h is 176400 s and is refused, 48 h 59
    // min is 176340 s and is accepted. This fits a limit counted in whole hours, where 49 is above
    // 48 but 48 h 59 min still counts as 48.
    say(session().me(), u"old text"_s, 49 * 3600);
    say(session().me(), u"fresh text"_s, 48 * 3600 + 59 * 60);
    ChatDetailPage &page = openStarted();
    // Found by type because its content is not spelled out in the test, and not by index because
    // the messages were added out of time order.
    const MessageItem file = [&] {
        for (const MessageItem &m : page.messageRows()->messages()) {
            if (m->type == MessageItemType::File) {
                return m;
            }
        }
        return MessageItem();
    }();
    page.actions()->handleCopy(file);
    QCOMPARE(QGuiApplication::clipboard()->text(), file->content);
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Light});

    page.actions()->handleEdit(itemWithText(u"old text"_s));
    QCOMPARE(snackText(&page), nimbrel::tr(u"cd_edit_time_expired"_s));
    QVERIFY(!page.composer()->editingMessage());
    page.actions()->handleEdit(itemWithText(u"fresh text"_s));
    QVERIFY(page.composer()->editingMessage());
    QCOMPARE(page.input()->toPlainText(), u"fresh text"_s);
}

void TestMessageActions::forwardOne_data()
{
    // The optional separates three cases: no value means the server accepts, a text means it
    // refuses and says why, and an empty text means it refuses without a reason, where the app's
    // own wording must step in. Qt Test calls a _data slot before init() runs for its rows, so
    // nothing here may use the session.
    QTest::addColumn<std::optional<QString>>("refusal");
    QTest::addColumn<QString>("shown");
    QTest::newRow("success") << std::optional<QString>() << QString();
    QTest::newRow("refused with a text")
        << std::optional<QString>(u"Not allowed there"_s) << u"Not allowed there"_s;
    QTest::newRow("refused without a text")
        << std::optional<QString>(u""_s) << nimbrel::tr(u"cd_forward_failed"_s);
}

void TestMessageActions::forwardOne()
{
    QFETCH(std::optional<QString>, refusal);
    QFETCH(QString, shown);
    otherChat(u"Hikers"_s);
    say(session().bob(), u"Trail map"_s, 60);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted();
    if (refusal) {
        session().server()->override("POST", u"/message/forward"_s, ServerReply::envelope(403, *refusal));
    }
    // Started and not run to the end, because the action now waits for a choice in the sheet. The
    // flag behind done turns true when it has finished.
    const auto done = session().start(page.actions()->showForwardDialog(item(0)));
    QVERIFY(pickInSheet(u"Hikers"_s));
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(count("POST", u"/message/forward"_s), 1);
    // Success is told by a toast alone and a refusal by a red snack alone; each branch also checks
    // that the other kind stayed away.
    if (!refusal) {
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(toasts().first()->text(), nimbrel::tr(u"cd_forwarded_to"_s, {{u"name", u"Hikers"_s}}));
        QVERIFY(snackText(&page).isEmpty());
    } else {
        QVERIFY(toasts().isEmpty());
        QCOMPARE(snackText(&page), shown);
        QVERIFY(snackIsRed(&page));
    }
}

void TestMessageActions::forwardSheetLeavesTheOpenConversationOut()
{
    otherChat(u"Hikers"_s);
    otherChat(u"Climbers"_s);
    say(session().bob(), u"x"_s, 60);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted();
    const auto done = session().start(page.actions()->showForwardDialog(item(0)));
    // The user is in three conversations, the open one and the two added here, so two rows mean
    // that one was left out. The loop checks that it is the right one.
    QVERIFY(settle([&] { return forwardSheet() && forwardSheet()->model()->rowCount() == 2; }));
    for (int row = 0; row < 2; ++row) {
        QVERIFY(forwardSheet()->model()->chatAt(row).id != session().chatId());
    }
    // Dismissed by a click above it: nothing is forwarded.
    QTest::mouseClick(ModalRoute::of(forwardSheet()), Qt::LeftButton, {}, QPoint(10, 10));
    // Dismissing must also end the waiting action; otherwise it would hang for as long as the page
    // lives.
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(count("POST", u"/message/forward"_s), 0);
}

void TestMessageActions::pin_data()
{
    QTest::addColumn<QString>("answer");
    // Serves as the expected number of pin requests and of light haptics, and as the switch for
    // the unpinning part: only a confirmed pin can be undone.
    QTest::addColumn<int>("pins");
    QTest::addColumn<QString>("snack");
    QTest::newRow("confirmed") << u"pin"_s << 1 << nimbrel::tr(u"cd_pinned"_s);
    QTest::newRow("cancelled") << u"cancel"_s << 0 << QString();
    QTest::newRow("clicked outside") << u"outside"_s << 0 << QString();
}

void TestMessageActions::pin()
{
    QFETCH(QString, answer);
    QFETCH(int, pins);
    QFETCH(QString, snack);
    say(session().bob(), u"Meet at 7"_s, 60);
    RecordingAlertFeedback feedback;
    ChatDetailPage &page = openStarted();
    const MessageMenuArgs args = page.actions()->menuFor(item(0), QPoint(50, 50));
    QVERIFY(args.actions.onTogglePin); // the creator of a group with loaded details
    QVERIFY(!args.isPinned);
    const auto done = session().start(page.actions()->handleTogglePin(item(0), false));
    QVERIFY(settle([&] { return m_window->findChild<PinConfirmDialog *>(); }));
    auto *dialog = m_window->findChild<PinConfirmDialog *>();
    // A group: "notify all members", unticked at first; the row flips it.
    QVERIFY(!dialog->checked());
    // The point comes from the row's geometry() but is sent to the dialog, which relies on the
    // row's parent sharing the dialog's origin. It lies 60 pixels right of the row's center, so
    // the row reacts away from its middle too.
    QTest::mouseClick(dialog, Qt::LeftButton, {},
                      dialog->findChild<QWidget *>(u"pinDialogCheckRow"_s)->geometry().center() +
                          QPoint(60, 0));
    QVERIFY(dialog->checked());
    if (answer == u"pin") {
        dialog->pinButton()->click();
    } else if (answer == u"cancel") {
        dialog->cancelButton()->click();
    } else {
        // This dialog sits inside a modal route, so a click beside it goes to the route.
        // DeleteMessagesDialog, further down, takes such a click itself.
        QTest::mouseClick(ModalRoute::of(dialog), Qt::LeftButton, {}, QPoint(4, 4));
    }
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(count("POST", u"/message/pin"_s), pins);
    QCOMPARE(snackText(&page), snack);
    QCOMPARE(int(feedback.haptics.count(HapticKind::Light)), pins);
    if (pins) {
        // The provider may not exist yet or may not have caught up, so the wait covers a null
        // pointer as well as a list without the message.
        QVERIFY(settle([&] {
            auto *pinned = session().account().container().find(pinnedMessagesProvider(session().chatId()));
            return pinned && pinned->isPinned(item(0)->id);
        }));
        QVERIFY(page.actions()->menuFor(item(0), QPoint(50, 50)).isPinned);
        // Unpinning asks nothing.
        session().clock().advance(2s);
        // The second argument is the present state, so true means unpin. The clock was moved on
        // first to let the "pinned" snack pass, since the check below reads whichever snack is
        // current.
        QVERIFY(run(page.actions()->handleTogglePin(item(0), true)));
        QCOMPARE(count("POST", u"/message/unpin"_s), 1);
        QCOMPARE(snackText(&page), nimbrel::tr(u"cd_unpinned"_s));
    }
}

void TestMessageActions::recall_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
}

void TestMessageActions::recall()
{
    QFETCH(bool, refused);
    say(session().me(), u"oops"_s, 30);
    RecordingAlertFeedback feedback;
    ChatDetailPage &page = openStarted();
    QVERIFY(page.actions()->menuFor(item(0), {}).actions.onRecall);
    if (refused) {
        // The server's own text is "too late", yet the snack checked below is the app's translated
        // one: a refused recall does not repeat what the server said.
        session().server()->override("POST", u"/message/revoke"_s, ServerReply::envelope(400, u"too late"_s));
    }
    QVERIFY(run(page.actions()->handleRecall(item(0))));
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    // The message is marked as deleted only once the server agrees. The haptic above comes in both
    // cases.
    QCOMPARE(item(0)->isDeleted, !refused);
    QCOMPARE(snackText(&page), refused ? nimbrel::tr(u"cd_recall_time_expired"_s) : QString());
}

void TestMessageActions::reactionTogglesOnlyTheUsersOwn()
{
    say(session().bob(), u"Nice view"_s, 60);
    // The reactions are written straight into the stored message, which is the last one because it
    // was just added, and reach the page with its first load.
    Backend::Chat *chat = session().server().backend().findChat(session().chatId());
    chat->messages.back().reactions =
        Json::array({Json{{"emoji", "👍"}, {"user_id", session().bob()}, {"user_name", "bob"}},
                     Json{{"emoji", "\u2764\uFE0F"}, {"user_id", session().me()}, {"user_name", "ann"}}});
    ChatDetailPage &page = openStarted();
    QCOMPARE(item(0).reactionList().size(), 2);
    // The thumb is already there, but from the other user, so the tap adds a second one: 2 + 1 =
    // 3. The next tap finds the user's own thumb and removes just that, leaving the other user's
    // thumb and the user's heart.
    QVERIFY(run(page.actions()->handleReaction(item(0), u"👍"_s)));
    QCOMPARE(count("POST", u"/message/reaction/add"_s), 1);
    QCOMPARE(item(0).reactionList().size(), 3);
    QVERIFY(run(page.actions()->handleReaction(item(0), u"👍"_s)));
    QCOMPARE(count("POST", u"/message/reaction/remove"_s), 1);
    const MessageItem::Reactions left = item(0).reactionList();
    QCOMPARE(left.size(), 2);
    QVERIFY(std::any_of(left.begin(), left.end(), [&](const MessageReaction &r) {
        return r.emoji == u"👍" && r.userId == session().bob();
    }));
    QVERIFY(std::any_of(left.begin(), left.end(), [&](const MessageReaction &r) {
        return r.emoji == u"\u2764\uFE0F" && r.userId == session().me();
    }));
    // A failure is said in red.
    session().server()->override("POST", u"/message/reaction/add"_s, ServerReply::envelope(500, u"x"_s));
    QVERIFY(run(page.actions()->handleReaction(item(0), u"😂"_s)));
    QCOMPARE(snackText(&page), nimbrel::tr(u"operation_failed"_s));
    QVERIFY(snackIsRed(&page));
}

void TestMessageActions::deleteBurst()
{
    say(session().bob(), u"first"_s, 120);
    say(session().bob(), u"second"_s, 60);
    RecordingAlertFeedback feedback;
    ChatDetailPage &page = openStarted();
    const MessageItem doomed = itemWithText(u"second"_s);
    const auto done = session().start(page.actions()->playDeleteAnimation(doomed));
    // The row leaves at once; the burst is still playing (no virtual time has passed).
    QVERIFY(!page.messageRows()->findById(doomed->id));
    // Looked up in the window and not in the page's list, and centered on the window: the burst
    // does not depend on the row, which is already gone.
    auto *burst = m_window->findChild<DeleteBurst *>();
    QVERIFY(burst);
    QCOMPARE(burst->center(), QPointF(m_window->width() / 2.0, m_window->height() / 2.0));
    QCOMPARE(feedback.haptics, (QList<HapticKind>{HapticKind::Medium, HapticKind::Medium}));
    QVERIFY(settle([&] { return *done; }));
    QVERIFY(snackText(&page).isEmpty());
    QCOMPARE(count("POST", u"/message/delete"_s), 1);
    // The request has finished while the burst has not, so the action does not wait for the
    // animation. The pointer can still be used here because the clock has not moved and the burst
    // is removed only after its full duration.
    QVERIFY(burst->progress() < 1);
    session().clock().advance(DeleteBurst::kDuration);
    flushDeletes();
    QVERIFY(!m_window->findChild<DeleteBurst *>());
}

void TestMessageActions::refusedDeleteIsSaid()
{
    say(session().bob(), u"keep?"_s, 60);
    ChatDetailPage &page = openStarted();
    session().server()->override("POST", u"/message/delete"_s, ServerReply::envelope(500, u"no"_s));
    // Kept now, because item(0) would no longer mean this message once its row has gone.
    const QString id = item(0)->id;
    QVERIFY(run(page.actions()->playDeleteAnimation(item(0))));
    QCOMPARE(snackText(&page), nimbrel::tr(u"operation_failed"_s));
    QVERIFY(snackIsRed(&page));
    // Hidden on this device all the same.
    QVERIFY(!page.messageRows()->findById(id));
    // The server refused, so its copy still exists and a reload would bring the row back. It must
    // stay away, which shows that hiding does not depend on the server's list.
    QVERIFY(session().finish(session().list().loadMessages()));
    QVERIFY(!page.messageRows()->findById(id));
}

// ---- files -------------------------------------------------------------------------------------

void TestMessageActions::saveAs_data()
{
    QTest::addColumn<Serve>("serve");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("snackKey");
    QTest::newRow("200") << Serve::Ok << false << u"file_saved"_s;
    QTest::newRow("slow 200") << Serve::Slow << false << u"file_saved"_s;
    QTest::newRow("404 with a body") << Serve::NotFound << false << u"cd_save_failed_error"_s;
    QTest::newRow("dropped") << Serve::Dropped << false << u"cd_save_failed_error"_s;
    QTest::newRow("dialog cancelled") << Serve::Ok << true << QString();
}

void TestMessageActions::saveAs()
{
    QFETCH(Serve, serve);
    QFETCH(bool, cancel);
    QFETCH(QString, snackKey);
    const QByteArray body = "%PDF-demo";
    session().server()->setFile(u"/files/plan.pdf"_s, body);
    if (serve == Serve::NotFound) {
        session().server()->override("GET", u"/files/plan.pdf"_s, ServerReply::raw(404, "gone, sorry"));
    } else if (serve == Serve::Dropped) {
        session().server()->override("GET", u"/files/plan.pdf"_s, ServerReply::drop());
    } else if (serve == Serve::Slow) {
        // The delay counts in virtual time from the request. The test therefore waits for the
        // request first and advances the clock afterwards; the other way round, the 5 s would be
        // spent before the reply was due.
        session().server()->override("GET", u"/files/plan.pdf"_s,
                                     ServerReply::raw(200, body, "application/pdf").after(5s));
    }
    addFileMessage(session().server().origin() + u"/files/plan.pdf"_s, u"../plan.pdf"_s);
    ChatDetailPage &page = openStarted();
    const QString target = m_dirs->path() + u"/chosen.pdf"_s;
    if (!cancel) {
        // Without a queued answer the fake picker gives none, which is how the cancelled row is
        // played.
        m_picker->saveAnswers = {target};
    }
    // Started and polled, since the slow row has to look at the action while it is still under
    // way.
    const auto done = session().start(page.actions()->handleSaveAs(item(0)));
    if (serve == Serve::Slow) {
        QVERIFY(settle([&] { return fileFetches() == 1; }));
        idle();
        QVERIFY(!*done);
        session().clock().advance(5s);
    }
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(m_picker->saveCalls.size(), 1);
    QCOMPARE(m_picker->saveCalls.first().title, nimbrel::tr(u"cd_save_file"_s));
    // The sender's name, reduced to a plain file name.
    QCOMPARE(m_picker->saveCalls.first().suggestedName, u"plan.pdf"_s);
    const bool saved = snackKey == u"file_saved";
    // Covers the failures as well: the body of a 404 must not end up under the chosen name as if
    // it were the file.
    QCOMPARE(QFile::exists(target), saved);
    if (saved) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // A downloaded file must not be executable for anyone.
        QVERIFY(!(file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    }
    if (snackKey.isEmpty()) {
        QVERIFY(snackText(&page).isEmpty());
    } else {
        // Failure texts contain a placeholder for the error, whose wording is not fixed. section()
        // keeps what stands before the first brace, so a text such as "Failed: {error}" would be
        // compared as "Failed: "; a text without a brace is compared whole.
        QVERIFY2(snackText(&page).startsWith(nimbrel::tr(snackKey).section(u'{', 0, 0)),
                 qPrintable(snackText(&page)));
    }
}

void TestMessageActions::showAndOpenStayInsideTheCache_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("urlSegment");
    QTest::addColumn<Serve>("serve");
    QTest::addColumn<QString>("expectedName"); // empty: nothing handed to the desktop
    QTest::addColumn<bool>("revealed");
    QTest::newRow("open, plain name")
        << true << u"report.pdf"_s << u"doc1"_s << Serve::Ok << u"report.pdf"_s << false;
    // Only the last path component survives: "../../x" becomes "x" and "a/b" in the next row
    // becomes "b".
    QTest::newRow("open, ../../x") << true << u"../../x"_s << u"doc1"_s << Serve::Ok << u"x"_s << false;
    QTest::newRow("open, a/b") << true << u"a/b"_s << u"doc1"_s << Serve::Ok << u"b"_s << false;
    // A leading dash is dropped, because a program that is given the name could read it as an
    // option.
    QTest::newRow("open, -rf") << true << u"-rf"_s << u"doc1"_s << Serve::Ok << u"rf"_s << false;
    // A desktop entry can start a program when it is opened, so the open action shows it in its
    // folder instead: handed over, but as revealed.
    QTest::newRow("open, x.desktop is only shown")
        << true << u"x.desktop"_s << u"doc1"_s << Serve::Ok << u"x.desktop"_s << true;
    QTest::newRow("open, no name: the segment")
        << true << QString() << u"doc1.txt"_s << Serve::Ok << u"doc1.txt"_s << false;
    QTest::newRow("open, 404") << true << u"report.pdf"_s << u"doc1"_s << Serve::NotFound << QString()
                               << false;
    // Showing takes the name from the address even when the message carries one; opening prefers
    // the message's name and falls back on the address.
    QTest::newRow("show, the segment")
        << false << u"report.pdf"_s << u"doc1.pdf"_s << Serve::Ok << u"doc1.pdf"_s << true;
    // The segment is decoded before it is reduced: "..%2F..%2Fevil.sh" becomes "../../evil.sh" and
    // then "evil.sh". In the opposite order the slashes would appear after the check for them.
    QTest::newRow("show, an encoded ../ segment")
        << false << QString() << u"..%2F..%2Fevil.sh"_s << Serve::Ok << u"evil.sh"_s << true;
    QTest::newRow("show, dropped") << false << QString() << u"doc1.pdf"_s << Serve::Dropped << QString()
                                   << false;
}

void TestMessageActions::showAndOpenStayInsideTheCache()
{
    QFETCH(bool, open);
    QFETCH(QString, fileName);
    QFETCH(QString, urlSegment);
    QFETCH(Serve, serve);
    QFETCH(QString, expectedName);
    QFETCH(bool, revealed);
    const QString path = u"/files/"_s + urlSegment;
    session().server()->setFile(QUrl::fromPercentEncoding(path.toUtf8()), "#!/bin/sh\necho hi\n");
    // One pattern answers for all segments used in the rows, the encoded one included, so the
    // bytes depend on serve alone and not on how the path was written.
    session().server()->override("GET", u"/files/*"_s,
                                 serve == Serve::NotFound  ? ServerReply::raw(404, "no such file")
                                 : serve == Serve::Dropped ? ServerReply::drop()
                                                           : ServerReply::raw(200, "plain bytes"));
    addFileMessage(session().server().origin() + path, fileName);
    ChatDetailPage &page = openStarted();
    const MessageItem message = item(0);
    QVERIFY(
        run(open ? page.actions()->handleOpenFile(message) : page.actions()->handleShowInFolder(message)));
    // Both lists are joined so that one size check covers either way of handing a file over; which
    // way it was is checked separately through revealed.
    const QStringList handed = m_shell->openedFiles + m_shell->revealedFiles;
    if (expectedName.isEmpty()) {
        QVERIFY(handed.isEmpty());
        // After "downloading" comes the failure.
        QCOMPARE(snackText(&page), nimbrel::tr(u"cd_downloading_file"_s));
        // The action has already ended, but its failure waits behind the "downloading" snack and
        // is shown only when that one's time is up.
        session().clock().advance(3s);
        QVERIFY(snackText(&page).startsWith(
            nimbrel::tr(open ? u"cd_open_failed_error"_s : u"cd_operation_failed_error"_s)
                .section(u'{', 0, 0)));
        // Nothing half-written is left behind.
        QDirIterator it(mediaCache(), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
        return;
    }
    QCOMPARE(handed.size(), 1);
    QCOMPARE(QFileInfo(handed.first()).fileName(), expectedName);
    QVERIFY(isInsideFolder(handed.first(), mediaCache()));
    QCOMPARE(m_shell->revealedFiles.size(), revealed ? 1 : 0);
    // Holds for the script-like name evil.sh as well: the file in the cache cannot be run
    // directly.
    QVERIFY(!(QFile(handed.first()).permissions() & QFile::ExeOwner));
    // A second time, the file is there: nothing is fetched again.
    const int fetches = fileFetches();
    // The same action on the same message, so an equal number of fetches shows that the cached
    // file was found again.
    QVERIFY(
        run(open ? page.actions()->handleOpenFile(message) : page.actions()->handleShowInFolder(message)));
    QCOMPARE(fileFetches(), fetches);
}

void TestMessageActions::filesOfTwoMessagesNeverMeet()
{
    session().server()->override("GET", u"/files/one"_s, ServerReply::raw(200, "first"));
    session().server()->override("GET", u"/files/two"_s, ServerReply::raw(200, "second"));
    addFileMessage(session().server().origin() + u"/files/one"_s, u"notes.txt"_s, 120);
    addFileMessage(session().server().origin() + u"/files/two"_s, u"notes.txt"_s, 60);
    ChatDetailPage &page = openStarted();
    // Index 0 is the newest message, so item(1) is the older one and its file comes first in
    // openedFiles. Both carry the name notes.txt; a cache keyed by name alone would hand out the
    // first file twice or overwrite it.
    QVERIFY(run(page.actions()->handleOpenFile(item(1))));
    QVERIFY(run(page.actions()->handleOpenFile(item(0))));
    QCOMPARE(m_shell->openedFiles.size(), 2);
    QVERIFY(m_shell->openedFiles[0] != m_shell->openedFiles[1]);
    QFile first(m_shell->openedFiles[0]);
    QFile second(m_shell->openedFiles[1]);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
    QCOMPARE(second.readAll(), QByteArray("second"));
}

// ---- selection mode ----------------------------------------------------------------------------

void TestMessageActions::selectionEndsWithTheLastDeselection()
{
    say(session().bob(), u"a"_s, 120);
    say(session().bob(), u"b"_s, 60);
    ChatDetailPage &page = openStarted();
    QVERIFY(page.inputBar()->isVisible());
    page.enterSelectionMode(item(1));
    SelectionBar *bar = page.selection()->bar();
    QVERIFY(bar->isVisible());
    QVERIFY(!page.inputBar()->isVisible());
    QCOMPARE(bar->count(), 1);
    page.toggleMessageSelection(item(0)->id);
    QCOMPARE(bar->count(), 2);
    // The order of selecting, not of the list: the older message was picked first and therefore
    // stands first.
    QCOMPARE(page.selectedInOrder(), (QStringList{item(1)->id, item(0)->id}));
    // Removing one of two keeps the mode; removing the second leaves nothing selected, and that
    // ends it without a click on "cancel".
    page.toggleMessageSelection(item(1)->id);
    page.toggleMessageSelection(item(0)->id);
    QVERIFY(!page.isSelectionMode());
    QVERIFY(!bar->isVisible());
    QVERIFY(page.inputBar()->isVisible());

    // "cancel" ends it too.
    page.enterSelectionMode(item(0));
    bar->cancelButton()->click();
    QVERIFY(!page.isSelectionMode());
    QVERIFY(page.selectedInOrder().isEmpty());
}

void TestMessageActions::selectionDeleteDialog()
{
    say(session().bob(), u"a"_s, 180);
    say(session().bob(), u"b"_s, 120);
    say(session().bob(), u"c"_s, 60);
    RecordingAlertFeedback feedback;
    ChatDetailPage &page = openStarted();
    const QString a = itemWithText(u"a"_s)->id;
    const QString c = itemWithText(u"c"_s)->id;
    page.enterSelectionMode(itemWithText(u"c"_s));
    page.toggleMessageSelection(a);

    // A click outside the card keeps everything.
    auto done = session().start(page.selection()->deleteSelectedMessages());
    QVERIFY(settle([&] { return m_window->findChild<DeleteMessagesDialog *>(); }));
    auto *dialog = m_window->findChild<DeleteMessagesDialog *>();
    // The dialog's transition runs on the virtual clock, so it is completed before the dialog is
    // clicked and again after it closes.
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QCOMPARE(dialog->findChild<QLabel *>(u"deleteMessagesTitle"_s)->text(),
             nimbrel::tr(u"cd_delete_n_messages"_s, {{u"count", 2}}));
    // Sent to the dialog itself: it also covers the area around its card, and the corner at (3, 3)
    // lies outside the card.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QVERIFY(settle([&] { return *done; }));
    QVERIFY(page.isSelectionMode());
    QCOMPARE(page.selectedInOrder().size(), 2);
    QCOMPARE(count("POST", u"/message/delete"_s), 0);
    // Removes the first dialog for good. Otherwise findChild() below could return the closed one,
    // and its delete button would be clicked instead of the new one's.
    flushDeletes();

    // "delete": the mode ends first, then the messages go one after another.
    done = session().start(page.selection()->deleteSelectedMessages());
    QVERIFY(settle([&] { return m_window->findChild<DeleteMessagesDialog *>(); }));
    dialog = m_window->findChild<DeleteMessagesDialog *>();
    session().clock().advance(DeleteMessagesDialog::kTransition);
    dialog->deleteButton()->click();
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QVERIFY(settle([&] { return !page.isSelectionMode(); }));
    QVERIFY(settle([&] { return *done; }));
    // One haptic for the whole batch and none for the round that was called off, since the
    // recorder has been listening since before both.
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    const auto deletes = session().server()->requestsTo("POST", u"/message/delete"_s);
    QCOMPARE(deletes.size(), 2);
    // c was selected first and is also the newer of the two, so its request is expected first.
    QCOMPARE(test::jsonText(*deletes[0].json, "msg_id"), c);
    QCOMPARE(test::jsonText(*deletes[1].json, "msg_id"), a);
    QVERIFY(!page.messageRows()->findById(a) && !page.messageRows()->findById(c));
    QVERIFY(snackText(&page).isEmpty());
    flushDeletes();

    // A refusal is said once, in red; the messages stay hidden here.
    session().server()->override("POST", u"/message/delete"_s, ServerReply::envelope(500, u"no"_s));
    const QString b = itemWithText(u"b"_s)->id;
    page.enterSelectionMode(itemWithText(u"b"_s));
    done = session().start(page.selection()->deleteSelectedMessages());
    QVERIFY(settle([&] { return m_window->findChild<DeleteMessagesDialog *>(); }));
    session().clock().advance(DeleteMessagesDialog::kTransition);
    m_window->findChild<DeleteMessagesDialog *>()->deleteButton()->click();
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(snackText(&page), nimbrel::tr(u"operation_failed"_s));
    QVERIFY(snackIsRed(&page));
    QVERIFY(!page.messageRows()->findById(b));
}

void TestMessageActions::selectionForwardsNewestFirst()
{
    const QString hikers = otherChat(u"Hikers"_s);
    say(session().bob(), u"old"_s, 180);
    say(session().bob(), u"mid"_s, 120);
    say(session().bob(), u"new"_s, 60);
    say(session().bob(), u"gone"_s, 30);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted();
    // Selected oldest first, and one that then leaves the list.
    page.enterSelectionMode(itemWithText(u"old"_s));
    page.toggleMessageSelection(itemWithText(u"new"_s)->id);
    page.toggleMessageSelection(itemWithText(u"mid"_s)->id);
    page.toggleMessageSelection(itemWithText(u"gone"_s)->id);
    // Deleted behind the selection's back. The bar still counts it, 4 in all, but it no longer has
    // a row, so only three requests are expected below.
    QVERIFY(session().finish(session().list().deleteMessage(itemWithText(u"gone"_s)->id)).has_value());
    QCOMPARE(page.selection()->bar()->count(), 4);
    int calls = 0;
    // The second request is refused and the others pass. A refusal must not stop the rest, hence
    // three requests. The counter is captured by reference and has to live until the forwarding
    // has ended, which the settle() on done ensures.
    session().server()->override("POST", u"/message/forward"_s, [&](const server::ServerRequest &) {
        return ++calls == 2 ? ServerReply::envelope(403, u"no"_s) : ServerReply::ok();
    });
    const auto done = session().start(page.selection()->forwardSelectedMessages());
    QVERIFY(settle([&] { return forwardSheet(); }));
    QCOMPARE(forwardSheet()->findChild<QWidget *>() != nullptr, true);
    QVERIFY(pickInSheet(u"Hikers"_s));
    QVERIFY(settle([&] { return *done; }));
    const auto forwards = session().server()->requestsTo("POST", u"/message/forward"_s);
    QCOMPARE(forwards.size(), 3);
    QStringList order;
    for (const auto &request : forwards) {
        order << test::jsonText(*request.json, "source_msg_id");
        QCOMPARE(test::jsonText(*request.json, "target_chat_id"), hikers);
    }
    // They were selected as old, new, mid but go out as new, mid, old: the order comes from the
    // list and not from the selection.
    QCOMPARE(order, (QStringList{itemWithText(u"new"_s)->id, itemWithText(u"mid"_s)->id,
                                 itemWithText(u"old"_s)->id}));
    QCOMPARE(toasts().size(), 1);
    // Counts what succeeded: 3 sent - 1 refused = 2.
    QCOMPARE(toasts().first()->text(),
             nimbrel::tr(u"cd_forwarded_n_messages_to"_s, {{u"count", 2}, {u"name", u"Hikers"_s}}));
    QVERIFY(!page.isSelectionMode());
}

void TestMessageActions::selectionForwardWithoutSuccess_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("toast");
    QTest::addColumn<QString>("shown");
    // With a text from the server a selection reports it in a toast, unlike a single forward,
    // which puts it in a red snack. Without a text both use the red snack with the app's own
    // wording.
    QTest::newRow("the server's last text") << u"blocked"_s << true << u"blocked"_s;
    QTest::newRow("no text: failed, not a count of 0")
        << QString() << false << nimbrel::tr(u"cd_forward_failed"_s);
}

void TestMessageActions::selectionForwardWithoutSuccess()
{
    QFETCH(QString, failure);
    QFETCH(bool, toast);
    QFETCH(QString, shown);
    otherChat(u"Hikers"_s);
    say(session().bob(), u"one"_s, 120);
    say(session().bob(), u"two"_s, 60);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted();
    page.enterSelectionMode(item(0));
    page.toggleMessageSelection(item(1)->id);
    session().server()->override("POST", u"/message/forward"_s, ServerReply::envelope(403, failure));
    const auto done = session().start(page.selection()->forwardSelectedMessages());
    QVERIFY(pickInSheet(u"Hikers"_s));
    QVERIFY(settle([&] { return *done; }));
    // Both were tried, so the first refusal did not end the run. The selection mode still ends
    // afterwards, whether anything was forwarded or not.
    QCOMPARE(count("POST", u"/message/forward"_s), 2);
    if (toast) {
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(toasts().first()->text(), shown);
    } else {
        QVERIFY(toasts().isEmpty());
        QCOMPARE(snackText(&page), shown);
        QVERIFY(snackIsRed(&page));
    }
    QVERIFY(!page.isSelectionMode());
}

void TestMessageActions::toastsStackAndGoWithThePage()
{
    ChatDetailPage &page = openStarted();
    page.actions()->showTopToast(u"one"_s);
    // Sets the toasts half a second apart, so that one can expire while the other still stands.
    session().clock().advance(500ms);
    page.actions()->showTopToast(u"two"_s);
    QCOMPARE(toasts().size(), 2);
    // Each leaves two seconds (and its slide) after it came.
    session().clock().advance(TopToast::kShowDuration - 500ms + TopToast::kSlideDuration);
    // The clock now stands at show + slide after the first toast came, and 500 ms short of that
    // for the second, so exactly one is left.
    flushDeletes();
    QCOMPARE(toasts().size(), 1);
    QCOMPARE(toasts().first()->text(), u"two"_s);
    page.actions()->showTopToast(u"three"_s);
    QCOMPARE(toasts().size(), 2);
    // Leaving the conversation takes them away at once.
    delete m_page.data();
    // The window still stands, so the toasts must have been removed by the page's end and not
    // along with their parent window. The page reference is dangling from here on; m_page has
    // turned null by itself.
    flushDeletes();
    QVERIFY(toasts().isEmpty());
    // Runs past every deadline the removed toasts had, to show that nothing left on the clock
    // still reaches for them or the page.
    session().clock().advance(5s);
    test::drainEvents();
}

// ---- screenshots -------------------------------------------------------------------------------

void TestMessageActions::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestMessageActions::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    otherChat(u"Hikers"_s);
    otherChat(u"Book club"_s);
    otherChat(u"Family"_s);
    say(session().bob(), u"Are we still on for the hike?"_s, 600);
    say(session().me(), u"Yes! Meet at 7:30."_s, 500);
    addFileMessage(session().server().origin() + u"/files/route.gpx"_s, u"route.gpx"_s, 400);
    say(session().bob(), u"Great, see you there."_s, 60);
    QVERIFY(loadChats());
    ChatDetailPage &page = openStarted({560, 760});
    QVERIFY(settle([&] { return page.rowOfMessage(0); }));

    // The menu over an own message.
    const MessageItem own = itemWithText(u"Yes! Meet at 7:30."_s);
    // Nothing waits for this task, unlike those begun with start(), so the menu has to be
    // dismissed by hand before the next picture.
    spawn(u"Test", showMessageContextMenu(&page, page.actions()->menuFor(own, QPoint(140, 260))));
    test::drainEvents();
    session().clock().advance(MessageContextMenu::kOpenDuration);
    auto *menu = m_window->findChild<MessageContextMenu *>();
    QVERIFY(menu);
    // Hovers the second entry so that the picture shows its highlight.
    QTest::mouseMove(menu, menu->entryRect(1).center());
    QVERIFY(test::saveScreenshot(*m_window, u"message_menu_%1"_s.arg(theme)));
    menu->dismiss();
    // Each overlay is closed and its transition run out before the next opens; otherwise it would
    // show up in the following picture.
    session().clock().advance(MessageContextMenu::kOpenDuration);
    test::drainEvents();

    // The pin dialog.
    auto pinning = session().start(page.actions()->handleTogglePin(own, false));
    QVERIFY(settle([&] { return m_window->findChild<PinConfirmDialog *>(); }));
    session().clock().advance(300ms);
    QVERIFY(test::saveScreenshot(*m_window, u"pin_dialog_%1"_s.arg(theme)));
    m_window->findChild<PinConfirmDialog *>()->cancelButton()->click();
    session().clock().advance(300ms);
    QVERIFY(settle([&] { return *pinning; }));

    // The forward sheet.
    auto forwarding = session().start(page.actions()->showForwardDialog(own));
    // Three conversations were added, and the open one is left out.
    QVERIFY(settle([&] { return forwardSheet() && forwardSheet()->model()->rowCount() == 3; }));
    session().clock().advance(500ms);
    QVERIFY(test::saveScreenshot(*m_window, u"forward_sheet_%1"_s.arg(theme)));
    ModalRoute::of(forwardSheet())->close();
    session().clock().advance(500ms);
    QVERIFY(settle([&] { return *forwarding; }));

    // Selection mode, its bar and the delete question.
    page.enterSelectionMode(own);
    page.toggleMessageSelection(itemWithText(u"Great, see you there."_s)->id);
    session().clock().advance(300ms);
    QVERIFY(test::saveScreenshot(*m_window, u"selection_bar_%1"_s.arg(theme)));
    auto deleting = session().start(page.selection()->deleteSelectedMessages());
    QVERIFY(settle([&] { return m_window->findChild<DeleteMessagesDialog *>(); }));
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QVERIFY(test::saveScreenshot(*m_window, u"delete_dialog_%1"_s.arg(theme)));
    m_window->findChild<DeleteMessagesDialog *>()->cancelButton()->click();
    session().clock().advance(DeleteMessagesDialog::kTransition);
    QVERIFY(settle([&] { return *deleting; }));
    // Cancelling the question keeps the selection, so the mode is ended here; the selection bar
    // would otherwise remain in the last pictures.
    page.setSelectionMode(false);

    // The toast, and the burst a moment after a delete.
    page.actions()->showTopToast(nimbrel::tr(u"cd_forwarded_to"_s, {{u"name", u"Hikers"_s}}));
    session().clock().advance(TopToast::kSlideDuration);
    QVERIFY(test::saveScreenshot(*m_window, u"top_toast_%1"_s.arg(theme)));
    // Long enough for the toast to leave before the burst is captured.
    session().clock().advance(3s);
    auto burst =
        session().start(page.actions()->playDeleteAnimation(itemWithText(u"Great, see you there."_s)));
    // Stops the clock partway through the burst. With the fixed seed from init() the picture shows
    // the same moment each time.
    session().clock().advance(150ms);
    QVERIFY(test::saveScreenshot(*m_window, u"delete_burst_%1"_s.arg(theme)));
    QVERIFY(settle([&] { return *burst; }));
    // Lets the burst run out before cleanup() takes the window away.
    session().clock().advance(1s);
}

NIMBREL_TEST_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
