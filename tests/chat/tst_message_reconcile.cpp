/*
 * Checks how message lists are merged, ordered and extended one message or one page at a time.
 * Test data is written as Copy records, turned into MessageItem objects by item() and items(),
 * passed to the nimbrel functions, and flattened by summary() into strings that QCOMPARE can show.
 * Fixed tables pin the merge and order rules first. Seeded random runs then hold the shortcuts for
 * settled lists to the result of the full reconcileMessages(), so that function serves as the
 * reference for the others.
 */
#include "support/test_main.h"

#include <features/chat/providers/message_item.h>
#include <features/chat/providers/message_list_order.h>

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using nimbrel::MessageItem;

namespace {

// A fixed UTC base, so the times of two messages differ only by their minute values and no result
// depends on the clock or time zone of the machine.
const QDateTime kNoon(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

struct Copy {
    QString id{};
    QString clientId{};
    // Zero or less means the server has not confirmed the message; the order tests treat 0 and -4
    // alike.
    qint64 seq = 0;
    int minute = 0; // time of sending, minutes after noon
    QString tag;    // tells copies of one message apart
    QString localPath{};
    QString thumbnail{};
};

MessageItem item(const Copy &c)
{
    MessageItem::Fields f;
    f.id = c.id;
    // An empty client id stays unset instead of becoming an empty value, so summary() prints "-"
    // for it and a merge can fill it from another copy. The same goes for the path and thumbnail
    // below, while id is set even when empty.
    if (!c.clientId.isEmpty()) {
        f.clientMsgId = c.clientId;
    }
    f.chatId = u"c1"_s;
    f.seq = c.seq;
    f.createdAt = kNoon.addSecs(60 * c.minute);
    f.content = c.tag;
    if (!c.localPath.isEmpty()) {
        f.localPath = c.localPath;
    }
    if (!c.thumbnail.isEmpty()) {
        f.thumbnail = c.thumbnail;
    }
    return MessageItem(std::move(f));
}

QList<MessageItem> items(const QList<Copy> &copies)
{
    QList<MessageItem> list;
    for (const Copy &c : copies) {
        list.append(item(c));
    }
    return list;
}

// "tag id/client id path thumbnail" per entry, in list order.
QStringList summary(const QList<MessageItem> &list)
{
    QStringList out;
    for (const MessageItem &m : list) {
        // Sequence number and time are left out, so a comparison of summaries sees them only
        // through the order of the entries. A message with no optional value reads "older m0/- -
        // -".
        out << u"%1 %2/%3 %4 %5"_s.arg(m->content, m->id, m->clientMsgId.value_or(u"-"_s),
                                       m->localPath.value_or(u"-"_s), m->thumbnail.value_or(u"-"_s));
    }
    return out;
}

// A history with every kind of copy: confirmed messages delivered more than once, local copies of
// own sends with the server's copies (matched through the client id, in both directions), a send
// still pending and an entry without any id. Every server copy of an own send carries its client id,
// as the server sends it.
QList<Copy> historyWithCopies()
{
    // Local copies have seq 0 and carry as their id what the server's copy carries as client id:
    // e2 belongs to m2 and e3 to m3. Nothing answers to e5, so it stays pending.
    return {
        {u"m1"_s, u""_s, 1, 1, u"first"_s},
        {u"m1"_s, u""_s, 1, 1, u"first"_s},
        {u"m2"_s, u"e2"_s, 2, 2, u"second"_s},
        {u"e2"_s, u""_s, 0, 2, u"second"_s, u"/local/2.jpg"_s, u"/local/2t.jpg"_s},
        {u"m3"_s, u"e3"_s, 3, 3, u"third"_s},
        {u"m3"_s, u"e3"_s, 3, 3, u"third"_s},
        {u"e3"_s, u""_s, 0, 3, u"third"_s, u"/local/3.jpg"_s},
        {u"m4"_s, u""_s, 4, 4, u"fourth"_s},
        {u"e5"_s, u""_s, 0, 9, u"pending"_s, u"/local/5.jpg"_s},
        {u""_s, u""_s, 0, 8, u"no id"_s},
        {u"m6"_s, u"e6"_s, 6, 6, u"sixth"_s},
        {u"m6"_s, u"e6"_s, 6, 6, u"sixth"_s},
        {u"m6"_s, u"e6"_s, 6, 6, u"sixth"_s},
    };
}

} // namespace

// Lets QTest columns and QFETCH carry a Copy. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Copy)

// The one list rule: copies of a message become one entry and the list runs newest first.
class TestMessageReconcile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once per
    // row, so the two names must stay in step.
    void mergesCopiesOfOneMessage_data();
    void mergesCopiesOfOneMessage();
    void everyOrderOfOneHistoryGivesOneList();
    void listOrderIsNewestFirst_data();
    void listOrderIsNewestFirst();
    void fewArrivalsIntoASettledListAreTheFullMerge();
};

