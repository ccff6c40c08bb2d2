#include "support/test_main.h"

#include <core/utils/running_time.h>

using namespace Qt::StringLiterals;

// Running times of calls and recordings: minutes of at least two digits, no hours field.
class TestRunningTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << u"00:00"_s;
        QTest::newRow("last second of a minute") << qint64(59) << u"00:59"_s;
        QTest::newRow("one minute") << qint64(60) << u"01:00"_s;
        QTest::newRow("65 s") << qint64(65) << u"01:05"_s;
        QTest::newRow("an hour stays minutes") << qint64(3600) << u"60:00"_s;
        QTest::newRow("75 min 5 s") << qint64(75 * 60 + 5) << u"75:05"_s;
        QTest::newRow("99:59") << qint64(5999) << u"99:59"_s;
        QTest::newRow("a third digit") << qint64(6000) << u"100:00"_s;
        QTest::newRow("before the start") << qint64(-3) << u"00:00"_s;
    }

    void text()
    {
        QFETCH(qint64, seconds);
        QTEST(nimbrel::runningTimeText(seconds), "text");
    }
};

NIMBREL_TEST_MAIN(TestRunningTime)
#include "tst_running_time.moc"
