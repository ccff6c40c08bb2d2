/*
 * Checks the message context menu from its rules up to the live widget, along with the delete
 * burst and the top toast. The table-driven tests call plain functions that decide which actions
 * apply, where the menu goes, which entries it lists and how files are named. The live tests show
 * a real window with an overlay, open a menu or insert an overlay widget, and then move a manual
 * clock by the widgets' own duration constants, so no test waits for real time. A shared flag
 * tells when the awaited menu has finished, which lets a test tell a callback that runs before the
 * close from one that runs after it.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/recording_alert_feedback.h"
#include "support/scoped_container.h"
#include "support/test_main.h"

#include <core/services/api/models/chat.h>
#include <core/utils/async.h>
#include <core/utils/safe_file_name.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/conversation/pages/chat_detail_actions.h>
#include <features/conversation/utils/message_action_rules.h>
#include <features/conversation/widgets/composer/emoji_picker.h>
#include <features/conversation/widgets/delete_burst.h>
#include <features/conversation/widgets/message_context_menu.h>
#include <features/conversation/widgets/top_toast.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// What the test knows about the group when it asks for the rules. Loading hands over no chat at
// all; the others hand over a chat with the matching role, and MemberWhoMayPin is a plain member
// whose permission flag is set.
enum class Details { Loading, Member, MemberWhoMayPin, Admin, Creator };

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace, which is closed before it and opened again after it. The table columns and QFETCH
// carry these types through Qt's meta-type system.
Q_DECLARE_METATYPE(nimbrel::MessageActionSet)
Q_DECLARE_METATYPE(nimbrel::MessageStatus)
Q_DECLARE_METATYPE(Details)

namespace {

// Builds a message from just the fields a test cares about. The fields come in by value, so the
// missing id can be filled in before they are moved into the item.
MessageItem message(MessageItem::Fields fields)
{
    if (fields.id.isEmpty()) {
        fields.id = u"m1"_s;
    }
    return MessageItem(std::move(fields));
}

// Expected flags in positional order. One argument, save, sets both saveAs and showInFolder, so a
// row built with this helper cannot expect one without the other.
MessageActionSet actions(bool edit, bool pin, bool recall, bool save = false, bool open = false)
{
    return {.edit = edit,
            .togglePin = pin,
            .recall = recall,
            .saveAs = save,
            .showInFolder = save,
            .openFile = open};
}

} // namespace

// The menu's rules and view, and the two overlays of the actions, without a server.
class TestMessageMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and for a table-driven test before each row,
    // so no state in the members passes from one row to the next.
    void init();
    void cleanup();

    // Qt Test pairs slots by name: the one ending in _data fills the table, and the slot of the
    // same name without the suffix then runs once per row.
    void applicability_data();
    void applicability();
    void editWindow_data();
    void editWindow();
    void placement_data();
    void placement();
    void entriesPerKind_data();
    void entriesPerKind();
    void namesOfFiles_data();
    void namesOfFiles();

    void attachmentPathsStayInTheCache();

    void reactionRunsBeforeTheClose();
    void entryRunsAfterTheClose();
    void backdropClickRunsNothing();
    void entryWithoutActionKeepsTheMenu();
    void morePanelPicksAReaction();

    void burstIsSeededAndCentred();
    void shardsFlyFallAndFade();
    void toastSlidesInStaysAndLeaves();

private:
    // A shown window with an overlay, and the menu opened over it.
    MessageContextMenu *openMenu(MessageMenuArgs args);

    // Set up first and torn down last, so that the other members live entirely under the manual
    // clock.
    std::unique_ptr<ScopedManualClock> m_clock;
    // The reaction panel keeps the recent emoji among the preferences.
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<ScopedContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // Shared with the coroutine started in openMenu, which holds its own reference. A coroutine
    // that outlives its test therefore writes to a flag that still exists, and not to the one of
    // the next test.
    std::shared_ptr<bool> m_closed;
};

void TestMessageMenu::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<FakePlatform>();
    m_container = std::make_unique<ScopedContainer>();
    m_window = std::make_unique<QWidget>();
    // The live tests calculate with this size: the expected origin 800 - 240, 600 - 340 in
    // entryRunsAfterTheClose depends on it.
    m_window->resize(800, 600);
    // Has to come before any use of OverlayHost::of on this window, as the burst and toast tests
    // insert their widgets through it.
    OverlayHost::install(m_window.get());
    m_window->show();
    m_closed = std::make_shared<bool>(false);
}

void TestMessageMenu::cleanup()
{
    // The window goes first and takes its child widgets with it. Events still pending are then
    // drained while the container, the platform and the clock exist, and those three go in the
    // reverse order of their creation.
    m_window.reset();
    drainEvents();
    m_container.reset();
    m_platform.reset();
    m_clock.reset();
    DeleteBurst::setSeed(std::nullopt);
}

// Starts the menu as a detached task and returns it with its opening time already elapsed, so that
// clicks meet the settled layout. The result is null if no menu appeared under the window, hence
// the QVERIFY(menu) that callers put before any use. m_closed turns true once the awaited menu
// task completes.
MessageContextMenu *TestMessageMenu::openMenu(MessageMenuArgs args)
{
    // Everything is passed as a parameter and nothing is captured. Parameters are copied or moved
    // into the coroutine's frame, while captures would stay in this lambda object, which is gone
    // as soon as openMenu returns although the menu is still open.
    auto task = [](QWidget *context, MessageMenuArgs a, std::shared_ptr<bool> closed) -> QCoro::Task<> {
        QCoro::Task<> showing = showMessageContextMenu(context, std::move(a));
        co_await showing;
        *closed = true;
    };
    spawn(u"Test", task(m_window.get(), std::move(args), m_closed));
    drainEvents();
    auto *menu = m_window->findChild<MessageContextMenu *>();
    if (menu) {
        m_clock->advance(MessageContextMenu::kOpenDuration);
    }
    return menu;
}

// ---- which actions apply -------------------------------------------------------------------------

void TestMessageMenu::applicability_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<MessageStatus>("status");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<qint64>("ageUs");
    QTest::addColumn<ChatType>("chatType");
    QTest::addColumn<Details>("details");
    QTest::addColumn<MessageActionSet>("expected");

    // Ages are in microseconds, which allows a row one unit past the recall limit: 120 * second is
    // 120'000'000 and still recallable, 120'000'001 is not.
    const qint64 second = 1'000'000;
    const auto T = MessageItemType::Text;
    const auto S = MessageStatus::Sent;
    const auto G = ChatType::Group;
    // Edit stays true here and in the other rows with an own text, whatever the status or age. The
    // time limit for editing is not part of these flags; editWindow covers it through editRefusal.
    QTest::newRow("own, still sending (seq 0): neither pin nor recall")
        << true << T << MessageStatus::Sending << qint64(0) << false << second << G << Details::Creator
        << actions(true, false, false);
    // Differs from a recallable message by its status alone. The seq of 5 keeps the pin, so a
    // failed status blocks recall but not pinning.
    QTest::newRow("own, failed: no recall") << true << T << MessageStatus::Failed << qint64(5) << false
                                            << second << G << Details::Creator << actions(true, true, false);
    QTest::newRow("own, exactly 120 s old: recall") << true << T << S << qint64(5) << false << 120 * second
                                                    << G << Details::Creator << actions(true, true, true);
    QTest::newRow("own, 120 s and 1 µs old: no recall")
        << true << T << S << qint64(5) << false << 120 * second + 1 << G << Details::Creator
        << actions(true, true, false);
    QTest::newRow("recalled: neither pin nor recall") << true << T << S << qint64(5) << true << second << G
                                                      << Details::Creator << actions(true, false, false);
    // Recall stays true, since it needs nothing from the group details; the pin has to wait for
    // them.
    QTest::newRow("group details not loaded: no pin, even for its creator")
        << true << T << S << qint64(5) << false << second << G << Details::Loading
        << actions(true, false, true);
    QTest::newRow("member below admin: no pin") << false << T << S << qint64(5) << false << second << G
                                                << Details::Member << actions(false, false, false);
    QTest::newRow("member with can_pin_messages: pin")
        << false << T << S << qint64(5) << false << second << G << Details::MemberWhoMayPin
        << actions(false, true, false);
    QTest::newRow("admin of a channel: pin")
        << false << T << S << qint64(5) << false << second << ChatType::Channel << Details::Admin
        << actions(false, true, false);
    // At 600 s the message is far past the 120 s for recall, so the pin is seen to depend neither
    // on age nor, in a private chat, on loaded details.
    QTest::newRow("private, own side: pin without details")
        << true << T << S << qint64(5) << false << 600 * second << ChatType::Private << Details::Loading
        << actions(true, true, false);
    QTest::newRow("private, peer's side: pin")
        << false << T << S << qint64(5) << false << second << ChatType::Private << Details::Loading
        << actions(false, true, false);
    // This row and those below use another's message and a plain member, which turns edit, recall
    // and pin off and leaves the file flags as the sole difference between the kinds.
    QTest::newRow("image: save and show in folder, no open")
        << false << MessageItemType::Image << S << qint64(5) << false << second << G << Details::Member
        << actions(false, false, false, true);
    QTest::newRow("voice: save and show in folder")
        << false << MessageItemType::Voice << S << qint64(5) << false << second << G << Details::Member
        << actions(false, false, false, true);
    QTest::newRow("file: all three file actions")
        << false << MessageItemType::File << S << qint64(5) << false << second << G << Details::Member
        << actions(false, false, false, true, true);
    QTest::newRow("sticker: no file action")
        << false << MessageItemType::Sticker << S << qint64(5) << false << second << G << Details::Member
        << actions(false, false, false);
}

void TestMessageMenu::applicability()
{
    QFETCH(bool, isMe);
    QFETCH(MessageItemType, type);
    QFETCH(MessageStatus, status);
    QFETCH(qint64, seq);
    QFETCH(bool, deleted);
    QFETCH(qint64, ageUs);
    QFETCH(ChatType, chatType);
    QFETCH(Details, details);
    QFETCH(MessageActionSet, expected);

    // Filled in for the Loading rows as well, but those pass a null pointer below, so the rules
    // never see its role.
    wire::Chat chat;
    chat.type = chatType;
    // MemberWhoMayPin ends up as kMember on purpose of the table: its pin must come from
    // canPinMessages and not from the role.
    chat.myRole = details == Details::Creator ? wire::ChatRole::kCreator
                  : details == Details::Admin ? wire::ChatRole::kAdmin
                                              : wire::ChatRole::kMember;
    chat.canPinMessages = details == Details::MemberWhoMayPin;
    const MessageActionSet got = applicableActions(
        {.message = message({.type = type, .isMe = isMe, .status = status, .isDeleted = deleted, .seq = seq}),
         .chatType = chatType,
         .details = details == Details::Loading ? nullptr : &chat,
         .age = std::chrono::microseconds(ageUs)});
    // Compared flag by flag, so that a failure names the flag that differs.
    QCOMPARE(got.edit, expected.edit);
    QCOMPARE(got.togglePin, expected.togglePin);
    QCOMPARE(got.recall, expected.recall);
    QCOMPARE(got.saveAs, expected.saveAs);
    QCOMPARE(got.showInFolder, expected.showInFolder);
    QCOMPARE(got.openFile, expected.openFile);
}

void TestMessageMenu::editWindow_data()
{
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("refusal");
    // 48 h 59 min is 2939 minutes and still allowed, while 49 h, 2940 minutes, is refused. The
    // limit itself is thus already too late, unlike the 120 s of recall, which still count as in
    // time.
    QTest::newRow("text, 48 h 59 min") << MessageItemType::Text << 48 * 60 + 59 << QString();
    QTest::newRow("text, 49 h") << MessageItemType::Text << 49 * 60 << u"cd_edit_time_expired"_s;
    // One minute old and so well within the time: the refusal comes from the type.
    QTest::newRow("own image") << MessageItemType::Image << 1 << u"cd_only_text_editable"_s;
}

void TestMessageMenu::editWindow()
{
    QFETCH(MessageItemType, type);
    QFETCH(int, minutes);
    QFETCH(QString, refusal);
    const std::optional<QString> got =
        editRefusal(message({.type = type, .isMe = true, .seq = 3}), std::chrono::minutes(minutes));
    // An empty string in the table stands for no refusal. A refusal with an empty text would look
    // the same here.
    QCOMPARE(got.value_or(QString()), refusal);
}

// The rows fit one rule. x is at most the window width less 240, y at most the window height less
// the menu height and 20, where a height below 320 counts as 320; after that neither goes below
// 20. For the pointer (700, 100) in 800 x 600, x becomes 560 and y stays.
void TestMessageMenu::placement_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<int>("contentHeight");
    QTest::newRow("room to spare") << QSize(800, 600) << QPoint(100, 100) << QPoint(100, 100) << 320;
    QTest::newRow("near the right edge")
        << QSize(800, 600) << QPoint(700, 100) << QPoint(800 - 240, 100) << 320;
    QTest::newRow("near the bottom edge")
        << QSize(800, 600) << QPoint(100, 500) << QPoint(100, 600 - 340) << 320;
    // 560 is 800 - 240 and 260 is 600 - 340, so the pointer sits exactly on both limits and must
    // not be moved.
    QTest::newRow("right at the edge line stays")
        << QSize(800, 600) << QPoint(560, 260) << QPoint(560, 260) << 320;
    // 250 - 240 would give 10, and the lower bound of 20 wins. Below 260 px the menu can no longer
    // keep both margins, and the left one is kept.
    QTest::newRow("narrower than 260 px") << QSize(250, 600) << QPoint(100, 100) << QPoint(20, 100) << 320;
    // The same for the height: 340 - 340 gives 0, which is raised to 20.
    QTest::newRow("lower than 360 px") << QSize(800, 340) << QPoint(100, 200) << QPoint(100, 20) << 320;
    QTest::newRow("pointer in the corner margin") << QSize(800, 600) << QPoint(5, 5) << QPoint(20, 20) << 320;
    QTest::newRow("shorter menu: still taken as 320")
        << QSize(800, 600) << QPoint(100, 500) << QPoint(100, 600 - 340) << 200;
    // Here the real height counts: 600 - 400 - 20 is 180, well above the pointer's 400.
    QTest::newRow("taller menu near the bottom: kept inside by its height")
        << QSize(800, 600) << QPoint(100, 400) << QPoint(100, 600 - 400 - 20) << 400;
    // The limit is 900 - 400 - 20 = 480, so the pointer's 400 stands.
    QTest::newRow("taller menu with room below")
        << QSize(800, 900) << QPoint(100, 400) << QPoint(100, 400) << 400;
}

void TestMessageMenu::placement()
{
    QFETCH(QSize, window);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, origin);
    QFETCH(int, contentHeight);
    QCOMPARE(contextMenuOrigin(window, pointer, contentHeight), origin);
}

// The labels are listed in display order, and the comparison is sensitive to it.
void TestMessageMenu::entriesPerKind_data()
{
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("withPinAndRecall");
    QTest::addColumn<QStringList>("labels");
    const QStringList always{u"reply"_s, u"copy"_s, u"forward"_s};
    QTest::newRow("another's text") << MessageItemType::Text << false << false << false
                                    << QStringList{u"reply"_s, u"copy"_s, u"forward"_s, u"select_action"_s,
                                                   u"delete"_s};
    // A pinned message offers unpin in the place where the image row below offers pin.
    QTest::newRow("own text, pinned, recallable")
        << MessageItemType::Text << true << true << true
        << QStringList{u"reply"_s, u"copy"_s,          u"forward"_s,   u"unpin"_s,
                       u"edit"_s,  u"select_action"_s, u"cd_recall"_s, u"delete"_s};
    // Recall is listed although the message is another's: the menu goes by the callback it was
    // given, and ownership is left to applicableActions. Edit, in contrast, follows isMe without a
    // callback being set.
    QTest::newRow("image, not pinned")
        << MessageItemType::Image << false << false << true
        << QStringList{u"reply"_s,          u"copy"_s,          u"forward"_s,   u"pin"_s,   u"save_as"_s,
                       u"show_in_folder"_s, u"select_action"_s, u"cd_recall"_s, u"delete"_s};
    QTest::newRow("own file") << MessageItemType::File << true << false << false
                              << QStringList{u"reply"_s,   u"copy"_s,           u"forward"_s,
                                             u"save_as"_s, u"show_in_folder"_s, u"open_with"_s,
                                             u"edit"_s,    u"select_action"_s,  u"delete"_s};
    QTest::newRow("voice: never open_with")
        << MessageItemType::Voice << false << false << false
        << QStringList{u"reply"_s,          u"copy"_s,          u"forward"_s, u"save_as"_s,
                       u"show_in_folder"_s, u"select_action"_s, u"delete"_s};
}

void TestMessageMenu::entriesPerKind()
{
    QFETCH(MessageItemType, type);
    QFETCH(bool, isMe);
    QFETCH(bool, pinned);
    QFETCH(bool, withPinAndRecall);
    QFETCH(QStringList, labels);
    MessageMenuArgs args{.message = message({.type = type, .isMe = isMe, .seq = 4}), .isPinned = pinned};
    const auto nothing = [] {};
    // Open is handed over for every kind: the menu itself keeps it to files.
    args.actions.onSaveAs = nothing;
    // Set for text too, yet the text rows list neither save_as nor show_in_folder, so a callback
    // alone does not bring up a file entry.
    args.actions.onShowInFolder = nothing;
    args.actions.onOpenFile = nothing;
    if (withPinAndRecall) {
        args.actions.onTogglePin = nothing;
        args.actions.onRecall = nothing;
    }
    QStringList got;
    for (const MenuEntryItem &entry : MessageContextMenu::entriesFor(args)) {
        got << entry.labelKey;
        // Delete is the one destructive entry, which means that recall must not be marked as such.
        QCOMPARE(entry.destructive, entry.entry == MenuEntry::Delete);
    }
    QCOMPARE(got, labels);
}

void TestMessageMenu::namesOfFiles_data()
{
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("copied");
    QTest::newRow("voice") << MessageItemType::Voice << QString() << u"voice_1700.m4a"_s << u"body"_s;
    QTest::newRow("image") << MessageItemType::Image << QString() << u"image_1700.jpg"_s << u"body"_s;
    QTest::newRow("video") << MessageItemType::Video << QString() << u"video_1700.mp4"_s << u"body"_s;
    // A nameless file gets no extension, as its type says nothing about the format, whereas voice,
    // image and video each have a fixed one.
    QTest::newRow("file without a name") << MessageItemType::File << QString() << u"file_1700"_s << u"body"_s;
    // With a name present, the copied text is that name and no longer the content.
    QTest::newRow("file with a name")
        << MessageItemType::File << u"plan.pdf"_s << u"plan.pdf"_s << u"plan.pdf"_s;
}

void TestMessageMenu::namesOfFiles()
{
    QFETCH(MessageItemType, type);
    QFETCH(QString, fileName);
    QFETCH(QString, proposed);
    QFETCH(QString, copied);
    // The column is a plain QString, so an empty value is turned into a missing file name here.
    const MessageItem item =
        message({.type = type,
                 .content = u"body"_s,
                 .fileName = fileName.isEmpty() ? std::nullopt : std::optional<QString>(fileName)});
    QCOMPARE(proposedSaveName(item, 1700), proposed);
    QCOMPARE(copyTextOf(item), copied);
    // Independent of the row. An address with a host but no path falls back to "file", and a query
    // such as ?x=1 is cut from the name.
    QCOMPARE(addressFileName(u"https://cdn.example.org"_s), u"file"_s);
    QCOMPARE(addressFileName(u"/uploads/file/a.pdf?x=1"_s), u"a.pdf"_s);
}

void TestMessageMenu::attachmentPathsStayInTheCache()
{
    QTemporaryDir root;
    const QString cache = root.path() + u"/media_cache"_s;
    // The name tries to climb two folders up. Only its last part may survive, and the resulting
    // path must lie inside the cache.
    const std::optional<QString> first =
        ChatDetailActions::cachedAttachmentPath(cache, u"c1"_s, u"m1"_s, u"../../x"_s);
    QVERIFY(first);
    QCOMPARE(QFileInfo(*first).fileName(), u"x"_s);
    QVERIFY(isInsideFolder(*first, cache));
    // Another message with the same name gets a folder of its own.
    const std::optional<QString> other =
        ChatDetailActions::cachedAttachmentPath(cache, u"c1"_s, u"m2"_s, u"x"_s);
    // Checks that there is a result before dereferencing it. Both files are called x, so the
    // folders must differ by message id.
    QVERIFY(other && QFileInfo(*other).absolutePath() != QFileInfo(*first).absolutePath());
    // A message folder replaced by a link to elsewhere is refused.
    const QString folder = QFileInfo(*first).absolutePath();
    // A link cannot be created where something already stands. Its parent folder must exist,
    // however, and this test does not create it, so it has to come from the calls above.
    QVERIFY(QDir(folder).removeRecursively());
    // The target is a real folder, so the refusal below cannot be put down to a dangling link.
    QVERIFY(QDir().mkpath(root.path() + u"/elsewhere"_s));
    QVERIFY(QFile::link(root.path() + u"/elsewhere"_s, folder));
    // Same chat and message id as the first call, which leads back to the folder that is now a
    // link.
    QVERIFY(!ChatDetailActions::cachedAttachmentPath(cache, u"c1"_s, u"m1"_s, u"x"_s));
}

// ---- the menu's behaviour ------------------------------------------------------------------------

void TestMessageMenu::reactionRunsBeforeTheClose()
{
    // Must exist before openMenu, because the haptic checked below is given while the menu opens.
    RecordingAlertFeedback feedback;
    QStringList ran;
    MessageMenuArgs args{.message = message({.content = u"hi"_s}), .position = QPoint(100, 100)};
    args.actions.onReaction = [&](const QString &emoji) { ran << emoji; };
    MessageContextMenu *menu = openMenu(std::move(args));
    QVERIFY(menu);
    QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Medium});
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->reactionRect(1).center());
    // The heart is two code points, U+2764 and the variation selector U+FE0F that asks for the
    // coloured form; without the second the strings would differ. The clock has not moved since
    // the click, so the reaction was reported at once, with the close still to come.
    QCOMPARE(ran, QStringList{u"\u2764\uFE0F"_s});
    QVERIFY(!*m_closed);
    // Closing takes as long as opening. Draining the events afterwards lets the waiting coroutine
    // resume and set the flag.
    m_clock->advance(MessageContextMenu::kOpenDuration);
    drainEvents();
    QVERIFY(*m_closed);
}

void TestMessageMenu::entryRunsAfterTheClose()
{
    int replies = 0;
    // Too close to the corner on both axes: 700 exceeds 560 and 500 exceeds 260, so the live menu
    // has to apply the same limits as the placement table.
    MessageMenuArgs args{.message = message({}), .position = QPoint(700, 500)};
    args.actions.onReply = [&] { ++replies; };
    MessageContextMenu *menu = openMenu(std::move(args));
    QVERIFY(menu);
    QCOMPARE(menu->origin(), QPoint(800 - 240, 600 - 340));
    QTest::mouseMove(menu, menu->entryRect(0).center());
    QCOMPARE(menu->hoveredEntry(), 0);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
    // Stops 10 ms short of the end of the close. The reply must not have run yet, unlike a
    // reaction, which runs on the click itself.
    m_clock->advance(MessageContextMenu::kOpenDuration - 10ms);
    QCOMPARE(replies, 0);
    QVERIFY(!*m_closed);
    m_clock->advance(10ms);
    drainEvents();
    QCOMPARE(replies, 1);
    QVERIFY(*m_closed);
}

void TestMessageMenu::backdropClickRunsNothing()
{
    int ran = 0;
    MessageMenuArgs args{.message = message({.isMe = true}), .position = QPoint(100, 100)};
    // Takes an emoji and so has another signature than the callbacks in the loop below, which are
    // set through pointers to std::function<void()>.
    args.actions.onReaction = [&](const QString &) { ++ran; };
    for (std::function<void()> *action :
         {&args.actions.onReply, &args.actions.onCopy, &args.actions.onForward, &args.actions.onEdit,
          &args.actions.onSelect, &args.actions.onDelete}) {
        *action = [&] { ++ran; };
    }
    MessageContextMenu *menu = openMenu(std::move(args));
    QVERIFY(menu);
    // Far to the right of the requested position (100, 100) and above it, so the click meets the
    // backdrop and not the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(600, 40));
    m_clock->advance(MessageContextMenu::kOpenDuration);
    drainEvents();
    QVERIFY(*m_closed);
    QCOMPARE(ran, 0);
}

void TestMessageMenu::entryWithoutActionKeepsTheMenu()
{
    MessageMenuArgs args{.message = message({}), .position = QPoint(100, 100)};
    MessageContextMenu *menu = openMenu(std::move(args));
    QVERIFY(menu);
    // Entry 0 is the reply, whose callback is not set here. The click must then neither run
    // anything nor start a close.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
    m_clock->advance(1s);
    drainEvents();
    QVERIFY(!*m_closed);
    // The same object must still be under the window, and not a new menu in its place.
    QCOMPARE(m_window->findChild<MessageContextMenu *>(), menu);
}

void TestMessageMenu::morePanelPicksAReaction()
{
    QStringList ran;
    MessageMenuArgs args{.message = message({}), .position = QPoint(100, 100)};
    args.actions.onReaction = [&](const QString &emoji) { ran << emoji; };
    MessageContextMenu *menu = openMenu(std::move(args));
    QVERIFY(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->moreButtonRect().center());
    // The panel counts as open right after the click, while its visibility is checked once
    // kPanelDuration has passed.
    QVERIFY(menu->emojiPanelOpen());
    m_clock->advance(MessageContextMenu::kPanelDuration);
    QVERIFY(menu->emojiPanel()->isVisible());
    // Picks through the panel directly, without a click on a cell, so the test does not depend on
    // the panel's layout. As with the quick reactions, the callback runs before any closing time
    // passes.
    menu->emojiPanel()->pick(u"🔥"_s);
    QCOMPARE(ran, QStringList{u"🔥"_s});
    // The panel folds away before the menu itself closes.
    m_clock->advance(MessageContextMenu::kPanelDuration);
    QVERIFY(!*m_closed);
    // The full kOpenDuration is needed on top of the panel's time, since the two steps run one
    // after the other.
    m_clock->advance(MessageContextMenu::kOpenDuration);
    drainEvents();
    QVERIFY(*m_closed);
}

// ---- the overlays --------------------------------------------------------------------------------

void TestMessageMenu::burstIsSeededAndCentred()
{
    // Two generators with the same seed must yield the same shards; a is advanced by the first
    // call and could not be used for the second.
    QRandomGenerator a(7);
    QRandomGenerator b(7);
    const QList<Shard> first = DeleteBurst::makeShards(QPointF(400, 300), a);
    const QList<Shard> second = DeleteBurst::makeShards(QPointF(400, 300), b);
    QCOMPARE(first.size(), DeleteBurst::kShardCount);
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(first[i].x, second[i].x);
        QCOMPARE(first[i].vy, second[i].vy);
        // The shards start in a box of 80 x 40 around the centre. Sizes run from 4 up to but not
        // including 12.
        QVERIFY(std::abs(first[i].x - 400) <= 40);
        QVERIFY(std::abs(first[i].y - 300) <= 20);
        QVERIFY(first[i].size >= 4 && first[i].size < 12);
        QVERIFY(std::abs(first[i].spin) <= 5);
    }
}

void TestMessageMenu::shardsFlyFallAndFade()
{
    const Shard shard{.x = 100, .y = 100, .vx = 50, .vy = -200, .size = 10, .rotation = 1, .spin = 2};
    const DeleteBurst::Pose start = DeleteBurst::poseAt(shard, 0);
    QCOMPARE(start.position, QPointF(100, 100));
    QCOMPARE(start.opacity, 1.0);
    const DeleteBurst::Pose end = DeleteBurst::poseAt(shard, 1);
    // s = 0.6: x + 50 s; y - 200 s + 400 s².
    QCOMPARE(end.position.x(), 130.0);
    QVERIFY(qFuzzyCompare(end.position.y(), 100 - 120 + 144.0));
    // The angle follows the progress from 0 to 1 and not the seconds s: 1 + 2 * 1 = 3, where s
    // would give 2.2. The edge has shrunk to half of the size of 10.
    QCOMPARE(end.angle, 3.0);
    QCOMPARE(end.edge, 5.0);
    // Qt's comparison of doubles is relative, so against 0.0 it passes for an exact zero and
    // nothing near it.
    QCOMPARE(end.opacity, 0.0);

    int finished = 0;
    auto *burst = new DeleteBurst(QPointF(400, 300));
    connect(burst, &DeleteBurst::finished, this, [&] { ++finished; });
    OverlayHost::of(m_window.get())->insert(burst);
    // The last millisecond is advanced separately, which pins the signal to the end of kDuration;
    // the count of 1 also rules out a second report.
    m_clock->advance(DeleteBurst::kDuration - 1ms);
    QCOMPARE(finished, 0);
    m_clock->advance(1ms);
    QCOMPARE(finished, 1);
}

void TestMessageMenu::toastSlidesInStaysAndLeaves()
{
    int dismissed = 0;
    auto *toast = new TopToast(u"Forwarded"_s, false);
    connect(toast, &TopToast::dismissed, this, [&] { ++dismissed; });
    OverlayHost::of(m_window.get())->insert(toast);
    // Read before the clock moves: the pill starts kSlideDistance above its resting place.
    QCOMPARE(toast->pillRect().top(), TopToast::kTop - TopToast::kSlideDistance);
    m_clock->advance(TopToast::kSlideDuration);
    QCOMPARE(toast->pillRect().top(), TopToast::kTop);
    QCOMPARE(toast->fade(), 1.0);
    // The tolerance of one pixel allows for rounding when the width is odd.
    QVERIFY(std::abs(toast->pillRect().center().x() - m_window->width() / 2) <= 1);
    // kShowDuration counts from the insertion and includes the slide in, so only the rest is
    // advanced here. The slide out follows and takes another kSlideDuration, and dismissed is
    // emitted at its end, not at its start.
    m_clock->advance(TopToast::kShowDuration - TopToast::kSlideDuration);
    QCOMPARE(dismissed, 0);
    m_clock->advance(TopToast::kSlideDuration);
    QCOMPARE(dismissed, 1);

    // Removed before its time, a toast never reports.
    auto *early = new TopToast(u"x"_s, true);
    // Shares the counter with the first toast, so the 1 expected at the end is the earlier
    // dismissal and any report from this toast would make it 2.
    connect(early, &TopToast::dismissed, this, [&] { ++dismissed; });
    OverlayHost::of(m_window.get())->insert(early);
    delete early;
    m_clock->advance(3s);
    QCOMPARE(dismissed, 1);
}

// The moc include that follows is required because the Q_OBJECT class is defined in a source file:
// the generated code has to be compiled where the class is visible.
NIMBREL_TEST_MAIN(TestMessageMenu)
#include "tst_message_menu.moc"