void TestMessageReconcile::mergesCopiesOfOneMessage_data()
{
    QTest::addColumn<QList<Copy>>("input");
    QTest::addColumn<QStringList>("expected");

    // The echo's id e1 equals the client id here, which makes the two one message. Seq 5 lies
    // between older (4) and newer (6), so the merged entry must land in the middle.
    const Copy server{u"m1"_s, u"e1"_s, 5, 1, u"server"_s};
    const Copy echo{u"e1"_s, u""_s, 0, 1, u"echo"_s, u"/local/a.jpg"_s, u"/local/t.jpg"_s};
    const Copy older{u"m0"_s, u""_s, 4, 0, u"older"_s};
    const Copy newer{u"m9"_s, u""_s, 6, 2, u"newer"_s};
    // Text and ids come from the confirmed copy, whichever arrives first, and both local files
    // come from the echo, because the server's copy has none.
    const QString merged = u"server m1/e1 /local/a.jpg /local/t.jpg"_s;

    QTest::newRow("unconfirmed arriving into confirmed") << QList<Copy>{server, echo} << QStringList{merged};
    QTest::newRow("confirmed arriving into unconfirmed") << QList<Copy>{echo, server} << QStringList{merged};
    QTest::newRow("unconfirmed first, among others")
        << QList<Copy>{newer, echo, older, server}
        << QStringList{u"newer m9/- - -"_s, merged, u"older m0/- - -"_s};
    QTest::newRow("confirmed first, among others")
        << QList<Copy>{server, newer, older, echo}
        << QStringList{u"newer m9/- - -"_s, merged, u"older m0/- - -"_s};
    QTest::newRow("confirmed last") << QList<Copy>{older, echo, newer, server}
                                    << QStringList{u"newer m9/- - -"_s, merged, u"older m0/- - -"_s};
    // Both copies have seq 5 here and in the next two rows, so confirmation cannot decide and the
    // later copy wins. It keeps its own id e1 and takes over the missing client id from the
    // earlier one.
    QTest::newRow("id of the later equals the client id of the earlier")
        << QList<Copy>{{u"m1"_s, u"e1"_s, 5, 1, u"a"_s}, {u"e1"_s, u""_s, 5, 1, u"b"_s}}
        << QStringList{u"b e1/e1 - -"_s};
    QTest::newRow("client id of the later equals the id of the earlier")
        << QList<Copy>{{u"e1"_s, u""_s, 5, 1, u"a"_s, u"/p"_s}, {u"m1"_s, u"e1"_s, 5, 1, u"b"_s}}
        << QStringList{u"b m1/e1 /p -"_s};
    // The ids x and y differ; a shared client id is enough to merge.
    QTest::newRow("client ids alike")
        << QList<Copy>{{u"x"_s, u"e1"_s, 5, 1, u"a"_s}, {u"y"_s, u"e1"_s, 5, 1, u"b"_s}}
        << QStringList{u"b y/e1 - -"_s};
    QTest::newRow("two confirmed copies: the later wins, gaps filled")
        << QList<Copy>{{u"m1"_s, u"e1"_s, 5, 1, u"a"_s, u"/p"_s, u"/t"_s}, {u"m1"_s, u""_s, 5, 1, u"b"_s}}
        << QStringList{u"b m1/e1 /p /t"_s};
    // Only unset values are filled, so /new is not replaced by /old.
    QTest::newRow("the winner keeps its own path")
        << QList<Copy>{{u"m1"_s, u""_s, 5, 1, u"a"_s, u"/old"_s}, {u"m1"_s, u""_s, 5, 1, u"b"_s, u"/new"_s}}
        << QStringList{u"b m1/- /new -"_s};
    QTest::newRow("two unconfirmed copies: the later wins")
        << QList<Copy>{{u"e1"_s, u""_s, 0, 1, u"a"_s}, {u"e1"_s, u""_s, 0, 1, u"b"_s}}
        << QStringList{u"b e1/- - -"_s};
    // Three entries stay three although their ids are equal. The ones at minute 2 come first, a
    // before c as in the input, then b at minute 1.
    QTest::newRow("empty ids never merge") << QList<Copy>{{u""_s, u""_s, 0, 2, u"a"_s},
                                                          {u""_s, u""_s, 0, 1, u"b"_s},
                                                          {u""_s, u""_s, 0, 2, u"c"_s}}
                                           << QStringList{u"a /- - -"_s, u"c /- - -"_s, u"b /- - -"_s};
    // Two ties must survive: u2 and u1 share minute 5, b and a share seq 7. Minute 3 does not lift
    // a above b, nor minute 9 lift c, since time does not count between confirmed messages.
    QTest::newRow("ordered input keeps its order, ties included")
        << QList<Copy>{{u"u2"_s, u""_s, 0, 5, u"u2"_s},
                       {u"u1"_s, u""_s, 0, 5, u"u1"_s},
                       {u"b"_s, u""_s, 7, 1, u"b"_s},
                       {u"a"_s, u""_s, 7, 3, u"a"_s},
                       {u"c"_s, u""_s, 2, 9, u"c"_s}}
        << QStringList{u"u2 u2/- - -"_s, u"u1 u1/- - -"_s, u"b b/- - -"_s, u"a a/- - -"_s, u"c c/- - -"_s};
    // Minute 1 still goes ahead of minute 50, because being unconfirmed is weighed before time.
    QTest::newRow("an old unconfirmed entry sorts above every confirmed one")
        << QList<Copy>{{u"m2"_s, u""_s, 2, 50, u"m2"_s},
                       {u"m1"_s, u""_s, 1, 40, u"m1"_s},
                       {u"e"_s, u""_s, 0, 1, u"e"_s}}
        << QStringList{u"e e/- - -"_s, u"m2 m2/- - -"_s, u"m1 m1/- - -"_s};
}

