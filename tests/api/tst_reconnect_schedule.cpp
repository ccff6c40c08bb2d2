/*
 * Checks the waits between reconnect attempts and the limit on their number. delayBefore() gives
 * the wait for an attempt number without any state, while next() counts attempts on an object and
 * gives nothing once twenty are used up, until reset() is called.
 */
#include "support/test_main.h"

#include <core/services/api/reconnect_schedule.h>

using nimbrel::ReconnectSchedule;
using namespace std::chrono_literals;

class TestReconnectSchedule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void delaysFollowTheTable_data();
    void delaysFollowTheTable();
    void stopsAfterTwentyAttemptsUntilReset();
};

void TestReconnectSchedule::delaysFollowTheTable_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<qint64>("seconds");

    QTest::newRow("1") << 1 << qint64(2);
    QTest::newRow("2") << 2 << qint64(4);
    QTest::newRow("3") << 3 << qint64(8);
    QTest::newRow("4") << 4 << qint64(16);
    QTest::newRow("5") << 5 << qint64(32);
    // Doubling again would give 64 seconds, so the cap takes effect from this attempt on.
    QTest::newRow("6, capped") << 6 << qint64(60);
    QTest::newRow("7") << 7 << qint64(60);
    QTest::newRow("20, the last") << 20 << qint64(60);
    // The limit of twenty does not apply here; only next() enforces it.
    QTest::newRow("far past the table") << 1000 << qint64(60);
}

void TestReconnectSchedule::delaysFollowTheTable()
{
    QFETCH(int, attempt);
    QFETCH(qint64, seconds);
    QCOMPARE(ReconnectSchedule::delayBefore(attempt).count(), seconds);
}

void TestReconnectSchedule::stopsAfterTwentyAttemptsUntilReset()
{
    ReconnectSchedule schedule;
    std::chrono::seconds total{0};
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const auto delay = schedule.next();
        // The delay is optional, so it has to be checked before it is dereferenced below.
        QVERIFY(delay);
        QCOMPARE(*delay, ReconnectSchedule::delayBefore(attempt));
        QCOMPARE(schedule.attempts(), attempt);
        total += *delay;
    }
    // 2 + 4 + 8 + 16 + 32 + 15 x 60 seconds before the monitor takes over.
    QCOMPARE(total, 962s);
    QVERIFY(schedule.exhausted());
    // A refused call is not counted, so the number of attempts stays at 20.
    QCOMPARE(schedule.next(), std::nullopt);
    QCOMPARE(schedule.attempts(), 20);
    QCOMPARE(ReconnectSchedule::kMonitorInterval, 120s);

    schedule.reset();
    QCOMPARE(schedule.attempts(), 0);
    // After a reset the series starts again at its first delay, not at the cap.
    QCOMPARE(schedule.next(), std::optional(2s));
}

NIMBREL_TEST_MAIN(TestReconnectSchedule)
#include "tst_reconnect_schedule.moc"
