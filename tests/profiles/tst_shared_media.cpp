/*
 * Tests the shared-media lists of a conversation, the picture and video viewers opened from them,
 * and the message search. The formatters and the drag mathematics are called directly with tables
 * of values. The pages run against a test server: replies are set with override(), a page is
 * opened, and the recorded requests are compared with what the page shows. Sound and video come
 * from fake players registered in init(), which the tests move along by hand, and delays run on a
 * clock that is advanced step by step. m_group names the conversation that openList() shows, so a
 * test that needs another one sets it first.
 */
#include "contacts/contacts_screen_env.h"
#include "support/fake_audio_player.h"
#include "support/fake_video_player.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/models/chat_media.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/progress_spinner.h>
#include <core/widgets/snack_bar_host.h>
#include <features/profiles/pages/media_list_page.h>
#include <features/profiles/pages/search_messages_page.h>
#include <features/profiles/utils/shared_media_format.h>
#include <features/profiles/widgets/profile_media_viewers.h>
#include <support/server/backend.h>
#include <support/server/profile_media_demo.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;

// Lets the enum be stored in a data table column and fetched again. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(FileIconKind)

namespace {

// The upper limit for one wait on the server or on a page; a wait that reaches it fails its test.
constexpr auto kSharedMediaWait = 5s;
// The route of the media lists. The overrides and the count of sent requests both use it, so they
// speak of the same requests.
const QString kMedia = u"/message/media"_s;

// `count` items of a kind, with ids "m<first>" on.
Json mediaItems(int first, int count, const QString &kind)
{
    Json list = Json::array();
    // With first 20 and count 20 the ids run from m20 to m39, so pages built with (page - 1) * 20
    // join up without gaps or duplicates.
    for (int i = first; i < first + count; ++i) {
        Json content = Json::object();
        if (kind == u"voice"_s) {
            // Lengths grow with the index, in milliseconds: item 0 lasts 2000 and item 2 lasts
            // 4000.
            content["voice"] = {{"url", u"/uploads/voice/%1.wav"_s.arg(i)}, {"duration", 2000 + i * 1000}};
        } else if (kind == u"file"_s) {
            // Sizes grow too: 1536 bytes for item 0 and 3072 for item 1.
            content["file"] = {{"url", u"/uploads/file/%1.pdf"_s.arg(i)},
                               {"name", u"Doc %1.pdf"_s.arg(i)},
                               {"size", 1536 * (i + 1)}};
        } else if (kind == u"link"_s) {
            // One message holds two addresses, which makes two rows in the link list. arg()
            // replaces both %1 with the same number.
            content["text"] = u"see https://example.org/%1 and http://example.com/%1"_s.arg(i);
        } else {
            content["media"] = {{"url", u"/uploads/image/%1.png"_s.arg(i)}};
        }
        // The type number follows the kind: 4 for voice, 5 for file, 1 for a text with links and 2
        // for a picture, which is also the result for a kind not named here.
        list.push_back({{"id", u"m%1"_s.arg(i)},
                        {"sender_name", "Bob"},
                        {"type", kind == u"voice"_s  ? 4
                                 : kind == u"file"_s ? 5
                                 : kind == u"link"_s ? 1
                                                     : 2},
                        {"content", content},
                        {"created_at", "2026-01-15T08:00:00Z"}});
    }
    return list;
}

} // namespace

// The shared-media screens of the profiles: the formatters, paging, voice playback, the viewers'
// drag, and the search in a conversation.
class TestSharedMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, with cleanup() after it, so that server, account
    // and fake players start anew.
    void init();
    void cleanup();

    void fileSize_data();
    void fileSize();
    void sharedDate_data();
    void sharedDate();
    void duration_data();
    void duration();
    void fileIcon_data();
    void fileIcon();
    void urls_data();
    void urls();

    void pagesUntilTheTotal();
    void failedPageIsAskedForAgain();
    void noTotalMeansNoMorePages();
    void shortFirstPage();
    void failedFirstPageShowsTheEmptyText();
    void demoGroupPagesAndListsAlbumPictures();
    void voicePlaysSwitchesStopsAndEnds();
    void taps_data();
    void taps();
    void gridCellTakesAClickAnywhere_data();
    void gridCellTakesAClickAnywhere();

    void dragLook_data();
    void dragLook();
    void dragRelease_data();
    void dragRelease();
    void singleClickClosesDoubleClickZooms();
    void zoomRunsFromContainToThreeTimesCover();
    void videoViewer();
    void videoFailureIsNotReported();

    void groupSearchWaitsForTheLastKey();
    void userSearchSendsEveryKeyAndShowsTheLatest();
    void emptyingDuringARequestShowsIdle();
    void spacesAreSentAsTyped();
    void userSearchWaitsForTheConversation();

    void screenshots();

private:
    // Opens the list for m_group under the title "Things", which turns up again in the text of an
    // empty list.
    MediaListPage *openList(const QString &kind, ProfileVariant variant = ProfileVariant::Group);
    // Scrolls the list to its end and lets the reply arrive.
    void scrollToEnd(MediaListPage *page);
    // Waits for at least `count` requests since the test began, counting those already sent. It
    // says nothing about their replies.
    bool waitForMediaRequests(int count);
    QList<ServerRequest> mediaRequests();
    // A group "Walkers" with Bob and a few texts to find.
    void prepareSearch();
    // Recognised by the end of the path and not by a whole route, so searches in whichever
    // conversation are counted.
    QList<ServerRequest> searchRequests();

    ContactsScreenEnv m_env;
    // Borrowed pointers: the fakes belong to the platform registry once init() has registered
    // them.
    FakeAudioPlayer *m_audio = nullptr;
    FakeVideoPlayer *m_video = nullptr;
    // The conversation that openList() asks for. init() gives it a plain id that is enough for
    // overridden replies; prepareSearch() and the seeded demo group put a real chat's id here.
    QString m_group;
    // Bob's user id, empty until prepareSearch() has signed him in.
    QString m_bob;
};

