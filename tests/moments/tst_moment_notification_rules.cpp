/*
 * Checks the rules behind the moment notification lists with data tables: each slot ending in
 * _data fills the rows, and the slot of the same name runs once for each row and compares results
 * with the expected values. Interactions are small Json items whose times are mostly set relative
 * to one fixed cleared time, so a row can sit exactly on the boundary or a millisecond past it. No
 * page or server takes part: the current time, the cleared time and the server origin are passed
 * in as arguments.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <features/moments/utils/moment_notification_rules.h>

#include <QTest>

using namespace Qt::StringLiterals;
using nimbrel::Json;

namespace {

// Given in UTC, so that iso() writes it with a Z and the rows mean the same instant in whatever
// time zone the test runs.
const QDateTime kCleared(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Leaves created_at out altogether when no time is given, which is a different case from a time
// that can't be read.
Json item(const char *id, const std::optional<QString> &at)
{
    Json j{{"id", id}};
    if (at) {
        j["created_at"] = *at;
    }
    return j;
}

// Keeps the milliseconds, without which the row one millisecond after the cleared time would be
// written as the cleared time itself. A local time, as in the formatTime rows, is written without
// an offset.
QString iso(const QDateTime &t)
{
    return t.toString(Qt::ISODateWithMs);
}

// Reduces the merged items to their ids, so that one comparison checks both which items are left
// and their order.
QStringList momentNotificationRulesIdsOf(const QList<Json> &items)
{
    QStringList ids;
    for (const Json &j : items) {
        ids.append(QString::fromStdString(j.at("id").get<std::string>()));
    }
    return ids;
}

} // namespace

// The rules of the moment notifications: which interactions show and in what order, the tiles'
// times and picture addresses, and the ids the actions use.
class TestMomentNotificationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The formatTime rows expect English texts such as "Just now", so the language is fixed once
    // before the first test.
    void initTestCase() { nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::en); }

    void interactions_data();
    void interactions();
    void formatTime_data();
    void formatTime();
    void validUrls_data();
    void validUrls();
    void tabClamping_data();
    void tabClamping();
    void idsAndVisibility_data();
    void idsAndVisibility();
    void listOfReply_data();
    void listOfReply();
};

void TestMomentNotificationRules::interactions_data()
{
    QTest::addColumn<QList<Json>>("comments");
    QTest::addColumn<QList<Json>>("likes");
    QTest::addColumn<std::optional<QDateTime>>("cleared");
    QTest::addColumn<QStringList>("ids");

    const QString t1 = iso(kCleared.addSecs(60));
    const QString t2 = iso(kCleared.addSecs(120));
    const QString t3 = iso(kCleared.addSecs(180));
    // Gives the cell the exact type of its column. Qt Test matches cell types at run time, so a
    // bare std::nullopt would not do.
    const std::optional<QDateTime> none;
    QTest::newRow("equal times both shown, comments first")
        << QList<Json>{item("c1", t1)} << QList<Json>{item("l1", t1)} << none
        << QStringList{u"c1"_s, u"l1"_s};
    QTest::newRow("newer first across the lists")
        << QList<Json>{item("c1", t1), item("c3", t3)} << QList<Json>{item("l2", t2)} << none
        << QStringList{u"c3"_s, u"l2"_s, u"c1"_s};
    // The cleared time itself counts as cleared: c0 at 12:00:00.000 goes and l1 at 12:01:00 stays.
    QTest::newRow("exactly at the cleared time: hidden")
        << QList<Json>{item("c0", iso(kCleared))} << QList<Json>{item("l1", t1)} << std::optional(kCleared)
        << QStringList{u"l1"_s};
    QTest::newRow("one millisecond later: shown")
        << QList<Json>{item("c0", iso(kCleared.addMSecs(1)))} << QList<Json>{} << std::optional(kCleared)
        << QStringList{u"c0"_s};
    // 20:00 at +08:00 is 12:00 UTC, equal to kCleared, so the item is hidden. Comparing the clock
    // readings without the offset would show it.
    QTest::newRow("an offset is the same instant")
        << QList<Json>{item("c0", u"2026-03-01T20:00:00+08:00"_s)} << QList<Json>{} << std::optional(kCleared)
        << QStringList{};
    // Neither "yesterday" nor a missing time can be placed after the clear, so both items go.
    QTest::newRow("unreadable time hidden after a clear")
        << QList<Json>{item("bad", u"yesterday"_s), item("none", std::nullopt)} << QList<Json>{item("l1", t1)}
        << std::optional(kCleared) << QStringList{u"l1"_s};
    // Without a cleared time the unreadable item is kept but sorted after the dated ones: l2 at
    // 12:02, c1 at 12:01, then bad.
    QTest::newRow("unreadable time last before any clear")
        << QList<Json>{item("bad", u"yesterday"_s), item("c1", t1)} << QList<Json>{item("l2", t2)} << none
        << QStringList{u"l2"_s, u"c1"_s, u"bad"_s};
}

void TestMomentNotificationRules::interactions()
{
    QFETCH(QList<Json>, comments);
    QFETCH(QList<Json>, likes);
    QFETCH(std::optional<QDateTime>, cleared);
    QFETCH(QStringList, ids);
    QCOMPARE(momentNotificationRulesIdsOf(nimbrel::mergeInteractions(comments, likes, cleared)), ids);
}

void TestMomentNotificationRules::formatTime_data()
{
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("text");

    // Has to be the same moment as now in formatTime(), because the rows are offsets from this
    // copy and the call is given the other one.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("not a time: as it is") << u"soon"_s << u"soon"_s;
    QTest::newRow("30 s in the future") << iso(now.addSecs(30)) << u"Just now"_s;
    QTest::newRow("59 s") << iso(now.addSecs(-59)) << u"Just now"_s;
    // 330 s is five and a half minutes, and the half is dropped. The next row does the same with
    // 10859 s.
    QTest::newRow("5 min") << iso(now.addSecs(-5 * 60 - 30)) << u"5m ago"_s;
    QTest::newRow("3 h") << iso(now.addSecs(-3 * 3600 - 59)) << u"3h ago"_s;
    QTest::newRow("6 days") << iso(now.addDays(-6)) << u"6d ago"_s;
    // 15 March less 8 days is 7 March, written without leading zeros.
    QTest::newRow("8 days: month-day") << iso(now.addDays(-8)) << u"3-7"_s;
    QTest::newRow("months ago, no year")
        << iso(QDateTime(QDate(2025, 11, 2), QTime(8, 0), Qt::LocalTime)) << u"11-2"_s;
}

void TestMomentNotificationRules::formatTime()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime);
    QCOMPARE(nimbrel::formatNotificationTime(createdAt, now), text);
}

void TestMomentNotificationRules::validUrls_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("valid");

    // The boundary lies between four and five characters: "a.jp" goes and "a.png" stays.
    QTest::newRow("short entries dropped")
        << QStringList{QString(), u"a.jp"_s, u"a.png"_s} << QStringList{u"a.png"_s};
    // The localhost origin gives way to the one validUrls() passes in, while the path
    // /uploads/a.png is kept.
    QTest::newRow("the development origin moved") << QStringList{u"http://localhost:8080/uploads/a.png"_s}
                                                  << QStringList{u"https://api.example/uploads/a.png"_s};
    QTest::newRow("order kept") << QStringList{u"https://h/2.png"_s, u"https://h/1.png"_s}
                                << QStringList{u"https://h/2.png"_s, u"https://h/1.png"_s};
}

void TestMomentNotificationRules::validUrls()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, valid);
    QCOMPARE(nimbrel::validMediaUrls(urls, u"https://api.example"_s), valid);
}

void TestMomentNotificationRules::tabClamping_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("clamped");
    QTest::newRow("5 -> 2") << 5 << 2;
    QTest::newRow("-1 -> 0") << -1 << 0;
    QTest::newRow("1 stays") << 1 << 1;
}

void TestMomentNotificationRules::tabClamping()
{
    QFETCH(int, tab);
    QFETCH(int, clamped);
    QCOMPARE(nimbrel::clampNotificationTab(tab), clamped);
}

void TestMomentNotificationRules::idsAndVisibility_data()
{
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("isPrivate");

    // Of the visibilities in these rows only 4 makes an item private; 2 and a missing value do
    // not. A numeric id comes back as text.
    QTest::newRow("numeric id, no visibility: public") << Json{{"id", 42}} << u"42"_s << false;
    QTest::newRow("uuid when there is no id") << Json{{"uuid", "m-7"}, {"visibility", 4}} << u"m-7"_s << true;
    QTest::newRow("id before uuid") << Json{{"id", "a"}, {"uuid", "b"}, {"visibility", 2}} << u"a"_s << false;
    QTest::newRow("neither") << Json::object() << QString() << false;
}

void TestMomentNotificationRules::idsAndVisibility()
{
    QFETCH(Json, item);
    QFETCH(QString, id);
    QFETCH(bool, isPrivate);
    QCOMPARE(nimbrel::notificationMomentId(item), id);
    QCOMPARE(nimbrel::isPrivateNotificationItem(item), isPrivate);
}

void TestMomentNotificationRules::listOfReply_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<Json>("data");
    QTest::addColumn<int>("count");
    QTest::newRow("a list") << qint64(0) << Json{{"list", Json::array({1, 2})}} << 2;
    // The data holds one entry, yet the count is 0: a refusing code outweighs a usable list.
    QTest::newRow("refused") << qint64(500) << Json{{"list", Json::array({1})}} << 0;
    QTest::newRow("no list") << qint64(0) << Json::object() << 0;
    QTest::newRow("list of another type") << qint64(0) << Json{{"list", "x"}} << 0;
}

void TestMomentNotificationRules::listOfReply()
{
    QFETCH(qint64, code);
    QFETCH(Json, data);
    QFETCH(int, count);
    nimbrel::ApiResponse<Json> reply{code, std::nullopt, data};
    QCOMPARE(nimbrel::notificationListOf(reply).size(), count);
}

// The Q_OBJECT class is defined in a .cpp, so its moc file has to be included after it.
NIMBREL_TEST_MAIN(TestMomentNotificationRules)
#include "tst_moment_notification_rules.moc"
