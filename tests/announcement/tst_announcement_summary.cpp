/*
 * Drives the announcement summary notifier against a local test server and checks the state it
 * ends in, then checks the JSON readers and the two time texts without a server. A server case
 * signs in its own account, reads the notifier from that account's container, and either replaces
 * a route's answer with an override or fills the announcement desk behind the ordinary routes.
 * Order matters inside a case: an override has to be in place before the call that should meet it,
 * and a held request must have reached the server before the next action starts.
 */
#include "support/server/announcement_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/utils/local_time.h>
#include <features/announcement/providers/announcement_provider.h>
#include <features/announcement/utils/announcement_time.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::server::AnnouncementDesk;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

// The overrides and the request counts use the same constants, so a test cannot replace one route
// and count another.
const QString kSummary = u"/announcement/summary"_s;
const QString kHide = u"/announcement/hide"_s;
const QString kAnnouncementSummaryRead = u"/announcement/read"_s;
// An upper bound for polling, not a fixed pause; the wait ends as soon as its condition holds.
constexpr auto kWait = 5s;

// Builds a summary answer whose latest announcement has id 7 every time, so two answers are told
// apart by title and count, not by id.
Json summaryData(const QString &title, qint64 unread, bool hidden = false)
{
    return {{"latest", {{"id", 7}, {"title", title}}}, {"unread", unread}, {"hidden", hidden}};
}

// Builds a wall-clock time in localZone(), so that 8:05 in a table row means 08:05 on the calendar
// whose day borders the rows are about.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), localZone());
}

} // namespace

// The announcement summary against the local server: which answers count, the hide and read
// calls, the records as read from the wire, and the two time texts.
class TestAnnouncementSummary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared; a slot ending in _data fills the table for
    // its partner and is not a test itself.
    void lateSummaryAnswerIsDropped_data();
    void lateSummaryAnswerIsDropped();
    void refreshAppliesTheServersState();
    void failedHideBringsTheRowBack();
    void markReadAtZeroStillPosts();
    void hiddenRowReappearsForANewerAnnouncement();
    void readsSummaries_data();
    void readsSummaries();
    void readsPagesAndRecords();
    void failedPageCarriesTheMessage();
    void unknownDetailIsNone();
    void listTime_data();
    void listTime();
    void feedTime_data();
    void feedTime();
};

// A refresh whose answer arrives after a later action of the user never undoes it.
void TestAnnouncementSummary::lateSummaryAnswerIsDropped_data()
{
    // The action text picks the branch in the test body; a text other than hide, markRead or reset
    // ends in a second refresh.
    QTest::addColumn<QString>("action");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("latestTitle");

    // The state before: "Old", 3 unread, shown. The late answer: "Late", 9 unread, shown.
    QTest::newRow("hide") << u"hide"_s << qint64(0) << true << u"Old"_s;
    // Marking read zeroes the count but keeps the row shown, while hiding, one row up, does both.
    QTest::newRow("markRead") << u"markRead"_s << qint64(0) << false << u"Old"_s;
    // The empty title stands for no latest announcement at all.
    QTest::newRow("reset") << u"reset"_s << qint64(0) << false << QString();
    // Both share the one reply (the client asks once for identical requests); only the second applies it.
    QTest::newRow("a second refresh counts") << u"refresh"_s << qint64(9) << false << u"Late"_s;
}