void TestSharedMedia::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
    auto audio = std::make_unique<FakeAudioPlayer>();
    // Taken before the move, because the unique_ptr is empty afterwards.
    m_audio = audio.get();
    platform().registerService(std::move(audio));
    auto video = std::make_unique<FakeVideoPlayer>();
    m_video = video.get();
    platform().registerService(std::move(video));
    m_group = u"group-1"_s;
}

void TestSharedMedia::cleanup()
{
    m_env.reset();
}

MediaListPage *TestSharedMedia::openList(const QString &kind, ProfileVariant variant)
{
    auto *page = m_env.show(new MediaListPage(m_group, u"Things"_s, kind, variant), QSize(420, 640));
    return page;
}

QList<ServerRequest> TestSharedMedia::mediaRequests()
{
    return m_env.account().server()->requestsTo("GET", kMedia);
}

bool TestSharedMedia::waitForMediaRequests(int count)
{
    return TestServer::waitUntil([&] { return mediaRequests().size() >= count; }, kSharedMediaWait);
}

void TestSharedMedia::scrollToEnd(MediaListPage *page)
{
    QScrollBar *bar = page->listView()->verticalScrollBar();
    // A scroll bar signals a change only when its value differs from the one before. Going to 0
    // first makes the jump to the end a change even if the list was at its end already. The
    // function moves the bar and returns; callers wait for the request or the items themselves.
    bar->setValue(0);
    bar->setValue(bar->maximum());
}

// --- formatters --------------------------------------------------------------------------------

void TestSharedMedia::fileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Units are powers of 1024, with one decimal from KB on: 1536 / 1024 = 1.5. The unit is chosen
    // from the exact byte count before rounding, so 1073741823, one byte short of a GB, stays in
    // MB and rounds to "1024.0 MB".
    QTest::newRow("no size") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023 B") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1.5 KB") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("1.0 MB") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("just under 1 GB") << qint64(1073741823) << u"1024.0 MB"_s;
    QTest::newRow("1.0 GB") << qint64(1073741824) << u"1.0 GB"_s;
}

void TestSharedMedia::fileSize()
{
    QFETCH(qint64, bytes);
    QTEST(formatSharedFileSize(bytes), "text");
}

void TestSharedMedia::sharedDate_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("hit");
    const QDate today(2026, 6, 20);
    // "listed" is the short form of the media lists and "hit" the longer one of the search
    // results. They agree for today (time only) and for an earlier year (full date), and differ
    // within the current year, where a hit adds the time.
    QTest::newRow("today") << QDateTime(today, QTime(9, 5)) << u"09:05"_s << u"09:05"_s;
    QTest::newRow("this year") << QDateTime(QDate(2026, 3, 3), QTime(14, 30)) << u"03-03"_s
                               << u"03-03 14:30"_s;
    QTest::newRow("2023") << QDateTime(QDate(2023, 11, 7), QTime(23, 59)) << u"2023-11-07"_s
                          << u"2023-11-07"_s;
    // Yesterday 23:59 is less than 24 hours before the test's now, 18:00, and still gets a date:
    // the calendar day decides, not the time passed.
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << u"06-19"_s
                               << u"06-19 23:59"_s;
}

void TestSharedMedia::sharedDate()
{
    QFETCH(QDateTime, at);
    // Fixed, and on the same day as `today` in the table; the two have to be changed together.
    const QDateTime now(QDate(2026, 6, 20), QTime(18, 0));
    QTEST(formatSharedDate(at, now), "listed");
    QTEST(formatHitTime(at, now), "hit");
}

void TestSharedMedia::duration_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // Whole seconds, rounded down: 999 ms is 0:00. Minutes are not carried into hours, so 62 * 60
    // + 5 = 3725 seconds read 62:05.
    QTest::newRow("65,000 ms") << qint64(65000) << u"1:05"_s;
    QTest::newRow("999 ms") << qint64(999) << u"0:00"_s;
    QTest::newRow("5 s") << qint64(5000) << u"0:05"_s;
    QTest::newRow("62 min 5 s, not wrapped") << qint64((62 * 60 + 5) * 1000) << u"62:05"_s;
}

void TestSharedMedia::duration()
{
    QFETCH(qint64, ms);
    QTEST(formatMediaDuration(ms), "text");
}

void TestSharedMedia::fileIcon_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<FileIconKind>("kind");
    // The extension is compared without regard to case and starts after the last point, so
    // backup.tar.gz is judged by "gz" alone. A name without a point is taken whole: "docx" counts
    // as a document, while "README" matches nothing and is generic.
    QTest::newRow("Report.PDF") << std::optional<QString>(u"Report.PDF"_s) << FileIconKind::Pdf;
    QTest::newRow("backup.tar.gz: the last point")
        << std::optional<QString>(u"backup.tar.gz"_s) << FileIconKind::Generic;
    QTest::newRow("backup.7z") << std::optional<QString>(u"backup.7z"_s) << FileIconKind::Archive;
    QTest::newRow("no extension: the whole name")
        << std::optional<QString>(u"docx"_s) << FileIconKind::Document;
    QTest::newRow("README") << std::optional<QString>(u"README"_s) << FileIconKind::Generic;
    // An empty optional: a file message need not carry a name.
    QTest::newRow("no name") << std::optional<QString>() << FileIconKind::Generic;
    QTest::newRow("clip.MOV") << std::optional<QString>(u"clip.MOV"_s) << FileIconKind::Video;
}

void TestSharedMedia::fileIcon()
{
    QFETCH(std::optional<QString>, name);
    QTEST(fileIconKind(name), "kind");
}

void TestSharedMedia::urls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("a trailing comma stays") << u"see https://a.org/x, and http://b.com"_s
                                            << QStringList{u"https://a.org/x,"_s, u"http://b.com"_s};
    QTest::newRow("a bracket stays") << u"(https://a.org/x)"_s << QStringList{u"https://a.org/x)"_s};
    QTest::newRow("upper case scheme is no link")
        << u"HTTP://a.org https://b.org"_s << QStringList{u"https://b.org"_s};
    QTest::newRow("up to the next white space")
        << u"https://a.org/x\thttps://b.org\nx"_s << QStringList{u"https://a.org/x"_s, u"https://b.org"_s};
    // After the scheme at least one character that is not white space is needed.
    QTest::newRow("a bare scheme is none") << u"https:// nothing"_s << QStringList{};
}