void TestMessageReconcile::mergesCopiesOfOneMessage()
{
    QFETCH(QList<Copy>, input);
    QFETCH(QStringList, expected);

    QCOMPARE(summary(nimbrel::reconcileMessages(items(input))), expected);
}

void TestMessageReconcile::everyOrderOfOneHistoryGivesOneList()
{
    const QList<MessageItem> history = items(historyWithCopies());
    const QStringList expected = summary(nimbrel::reconcileMessages(history));
    // Thirteen entries shrink to seven. This literal list keeps the rounds below from merely
    // comparing the function with itself. No two results tie (the unconfirmed ones are at minutes
    // 9 and 8), so the input order has no way to show in the output.
    QCOMPARE(expected, (QStringList{u"pending e5/- /local/5.jpg -"_s, u"no id /- - -"_s, u"sixth m6/e6 - -"_s,
                                    u"fourth m4/- - -"_s, u"third m3/e3 /local/3.jpg -"_s,
                                    u"second m2/e2 /local/2.jpg /local/2t.jpg"_s, u"first m1/- - -"_s}));
    // A constant seed makes the generator yield the same numbers on each run, so a failing round
    // can be repeated.
    QRandomGenerator random(20260115);
    for (int round = 0; round < 500; ++round) {
        QList<MessageItem> shuffled = history;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const QList<MessageItem> merged = nimbrel::reconcileMessages(shuffled);
        QCOMPARE(summary(merged), expected);
        // Merging again changes nothing.
        QCOMPARE(summary(nimbrel::reconcileMessages(merged)), expected);
        // Output of the full merge must also meet the condition that insertIntoSettled() and
        // mergeIntoSettled() are given their lists under.
        QVERIFY(nimbrel::isSettledList(merged));
    }
}

