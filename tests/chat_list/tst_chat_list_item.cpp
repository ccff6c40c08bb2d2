/*
 * Checks what a conversation row shows and offers, and how the row model applies a new order. The
 * badge, preview and time rules are plain functions from a conversation to a value, so their
 * tables need no widget; the menu and the click are tried on a real row whose signals are
 * recorded. The model test replaces one list of ids by another and compares the outcome with the
 * target. A last test draws sample rows in both themes, and cleanup puts the shared theme setting
 * back.
 */
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/app_theme.h>
#include <core/theme/theme_service.h>
#include <features/chat_list/widgets/chat_list_item.h>
#include <features/chat_list/widgets/chat_rows_model.h>

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// Builds the smallest conversation the tests need. The name follows from the id, c1 giving Name
// c1, and one preview row depends on that form.
ChatItem chat(const QString &id, ChatType type = ChatType::Private)
{
    return ChatItem{.id = id, .name = u"Name "_s + id, .type = type};
}

QStringList idsOf(const ChatRowsModel &model)
{
    QStringList ids;
    for (const ChatItem &row : model.chats()) {
        ids.append(row.id);
    }
    return ids;
}

QList<ChatItem> chatsOf(const QStringList &ids)
{
    QList<ChatItem> rows;
    for (const QString &id : ids) {
        rows.append(chat(id));
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(ChatRowPreview)
Q_DECLARE_METATYPE(UnreadBadge)

// The conversation row: what its badge, preview line and time show for a conversation, and what its
// menu offers; and the row model that turns a new order into moves.
class TestChatListItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void badge_data();
    void badge();
    void preview_data();
    void preview();
    void timeMovesToTheNameLineWhenPinnedOrMuted_data();
    void timeMovesToTheNameLineWhenPinnedOrMuted();
    void menuEntries_data();
    void menuEntries();
    void choosingAnEntryReportsItsValueAtOnce_data();
    void choosingAnEntryReportsItsValueAtOnce();
    void clickReportsATap();
    void orderChangesBecomeRowChanges_data();
    void orderChangesBecomeRowChanges();
    void screenshots();

private:
    // Replaced for each test, so that row times can be set relative to a clock the test controls.
    std::unique_ptr<test::ScopedManualClock> m_clock;
};

void TestChatListItem::init()
{
    m_clock = std::make_unique<test::ScopedManualClock>();
}

// The theme service outlives a single test, and the screenshots leave it dark; without this step
// later tests would start with that setting.
void TestChatListItem::cleanup()
{
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_clock.reset();
}

void TestChatListItem::badge_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<UnreadBadge>("badge");

    using Kind = UnreadBadge::Kind;
    QTest::newRow("nothing unread") << qint64(0) << false << UnreadBadge{};
    QTest::newRow("one") << qint64(1) << false << UnreadBadge{Kind::Count, u"1"_s};
    QTest::newRow("99") << qint64(99) << false << UnreadBadge{Kind::Count, u"99"_s};
    // The count is capped above 99: 99 is still written out, 100 becomes 99+.
    QTest::newRow("100") << qint64(100) << false << UnreadBadge{Kind::Count, u"99+"_s};
    // Muting hides the number but not the fact that something is unread, so 5 unread give a dot.
    // With nothing unread there is no badge, muted or not.
    QTest::newRow("muted with 5") << qint64(5) << true << UnreadBadge{Kind::Dot, {}};
    QTest::newRow("muted with nothing unread") << qint64(0) << true << UnreadBadge{};
}

void TestChatListItem::badge()
{
    QFETCH(qint64, unread);
    QFETCH(bool, muted);
    QFETCH(UnreadBadge, badge);

    ChatItem row = chat(u"c1"_s);
    row.unreadCount = unread;
    row.isMuted = muted;
    QCOMPARE(unreadBadgeOf(row), badge);
}