void TestSharedMedia::urls()
{
    QFETCH(QString, text);
    QTEST(extractUrls(text), "urls");
}

// --- paging ------------------------------------------------------------------------------------

void TestSharedMedia::pagesUntilTheTotal()
{
    m_env.account().server()->override("GET", kMedia, [](const ServerRequest &request) {
        const int page = request.queryValue(u"page"_s).toInt();
        // Pages 1 and 2 are full with 20 items and page 3 brings the last 5, which adds up to the
        // total of 45.
        const int count = page < 3 ? 20 : 5;
        return ServerReply::ok({{"list", mediaItems((page - 1) * 20, count, u"media"_s)}, {"total", 45}});
    });
    MediaListPage *page = openList(u"media"_s);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
    QCOMPARE(page->items().size(), 20);
    QVERIFY(page->hasMore());
    // Twenty items and the spinner cell.
    QCOMPARE(page->model()->rowCount(), 21);
    // The page size the list asks for. It has to match the 20 items that the override returns for
    // a full page.
    QCOMPARE(mediaRequests().first().queryValue(u"limit"_s), u"20"_s);

    scrollToEnd(page);
    QVERIFY(waitForMediaRequests(2));
    // One request at a time: scrolling again while page 2 is on its way asks for nothing.
    scrollToEnd(page);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 40; }, kSharedMediaWait));
    scrollToEnd(page);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 45; }, kSharedMediaWait));
    // page() is the number of the last page that was loaded.
    QCOMPARE(page->page(), 3);
    QVERIFY(!page->hasMore());
    QCOMPARE(page->model()->rowCount(), 45);
    // With the total reached, scrolling must send nothing more; the count of exactly three below
    // covers this and the double scroll during page 2.
    scrollToEnd(page);
    drainEvents();
    const QList<ServerRequest> sent = mediaRequests();
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sent[i].queryValue(u"page"_s), QString::number(i + 1));
        QCOMPARE(sent[i].queryValue(u"chat_id"_s), m_group);
        QCOMPARE(sent[i].queryValue(u"type"_s), u"media"_s);
    }
}

void TestSharedMedia::failedPageIsAskedForAgain()
{
    int calls = 0;
    m_env.account().server()->override("GET", kMedia, [&calls](const ServerRequest &request) {
        ++calls;
        const int page = request.queryValue(u"page"_s).toInt();
        // Fails just the second call, the first try for page 2. The third call asks for page 2
        // again and gets it.
        if (page == 2 && calls == 2) {
            return ServerReply::failure(500, 500, u"busy"_s);
        }
        return ServerReply::ok(
            {{"list", mediaItems((page - 1) * 20, page < 3 ? 20 : 5, u"file"_s)}, {"total", 45}});
    });
    MediaListPage *page = openList(u"file"_s);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading() && page->items().size() == 20; },
                                  kSharedMediaWait));
    scrollToEnd(page);
    // First make sure the failing request has been sent, then wait for the page to be idle.
    // Without the first wait, the second could end on the idle state from before the scroll.
    QVERIFY(waitForMediaRequests(2));
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
    // A failure must leave items, page number and hasMore() as they were. The next scroll then
    // asks for page 2 again and does not skip to page 3.
    QCOMPARE(page->items().size(), 20);
    QCOMPARE(page->page(), 1);
    QVERIFY(page->hasMore());
    scrollToEnd(page);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 40; }, kSharedMediaWait));
    // Index 2 is the third request: page 1, the failed page 2, and page 2 once more.
    QCOMPARE(mediaRequests().at(2).queryValue(u"page"_s), u"2"_s);
}

void TestSharedMedia::noTotalMeansNoMorePages()
{
    // The page is full but the reply has no "total". The list must take that as the end and not
    // guess from the 20 items that more could follow.
    m_env.account().server()->override("GET", kMedia,
                                       ServerReply::ok({{"list", mediaItems(0, 20, u"link"_s)}}));
    MediaListPage *page = openList(u"link"_s);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading() && !page->items().isEmpty(); },
                                  kSharedMediaWait));
    QVERIFY(!page->hasMore());
    // Two addresses a message, one row each, and no spinner row.
    QCOMPARE(page->model()->rowCount(), 40);
    scrollToEnd(page);
    drainEvents();
    QCOMPARE(mediaRequests().size(), 1);
}

void TestSharedMedia::shortFirstPage()
{
    // The total equals the four items, so the list is complete at once and has no spinner cell
    // after them.
    m_env.account().server()->override(
        "GET", kMedia, ServerReply::ok({{"list", mediaItems(0, 4, u"media"_s)}, {"total", 4}}));
    MediaListPage *page = openList(u"media"_s);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading() && !page->items().isEmpty(); },
                                  kSharedMediaWait));
    QVERIFY(!page->hasMore());
    QCOMPARE(page->model()->rowCount(), 4);
    QCOMPARE(page->body(), MediaListPage::Body::List);
}

void TestSharedMedia::failedFirstPageShowsTheEmptyText()
{
    // Held back so that the spinner can be seen, then answered with a failure further down.
    m_env.account().server()->override("GET", kMedia, ServerReply::hang(), 1);
    MediaListPage *page = openList(u"voice"_s, ProfileVariant::User);
    QVERIFY(m_env.account().server().waitForHanging(1));
    QCOMPARE(page->body(), MediaListPage::Body::Spinner);
    m_env.account().server()->releaseHanging(ServerReply::envelope(500, u"down"_s));
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
    // A failed first load ends in the same text as an empty list, without an error of its own.
    QCOMPARE(page->body(), MediaListPage::Body::Empty);
    QCOMPARE(page->findChild<QLabel *>(u"mediaListEmptyText"_s)->text(), u"Nothing in Things yet"_s);
    drainEvents();
    // One request after the events have run: the page does not try again by itself.
    QCOMPARE(mediaRequests().size(), 1);
}