void TestMessageReconcile::listOrderIsNewestFirst_data()
{
    QTest::addColumn<Copy>("a");
    QTest::addColumn<Copy>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("unconfirmed before confirmed")
        << Copy{u"a"_s, {}, 0, 1, u"a"_s} << Copy{u"b"_s, {}, 9, 9, u"b"_s} << -1;
    QTest::newRow("negative seq is unconfirmed")
        << Copy{u"a"_s, {}, -4, 1, u"a"_s} << Copy{u"b"_s, {}, 1, 9, u"b"_s} << -1;
    QTest::newRow("later unconfirmed first")
        << Copy{u"a"_s, {}, 0, 5, u"a"_s} << Copy{u"b"_s, {}, 0, 2, u"b"_s} << -1;
    QTest::newRow("earlier unconfirmed after")
        << Copy{u"a"_s, {}, 0, 2, u"a"_s} << Copy{u"b"_s, {}, 0, 5, u"b"_s} << 1;
    QTest::newRow("higher seq first")
        << Copy{u"a"_s, {}, 8, 1, u"a"_s} << Copy{u"b"_s, {}, 7, 9, u"b"_s} << -1;
    // Minutes 1 and 9 differ, yet equal sequence numbers give 0; time is not used to break the
    // tie.
    QTest::newRow("same seq is a tie")
        << Copy{u"a"_s, {}, 7, 1, u"a"_s} << Copy{u"b"_s, {}, 7, 9, u"b"_s} << 0;
    QTest::newRow("same time unconfirmed is a tie")
        << Copy{u"a"_s, {}, 0, 3, u"a"_s} << Copy{u"b"_s, {}, 0, 3, u"b"_s} << 0;
}

void TestMessageReconcile::listOrderIsNewestFirst()
{
    QFETCH(Copy, a);
    QFETCH(Copy, b);
    QFETCH(int, order);

    // The exact values -1, 0 and 1 are expected, not just the sign. Swapping the arguments must
    // negate the result, or sorting with it would not be consistent.
    QCOMPARE(nimbrel::compareMessages(item(a), item(b)), order);
    QCOMPARE(nimbrel::compareMessages(item(b), item(a)), -order);
}