void TestChatListItem::preview_data()
{
    // An empty string in the two text columns and -1 in the kind column stand for a missing value,
    // which preview() leaves unset. Fields left out of an expected value must come back in their
    // default state.
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<QString>("lastMessage");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<int>("kind"); // -1: no kind
    QTest::addColumn<ChatRowPreview>("expected");

    // The expected words go through the same translation function, so the table does not depend on
    // the active language.
    const QString you = nimbrel::tr(u"ch_sender_you"_s);
    const QString peer = nimbrel::tr(u"ch_sender_peer"_s);
    const int none = -1;
    const int photo = int(MessageItemType::Image);
    const int text = int(MessageItemType::Text);

    // The sender Bob gives the prefix "Bob: ", which is cut from the text and shown as the label,
    // leaving "see you".
    QTest::newRow("group: the sender's prefix becomes the label")
        << ChatType::Group << u"Bob: see you"_s << u"Bob"_s << false << text
        << ChatRowPreview{.label = u"Bob: "_s, .text = u"see you"_s};
    // The prefix is cut by the sender's name for the user's own message as well, while the label
    // names the user instead.
    QTest::newRow("group: own send") << ChatType::Group << u"Bob: see you"_s << u"Bob"_s << true << text
                                     << ChatRowPreview{.label = you, .text = u"see you"_s};
    // With no sender set, the conversation's own name is tried as the prefix; it is cut, but does
    // not become a label.
    QTest::newRow("group: the conversation's name as prefix")
        << ChatType::Group << u"Name c1: hello"_s << u""_s << false << text
        << ChatRowPreview{.label = {}, .text = u"hello"_s};
    // Colon and space belong to the prefix together, so "Bob:hi" is left whole. The label comes
    // from the sender field and is shown all the same.
    QTest::newRow("group: a colon without the space stays")
        << ChatType::Group << u"Bob:hi"_s << u"Bob"_s << false << text
        << ChatRowPreview{.label = u"Bob: "_s, .text = u"Bob:hi"_s};
    // A private chat labels by side, the user or the peer, not by the sender's name.
    QTest::newRow("private: peer's text") << ChatType::Private << u"hello"_s << u"Bob"_s << false << text
                                          << ChatRowPreview{.label = peer, .text = u"hello"_s};
    QTest::newRow("private: empty with the photo kind")
        << ChatType::Private << u""_s << u""_s << false << photo
        << ChatRowPreview{.label = peer, .text = nimbrel::tr(u"ch_preview_photo"_s)};
    QTest::newRow("private: own photo")
        << ChatType::Private << u""_s << u""_s << true << photo
        << ChatRowPreview{.label = you, .text = nimbrel::tr(u"ch_preview_photo"_s)};
    // The packet marker in the text is enough for the alert, even with a plain text kind, and it
    // is recognised behind a sender prefix.
    QTest::newRow("red packet in red")
        << ChatType::Group << u"Bob: [红包]"_s << u"Bob"_s << false << text
        << ChatRowPreview{.label = u"Bob: "_s, .text = u"[红包]"_s, .alert = true};
    QTest::newRow("transfer kind in red")
        << ChatType::Private << u""_s << u""_s << false << int(MessageItemType::Transfer)
        << ChatRowPreview{.label = peer, .text = nimbrel::tr(u"ch_preview_transfer"_s), .alert = true};
    QTest::newRow("empty group") << ChatType::Group << u""_s << u""_s << false << none
                                 << ChatRowPreview{.emptyText = nimbrel::tr(u"ch_empty_group_preview"_s)};
    QTest::newRow("empty channel") << ChatType::Channel << u""_s << u""_s << false << none
                                   << ChatRowPreview{.emptyText = nimbrel::tr(u"ch_empty_channel_preview"_s)};
    // Direction and a text kind do not make a preview by themselves: with no words to show, the
    // label stays away too.
    QTest::newRow("empty private") << ChatType::Private << u""_s << u""_s << true << text
                                   << ChatRowPreview{.emptyText = nimbrel::tr(u"ch_empty_private_preview"_s)};
    const int call = int(MessageItemType::Call);
    // The stored wording is put into the user's language: the kind of call is translated and the
    // length 03:12 kept.
    QTest::newRow("call: its length, in the user's words")
        << ChatType::Private << u"语音通话 通话时长 03:12"_s << u""_s << false << call
        << ChatRowPreview{.label = peer, .text = nimbrel::tr(u"voice_call"_s) + u" 03:12"_s};
    QTest::newRow("call: declined, as the caller sees it")
        << ChatType::Private << u"视频通话 对方已拒绝"_s << u""_s << true << call
        << ChatRowPreview{.label = you, .text = nimbrel::tr(u"cd_call_declined_by_peer"_s)};
    QTest::newRow("call: missed") << ChatType::Private << u"未接来电"_s << u""_s << false << call
                                  << ChatRowPreview{.label = peer, .text = nimbrel::tr(u"call_missed"_s)};
    QTest::newRow("call: a text it does not know stays")
        << ChatType::Private << u"Rang twice"_s << u""_s << false << call
        << ChatRowPreview{.label = peer, .text = u"Rang twice"_s};
    // Cutting the prefix leaves nothing, which counts as an empty conversation, and the label goes
    // with it.
    QTest::newRow("nothing after the prefix")
        << ChatType::Group << u"Bob: "_s << u"Bob"_s << false << text
        << ChatRowPreview{.emptyText = nimbrel::tr(u"ch_empty_group_preview"_s)};
}