void TestSharedMedia::demoGroupPagesAndListsAlbumPictures()
{
    TestServer &server = m_env.account().server();
    // Maps user names to ids for the seeding function. Alice's id comes from the running account,
    // while the others must be signed in before the server has an id for them.
    QHash<QString, QString> ids{{u"alice"_s, m_env.account().uuid()}};
    for (const QString &name : {u"bob"_s, u"carol"_s, u"mei"_s}) {
        server.signIn(name);
        ids.insert(name, server.userId(name));
    }
    m_group = server::seedSharedMediaGroup(server.backend(), ids);
    // An album of three, one of them a video, counts as three items.
    const Json picture{{"url", "/uploads/image/a.png"}, {"mime_type", "image/png"}};
    const Json clip{{"url", "/uploads/video/c.avi"}, {"mime_type", "video/x-msvideo"}, {"duration", 6000}};
    // Dated with the current time, so that the album is the newest message and leads the list.
    server.backend().addMessage(m_group, ids.value(u"bob"_s), 20,
                                Json{{"medias", Json::array({picture, clip, picture})}},
                                nimbrel::clock().now());

    MediaListPage *page = openList(u"media"_s);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading() && page->items().size() == 20; },
                                  kSharedMediaWait));
    // Newest first: the album's three items lead, one by one, the video among them.
    QCOMPARE(page->items().at(0).type, 2);
    QCOMPARE(page->items().at(1).type, 3);
    // The length comes from the clip inside the album, so each item carries the data of its own
    // medium.
    QCOMPARE(page->items().at(1).duration(), 6000);
    QVERIFY(page->items().at(0).mediaUrl().value_or(QString()).endsWith(u"/uploads/image/a.png"_s));
    // Items 0 and 2 come from the same picture data in one message and still need different ids,
    // or the list could not tell them apart.
    QVERIFY(page->items().at(0).id != page->items().at(2).id);
    scrollToEnd(page);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 40; }, kSharedMediaWait));
    scrollToEnd(page);
    // 20 + 20 + 8 items. The three of the album are among these 48.
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 48; }, kSharedMediaWait));
    QVERIFY(!page->hasMore());
}

void TestSharedMedia::voicePlaysSwitchesStopsAndEnds()
{
    m_env.account().server()->override(
        "GET", kMedia, ServerReply::ok({{"list", mediaItems(0, 3, u"voice"_s)}, {"total", 3}}));
    MediaListPage *page = openList(u"voice"_s, ProfileVariant::User);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 3; }, kSharedMediaWait));
    // One player serves the whole page; a tap on another row uses it again and makes no new one.
    QCOMPARE(m_audio->created, 1);
    // A QPointer, because the end of the test checks that the player has been destroyed.
    QPointer<FakeAudioController> player = m_audio->players.first();

    page->tapRow(0);
    QCOMPARE(page->playingId(), u"m0"_s);
    QVERIFY(page->isPlaying());
    // The item holds a path without a host, so just the end of the played address is compared.
    QVERIFY(player->played.last().toString().endsWith(u"/uploads/voice/0.wav"_s));

    page->tapRow(2); // another row: the first stops, the third plays
    QCOMPARE(page->playingId(), u"m2"_s);
    QCOMPARE(player->played.size(), 2);
    // Read after the switch, whose own stop is thereby left out; the next tap must add exactly
    // one.
    const int stopsBefore = player->stops;

    page->tapRow(2); // the one playing: it stops
    QVERIFY(!page->isPlaying());
    QCOMPARE(page->playingId(), std::nullopt);
    // Still two: a tap on the playing row stops it and does not start it again.
    QCOMPARE(player->played.size(), 2);
    QCOMPARE(player->stops, stopsBefore + 1);

    page->tapRow(1);
    QVERIFY(page->isPlaying());
    // The player reports the end on its own, without a tap. The page has to clear its playing row
    // in this case too, or the row would go on looking active.
    player->finish(); // played to its end
    QVERIFY(!page->isPlaying());
    QCOMPARE(page->playingId(), std::nullopt);

    page->tapRow(1);
    QVERIFY(player->isPlaying());
    // Takes the page down while it is playing. cleanup() resets the environment once more after
    // the test.
    m_env.reset(); // closing the page lets its player go, which ends the playback
    QVERIFY(!player);
}

void TestSharedMedia::taps_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("snack");
    // Row 1 is not message 1: each link message makes two rows, so row 1 is the second address of
    // message 0.
    QTest::newRow("link: the second address of the first message")
        << u"link"_s << int(ProfileVariant::Group) << 1 << u"http://example.com/0"_s << u"Link copied"_s;
    QTest::newRow("file, group") << u"file"_s << int(ProfileVariant::Group) << 0 << u"/uploads/file/0.pdf"_s
                                 << u"File link copied"_s;
    QTest::newRow("file, user") << u"file"_s << int(ProfileVariant::User) << 0 << u"/uploads/file/0.pdf"_s
                                << u"File link copied"_s;
    QTest::newRow("file, channel: copied too") << u"file"_s << int(ProfileVariant::Channel) << 0
                                               << u"/uploads/file/0.pdf"_s << u"File link copied"_s;
}

void TestSharedMedia::taps()
{
    QFETCH(QString, kind);
    QFETCH(int, variant);
    QFETCH(int, row);
    QFETCH(QString, clipboard);
    QFETCH(QString, snack);
    m_env.account().server()->override("GET", kMedia,
                                       ServerReply::ok({{"list", mediaItems(0, 2, kind)}, {"total", 2}}));
    MediaListPage *page = openList(kind, ProfileVariant(variant));
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 2; }, kSharedMediaWait));
    // The file rows of the table expect the same address, so text left over from the row before
    // would let a tap that copies nothing pass.
    QGuiApplication::clipboard()->clear();
    page->tapRow(row);
    // Just the end is compared, so the address may be copied with the server's origin in front of
    // the path.
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(clipboard));
    drainEvents();
    SnackBarHost *bars = SnackBarHost::of(page);
    QVERIFY(bars);
    QVERIFY(bars->currentOptions());
    QCOMPARE(bars->currentOptions()->message, snack);
    // The confirmation has a duration of its own, one second.
    QCOMPARE(bars->currentOptions()->duration, Millis(1000));
}

