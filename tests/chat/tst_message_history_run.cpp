/*
 * Table-driven checks of the two functions that cut a message list at the first hole in its
 * sequence numbers. Each row writes its lists as short strings; itemsOf turns the input into
 * messages, the function under test runs on them, and textOf turns the result back into a string
 * for comparison. Order therefore counts as much as content, while ids are not compared.
 */
#include "support/test_main.h"

#include <features/chat/providers/message_history_run.h>

#include <QTest>

using namespace Qt::StringLiterals;
using nimbrel::MessageItem;

namespace {

// "160 159 e 60": confirmed messages by sequence number, "e" an unconfirmed local copy.
QList<MessageItem> itemsOf(const QString &text)
{
    QList<MessageItem> items;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Sequence 0 marks the unconfirmed copy. Other words must be plain numbers, because
        // toLongLong also returns 0 for text it cannot parse.
        const qint64 seq = word == u"e"_s ? 0 : word.toLongLong();
        items.append(MessageItem({.id = u"m"_s + word, .seq = seq}));
    }
    return items;
}

QString textOf(const QList<MessageItem> &items)
{
    QStringList words;
    for (const MessageItem &item : items) {
        words << (item.isConfirmed() ? QString::number(item->seq) : u"e"_s);
    }
    return words.join(u' ');
}

} // namespace

// Which loaded messages may show as one unbroken history: a hole in the numbers is a stretch this
// device never received, unless a server page covered it.
class TestMessageHistoryRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unbrokenRun_data();
    void unbrokenRun();
    void continuingRun_data();
    void continuingRun();
};

void TestMessageHistoryRun::unbrokenRun_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<qint64>("coveredDownTo");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("dropped");

    QTest::newRow("a page and the stored run below a hole")
        << u"160 159 158 60 59"_s << qint64(158) << u"160 159 158"_s << 2;
    QTest::newRow("the stored run joins the page")
        << u"160 159 158 157 156"_s << qint64(158) << u"160 159 158 157 156"_s << 0;
    // 159 is absent, but the gap lies above 157, the lowest covered number, so it does not cut.
    // 156 then follows 157 directly.
    QTest::newRow("a number missing inside the page (hidden for the user)")
        << u"160 158 157 156"_s << qint64(157) << u"160 158 157 156"_s << 0;
    // Coverage ends at 159; 158 and 157 still follow on one by one. The step from 157 to 140 is
    // uncovered, so 140 and 139 are the two dropped.
    QTest::newRow("a hole further down cuts there")
        << u"160 159 158 157 140 139"_s << qint64(159) << u"160 159 158 157"_s << 2;
    QTest::newRow("nothing covered: only the newest stands for itself")
        << u"300 299 135 134"_s << nimbrel::kNothingCovered << u"300 299"_s << 2;
    QTest::newRow("local copies always stay") << u"e e 90 89 50"_s << qint64(89) << u"e e 90 89"_s << 1;
    QTest::newRow("the whole history covered") << u"9 5 1"_s << qint64(1) << u"9 5 1"_s << 0;
}

void TestMessageHistoryRun::unbrokenRun()
{
    QFETCH(QString, list);
    QFETCH(qint64, coveredDownTo);
    QFETCH(QString, kept);
    QFETCH(int, dropped);

    const nimbrel::UnbrokenRun run = nimbrel::unbrokenRun(itemsOf(list), coveredDownTo);
    QCOMPARE(textOf(run.items), kept);
    QCOMPARE(run.dropped, dropped);
}

void TestMessageHistoryRun::continuingRun_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("bottom");
    QTest::addColumn<QString>("taken");

    QTest::newRow("continues the list") << u"130 129 128"_s << qint64(131) << u"130 129 128"_s;
    QTest::newRow("stops at a hole") << u"130 129 60 59"_s << qint64(131) << u"130 129"_s;
    QTest::newRow("a hole right below the list takes nothing") << u"60 59"_s << qint64(131) << u""_s;
    // The input is out of numeric order, and the expected result is sorted newest first.
    QTest::newRow("read by time, checked by number") << u"128 130 129"_s << qint64(131) << u"130 129 128"_s;
    // The copy has no number to check, so it neither breaks the run nor is lost; it is expected
    // ahead of 130. 50 falls beyond the hole.
    QTest::newRow("a failed local copy comes along") << u"130 e 50"_s << qint64(131) << u"e 130"_s;
    QTest::newRow("no bottom: the newest starts the run") << u"40 39 20"_s << qint64(0) << u"40 39"_s;
}

void TestMessageHistoryRun::continuingRun()
{
    QFETCH(QString, stored);
    QFETCH(qint64, bottom);
    QFETCH(QString, taken);

    // The column holds a plain qint64, so 0 in a row stands for having no lower edge to continue
    // from.
    const std::optional<qint64> below = bottom > 0 ? std::optional(bottom) : std::nullopt;
    QCOMPARE(textOf(nimbrel::continuingRun(itemsOf(stored), below)), taken);
}

NIMBREL_TEST_MAIN(TestMessageHistoryRun)
#include "tst_message_history_run.moc"