void TestMessageReconcile::fewArrivalsIntoASettledListAreTheFullMerge()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QList<Copy> copies;
        // The upper bound is exclusive, so sizes run from 0 to 11 and the empty list is covered
        // too.
        const int size = int(random.bounded(12));
        for (int i = 0; i < size; ++i) {
            // Few distinct sequence numbers and times, so ties are common.
            const qint64 seq = random.bounded(3) == 0 ? 0 : random.bounded(1, 6);
            copies.append({u"m%1"_s.arg(i), random.bounded(2) ? u"e%1"_s.arg(i) : QString(), seq,
                           int(random.bounded(4)), u"t%1"_s.arg(i)});
        }
        // Ids m0, m1 and so on and client ids e0, e1 and so on are distinct, so nothing merges
        // here and the call only sorts.
        const QList<MessageItem> list = nimbrel::reconcileMessages(items(copies));
        QVERIFY(nimbrel::isSettledList(list));
        // Neither "new" nor "enew" occurs in the list, so this message is a pure insertion.
        const MessageItem arriving =
            item({u"new"_s, random.bounded(2) ? u"enew"_s : QString(),
                  random.bounded(3) == 0 ? 0 : random.bounded(1, 6), int(random.bounded(4)), u"arriving"_s});
        // The arrival is put in front for the full merge, which keeps ties in input order.
        // insertIntoSettled() must therefore place it ahead of listed entries it ties with.
        QCOMPARE(summary(nimbrel::insertIntoSettled(list, arriving)),
                 summary(nimbrel::reconcileMessages(QList<MessageItem>{arriving} + list)));
        QCOMPARE(summary(*nimbrel::insertIntoSettledIfNew(list, arriving)),
                 summary(nimbrel::insertIntoSettled(list, arriving)));
        // A copy of a listed message is refused.
        if (!list.isEmpty()) {
            const MessageItem &listed = list[random.bounded(list.size())];
            // Built like a local echo: for a listed m3/e3 the copy's id is e3, and for m3 without
            // a client id it is m3. Either way it shares a key with the listed entry.
            const MessageItem copy = item({listed->clientMsgId.value_or(listed->id), {}, 0, 0, u"copy"_s});
            QVERIFY(!nimbrel::insertIntoSettledIfNew(list, copy));
        }
    }
    // A page merged into a settled list: the same as the whole rule, and it says whether the result
    // is settled.
    for (int round = 0; round < 300; ++round) {
        QList<Copy> copies;
        for (int i = 0; i < 10; ++i) {
            copies.append({u"m%1"_s.arg(i), random.bounded(2) ? u"e%1"_s.arg(i) : QString(),
                           random.bounded(4) == 0 ? 0 : random.bounded(1, 8), int(random.bounded(6)),
                           u"t%1"_s.arg(i)});
        }
        const QList<MessageItem> list = nimbrel::reconcileMessages(items(copies));
        QList<Copy> later;
        // The limit is drawn again before each pass, so a page has zero to five messages and long
        // ones are rare.
        for (int i = 0; i < int(random.bounded(6)); ++i) {
            // Copies of listed messages by id or client id, and new ones.
            const int n = int(random.bounded(14));
            // Numbers 0 to 9 can hit listed messages, 10 to 13 are new. About a third of the
            // entries use the e form as their id, as a local copy does.
            const QString id = random.bounded(3) == 0 ? u"e%1"_s.arg(n) : u"m%1"_s.arg(n);
            later.append({id, random.bounded(2) ? u"e%1"_s.arg(n) : QString(),
                          random.bounded(4) == 0 ? 0 : random.bounded(1, 8), int(random.bounded(6)),
                          u"p%1"_s.arg(i)});
        }
        const nimbrel::SettledMerge merged = nimbrel::mergeIntoSettled(list, items(later));
        // Here the page goes behind the list, unlike the single arrival above, so its copies count
        // as the later ones and its new messages follow listed ones they tie with.
        const QList<MessageItem> expected = nimbrel::reconcileMessages(list + items(later));
        QCOMPARE(summary(merged.items), summary(expected));
        // The flag is compared with a check of the full result instead of with true, so a merge
        // that ends unsettled has to report it.
        QCOMPARE(merged.settled, nimbrel::isSettledList(expected));
    }
    // A list that shares a key between two entries, or is out of order, is not settled.
    QVERIFY(!nimbrel::isSettledList(items({{u"a"_s, u"x"_s, 2, 0, u"a"_s}, {u"x"_s, {}, 1, 0, u"x"_s}})));
    // The keys a and b are distinct, so order alone decides: seq 1 stands ahead of seq 2.
    QVERIFY(!nimbrel::isSettledList(items({{u"a"_s, {}, 1, 0, u"a"_s}, {u"b"_s, {}, 2, 0, u"b"_s}})));
}

// The moc include after this is needed because a Q_OBJECT class is defined in a .cpp file; without
// it the meta-object code would be missing at link time.
NIMBREL_TEST_MAIN(TestMessageReconcile)
#include "tst_message_reconcile.moc"