void TestSharedMedia::gridCellTakesAClickAnywhere_data()
{
    // Where in the first cell the click lands, as a share of its side.
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Besides the middle, points near the lower edge and a corner are tried, which a click area
    // smaller than the cell would miss.
    QTest::newRow("middle") << 0.5 << 0.5;
    QTest::newRow("near the bottom") << 0.5 << 0.92;
    QTest::newRow("bottom left") << 0.1 << 0.9;
}

void TestSharedMedia::gridCellTakesAClickAnywhere()
{
    QFETCH(double, x);
    QFETCH(double, y);
    m_env.account().server()->override(
        "GET", kMedia, ServerReply::ok({{"list", mediaItems(0, 6, u"media"_s)}, {"total", 6}}));
    MediaListPage *page = openList(u"media"_s);
    QVERIFY(TestServer::waitUntil([&] { return page->items().size() == 6; }, kSharedMediaWait));
    drainEvents();
    QListView *list = page->listView();
    // visualRect() is in the coordinates of the viewport, which is why the click is sent to the
    // viewport and not to the list.
    const QRect cell = list->visualRect(page->model()->index(0));
    // The cell is the grid's whole square, not a strip of it.
    QCOMPARE(cell.height(), list->gridSize().height());
    QVERIFY(cell.height() > 100);
    // The shares become pixels, rounded down: 0.92 of a cell 140 high is 128 below its top.
    const QPoint at(cell.left() + int(cell.width() * x), cell.top() + int(cell.height() * y));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    drainEvents();
    // Looked up in the window and not in the page, since the viewer is opened as a modal above it.
    auto *viewer = m_env.window().findChild<ProfileImageViewer *>();
    QVERIFY(viewer);
    ModalRoute::of(viewer)->close();
}

// --- viewers -----------------------------------------------------------------------------------

void TestSharedMedia::dragLook_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("opacity");
    // The values fit two straight lines over the distance, up or down alike: the scale is 1 -
    // distance / 500 but at least 0.5, and the opacity is 1 - distance / 300 but at least 0. For
    // 150 that gives 0.7 and 0.5. For 400 it would give 0.2 and a negative opacity, so both limits
    // apply.
    QTest::newRow("at rest") << 0.0 << 1.0 << 1.0;
    QTest::newRow("150 down") << 150.0 << 0.7 << 0.5;
    QTest::newRow("150 up") << -150.0 << 0.7 << 0.5;
    QTest::newRow("250: half size") << 250.0 << 0.5 << 1.0 / 6;
    QTest::newRow("400: no smaller, transparent") << 400.0 << 0.5 << 0.0;
}

void TestSharedMedia::dragLook()
{
    QFETCH(double, offset);
    QFETCH(double, scale);
    QFETCH(double, opacity);
    const ProfileDragLook look = profileDragLook(offset);
    // Compared with a tolerance because values such as 0.7 and 1/6 have no exact binary form.
    QVERIFY(qAbs(look.scale - scale) < 1e-9);
    QVERIFY(qAbs(look.backgroundOpacity - opacity) < 1e-9);
}

void TestSharedMedia::dragRelease_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("closes");
    // The limit is 100 pixels in either direction and has to be exceeded: 100 snaps back and 101
    // closes.
    QTest::newRow("100 down snaps back") << 100.0 << false;
    QTest::newRow("101 down closes") << 101.0 << true;
    QTest::newRow("150 up closes") << -150.0 << true;
    QTest::newRow("60 up snaps back") << -60.0 << false;
}

void TestSharedMedia::dragRelease()
{
    QFETCH(double, offset);
    QFETCH(bool, closes);
    QWidget *screen = m_env.show(new QWidget, QSize(480, 640));
    // The test puts no picture under this path. Dragging has to work whether or not there is one
    // to show.
    auto *viewer = new ProfileImageViewer(m_env.account().server().origin() + u"/missing.png"_s);
    QPointer<ModalRoute> route = ModalRoute::push(screen, viewer, ModalOptions{});
    QVERIFY(route);
    // A real drag of the mouse: press, move in steps, release.
    const QPoint start(240, 320);
    QTest::mousePress(viewer, Qt::LeftButton, {}, start);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        // Each step is measured from the start and not from the step before: an offset of 100
        // gives 20, 40, 60, 80 and 100. A move event names no button as its cause, but the left
        // one is listed as held down, which marks it as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(0, offset * i / steps),
                         viewer->mapToGlobal(QPointF(start) + QPointF(0, offset * i / steps)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewer, &move);
    }
    // While the mouse is held, the picture follows it one to one, even past the distance that
    // closes on release.
    QVERIFY(qAbs(viewer->dragOffset() - offset) < 1e-9);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, start + QPoint(0, int(offset)));
    QCOMPARE(route->isClosing(), closes);
    if (!closes) {
        // Read without advancing the clock, so the values must be back at rest as soon as the
        // button is released.
        QCOMPARE(viewer->dragOffset(), 0.0);
        QCOMPARE(viewer->dragScale(), 1.0);
        QCOMPARE(viewer->backgroundOpacity(), 1.0);
    }
}

void TestSharedMedia::singleClickClosesDoubleClickZooms()
{
    QWidget *screen = m_env.show(new QWidget, QSize(480, 640));
    auto *viewer = new ProfileImageViewer(m_env.account().server().origin() + u"/missing.png"_s);
    QPointer<ModalRoute> route = ModalRoute::push(screen, viewer, ModalOptions{});
    // A single click cannot close at once, as it may be the start of a double click. It is
    // followed directly by the double click, with no time passing on the clock.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(200, 200));
    // A whole second, so that a close still pending from the first click would have happened by
    // now.
    m_env.account().clock().advance(1s);
    drainEvents();
    QVERIFY(!route->isClosing()); // the click was the first half of a double click
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(200, 200));
    m_env.account().clock().advance(1s);
    drainEvents();
    // A closed route may be deleted already, in which case the QPointer is null. Both states count
    // as closed.
    QVERIFY(!route || route->isClosing());
}