// Holds one refresh open on the server, acts, then releases the answer. In the hide row 3 unread
// become 0 at the action, and the late 9 must neither change that nor notify the watcher.
void TestAnnouncementSummary::lateSummaryAnswerIsDropped()
{
    QFETCH(QString, action);
    QFETCH(qint64, unread);
    QFETCH(bool, hidden);
    QFETCH(QString, latestTitle);

    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    // The trailing 1 limits the override to one request, so the next GET meets the next override.
    account.server()->override("GET", kSummary, ServerReply::ok(summaryData(u"Old"_s, 3)), 1);
    QCoro::waitFor(summary.refresh());
    // Pins the starting state. If this first refresh had failed, a count of 0 at the end would
    // prove nothing about hide or markRead.
    QCOMPARE(summary.state().unread, 3);

    account.server()->override("GET", kSummary, ServerReply::hang(), 1);
    QCoro::Task<> late = summary.refresh();
    // The refresh must have reached the server before the action, otherwise its answer would not
    // be an outdated one.
    QVERIFY(account.server().waitForHanging(1));
    int changes = 0;
    // Counting notifications also catches a state that is overwritten and put back, which
    // comparing the final values would miss.
    auto watch = account.container().watch(announcementSummaryProvider, [&] { ++changes; });
    std::optional<QCoro::Task<>> second;
    if (action == u"hide"_s) {
        QCoro::waitFor(summary.hide());
    } else if (action == u"markRead"_s) {
        QCoro::waitFor(summary.markRead());
    } else if (action == u"reset"_s) {
        summary.reset();
    } else {
        // Started but not awaited: it shares the held reply, so waiting here, before the release,
        // could not finish.
        second = summary.refresh();
    }
    // Taken after the action, so the action's own notifications are left out of the comparison
    // below.
    const int changesBefore = changes;
    account.server()->releaseHanging(ServerReply::ok(summaryData(u"Late"_s, 9)));
    QCoro::waitFor(std::move(late));
    if (second) {
        QCoro::waitFor(std::move(*second));
        // Both tasks receive the late answer, yet exactly one notification is allowed, because the
        // first refresh drops it.
        QCOMPARE(changes - changesBefore, 1);
    } else {
        QCOMPARE(changes, changesBefore);
    }

    QCOMPARE(summary.state().unread, unread);
    QCOMPARE(summary.state().hidden, hidden);
    QCOMPARE(summary.state().latest ? summary.state().latest->title : QString(), latestTitle);
}

// Uses no override: the desk's own records produce the answer. Two announcements a day apart give
// 2 unread, and the one dated now is the latest.
void TestAnnouncementSummary::refreshAppliesTheServersState()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementDesk &desk = AnnouncementDesk::of(account.server().backend());
    desk.add({{"title", "One"}}, account.clock().now().addDays(-1));
    desk.add({{"title", "Two"}, {"view_count", 5}}, account.clock().now());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    QCoro::waitFor(summary.refresh());
    QCOMPARE(summary.state().unread, 2);
    QVERIFY(!summary.state().hidden);
    QCOMPARE(summary.state().latest->title, u"Two"_s);
}

// Hiding changes the state before the server agrees, so a refusal has to be undone. The count goes
// 1, 0 and back to 1, the last value coming from a new refresh.
void TestAnnouncementSummary::failedHideBringsTheRowBack()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementDesk::of(account.server().backend()).add({{"title", "Kept"}}, account.clock().now());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    QCoro::waitFor(summary.refresh());
    QCOMPARE(summary.state().unread, 1);

    // Only the hide call fails, and only once; the summary route still answers from the desk,
    // which keeps its one unread announcement.
    account.server()->override("POST", kHide, ServerReply::failure(500, 500, u"boom"_s), 1);
    // A QCoro task runs at once up to its first suspension, so the state can be checked while the
    // request is still open.
    QCoro::Task<> hiding = summary.hide();
    // Gone at once, before the server answered.
    QVERIFY(summary.state().hidden);
    QCOMPARE(summary.state().unread, 0);
    QCoro::waitFor(std::move(hiding));
    // The follow-up refresh restores what the server still holds.
    QVERIFY(TestServer::waitUntil([&] { return !summary.state().hidden; }, kWait));
    QCOMPARE(summary.state().unread, 1);
    // One request from the setup and one after the failure; a third would mean the recovery asks
    // more than it needs.
    QCOMPARE(account.server()->requestsTo("GET", kSummary).size(), 2);
}

