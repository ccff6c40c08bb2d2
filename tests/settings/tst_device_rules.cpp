/*
 * Checks, mostly with tables, the functions that turn a session from the server's JSON into a
 * DeviceInfo and then into a title, an icon and a "how long ago" text. Parsing is tested first,
 * for one object, its time and a whole list; the wording follows. Where time matters the current
 * time is passed in and not read from a clock, so results do not depend on the day of the run. No
 * server or account is involved, and the tests share nothing but constants and a small parsing
 * helper.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/json.h>
#include <core/utils/local_time.h>
#include <features/settings/models/device_info.h>
#include <features/settings/utils/device_rules.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// Test columns hold their values in a QVariant, which needs both enums declared as metatypes. The
// macro specialises a Qt template and so has to stand outside any namespace.
Q_DECLARE_METATYPE(nimbrel::DeviceKind)
Q_DECLARE_METATYPE(nimbrel::DeviceIcon)

namespace {

// The text must be valid JSON, as the result is dereferenced unchecked. The tables keep to that,
// so a rejected row is rejected by the function under test and not by the parser.
Json json(const QByteArray &text)
{
    return *parseJson(text);
}

// A fixed "now", which the parser also uses for a time it cannot read.
const QDateTime kNow(QDate(2026, 3, 17), QTime(12, 0), Qt::UTC);

} // namespace

// How a session of the server's list is read and what the devices page says of it.
class TestDeviceRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsASession_data();
    void readsASession();
    void lastActive_data();
    void lastActive();
    void deviceList_data();
    void deviceList();
    void kindOfType_data();
    void kindOfType();
    void titleFallsBackToTheKind();
    void lastActiveText_data();
    void lastActiveText();
};

// An absent or null field takes its default, but a present one of the wrong type rejects the whole
// session. Nothing is converted: the text "7" is no id and the text "true" is no flag.
void TestDeviceRules::readsASession_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");

    QTest::newRow("every field") << QByteArray(R"({"id": 7, "device_id": "d1", "device_type": "ios",
        "device_name": "Phone", "ip": "10.0.0.2", "is_current": true, "location": "Home",
        "created_at": "2026-01-01T00:00:00Z", "last_active": "2026-03-17T11:00:00Z"})")
                                 << true;
    QTest::newRow("nothing: the defaults") << QByteArray("{}") << true;
    QTest::newRow("nulls are absent") << QByteArray(R"({"device_id": null, "is_current": null})") << true;
    QTest::newRow("a number as device id") << QByteArray(R"({"device_id": 5})") << false;
    QTest::newRow("a text as id") << QByteArray(R"({"id": "7"})") << false;
    QTest::newRow("a text as current flag") << QByteArray(R"({"is_current": "true"})") << false;
    QTest::newRow("a number as location") << QByteArray(R"({"location": 3})") << false;
    QTest::newRow("a number as last active") << QByteArray(R"({"last_active": 5})") << false;
    QTest::newRow("not an object") << QByteArray("[1]") << false;
}

void TestDeviceRules::readsASession()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);

    const std::optional<DeviceInfo> device = DeviceInfo::fromJson(json(text), kNow);
    QCOMPARE(device.has_value(), reads);
    if (!reads) {
        return;
    }
    // The branch goes by the row's name. Renaming that row in the table alone would send it to the
    // defaults below, where its id 7 fails against 0.
    if (QByteArray(QTest::currentDataTag()) == "every field") {
        QCOMPARE(device->id, 7);
        QCOMPARE(device->deviceId, u"d1"_s);
        QCOMPARE(device->deviceType, u"ios"_s);
        QCOMPARE(device->deviceName, u"Phone"_s);
        QCOMPARE(device->ip, u"10.0.0.2"_s);
        QVERIFY(device->isCurrent);
    } else {
        QCOMPARE(device->id, 0);
        QCOMPARE(device->deviceId, QString());
        QVERIFY(!device->isCurrent);
        // Without a last_active the time passed in is used, not an invalid date.
        QCOMPARE(device->lastActive, kNow);
    }
}

void TestDeviceRules::lastActive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<bool>("utc");

    QTest::newRow("Z stays UTC") << u"2026-03-17T11:00:00Z"_s
                                 << QDateTime(QDate(2026, 3, 17), QTime(11, 0), Qt::UTC) << true;
    // 13:00 at +02:00 is 11:00 UTC, and the result must be in UTC and not keep its offset.
    QTest::newRow("an offset is the same instant")
        << u"2026-03-17T13:00:00+02:00"_s << QDateTime(QDate(2026, 3, 17), QTime(11, 0), Qt::UTC) << true;
    // Here the instant depends on the machine: one hour ahead of UTC, 11:00 means 10:00 UTC. So
    // only the instant is compared, not the time spec.
    QTest::newRow("no zone: local time")
        << u"2026-03-17T11:00:00"_s << QDateTime(QDate(2026, 3, 17), QTime(11, 0), Qt::LocalTime) << false;
    QTest::newRow("unparsable: now") << u"yesterday"_s << kNow << true;
    QTest::newRow("empty: now") << QString() << kNow << true;
}

void TestDeviceRules::lastActive()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(bool, utc);

    const std::optional<DeviceInfo> device = DeviceInfo::fromJson({{"last_active", text}}, kNow);
    QVERIFY(device);
    // Milliseconds since the epoch ignore the zone, which is why the time spec has its own check.
    QCOMPARE(device->lastActive.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    if (utc) {
        QCOMPARE(device->lastActive.timeSpec(), Qt::UTC);
    }
}

void TestDeviceRules::deviceList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count"); // -1: the list fails

    QTest::newRow("missing") << QByteArray("{}") << 0;
    QTest::newRow("null") << QByteArray(R"({"devices": null})") << 0;
    QTest::newRow("empty") << QByteArray(R"({"devices": []})") << 0;
    QTest::newRow("two") << QByteArray(R"({"devices": [{"device_id": "a"}, {"device_id": "b"}]})") << 2;
    QTest::newRow("not a list") << QByteArray(R"({"devices": {"device_id": "a"}})") << -1;
    // A bad session is not skipped: with one good and one bad item the result is no list, rather
    // than a list of 1.
    QTest::newRow("one bad item fails all")
        << QByteArray(R"({"devices": [{"device_id": "a"}, {"ip": 4}]})") << -1;
    QTest::newRow("an item not an object") << QByteArray(R"({"devices": ["a"]})") << -1;
}

void TestDeviceRules::deviceList()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);

    const std::optional<QList<DeviceInfo>> devices = devicesFromData(json(data), kNow);
    // An empty list is a value and a failed one is not: 0 expects a value of size 0, -1 expects
    // none.
    QCOMPARE(devices.has_value(), count >= 0);
    if (devices) {
        QCOMPARE(devices->size(), count);
    }
}

// Types match in any case. The phone kinds have fixed names, while the others are translated.
void TestDeviceRules::kindOfType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<DeviceKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<DeviceIcon>("icon");

    QTest::newRow("ios") << u"ios"_s << DeviceKind::Ios << u"iPhone"_s << DeviceIcon::Phone;
    QTest::newRow("IOS in capitals") << u"IOS"_s << DeviceKind::Ios << u"iPhone"_s << DeviceIcon::Phone;
    QTest::newRow("Android") << u"Android"_s << DeviceKind::Android << u"Android"_s << DeviceIcon::Phone;
    QTest::newRow("web") << u"web"_s << DeviceKind::Web << nimbrel::tr(u"st_device_web"_s)
                         << DeviceIcon::Globe;
    QTest::newRow("desktop") << u"DESKTOP"_s << DeviceKind::Desktop << nimbrel::tr(u"st_device_desktop"_s)
                             << DeviceIcon::Computer;
    // A type the table does not know is no error; it gets the general name and icon.
    QTest::newRow("macos: outside the table")
        << u"macos"_s << DeviceKind::Other << nimbrel::tr(u"st_device_unknown"_s) << DeviceIcon::Devices;
    QTest::newRow("empty") << QString() << DeviceKind::Other << nimbrel::tr(u"st_device_unknown"_s)
                           << DeviceIcon::Devices;
}

void TestDeviceRules::kindOfType()
{
    QFETCH(QString, type);
    QFETCH(DeviceKind, kind);
    QFETCH(QString, name);
    QFETCH(DeviceIcon, icon);

    QCOMPARE(deviceKindOf(type), kind);
    QCOMPARE(deviceKindName(kind), name);
    QCOMPARE(deviceKindIcon(kind), icon);
}

// The kind's name stands in only while the device has no name of its own.
void TestDeviceRules::titleFallsBackToTheKind()
{
    DeviceInfo device;
    device.deviceType = u"web"_s;
    QCOMPARE(sessionTitle(device), nimbrel::tr(u"st_device_web"_s));
    device.deviceName = u"Office laptop"_s;
    QCOMPARE(sessionTitle(device), u"Office laptop"_s);
}

// Units are rounded down and change only when the next one is full: 59 * 60 + 59 = 3599 seconds is
// still 59 minutes, and 6 * 86400 + 86399 seconds, one short of a week, is still 6 days.
void TestDeviceRules::lastActiveText_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");

    QTest::newRow("4 minutes") << qint64(4 * 60) << nimbrel::tr(u"just_now"_s);
    // A negative age is a session newer than "now", as when two clocks disagree. It must not give
    // a negative number of minutes.
    QTest::newRow("in the future") << qint64(-3600) << nimbrel::tr(u"just_now"_s);
    // The first age shown as a number: 240 seconds is still "just now", 300 gives 5.
    QTest::newRow("5 minutes") << qint64(5 * 60) << nimbrel::tr(u"st_minutes_ago"_s, {{u"n", 5}});
    QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << nimbrel::tr(u"st_minutes_ago"_s, {{u"n", 59}});
    QTest::newRow("23 hours") << qint64(23 * 3600 + 3599) << nimbrel::tr(u"st_hours_ago"_s, {{u"n", 23}});
    QTest::newRow("6 days") << qint64(6 * 86400 + 86399) << nimbrel::tr(u"st_days_ago"_s, {{u"n", 6}});
    // Older sessions show a date, without year or leading zeros.
    QTest::newRow("10 days: month and day") << qint64(10 * 86400) << u"3/7"_s;
}

void TestDeviceRules::lastActiveText()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);

    // Noon of March 17 in the machine's zone, so "10 days ago" is March 7 there too.
    const QDateTime now(QDate(2026, 3, 17), QTime(12, 0), Qt::LocalTime);
    // Both times go in as UTC while the expected date is local, so the function must convert back.
    // In a zone 13 hours ahead, local noon is 23:00 UTC of the day before, and the UTC date would
    // read 3/6. The namespace is spelled out because the plain name would find this test method.
    QCOMPARE(nimbrel::lastActiveText(now.addSecs(-secondsAgo).toUTC(), now.toUTC()), text);
}

NIMBREL_TEST_MAIN(TestDeviceRules)
#include "tst_device_rules.moc"