void TestSharedMedia::zoomRunsFromContainToThreeTimesCover()
{
    // The viewer's zoom over a picture of 200 x 100 in 400 x 400: contain 2, cover 4, at most 12.
    TestServer &server = m_env.account().server();
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    // The picture is encoded into memory and handed to the server before the viewer is created,
    // since the viewer asks for it by address.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server->setFile(u"/files/wide.png"_s, png, "image/png");
    QWidget *screen = m_env.show(new QWidget, QSize(400, 400));
    auto *viewer = new ProfileImageViewer(server.origin() + u"/files/wide.png"_s);
    ModalRoute::push(screen, viewer, ModalOptions{});
    // Waits for the end of loading and not for Ready, so that a failed load shows up in the next
    // line and does not use up the whole waiting time.
    QVERIFY(TestServer::waitUntil(
        [&] { return viewer->loadState() != ProfileImageViewer::LoadState::Loading; }, kSharedMediaWait));
    QCOMPARE(viewer->loadState(), ProfileImageViewer::LoadState::Ready);
    // Contain is the smaller of 400 / 200 and 400 / 100, so 2; cover is the larger, so 4; the
    // maximum is three times cover, so 12. The picture starts at contain, 200 * 2 = 400 wide.
    QCOMPARE(viewer->minZoom(), 2.0);
    QCOMPARE(viewer->maxZoom(), 12.0);
    QCOMPARE(viewer->pictureRect().width(), 400.0);
    // The factor multiplies the current zoom and the result is limited: 2 * 100 stops at 12, and
    // 12 * 0.001 stops at 2.
    viewer->zoomBy(100, QPointF(200, 200));
    QCOMPARE(viewer->zoom(), 12.0);
    viewer->zoomBy(0.001, QPointF(200, 200));
    QCOMPARE(viewer->zoom(), 2.0);
    // Toggling goes from contain to cover, not to the maximum, and back again.
    viewer->toggleZoom(QPointF(200, 200));
    QCOMPARE(viewer->zoom(), 4.0);
    viewer->toggleZoom(QPointF(200, 200));
    QCOMPARE(viewer->zoom(), 2.0);
}

void TestSharedMedia::videoViewer()
{
    QWidget *screen = m_env.show(new QWidget, QSize(480, 640));
    auto *viewer = new ProfileVideoViewer(u"http://127.0.0.1:1/clip.avi"_s);
    ModalRoute::push(screen, viewer, ModalOptions{});
    FakeVideoController *video = m_video->last();
    // The viewer must have asked the fake service for a controller as soon as it was created. That
    // controller stays in the loading state until the test ends it.
    QVERIFY(video);
    QVERIFY(!viewer->isInitialized());
    QVERIFY(viewer->findChild<ProgressSpinner *>()->isVisible());
    video->finishLoading((62 * 60 + 5) * 1000);
    drainEvents();
    QVERIFY(viewer->isInitialized());
    // Playback starts by itself once loading has finished.
    QCOMPARE(video->plays, 1);
    QCOMPARE(viewer->durationText(), u"62:05"_s);
    // The slider counts in milliseconds, so its maximum is the length itself: 3725 * 1000.
    QCOMPARE(viewer->slider()->maximum(), (62 * 60 + 5) * 1000);
    // The fraction of a millisecond is cut off, not rounded: 65000.9 seeks to 65000.
    viewer->seekTo(65000.9);
    drainEvents();
    QCOMPARE(video->seeks.last(), 65000);
    // The position text follows what the player reports, so the test has to report the new
    // position after the seek.
    video->report(65000);
    drainEvents();
    QCOMPARE(viewer->positionText(), u"1:05"_s);
    QVERIFY(viewer->controlsShown());
    // A click on the picture area hides the controls, the slider with them. It does not pause: the
    // first pause comes from togglePlayPause() below.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(100, 400));
    QVERIFY(!viewer->controlsShown());
    QVERIFY(!viewer->slider()->isVisible());
    viewer->togglePlayPause();
    QCOMPARE(video->pauses, 1);
}

void TestSharedMedia::videoFailureIsNotReported()
{
    QWidget *screen = m_env.show(new QWidget, QSize(480, 640));
    auto *viewer = new ProfileVideoViewer(u"http://127.0.0.1:1/clip.avi"_s);
    QPointer<ModalRoute> route = ModalRoute::push(screen, viewer, ModalOptions{});
    // The failure produces no message. The viewer goes on showing its spinner, and the user leaves
    // with the close button, which therefore has to work without a loaded video.
    m_video->last()->failLoading(u"no such file"_s);
    drainEvents();
    QVERIFY(!viewer->isInitialized());
    QVERIFY(viewer->findChild<ProgressSpinner *>()->isVisible());
    viewer->findChild<ViewerCloseButton *>()->click();
    QVERIFY(!route || route->isClosing());
}

// --- search ------------------------------------------------------------------------------------

void TestSharedMedia::prepareSearch()
{
    TestServer &server = m_env.account().server();
    server.signIn(u"bob"_s);
    m_bob = server.userId(u"bob"_s);
    server::Backend::NewChat chat;
    chat.type = server::Backend::ChatType::Group;
    chat.name = u"Walkers"_s;
    chat.ownerId = m_bob;
    // Alice, whose account the tests run in, is a member and not the owner, so the messages she
    // finds are Bob's.
    chat.memberIds = {m_env.account().uuid()};
    m_group = server.backend().addChat(chat);
    // The texts are graded by prefix: "abc" is in two of them, "ab" in three and "a" in four, so
    // the number of hits tells which keyword was searched.
    for (const char *text : {"abc one", "abc two", "ab three", "a four"}) {
        server.backend().addMessage(m_group, m_bob, 1, Json{{"text", text}},
                                    nimbrel::clock().now().addSecs(-3600));
    }
}

QList<ServerRequest> TestSharedMedia::searchRequests()
{
    QList<ServerRequest> found;
    for (const ServerRequest &request : m_env.account().server()->requests()) {
        if (request.method == "GET" && request.path.endsWith(u"/search"_s)) {
            found.append(request);
        }
    }
    return found;
}