// With nothing unread, the call has no visible effect, but the server must still hear of it. Even
// its failure must not notify the watcher.
void TestAnnouncementSummary::markReadAtZeroStillPosts()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    int changes = 0;
    auto watch = account.container().watch(announcementSummaryProvider, [&] { ++changes; });
    const quint64 before = summary.generation();
    account.server()->override("POST", kAnnouncementSummaryRead, ServerReply::failure(500, 500, u"boom"_s),
                               1);
    QCoro::waitFor(summary.markRead());
    QCOMPARE(changes, 0);
    // The generation moves by exactly one per call, although the state stays the same.
    QCOMPARE(summary.generation(), before + 1);
    QCOMPARE(account.server()->requestsTo("POST", kAnnouncementSummaryRead).size(), 1);
    // The request carries no body, so it names no particular announcement.
    QVERIFY(account.server()->requestsTo("POST", kAnnouncementSummaryRead).first().body.trimmed().isEmpty());
}

// Hiding is remembered by the server, so a plain refresh keeps the row hidden; only a later
// announcement brings it back.
void TestAnnouncementSummary::hiddenRowReappearsForANewerAnnouncement()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementDesk &desk = AnnouncementDesk::of(account.server().backend());
    desk.add({{"title", "First"}}, account.clock().now());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    QCoro::waitFor(summary.hide());
    QCoro::waitFor(summary.refresh());
    QVERIFY(summary.state().hidden);

    desk.publish({{"title", "Newer"}});
    QCoro::waitFor(summary.refresh());
    QVERIFY(!summary.state().hidden);
    // "First" no longer counts as unread after the hide, so the count is 1 and not 2.
    QCOMPARE(summary.state().unread, 1);
    QCOMPARE(summary.state().latest->title, u"Newer"_s);
}

void TestAnnouncementSummary::readsSummaries_data()
{
    QTest::addColumn<Json>("data");
    QTest::addColumn<bool>("hasLatest");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("full") << Json{{"latest", {{"id", 1}}}, {"unread", 3}, {"hidden", true}} << true
                          << qint64(3) << true;
    // Absent fields read as 0 and false; the record does not fail.
    QTest::newRow("unread absent") << Json{{"latest", {{"id", 1}}}} << true << qint64(0) << false;
    // The fraction is cut off, not rounded: 4.9 gives 4.
    QTest::newRow("unread with a fraction") << Json{{"unread", 4.9}} << false << qint64(4) << false;
    // A text is not converted, so "true" in quotes reads as false.
    QTest::newRow("hidden as text") << Json{{"hidden", "true"}} << false << qint64(0) << false;
    // A null latest is treated as absent while the other fields are still read, here 1 unread.
    QTest::newRow("latest null") << Json{{"latest", nullptr}, {"unread", 1}} << false << qint64(1) << false;
    QTest::newRow("latest not an object") << Json{{"latest", "x"}} << false << qint64(0) << false;
}

void TestAnnouncementSummary::readsSummaries()
{
    QFETCH(Json, data);
    QFETCH(bool, hasLatest);
    QFETCH(qint64, unread);
    QFETCH(bool, hidden);
    const AnnouncementSummary s = AnnouncementSummary::fromJson(data);
    QCOMPARE(s.latest.has_value(), hasLatest);
    QCOMPARE(s.unread, unread);
    QCOMPARE(s.hidden, hidden);
}