// Fills a conversation from the table's columns and compares the four fields one at a time, so
// that a failure names the field.
void TestChatListItem::preview()
{
    QFETCH(ChatType, type);
    QFETCH(QString, lastMessage);
    QFETCH(QString, sender);
    QFETCH(bool, mine);
    QFETCH(int, kind);
    QFETCH(ChatRowPreview, expected);

    ChatItem row = chat(u"c1"_s, type);
    if (!lastMessage.isEmpty()) {
        row.lastMessage = lastMessage;
    }
    if (!sender.isEmpty()) {
        row.lastMessageSender = sender;
    }
    row.isSentByMe = mine;
    // Casting -1 would give a kind that does not exist, so the field stays unset.
    if (kind >= 0) {
        row.lastMessageType = MessageItemType(kind);
    }
    const ChatRowPreview preview = chatRowPreviewOf(row);
    QCOMPARE(preview.label, expected.label);
    QCOMPARE(preview.text, expected.text);
    QCOMPARE(preview.alert, expected.alert);
    QCOMPARE(preview.emptyText, expected.emptyText);
}

void TestChatListItem::timeMovesToTheNameLineWhenPinnedOrMuted_data()
{
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("onNameLine");

    QTest::newRow("plain") << false << false << false;
    QTest::newRow("pinned") << true << false << true;
    QTest::newRow("muted") << false << true << true;
    QTest::newRow("both") << true << true << true;
}

void TestChatListItem::timeMovesToTheNameLineWhenPinnedOrMuted()
{
    QFETCH(bool, pinned);
    QFETCH(bool, muted);
    QFETCH(bool, onNameLine);

    ChatItem row = chat(u"c1"_s);
    row.isPinned = pinned;
    row.isMuted = muted;
    QCOMPARE(timeOnNameLine(row), onNameLine);
}

void TestChatListItem::menuEntries_data()
{
    // Entries are named by what they will do, so a set flag gives the opposite name: an unread row
    // offers ch_mark_read, a pinned one unpin. Delete stays the same.
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("unread, plain") << qint64(3) << false << false
                                   << QStringList{u"ch_mark_read"_s, u"pin"_s, u"mute"_s, u"delete"_s};
    QTest::newRow("read, pinned and muted")
        << qint64(0) << true << true
        << QStringList{u"ch_mark_unread"_s, u"unpin"_s, u"unmute"_s, u"delete"_s};
}