void TestSharedMedia::groupSearchWaitsForTheLastKey()
{
    prepareSearch();
    // The search is held until the spinner has been seen: an answer within the clock's own event
    // processing would replace it first.
    m_env.account().server()->override("GET", u"/chat/:id/search"_s, ServerReply::hang());
    auto *page =
        m_env.show(new SearchMessagesPage(m_group, u"Walkers"_s, ProfileVariant::Group), QSize(420, 640));
    QCOMPARE(page->body(), SearchMessagesPage::Body::Idle);
    // A group search starts 300 ms after the last key, and each key starts that time again. The
    // keys fall at 0, 100 and 200 ms, and 299 ms later the clock stands at 499. Without the
    // restart, the search for "a" would have gone out at 300.
    QTest::keyClicks(page->field(), u"a"_s);
    m_env.account().clock().advance(100ms);
    QTest::keyClicks(page->field(), u"b"_s);
    m_env.account().clock().advance(100ms);
    QTest::keyClicks(page->field(), u"c"_s);
    m_env.account().clock().advance(299ms);
    drainEvents();
    QCOMPARE(searchRequests().size(), 0);
    QCOMPARE(page->findChild<QLabel *>(u"searchMessagesText"_s)->text(),
             u"Enter a keyword to search the chat history"_s);
    // The last millisecond makes it 300 since "c", and the spinner appears without further
    // waiting.
    m_env.account().clock().advance(1ms);
    QCOMPARE(page->body(), SearchMessagesPage::Body::Spinner);
    QVERIFY(m_env.account().server().waitForHanging(1));
    // Released without a reply of its own, the held search is answered from the backend, with the
    // two texts that contain "abc".
    m_env.account().server()->releaseHanging();
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
    const QList<ServerRequest> sent = searchRequests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().queryValue(u"keyword"_s), u"abc"_s);
    QCOMPARE(page->hits().size(), 2);
    QCOMPARE(page->body(), SearchMessagesPage::Body::Hits);
}

void TestSharedMedia::userSearchSendsEveryKeyAndShowsTheLatest()
{
    prepareSearch();
    TestServer &server = m_env.account().server();
    // The conversation exists before the page opens. The page's create request must lead to this
    // same chat and not to a second one.
    const QString pair = server.backend().addPrivateChat(m_env.account().uuid(), m_bob);
    for (const char *text : {"abc here", "ab there", "a somewhere"}) {
        server.backend().addMessage(pair, m_bob, 1, Json{{"text", text}},
                                    nimbrel::clock().now().addSecs(-60));
    }
    // The first key's reply comes last, the last key's first.
    server->override("GET", u"/chat/:id/search"_s, [](const ServerRequest &request) {
        // The reply returns the keyword as the text of its hit, which shows which request a
        // displayed hit belongs to. "abc" is answered after 10 ms, "a" and "ab" after 500 ms.
        const QString keyword = request.queryValue(u"keyword"_s);
        const Json hits = Json::array({Json{{"sender_id", "x"}, {"content", Json{{"text", keyword}}}}});
        return ServerReply::ok({{"list", hits}, {"total", 1}}).after(keyword.size() == 3 ? 10ms : 500ms);
    });
    auto *page = m_env.show(new SearchMessagesPage(m_bob, u"Bob"_s, ProfileVariant::User), QSize(420, 640));
    // For a user the page is given a user id, so it has to obtain the chat id from the server
    // before it can search.
    QVERIFY(TestServer::waitUntil([&] { return page->chatId().has_value(); }, kSharedMediaWait));
    QCOMPARE(*page->chatId(), pair);
    const ServerRequest create = server->requestsTo("POST", u"/chat/create"_s).first();
    QCOMPARE(create.body, QByteArray(R"({"type":1,"member_ids":[")" + m_bob.toUtf8() + R"("]})"));
    QTest::keyClicks(page->field(), u"abc"_s);
    // Three keys, three requests: unlike the group search, this one does not wait for a pause, so
    // replies can overtake each other.
    QVERIFY(TestServer::waitUntil([&] { return searchRequests().size() == 3; }, kSharedMediaWait));
    // Enough for the 10 ms reply to "abc" but not for the two that take 500 ms.
    m_env.account().clock().advance(20ms);
    QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
    QCOMPARE(page->hits().size(), 1);
    QCOMPARE(page->hits().first().text(), u"abc"_s);
    // Now the older replies come due as well, and the short real wait lets them travel to the
    // page. They must be dropped, or the hit would change to "a" or "ab".
    m_env.account().clock().advance(1s);
    QTest::qWait(100);
    drainEvents();
    QCOMPARE(page->hits().first().text(), u"abc"_s);
}

void TestSharedMedia::emptyingDuringARequestShowsIdle()
{
    prepareSearch();
    m_env.account().server()->override("GET", u"/chat/:id/search"_s, ServerReply::hang());
    auto *page =
        m_env.show(new SearchMessagesPage(m_group, u"Walkers"_s, ProfileVariant::Group), QSize(420, 640));
    QTest::keyClicks(page->field(), u"abc"_s);
    // Exactly the pause after which the group search is sent; the request then hangs on the
    // server.
    m_env.account().clock().advance(300ms);
    QVERIFY(m_env.account().server().waitForHanging(1));
    QCOMPARE(page->body(), SearchMessagesPage::Body::Spinner);
    // An empty field returns to the idle text at once, although the request is still open.
    page->field()->clear();
    QCOMPARE(page->body(), SearchMessagesPage::Body::Idle);
    QCOMPARE(page->bodyText(), u"Enter a keyword to search the chat history"_s);
    // The late answer belongs to a keyword that is gone. The real wait gives it time to arrive,
    // and the page must still be idle after it.
    m_env.account().server()->releaseHanging();
    QTest::qWait(100);
    drainEvents();
    QCOMPARE(page->body(), SearchMessagesPage::Body::Idle);
}