void TestAnnouncementSummary::readsPagesAndRecords()
{
    // An empty object is a valid page with no items and nothing after it.
    const AnnouncementPage empty = AnnouncementPage::fromJson(Json::object());
    QVERIFY(empty.items.isEmpty());
    QVERIFY(!empty.hasMore);

    // The list holds an object, a bare 5 and another object. The 5 is skipped, leaving two items,
    // so items[1] is the third entry, whose id 2.7 is cut to 2. The text "yes" does not count as
    // true for has_more.
    const AnnouncementPage page = AnnouncementPage::fromJson(
        {{"list", Json::array({Json{{"id", 3}}, Json(5), Json{{"id", 2.7}}})}, {"has_more", "yes"}});
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[1].id, qint64(2));
    QVERIFY(!page.hasMore);

    const Announcement a = Announcement::fromJson({{"id", 9},
                                                   {"title", "T"},
                                                   {"cover", "/uploads/c.png"},
                                                   {"link_url", "https://example.org"},
                                                   {"published_at", "2026-01-10T08:30:00Z"},
                                                   {"view_count", 12.8}});
    QCOMPARE(a.id, qint64(9));
    QVERIFY(a.isLink());
    QCOMPARE(a.viewCount, qint64(12));
    QVERIFY(a.publishedAt);
    QCOMPARE(a.publishedAt->toUTC(), QDateTime(QDate(2026, 1, 10), QTime(8, 30), Qt::UTC));
    // An empty text, a word and a date-shaped text with month 13 all give no time, rather than an
    // invalid one inside the optional.
    for (const char *text : {"", "yesterday", "2026-13-45T99:00:00"}) {
        QVERIFY2(!Announcement::fromJson({{"published_at", text}}).publishedAt, text);
    }
    // A missing time gives an empty text, so callers need no check of their own.
    QCOMPARE(announcementFeedTime(std::nullopt), QString());
    QCOMPARE(announcementListTime(std::nullopt), QString());
}

void TestAnnouncementSummary::failedPageCarriesTheMessage()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    // Fails once only, so that the first-page call further down gets the ordinary route.
    account.server()->override("GET", u"/announcement/list"_s, ServerReply::failure(500, 500, u"busy"_s), 1);
    const AnnouncementPageReply failed = QCoro::waitFor(summary.fetchPage(2));
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error, u"busy"_s);
    const ServerRequest &sent = account.server()->requestsTo("GET", u"/announcement/list"_s).last();
    QCOMPARE(sent.queryValue(u"page"_s), u"2"_s);
    QCOMPARE(sent.queryValue(u"page_size"_s), u"20"_s);

    AnnouncementDesk &desk = AnnouncementDesk::of(account.server().backend());
    // Each announcement is dated one second after the one before, which makes N24 the newest and
    // fixes the expected order, newest first.
    for (int i = 0; i < 25; ++i) {
        desk.add({{"title", u"N%1"_s.arg(i).toStdString()}}, account.clock().now().addSecs(i));
    }
    const AnnouncementPageReply first = QCoro::waitFor(summary.fetchPage(1));
    QVERIFY(first.ok());
    // 25 announcements against a page size of 20 leave 5 for the next page, hence hasMore.
    QCOMPARE(first.page->items.size(), 20);
    QCOMPARE(first.page->items.first().title, u"N24"_s);
    QVERIFY(first.page->hasMore);
}

// A detail that does not exist and one that could not be fetched both come back as none; the
// caller cannot tell them apart.
void TestAnnouncementSummary::unknownDetailIsNone()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    AnnouncementSummaryNotifier &summary = account.container().read(announcementSummaryProvider);
    const qint64 id = AnnouncementDesk::of(account.server().backend())
                          .add({{"title", "Here"}, {"content", "<p>x</p>"}}, account.clock().now());
    const std::optional<Announcement> found = QCoro::waitFor(summary.fetchDetail(id));
    QVERIFY(found);
    QCOMPARE(found->content, u"<p>x</p>"_s);
    QVERIFY(!QCoro::waitFor(summary.fetchDetail(id + 100)));
    // The override names the route pattern, so it covers the id that was found a moment ago. It
    // has no limit and stays on.
    account.server()->override("GET", u"/announcement/:id"_s, ServerReply::failure(503, 503, u"down"_s));
    QVERIFY(!QCoro::waitFor(summary.fetchDetail(id)));
}