// Opens the menu and walks its actions in order. An entry's object name doubles as its translation
// key, so one list checks both identity and wording.
void TestChatListItem::menuEntries()
{
    QFETCH(qint64, unread);
    QFETCH(bool, pinned);
    QFETCH(bool, muted);
    QFETCH(QStringList, entries);

    ChatListItem item;
    ChatItem row = chat(u"c1"_s);
    row.unreadCount = unread;
    row.isPinned = pinned;
    row.isMuted = muted;
    item.setChat(row);
    item.resize(320, ChatListItem::kHeight);
    QMenu *menu = item.openMenu(QPoint(10, 10));
    QVERIFY(menu);
    QStringList shown;
    QStringList texts;
    int separators = 0;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            ++separators;
            QCOMPARE(shown.size(), 3); // the divider stands before delete
            continue;
        }
        shown.append(action->objectName());
        texts.append(action->text());
    }
    QCOMPARE(shown, entries);
    QCOMPARE(separators, 1);
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(texts.at(i), nimbrel::tr(entries.at(i)));
    }
    menu->close();
}

void TestChatListItem::choosingAnEntryReportsItsValueAtOnce_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<SwipeAction>("action");

    QTest::newRow("read") << u"ch_mark_read"_s << SwipeAction::Read;
    QTest::newRow("pin") << u"pin"_s << SwipeAction::Pin;
    QTest::newRow("mute") << u"mute"_s << SwipeAction::Mute;
    QTest::newRow("delete, without a confirmation") << u"delete"_s << SwipeAction::Delete;
}

// Sends a right click to the row, picks an action by its object name and triggers it. The signal
// must have come by the time trigger returns, which also shows that delete does not ask first.
void TestChatListItem::choosingAnEntryReportsItsValueAtOnce()
{
    QFETCH(QString, entry);
    QFETCH(SwipeAction, action);

    ChatListItem item;
    ChatItem row = chat(u"c1"_s);
    // Needed for the read case: with nothing unread the entry would be ch_mark_unread.
    row.unreadCount = 2;
    item.setChat(row);
    QSignalSpy reported(&item, &ChatListItem::swipeAction);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20), item.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&item, &rightClick);
    QMenu *menu = item.menu();
    QVERIFY(menu);
    QAction *chosen = menu->findChild<QAction *>(entry);
    QVERIFY(chosen);
    chosen->trigger();
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first().value<SwipeAction>(), action);
    menu->close();
}

void TestChatListItem::clickReportsATap()
{
    ChatListItem item;
    item.setChat(chat(u"c1"_s));
    // The click at (100, 30) must fall inside the widget, which has no layout to size it.
    item.resize(320, ChatListItem::kHeight);
    QSignalSpy taps(&item, &ChatListItem::tapped);
    QSignalSpy actions(&item, &ChatListItem::swipeAction);
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(taps.size(), 1);
    QCOMPARE(actions.size(), 0);
}

void TestChatListItem::orderChangesBecomeRowChanges_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("reset");

    QTest::newRow("one moves to the top") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
                                          << QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s} << false;
    QTest::newRow("a page appended") << QStringList{u"a"_s, u"b"_s}
                                     << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s} << false;
    QTest::newRow("removed from the middle and the end")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s} << QStringList{u"a"_s, u"c"_s, u"d"_s}
        << false;
    // In one call b goes, x and y come in, and d moves ahead of a.
    QTest::newRow("inserted, removed and moved")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << QStringList{u"x"_s, u"d"_s, u"a"_s, u"y"_s, u"c"_s}
        << false;
    QTest::newRow("to empty") << QStringList{u"a"_s, u"b"_s} << QStringList{} << false;
    QTest::newRow("from empty") << QStringList{} << QStringList{u"a"_s, u"b"_s} << false;
    // Just one of eleven reversed rows can stay put while the others move around it, so ten moves
    // would be needed, more than the model carries out one by one.
    QTest::newRow("reversed: too many moves") << QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s,
                                                             u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s}
                                              << QStringList{u"10"_s, u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s,
                                                             u"4"_s,  u"3"_s, u"2"_s, u"1"_s, u"0"_s}
                                              << true;
}

