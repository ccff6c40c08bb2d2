#include "support/test_main.h"

#include <core/utils/local_time.h>

#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Sets the process's zone for both the C library and the cached reading.
void useZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
    nimbrel::refreshLocalZone();
}

} // namespace

class TestLocalTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void showsWhatTheSystemShows_data();
    void showsWhatTheSystemShows();
    void zoneIsReadOnceUntilRefreshed();
    void invalidStaysInvalid();
    void datesMatchTheShownTime_data();
    void datesMatchTheShownTime();
    void datesFollowAZoneChange();
};

void TestLocalTime::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
    nimbrel::refreshLocalZone();
}

void TestLocalTime::showsWhatTheSystemShows_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("shown");

    const auto utc = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    // Both sides of each daylight-saving switch, and zones without one.
    QTest::newRow("berlin before spring")
        << "Europe/Berlin"_ba << utc(3, 29, 0, 59, 59) << u"2026-03-29 01:59:59"_s;
    QTest::newRow("berlin after spring")
        << "Europe/Berlin"_ba << utc(3, 29, 1, 0, 0) << u"2026-03-29 03:00:00"_s;
    QTest::newRow("berlin before autumn")
        << "Europe/Berlin"_ba << utc(10, 25, 0, 59, 59) << u"2026-10-25 02:59:59"_s;
    QTest::newRow("berlin after autumn")
        << "Europe/Berlin"_ba << utc(10, 25, 1, 0, 0) << u"2026-10-25 02:00:00"_s;
    QTest::newRow("new york, day before in utc")
        << "America/New_York"_ba << utc(1, 1, 3, 0, 0) << u"2025-12-31 22:00:00"_s;
    QTest::newRow("shanghai") << "Asia/Shanghai"_ba << utc(12, 31, 16, 30, 0) << u"2027-01-01 00:30:00"_s;
    QTest::newRow("kathmandu quarter hour")
        << "Asia/Kathmandu"_ba << utc(6, 1, 0, 0, 0) << u"2026-06-01 05:45:00"_s;
    QTest::newRow("utc") << "UTC"_ba << utc(6, 1, 12, 0, 0) << u"2026-06-01 12:00:00"_s;
}

void TestLocalTime::showsWhatTheSystemShows()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QString, shown);
    useZone(zone);

    const QString format = u"yyyy-MM-dd HH:mm:ss"_s;
    QCOMPARE(nimbrel::toDisplayTime(instant).toString(format), shown);
    // The same wall time as the C library's own conversion, and the same instant.
    QCOMPARE(nimbrel::toDisplayTime(instant).toString(format), instant.toLocalTime().toString(format));
    QCOMPARE(nimbrel::toDisplayTime(instant), instant);
}

void TestLocalTime::zoneIsReadOnceUntilRefreshed()
{
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    useZone("Asia/Shanghai"_ba);
    QCOMPARE(nimbrel::toDisplayTime(noon).time(), QTime(20, 0));

    // The zone changes underneath: what is shown follows only once the zone is read again.
    qputenv("TZ", "Europe/London");
    tzset();
    QCOMPARE(nimbrel::toDisplayTime(noon).time(), QTime(20, 0));
    nimbrel::refreshLocalZone();
    QCOMPARE(nimbrel::toDisplayTime(noon).time(), QTime(13, 0));
}

void TestLocalTime::invalidStaysInvalid()
{
    QVERIFY(!nimbrel::toDisplayTime(QDateTime()).isValid());
}

void TestLocalTime::datesMatchTheShownTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("berlin") << "Europe/Berlin"_ba;
    QTest::newRow("new york") << "America/New_York"_ba;
    QTest::newRow("lord howe half-hour switch") << "Australia/Lord_Howe"_ba;
    QTest::newRow("kathmandu") << "Asia/Kathmandu"_ba;
    QTest::newRow("utc") << "UTC"_ba;
    QTest::newRow("fixed offset") << "<+0330>-3:30"_ba;
}

// The day of every instant near midnights and offset changes, walked forwards and backwards (the
// order a conversation is read in), is the day of its converted time.
void TestLocalTime::datesMatchTheShownTime()
{
    QFETCH(QByteArray, zone);
    useZone(zone);
    QList<QDateTime> instants;
    const QDateTime start(QDate(2025, 12, 30), QTime(0, 0), Qt::UTC);
    for (qint64 minutes = 0; minutes < 60 * 24 * 420; minutes += 37) {
        instants.append(start.addSecs(minutes * 60));
    }
    // Each side of this year's switches in the zones that have them.
    const QTimeZone local = nimbrel::localZone();
    for (QDateTime at = start; local.hasTransitions();) {
        const QTimeZone::OffsetData next = local.nextTransition(at);
        if (!next.atUtc.isValid() || next.atUtc.date().year() > 2027) {
            break;
        }
        for (const qint64 ms : {-1, 0, 1}) {
            instants.append(next.atUtc.addMSecs(ms));
        }
        at = next.atUtc;
    }
    for (const bool backwards : {false, true}) {
        for (qsizetype i = 0; i < instants.size(); ++i) {
            const QDateTime &instant = instants.at(backwards ? instants.size() - 1 - i : i);
            QCOMPARE(nimbrel::toDisplayDate(instant), nimbrel::toDisplayTime(instant).date());
        }
    }
    QVERIFY(!nimbrel::toDisplayDate(QDateTime()).isValid());
}

void TestLocalTime::datesFollowAZoneChange()
{
    const QDateTime instant(QDate(2026, 6, 1), QTime(20, 0), Qt::UTC);
    useZone("UTC");
    QCOMPARE(nimbrel::toDisplayDate(instant), QDate(2026, 6, 1));
    useZone("Asia/Shanghai");
    QCOMPARE(nimbrel::toDisplayDate(instant), QDate(2026, 6, 2));
}

NIMBREL_TEST_MAIN(TestLocalTime)
#include "tst_local_time.moc"