void TestAnnouncementSummary::listTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // A fixed noon keeps the rows independent of the real clock. Expected words go through tr(),
    // so they follow the language in use.
    const QDateTime noon = local(2026, 3, 7, 12, 0);
    QTest::newRow("30 s ago") << noon.addSecs(-30) << noon << nimbrel::tr(u"just_now"_s);
    QTest::newRow("5 min ahead") << noon.addSecs(300) << noon << nimbrel::tr(u"just_now"_s);
    // 3599 seconds are 59 full minutes; the rest is dropped, not rounded up to an hour.
    QTest::newRow("59:59 ago") << noon.addSecs(-3599) << noon
                               << nimbrel::tr(u"ch_minutes_ago"_s, {{u"n"_s, u"59"_s}});
    // The age is tested before the date: 20 minutes across midnight still read as minutes, not as
    // yesterday.
    QTest::newRow("23:50 seen at 00:10") << local(2026, 3, 6, 23, 50) << local(2026, 3, 7, 0, 10)
                                         << nimbrel::tr(u"ch_minutes_ago"_s, {{u"n"_s, u"20"_s}});
    QTest::newRow("earlier today") << local(2026, 3, 7, 8, 5) << noon << u"08:05"_s;
    QTest::newRow("yesterday") << local(2026, 3, 6, 9, 15) << noon
                               << nimbrel::tr(u"ch_yesterday_time"_s, {{u"time"_s, u"09:15"_s}});
    QTest::newRow("this year") << local(2026, 1, 2, 9, 15) << noon << u"1/2"_s;
    // A time ahead of now reads as just now however far ahead it is, here more than 21 hours.
    QTest::newRow("tomorrow") << local(2026, 3, 8, 9, 15) << noon << nimbrel::tr(u"just_now"_s);
    // The calendar year decides, not the distance: this is little more than two months back but
    // still shows its year.
    QTest::newRow("last year") << local(2025, 12, 31, 9, 15) << noon << u"2025/12/31"_s;
}

void TestAnnouncementSummary::listTime()
{
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(announcementListTime(time, now), expected);
}

void TestAnnouncementSummary::feedTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    const QDateTime noon = local(2026, 3, 7, 12, 0);
    // The feed text has no relative form for this row: it shows the plain clock time.
    QTest::newRow("today") << local(2026, 3, 7, 8, 5) << noon << u"08:05"_s;
    // The same pair of times as in the list table, but here the calendar day decides, so 20
    // minutes ago is yesterday at 23:50.
    QTest::newRow("23:50 seen at 00:10") << local(2026, 3, 6, 23, 50) << local(2026, 3, 7, 0, 10)
                                         << nimbrel::tr(u"ch_yesterday_time"_s, {{u"time"_s, u"23:50"_s}});
    // A future day gets no special wording; it takes the month and day form, without leading
    // zeros.
    QTest::newRow("tomorrow") << local(2026, 3, 8, 9, 15) << noon
                              << nimbrel::tr(u"an_date_md"_s,
                                             {{u"m"_s, u"3"_s}, {u"d"_s, u"8"_s}, {u"time"_s, u"09:15"_s}});
    QTest::newRow("last year")
        << local(2025, 12, 31, 9, 15) << noon
        << nimbrel::tr(u"an_date_ymd"_s,
                       {{u"y"_s, u"2025"_s}, {u"m"_s, u"12"_s}, {u"d"_s, u"31"_s}, {u"time"_s, u"09:15"_s}});
}

void TestAnnouncementSummary::feedTime()
{
    QFETCH(QDateTime, time);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(announcementFeedTime(time, now), expected);
}

// The moc include after this macro is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class would lack its meta-object.
NIMBREL_TEST_MAIN(TestAnnouncementSummary)
#include "tst_announcement_summary.moc"
