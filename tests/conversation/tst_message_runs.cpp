/*
 * Checks how a chat's message list becomes display rows, and the texts shown around those rows.
 * One group of tests feeds fixed inputs to free functions (run continuation, date divider, system
 * notice, recall notice, mention insertion), most of them driven by data tables. The other group
 * gives a MessageRowsModel one list and then a changed one, and reads from its signals which rows
 * were inserted, removed or bound again. In those tests the signal spies are created after the
 * first setMessages, so the initial fill is not counted. Lists are newest first throughout: index
 * 0 is the latest message.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <features/conversation/utils/message_runs.h>
#include <features/conversation/widgets/message_list/message_rows_model.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// A fixed noon leaves room on both sides before a day boundary: the offsets used here run from 15
// minutes earlier (11:45) to 129 minutes later (14:09), so none of them adds a date divider by
// accident.
const QDateTime kNoon(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

// Each message gets the same chat and the same seq, so what tells two of them apart is id, sender,
// time and, where given, the client id.
MessageItem messageRunsMessage(const QString &id, const QString &sender, const QDateTime &at,
                               std::optional<QString> clientId = std::nullopt, bool isMe = false)
{
    return MessageItem({.id = id,
                        .clientMsgId = clientId,
                        .chatId = u"c"_s,
                        .senderId = sender,
                        .senderName = sender,
                        .content = u"text "_s + id,
                        .isMe = isMe,
                        .createdAt = at,
                        .seq = 1});
}

// Newest first: ids "m<n-1>" .. "m0", one minute apart, all from "bob".
QList<MessageItem> history(int count)
{
    QList<MessageItem> items;
    // Counts down so that the newest comes first: history(3) yields m2 at 12:02, m1 at 12:01, m0
    // at 12:00. Index k therefore holds m(count - 1 - k).
    for (int i = count - 1; i >= 0; --i) {
        items.append(messageRunsMessage(u"m%1"_s.arg(i), u"bob"_s, kNoon.addSecs(60 * i)));
    }
    return items;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with the suffix _data first, to
// fill the table for its namesake. Renaming one of such a pair without the other breaks the link.
class TestMessageRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsByWholeMinutes_data();
    void runsByWholeMinutes();
    void midnightDividesButKeepsTheRun();
    void dividerText_data();
    void dividerText();
    void systemNotice_data();
    void systemNotice();
    void recallOffersReEditOnlyForOwnTexts_data();
    void recallOffersReEditOnlyForOwnTexts();
    void mentionInsertsAtTheCaret_data();
    void mentionInsertsAtTheCaret();

    void aNewMessageInsertsOneRowAndRebindsNoBuiltRow();
    void anOlderPageInsertsAtTheTop();
    void aConfirmedLocalCopyKeepsItsRow();
    void changesAndRemovalsByKey();
    void aReorderedStretchIsReplacedNotReset();
};

void TestMessageRuns::runsByWholeMinutes_data()
{
    QTest::addColumn<qint64>("gapSeconds");
    QTest::addColumn<QString>("laterSender");
    QTest::addColumn<bool>("sameRun");
    // The gap is cut to whole minutes before it is compared: 330 s and 359 s both count as 5 and
    // stay in the run, while 360 s counts as 6 and starts a new one.
    QTest::newRow("5 min 30 s") << qint64(330) << u"bob"_s << true;
    QTest::newRow("5 min 59 s") << qint64(359) << u"bob"_s << true;
    QTest::newRow("6 min") << qint64(360) << u"bob"_s << false;
    // A later message stamped 15 minutes before its predecessor still continues the run, so clocks
    // that disagree do not split it.
    QTest::newRow("negative gap") << qint64(-900) << u"bob"_s << true;
    QTest::newRow("other sender") << qint64(10) << u"ann"_s << false;
}

void TestMessageRuns::runsByWholeMinutes()
{
    QFETCH(qint64, gapSeconds);
    QFETCH(QString, laterSender);
    QFETCH(bool, sameRun);
    const MessageItem earlier = messageRunsMessage(u"a"_s, u"bob"_s, kNoon);
    const MessageItem later = messageRunsMessage(u"b"_s, laterSender, kNoon.addSecs(gapSeconds));
    QCOMPARE(continuesRun(earlier, later), sameRun);
    // Newest first, as the list holds them: the later message is index 0.
    MessageRowsModel model;
    model.setMessages({later, earlier});
    // A broken run shows on both sides of the gap: the later message opens a run exactly when the
    // earlier one closes its own. The outer ends, checked next, hold whatever the gap is.
    QCOMPARE(model.isFirstInGroup(0), !sameRun);
    QCOMPARE(model.isLastInGroup(1), !sameRun);
    QVERIFY(model.isLastInGroup(0));
    QVERIFY(model.isFirstInGroup(1));
    // The oldest loaded message always opens a day.
    QVERIFY(model.hasDateDivider(1));
}

void TestMessageRuns::midnightDividesButKeepsTheRun()
{
    const QDateTime beforeMidnight(QDate(2026, 3, 10), QTime(23, 58), Qt::LocalTime);
    MessageRowsModel model;
    // 23:58 plus 240 s is 00:02 the next day. The date changes, so a divider is due, but the gap
    // is only 4 minutes and the sender is the same, so the run goes on across it.
    model.setMessages({messageRunsMessage(u"b"_s, u"bob"_s, beforeMidnight.addSecs(240)),
                       messageRunsMessage(u"a"_s, u"bob"_s, beforeMidnight)});
    QVERIFY(model.hasDateDivider(0));
    QVERIFY(!model.isFirstInGroup(0));
    QVERIFY(!model.isLastInGroup(1));
}

void TestMessageRuns::dividerText_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    const QDate today(2026, 3, 10);
    // The nimbrel:: prefix is needed: inside a QObject subclass a bare tr would find QObject::tr
    // first. Expected texts come from the same lookup as the real ones, so the rows hold in
    // whichever language is active.
    QTest::newRow("today") << QDateTime(today, QTime(0, 1), Qt::LocalTime) << nimbrel::tr(u"today"_s);
    // One minute before midnight: what counts is the calendar date, not the hours elapsed.
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 59), Qt::LocalTime)
                               << nimbrel::tr(u"yesterday"_s);
    QTest::newRow("this year") << QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::LocalTime)
                               << nimbrel::tr(u"cd_date_month_day"_s, {{u"m", 1}, {u"d", 2}});
    QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(8, 0), Qt::LocalTime)
                               << nimbrel::tr(u"cd_date_full"_s, {{u"y", 2025}, {u"m", 12}, {u"d", 31}});
}

void TestMessageRuns::dividerText()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // The current day is passed in, so the result does not depend on the date the test runs.
    QCOMPARE(dateDividerText(time, QDate(2026, 3, 10)), expected);
    // A brace left in the text would mean a placeholder was not filled. Comparing alone would miss
    // that, since both sides could carry the same leftover.
    QVERIFY(!expected.contains(u'{'));
}

void TestMessageRuns::systemNotice_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("claimed") << uR"({"type":"red_packet_claimed","claimer_name":"Mei"})"_s
                             << nimbrel::tr(u"cd_red_packet_claimed_by"_s, {{u"name", u"Mei"_s}});
    // Without a name each notice falls back to its own wording: the generic user here, the other
    // party for an accepted transfer.
    QTest::newRow("claimed, no name")
        << uR"({"type":"red_packet_claimed"})"_s
        << nimbrel::tr(u"cd_red_packet_claimed_by"_s, {{u"name", nimbrel::tr(u"user"_s)}});
    QTest::newRow("accepted") << uR"({"type":"transfer_accepted","receiver_name":"Bob"})"_s
                              << nimbrel::tr(u"cd_transfer_received_by"_s, {{u"name", u"Bob"_s}});
    QTest::newRow("accepted, no name")
        << uR"({"type":"transfer_accepted"})"_s
        << nimbrel::tr(u"cd_transfer_received_by"_s, {{u"name", nimbrel::tr(u"cd_the_other_party"_s)}});
    QTest::newRow("other type") << uR"({"type":"member_joined","name":"Bob"})"_s
                                << uR"({"type":"member_joined","name":"Bob"})"_s;
    // A name that is present but not a string is treated differently from a missing one: the raw
    // content comes back unchanged, as it does for unknown types and for content that is not a
    // JSON object.
    QTest::newRow("name of the wrong kind") << uR"({"type":"red_packet_claimed","claimer_name":7})"_s
                                            << uR"({"type":"red_packet_claimed","claimer_name":7})"_s;
    QTest::newRow("not JSON") << u"Bob joined the group"_s << u"Bob joined the group"_s;
    QTest::newRow("JSON array") << u"[1,2]"_s << u"[1,2]"_s;
}

void TestMessageRuns::systemNotice()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(systemNoticeText(content), expected);
}

void TestMessageRuns::recallOffersReEditOnlyForOwnTexts_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("offered");
    QTest::newRow("own text") << true << int(MessageItemType::Text) << u"hello"_s << true;
    // Whitespace alone leaves nothing worth editing again, so it counts as empty.
    QTest::newRow("own blank text") << true << int(MessageItemType::Text) << u"   "_s << false;
    QTest::newRow("own picture") << true << int(MessageItemType::Image) << u"caption"_s << false;
    QTest::newRow("another's text") << false << int(MessageItemType::Text) << u"hello"_s << false;
}

void TestMessageRuns::recallOffersReEditOnlyForOwnTexts()
{
    QFETCH(bool, isMe);
    QFETCH(int, type);
    QFETCH(QString, content);
    QFETCH(bool, offered);
    const MessageItem item({.id = u"m"_s,
                            .senderName = u"Bob"_s,
                            .type = MessageItemType(type),
                            .content = content,
                            .isMe = isMe,
                            .isDeleted = true});
    QCOMPARE(offersReEdit(item), offered);
    // The sender is Bob in every row, so the rows with isMe set show that the flag wins over the
    // stored name.
    const QString name = isMe ? nimbrel::tr(u"cd_you"_s) : u"Bob"_s;
    QCOMPARE(recallNoticeText(item), nimbrel::tr(u"cd_recalled_a_message"_s, {{u"name", name}}));
}

void TestMessageRuns::mentionInsertsAtTheCaret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caretAfter");
    // The inserted piece is "@Anna " with its trailing space, 6 characters, so the caret moves
    // from 6 to 12.
    QTest::newRow("between words") << u"hello world"_s << 6 << u"hello @Anna world"_s << 12;
    // The table writes a missing caret as -1, which the test turns into nullopt. Both that and a
    // caret past the end mean appending: 2 + 6 = 8.
    QTest::newRow("caret unset") << u"hi"_s << -1 << u"hi@Anna "_s << 8;
    QTest::newRow("beyond the text") << u"hi"_s << 40 << u"hi@Anna "_s << 8;
    QTest::newRow("empty") << QString() << 0 << u"@Anna "_s << 6;
}

void TestMessageRuns::mentionInsertsAtTheCaret()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    QFETCH(int, caretAfter);
    const auto [next, at] =
        insertMention(text, caret < 0 ? std::nullopt : std::optional<int>(caret), u"Anna"_s);
    QCOMPARE(next, expected);
    QCOMPARE(at, caretAfter);
}

void TestMessageRuns::aNewMessageInsertsOneRowAndRebindsNoBuiltRow()
{
    MessageRowsModel model;
    model.setMessages(history(100));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Another sender: the old newest keeps its flags, nothing but the insertion happens.
    QList<MessageItem> next = history(100);
    next.prepend(messageRunsMessage(u"new"_s, u"ann"_s, kNoon.addSecs(60 * 100)));
    model.setMessages(next);
    QCOMPARE(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent
    // index.
    QCOMPARE(inserted.first().at(1).toInt(), MessageRowsModel::rowOfIndex(0));
    QCOMPARE(inserted.first().at(2).toInt(), MessageRowsModel::rowOfIndex(0));
    QCOMPARE(removed.size(), 0);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(changed.size(), 0);

    // The same sender a minute later: the previous newest is no longer the last of its run, and
    // only that row binds again.
    next.prepend(messageRunsMessage(u"new2"_s, u"ann"_s, kNoon.addSecs(60 * 101)));
    model.setMessages(next);
    // The spies keep counting across both updates, so 2 means one more insertion. The single
    // dataChanged belongs to this second step, because none had been seen before it.
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), MessageRowsModel::rowOfIndex(1));
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), MessageRowsModel::rowOfIndex(1));
    QCOMPARE(model.messageCount(), 102);
}

void TestMessageRuns::anOlderPageInsertsAtTheTop()
{
    const QList<MessageItem> all = history(130);
    MessageRowsModel model;
    // The first 100 of 130 are m129 to m30, so the older page adds m29 to m0 at indexes 100 to
    // 129. Row numbers grow with age, which is why index 100 is the first inserted row and 129 the
    // last.
    model.setMessages(all.mid(0, 100));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMessages(all);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), MessageRowsModel::rowOfIndex(100));
    QCOMPARE(inserted.first().at(2).toInt(), MessageRowsModel::rowOfIndex(129));
    // The previously oldest row loses its divider and its run start: bound again, alone.
    QCOMPARE(changed.size(), 1);
    // Index 99 is m30. With m29 loaded one minute before it, from the same sender on the same day,
    // it neither opens the day nor starts the run.
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), MessageRowsModel::rowOfIndex(99));
}

void TestMessageRuns::aConfirmedLocalCopyKeepsItsRow()
{
    const MessageItem echo = messageRunsMessage(u"tmp-1"_s, u"me"_s, kNoon.addSecs(6000), u"tmp-1"_s, true);
    MessageRowsModel model;
    QList<MessageItem> list = history(10);
    list.prepend(echo);
    model.setMessages(list);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Only id and seq change; the client id is carried over. The row's key is built from that
    // client id, so the model sees the same entry with new data: one dataChanged, and no removal
    // paired with an insertion.
    list[0] = echo.copyWith({.id = u"srv-9"_s, .seq = 11});
    model.setMessages(list);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.messageAt(0)->id, u"srv-9"_s);
    QCOMPARE(entryKey(model.messageAt(0)), u"c:tmp-1"_s);
}

void TestMessageRuns::changesAndRemovalsByKey()
{
    QList<MessageItem> list = history(20);
    MessageRowsModel model;
    model.setMessages(list);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // One message deleted in the middle, one recalled elsewhere.
    list.removeAt(5);
    // The removal has already shifted the list, so index 12 is now m6, which stood at 13 before.
    // Doing these two steps in the other order would recall a different message.
    list[12] = list[12].copyWith({.isDeleted = true});
    model.setMessages(list);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), MessageRowsModel::rowOfIndex(5));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(model.messages(), list);
    QVERIFY(model.messageAt(12)->isDeleted);
}

void TestMessageRuns::aReorderedStretchIsReplacedNotReset()
{
    QList<MessageItem> list = history(20);
    MessageRowsModel model;
    model.setMessages(list);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Swaps m16 and m13, so the same keys return in another order. How the stretch is replaced is
    // left open; what must hold is that no reset occurs and the final content matches.
    list.swapItemsAt(3, 6);
    model.setMessages(list);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.messages(), list);
    // 20 messages give 22 rows: the model keeps two rows beyond those for messages. Hence the
    // tests convert indexes with rowOfIndex instead of using them as row numbers.
    QCOMPARE(model.rowCount(), 22);
}

// The moc include after this is required because the Q_OBJECT class is defined in a source file
// rather than a header.
NIMBREL_TEST_MAIN(TestMessageRuns)
#include "tst_message_runs.moc"