void TestChatListItem::orderChangesBecomeRowChanges()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, reset);

    ChatRowsModel model;
    // Follows the model's signals and reports a contradiction as a test failure. It is attached
    // before the first fill, so both calls are watched.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setChats(chatsOf(before));
    // Created after the first fill, whose own changes must not count.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.setChats(chatsOf(after)), reset);
    QCOMPARE(resets.size(), reset ? 1 : 0);
    QCOMPARE(idsOf(model), after);
    // Two rows frame the conversations, Top at the start and one at the tail. Five conversations
    // make 7 rows; none leave 2, with a tail of kind Empty instead of Footer.
    QCOMPARE(model.rowCount(), int(after.size()) + 2);
    QCOMPARE(model.kindAt(0), ChatRowsModel::Kind::Top);
    QCOMPARE(model.kindAt(model.tailRow()),
             after.isEmpty() ? ChatRowsModel::Kind::Empty : ChatRowsModel::Kind::Footer);
}

// Draws five sample rows, once per theme. Message times are counted back from the manual clock, so
// their ages stay the same: 12 minutes, 3 hours, 2 days and 9 days.
void TestChatListItem::screenshots()
{
    const QDateTime now = m_clock->now();
    QList<ChatItem> rows;
    ChatItem pinned = chat(u"p"_s, ChatType::Group);
    pinned.name = u"Weekend Hike"_s;
    pinned.isPinned = true;
    pinned.unreadCount = 3;
    pinned.lastMessage = u"Carol: Meet at the station at 8?"_s;
    pinned.lastMessageSender = u"Carol"_s;
    pinned.lastMessageTime = now.addSecs(-12 * 60);
    rows.append(pinned);
    // With 120 unread the badge shows its cap, next to the red packet text.
    ChatItem red = chat(u"r"_s);
    red.name = u"Bob Martin"_s;
    red.lastMessage = u"[红包]"_s;
    red.unreadCount = 120;
    red.lastMessageTime = now.addSecs(-3 * 3600);
    rows.append(red);
    // The name is too long for the row, and the muted channel shows a dot for its 5 unread.
    ChatItem muted = chat(u"m"_s, ChatType::Channel);
    muted.name = u"Nimbrel News, a channel with a name long enough to be cut short"_s;
    muted.isMuted = true;
    muted.unreadCount = 5;
    muted.lastMessage = u"Version 1.0 is out: faster start-up and a new dark theme."_s;
    muted.lastMessageSender = u"Erin"_s;
    muted.emojiAvatar = u"🚀"_s;
    muted.lastMessageTime = now.addDays(-2);
    rows.append(muted);
    ChatItem photo = chat(u"f"_s);
    photo.name = u"Carol Díaz"_s;
    photo.lastMessageType = MessageItemType::Image;
    photo.isSentByMe = true;
    photo.lastMessageTime = now.addDays(-9);
    rows.append(photo);
    rows.append(chat(u"e"_s, ChatType::Group));

    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The theme changes before the sheet is built, because the sheet takes its palette from
        // the current theme once.
        ThemeService::instance().setThemeMode(mode);
        QWidget sheet;
        sheet.setPalette(AppTheme::current().palette());
        sheet.setAutoFillBackground(true);
        sheet.resize(340, ChatListItem::kHeight * int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            // The sheet is the parent of its rows and deletes them at the end of each round.
            auto *item = new ChatListItem(&sheet);
            item->setChat(rows.at(i));
            item->setOfficial(i == 2);
            item->setSelected(i == 1);
            item->setGeometry(0, i * ChatListItem::kHeight, 340, ChatListItem::kHeight);
        }
        sheet.show();
        QVERIFY(test::saveScreenshot(sheet,
                                     mode == ThemeMode::Light ? u"chat_rows_light"_s : u"chat_rows_dark"_s));
    }
}

NIMBREL_TEST_MAIN(TestChatListItem)
#include "tst_chat_list_item.moc"