void TestSharedMedia::spacesAreSentAsTyped()
{
    prepareSearch();
    auto *page =
        m_env.show(new SearchMessagesPage(m_group, u"Walkers"_s, ProfileVariant::Channel), QSize(420, 640));
    // Two spaces are not an empty field: they are neither trimmed nor ignored. None of the
    // prepared texts has two spaces in a row, so the answer is empty.
    page->field()->setText(u"  "_s);
    m_env.account().clock().advance(300ms);
    QVERIFY(TestServer::waitUntil([&] { return searchRequests().size() == 1 && !page->isLoading(); },
                                  kSharedMediaWait));
    QCOMPARE(searchRequests().first().queryValue(u"keyword"_s), u"  "_s);
    QCOMPARE(page->body(), SearchMessagesPage::Body::NoResults);
    QCOMPARE(page->bodyText(), u"No messages found"_s);
}

void TestSharedMedia::userSearchWaitsForTheConversation()
{
    prepareSearch();
    // Holds back the reply that carries the chat id, so the page is open but has no conversation
    // to search in.
    m_env.account().server()->override("POST", u"/chat/create"_s, ServerReply::hang());
    auto *page = m_env.show(new SearchMessagesPage(m_bob, u"Bob"_s, ProfileVariant::User), QSize(420, 640));
    QVERIFY(m_env.account().server().waitForHanging(1));
    QTest::keyClicks(page->field(), u"ab"_s);
    drainEvents();
    QCOMPARE(searchRequests().size(), 0);
    // What is typed before the chat id is known sends nothing, and the page shows no results
    // instead of a spinner.
    QCOMPARE(page->body(), SearchMessagesPage::Body::NoResults);
    // Creating the conversation fails, so there is still no chat id. Another key must not send a
    // search without one.
    m_env.account().server()->releaseHanging(ServerReply::envelope(500, u"no"_s));
    QTest::qWait(100);
    drainEvents();
    QVERIFY(!page->chatId());
    QTest::keyClicks(page->field(), u"c"_s);
    drainEvents();
    QCOMPARE(searchRequests().size(), 0);
}

void TestSharedMedia::screenshots()
{
    TestServer &server = m_env.account().server();
    QHash<QString, QString> ids{{u"alice"_s, m_env.account().uuid()}};
    for (const QString &name : {u"bob"_s, u"carol"_s, u"mei"_s}) {
        server.signIn(name);
        ids.insert(name, server.userId(name));
    }
    // Kept in a local variable, since prepareSearch() stores its own group in m_group. Both ids
    // are needed again in each theme.
    const QString gallery = server::seedSharedMediaGroup(server.backend(), ids);
    prepareSearch();
    const QString walkers = m_group;
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
        // Set again in each round, because the end of the round before left the id of the empty
        // list here.
        m_group = gallery;
        for (const QString &kind : {u"media"_s, u"file"_s, u"link"_s, u"voice"_s}) {
            MediaListPage *page = openList(kind);
            QVERIFY(TestServer::waitUntil([&] { return !page->isLoading(); }, kSharedMediaWait));
            // Real time in addition to isLoading(), which covers the list's reply but not what the
            // rows load afterwards.
            QTest::qWait(300);
            drainEvents();
            if (kind == u"voice"_s) {
                // Starts the second voice message, so that the picture shows a playing row beside
                // resting ones.
                page->tapRow(1);
            }
            QVERIFY(saveScreenshot(m_env.window(), u"shared_media_"_s + kind + suffix));
            if (kind == u"media"_s) {
                // The first item has to be a picture: the wait below looks for an image viewer and
                // would run out if a video came first.
                openProfileMediaViewer(page, page->items().at(0));
                QVERIFY(TestServer::waitUntil(
                    [&] {
                        auto *viewer = m_env.window().findChild<ProfileImageViewer *>();
                        return viewer && viewer->loadState() != ProfileImageViewer::LoadState::Loading;
                    },
                    kSharedMediaWait));
                // The clock moves when the test advances it, so a second is added for the viewer's
                // opening to finish before the picture is taken.
                m_env.account().clock().advance(1s);
                drainEvents();
                QVERIFY(saveScreenshot(m_env.window(), u"shared_media_picture_viewer"_s + suffix));
                ModalRoute::of(m_env.window().findChild<ProfileImageViewer *>())->close();
                // Gives the closing time to end before the next viewer opens.
                m_env.account().clock().advance(1s);
                drainEvents();
                const auto video =
                    std::find_if(page->items().begin(), page->items().end(),
                                 [](const wire::ChatMediaItem &item) { return item.type == 3; });
                // The demo data must contain a video; the iterator is dereferenced right after
                // this check.
                QVERIFY(video != page->items().end());
                openProfileMediaViewer(page, *video);
                m_video->last()->finishLoading(6000);
                // 2400 of 6000 ms puts the slider at 40 percent, so that both sides of it are
                // visible.
                m_video->last()->report(2400);
                m_env.account().clock().advance(1s);
                drainEvents();
                QVERIFY(saveScreenshot(m_env.window(), u"shared_media_video_viewer"_s + suffix));
            }
        }
        m_group = u"nothing-here"_s;
        // One empty reply for the list opened next. In the second theme the media requests for the
        // gallery reach the backend again.
        server->override("GET", kMedia, ServerReply::ok({{"list", Json::array()}, {"total", 0}}), 1);
        openList(u"link"_s);
        QTest::qWait(200);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"shared_media_empty"_s + suffix));
        auto *search =
            m_env.show(new SearchMessagesPage(walkers, u"Walkers"_s, ProfileVariant::Group), QSize(420, 640));
        // Set in one step and followed by the 300 ms pause of the group search. "ab" occurs in
        // three of the prepared texts.
        search->field()->setText(u"ab"_s);
        m_env.account().clock().advance(300ms);
        QVERIFY(TestServer::waitUntil([&] { return !search->isLoading(); }, kSharedMediaWait));
        QTest::qWait(100);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"search_messages_group"_s + suffix));
    }
    // The theme service is one shared instance that outlives the test's environment, so the light
    // theme is put back here.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestSharedMedia)
#include "tst_shared_media.moc"
