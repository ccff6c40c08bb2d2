/*
 * Tests the announcement page and its text helpers against a local test server. Each test gets a
 * fresh signed-in account and a channel owned by another user, posts announcements with chosen
 * times, opens the page in a window of its own and compares the page's entries and widgets.
 * Loading is awaited by polling a condition, while animations are driven by advancing the
 * account's clock, so the steps must keep that order: post, show, wait for the cards, then
 * advance. The format helpers are checked with a fixed date passed in and need no page.
 */
#include "support/screenshots.h"
#include "support/server/avatar_art.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_config.h>
#include <core/services/chat_image_cache_manager.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/utils/local_time.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <features/announcement/pages/official_announcement_page.h>
#include <features/announcement/utils/announcement_format.h>
#include <features/announcement/widgets/announcement_card.h>
#include <features/chat/providers/message_list_provider.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;
using Kind = nimbrel::OfficialAnnouncementPage::Entry::Kind;

namespace {

// The message type given to the backend; post picks kImage as soon as there is media.
constexpr qint64 kText = 1;
constexpr qint64 kImage = 2;

// One generous limit for all waits on the page, so a slow machine does not fail a test that would
// pass a moment later.
bool announcementPageWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// Counts days back from the application's own clock in the display zone, so that a post from 0
// days ago falls under the page's "Today".
QDateTime localAt(int daysAgo, QTime time)
{
    return QDateTime(toDisplayTime(nimbrel::clock().now()).date().addDays(-daysAgo), time, localZone());
}

// A window with an overlay for the sheets and toasts, the page filling it.
struct AnnouncementPageScreen {
    // The overlay host goes in before the page, and the window stays hidden: each test decides
    // when to show it, which is what starts the load.
    AnnouncementPageScreen(const QString &channelId, const QString &name, QSize size = QSize(440, 760))
    {
        window.resize(size);
        OverlayHost::install(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new OfficialAnnouncementPage(channelId, name, &window);
        column->addWidget(page);
    }
    QWidget window;
    // Owned by the window as its child; it is gone once the screen is destroyed.
    OfficialAnnouncementPage *page;
};

// Reduces the entries to their kinds, so the order of header, dividers, cards and footer can be
// compared in one step.
QList<Kind> kindsOf(const QList<OfficialAnnouncementPage::Entry> &entries)
{
    QList<Kind> kinds;
    for (const auto &entry : entries) {
        kinds.append(entry.kind);
    }
    return kinds;
}

// Only cards are asked for their item; dividers, header and footer are passed over. The ids keep
// the page's order.
QStringList cardIds(const QList<OfficialAnnouncementPage::Entry> &entries)
{
    QStringList ids;
    for (const auto &entry : entries) {
        if (entry.kind == Kind::Card) {
            ids.append(entry.item->id);
        }
    }
    return ids;
}

} // namespace

// The announcement page against the local server: what it lists and in what order, its texts, the
// top button, pictures, copying, and the channel's load when shown.
class TestAnnouncementPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init and cleanup around every test function and every data row, so no row sees
    // the messages of another.
    void init();
    void cleanup();
    void timeTexts_data();
    void timeTexts();
    void viewsFigure();
    void dayLabels_data();
    void dayLabels();
    void pictureAddresses_data();
    void pictureAddresses();
    void emptyChannel();
    void cardsOldestFirstWithDayDividers();
    void arrivalShowsAtTheBottom();
    void loadsWhenShownAndLetsGoWhenClosed();
    void cardsEnterOneAfterAnother();
    void olderCardsLoadBackAtTheTop();
    void topBarLeavesAndComesBack();
    void scrollToTopButton_data();
    void scrollToTopButton();
    void pictures_data();
    void pictures();
    void copy_data();
    void copy();
    void screenshots_data();
    void screenshots();

private:
    // A message of the channel from Erin at that time; its id.
    QString post(const QString &text, const QDateTime &at, const Json &media = {});
    QString picturePath();
    // Shows the page and waits until it lists `cards` cards.
    bool showAndLoad(AnnouncementPageScreen &screen, int cards);

    // Holds the server as well as the account, so it exists only between init and cleanup; the
    // _data functions run before init and cannot use it.
    std::unique_ptr<SignedInAccount> m_account;
    QString m_channel;
    QString m_erin;
};

// The language is fixed because several expected texts, such as "1 min ago" and "Yesterday", are
// written out in English.
void TestAnnouncementPage::initTestCase()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
}

void TestAnnouncementPage::init()
{
    // Put back for each test, because the dark row of screenshots would otherwise leave its theme
    // to whatever runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_account = std::make_unique<SignedInAccount>();
    QVERIFY(m_account->isReady());
    m_account->server().signIn(u"erin"_s);
    m_erin = m_account->server().userId(u"erin"_s);
    server::Backend::NewChat news;
    news.type = server::Backend::ChatType::Channel;
    news.name = u"Nimbrel News"_s;
    news.ownerId = m_erin;
    // The signed-in account is only a member and Erin is the owner, so the announcements come from
    // somebody else.
    news.memberIds = {m_account->uuid()};
    m_channel = m_account->server().backend().addChat(news);
}

void TestAnnouncementPage::cleanup()
{
    // Screens are local to the test functions, so their pages are already destroyed when the
    // account goes.
    m_account.reset();
}

// Stores a message with a chosen time directly in the backend. Without media it is a plain text;
// with media the type changes and the media object joins the text, which may be empty.
QString TestAnnouncementPage::post(const QString &text, const QDateTime &at, const Json &media)
{
    Json content = {{"text", text}};
    if (!media.is_null()) {
        content["media"] = media;
    }
    const auto added = m_account->server().backend().addMessage(
        m_channel, m_erin, media.is_null() ? kText : kImage, content, at);
    const Json *message = std::get_if<Json>(&added);
    // If the backend answers with something other than a message, the id comes back empty, and a
    // later comparison or card lookup fails.
    return message ? QString::fromStdString((*message)["msg_id"].get<std::string>()) : QString();
}

// Painted at 640 x 320, the same figures the tests put in the media's width and height, so the
// declared shape matches the file.
QString TestAnnouncementPage::picturePath()
{
    return m_account->server().backend().storeFile(u"image"_s, u"banner.png"_s,
                                                   server::paintLandscapePng(640, 320), "image/png");
}

// Waits for the exact number: a page that lists more cards than expected runs into the time limit
// just like one that lists fewer.
bool TestAnnouncementPage::showAndLoad(AnnouncementPageScreen &screen, int cards)
{
    screen.window.show();
    return announcementPageWaitUntil([&] { return cardIds(screen.page->entries()).size() == cards; });
}

void TestAnnouncementPage::timeTexts_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");

    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    // The seconds are subtracted from the fixed time, so a negative figure lies ahead of it: -90
    // is a minute and a half in the future.
    QTest::newRow("in the future") << qint64(-90) << nimbrel::tr(u"just_now"_s);
    QTest::newRow("59 s") << qint64(59) << nimbrel::tr(u"just_now"_s);
    // Units are cut off, not rounded: 90 s is one minute, and 59 min 59 s is still 59 minutes.
    QTest::newRow("90 s: one minute") << qint64(90) << u"1 min ago"_s;
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << u"59 min ago"_s;
    QTest::newRow("2 h") << qint64(2 * 3600 + 5) << nimbrel::tr(u"gc_hours_ago"_s, {{u"n", 2}});
    // 7 days less one hour is 6 days 23 hours, the last stretch counted in days here; it must read
    // 6 and not 7.
    QTest::newRow("6 days 23 h") << qint64(7 * 86400 - 3600) << nimbrel::tr(u"gc_days_ago"_s, {{u"n", 6}});
    QTest::newRow("8 days: the date") << qint64(8 * 86400) << now.addDays(-8).toString(u"MM/dd HH:mm"_s);
}

void TestAnnouncementPage::timeTexts()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // The present is passed in, so the result does not depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), localZone());
    QCOMPARE(announcementTimeText(now.addSecs(-secondsAgo), now), text);
}

void TestAnnouncementPage::viewsFigure()
{
    // Fixed by the id alone: the same figures in every run (a seeded hash would differ between runs).
    QCOMPARE(announcementViews(u"m1"_s), announcementViews(u"m1"_s));
    // Pinned figures: a change to the calculation would pass the comparison above, which only
    // repeats the same call, but not these two.
    QCOMPARE(announcementViews(u"a0c1b2"_s), 7324);
    QCOMPARE(announcementViews(QString()), 9579);
    // Many ids are tried because the range has to hold for whatever the calculation yields, both
    // ends included.
    for (int i = 0; i < 5000; ++i) {
        const int views = announcementViews(u"msg-%1"_s.arg(i));
        QVERIFY2(views >= 2000 && views <= 9999, qPrintable(QString::number(views)));
    }
    QCOMPARE(announcementViewsText(2000), u"2.0k"_s);
    // One decimal, rounded: 4.749 becomes 4.7, and 9.999 goes up to 10.0 although the figure
    // itself stays below ten thousand.
    QCOMPARE(announcementViewsText(4749), u"4.7k"_s);
    QCOMPARE(announcementViewsText(9999), u"10.0k"_s);
}

void TestAnnouncementPage::dayLabels_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("label");
    QTest::newRow("today") << QDate(2026, 3, 20) << u"Today"_s;
    QTest::newRow("yesterday") << QDate(2026, 3, 19) << u"Yesterday"_s;
    // This day and the one in the next row are 77 and 79 days back, so it is the change of year,
    // not the distance, that brings the year into the label.
    QTest::newRow("this year") << QDate(2026, 1, 2) << u"1/2"_s;
    QTest::newRow("last year") << QDate(2025, 12, 31)
                               << nimbrel::tr(u"gc_date_ymd"_s,
                                              {{u"year", 2025}, {u"month", 12}, {u"day", 31}});
}

void TestAnnouncementPage::dayLabels()
{
    QFETCH(QDate, day);
    QFETCH(QString, label);
    QCOMPARE(announcementDayLabel(day, QDate(2026, 3, 20)), label);
}

void TestAnnouncementPage::pictureAddresses_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("address"); // "" when it is never fetched

    QTest::newRow("https as it stands")
        << u"https://cdn.example.com/a.png?x=1"_s << u"https://cdn.example.com/a.png?x=1"_s;
    QTest::newRow("http as it stands")
        << u"http://cdn.example.com/a.png"_s << u"http://cdn.example.com/a.png"_s;
    QTest::newRow("server path on the API origin")
        << u"/uploads/image/a.png"_s << u"<origin>/uploads/image/a.png"_s;
    // From here on the rows expect no address at all: other schemes, an http address without a
    // host, and an empty reference.
    QTest::newRow("ftp") << u"ftp://files.example.com/a.png"_s << QString();
    QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("data") << u"data:image/png;base64,iVBORw0KGgo="_s << QString();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("http without a host") << u"http:///a.png"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAnnouncementPage::pictureAddresses()
{
    QFETCH(QString, reference);
    QFETCH(QString, address);
    // A missing result is folded into an empty string to match the table. The origin is filled in
    // here, at run time, in place of the marker in the expected text.
    QCOMPARE(announcementPictureAddress(reference).value_or(QString()),
             QString(address).replace(u"<origin>"_s, ApiConfig::apiOrigin()));
}

void TestAnnouncementPage::emptyChannel()
{
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    screen.window.show();
    // An empty list before the load would prove nothing, so the test first waits for the request
    // and then lets the answer settle.
    QVERIFY(announcementPageWaitUntil(
        [&] { return m_account->server().server().requestsTo("GET", u"/message/list"_s).size() > 0; }));
    m_account->settle();
    QCOMPARE(kindsOf(screen.page->entries()), (QList<Kind>{Kind::Header, Kind::Empty}));
    auto *emptyView = screen.page->findChild<QWidget *>(u"announcementEmptyView"_s);
    QVERIFY(emptyView);
    QVERIFY(emptyView->isVisible());
    // Visible alone is not enough: a view laid out with no height would still count as visible.
    QVERIFY(emptyView->height() > 0);
    QVERIFY(!screen.page->findChild<QWidget *>(u"announcementDivider"_s));
}

void TestAnnouncementPage::cardsOldestFirstWithDayDividers()
{
    // Two posts share a day and two stand alone, so four cards need three dividers; the times rise
    // in the order of posting.
    const QString first = post(u"two days ago, morning"_s, localAt(2, QTime(9, 0)));
    const QString second = post(u"two days ago, evening"_s, localAt(2, QTime(21, 0)));
    const QString third = post(u"yesterday"_s, localAt(1, QTime(8, 0)));
    const QString fourth = post(u"today"_s, localAt(0, QTime(8, 30)));
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 4));

    const QList<OfficialAnnouncementPage::Entry> &entries = screen.page->entries();
    QCOMPARE(kindsOf(entries),
             (QList<Kind>{Kind::Header, Kind::Divider, Kind::Card, Kind::Card, Kind::Divider, Kind::Card,
                          Kind::Divider, Kind::Card, Kind::Footer}));
    QCOMPARE(cardIds(entries), (QStringList{first, second, third, fourth}));
    const QDate today = toDisplayTime(nimbrel::clock().now()).date();
    // Indexes follow the list above: the dividers sit at 1, 4 and 6, each ahead of the first card
    // of its day.
    QCOMPARE(entries[1].label, announcementDayLabel(today.addDays(-2), today));
    QCOMPARE(entries[4].label, u"Yesterday"_s);
    QCOMPARE(entries[6].label, u"Today"_s);
    // Position counts cards only, from 0: the card at index 7 is the fourth one.
    QCOMPARE(entries[7].position, 3);
    // Each divider shows as a line of its own between the cards.
    const QList<QWidget *> dividers = screen.page->findChildren<QWidget *>(u"announcementDivider"_s);
    QCOMPARE(dividers.size(), 3);
    for (QWidget *divider : dividers) {
        QVERIFY(divider->isVisible());
        QVERIFY(divider->height() > 0);
    }
}

void TestAnnouncementPage::arrivalShowsAtTheBottom()
{
    post(u"yesterday"_s, localAt(1, QTime(8, 0)));
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 1));
    // The page must already be loaded and the account online, so that the next message comes in as
    // a live arrival and not as part of the first load.
    QVERIFY(
        announcementPageWaitUntil([&] { return m_account->server().backend().isOnline(m_account->uuid()); }));
    m_account->server().backend().sendMessage(m_channel, m_erin, kText, Json{{"text", "just in"}}, u"c-1"_s,
                                              Json());
    QVERIFY(announcementPageWaitUntil([&] { return cardIds(screen.page->entries()).size() == 2; }));
    const QList<OfficialAnnouncementPage::Entry> &entries = screen.page->entries();
    // The first card is from yesterday, so the new one brings its own "Today" divider along with
    // it.
    QCOMPARE(kindsOf(entries),
             (QList<Kind>{Kind::Header, Kind::Divider, Kind::Card, Kind::Divider, Kind::Card, Kind::Footer}));
    QCOMPARE(entries[4].item->content, u"just in"_s);
    QCOMPARE(entries[3].label, u"Today"_s);
}

void TestAnnouncementPage::loadsWhenShownAndLetsGoWhenClosed()
{
    post(u"hello"_s, localAt(0, QTime(8, 0)));
    auto screen = std::make_unique<AnnouncementPageScreen>(m_channel, u"Nimbrel News"_s);
    MessageListNotifier &list = m_account->container().read(messageListProvider(m_channel));
    // Gives a load started too early the time to show itself; without this the check below could
    // pass merely by being quick.
    m_account->settle();
    QVERIFY(!list.isActive());
    // Shown: the channel loads from the server, and what arrives is reported read.
    QVERIFY(showAndLoad(*screen, 1));
    QVERIFY(list.isActive());
    QVERIFY(!m_account->server().server().requestsTo("GET", u"/message/list"_s).isEmpty());
    // Destroys the window and the page with it, while the reference to the list is still used
    // below.
    screen.reset();
    // The holder stays a while after its last watcher; the page has stopped reading for it.
    QVERIFY(!list.isActive());
}

void TestAnnouncementPage::cardsEnterOneAfterAnother()
{
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        // One minute apart, from 6:00 to 6:29, so the order is fixed and ids[k] belongs to the
        // k-th card from the top.
        ids.append(post(u"announcement %1"_s.arg(i), localAt(0, QTime(6, i))));
    }
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 30));
    const auto card = [&](int k) {
        // Null while the list has not built that card, so far cards have to be scrolled to before
        // they are used.
        return screen.page->findChild<AnnouncementCard *>(u"announcementCard_"_s + ids[k]);
    };
    QVERIFY(card(0) && card(2));
    QCOMPARE(card(0)->entranceValue(), 0.0);
    // The first card is in after 300 ms; the third starts 60 ms after it.
    m_account->clock().advance(AnnouncementCard::kEntranceDuration);
    QCOMPARE(card(0)->entranceValue(), 1.0);
    QVERIFY(card(2)->entranceValue() < 1.0);
    // Delays grow by one step per card, so the third is complete two steps after the first.
    m_account->clock().advance(2 * OfficialAnnouncementPage::kEntranceStep);
    QCOMPARE(card(2)->entranceValue(), 1.0);
    // A card first met far down waits no longer than the tenth.
    screen.page->list()->verticalScrollBar()->setValue(screen.page->list()->verticalScrollBar()->maximum());
    QVERIFY(announcementPageWaitUntil([&] { return card(29) != nullptr; }));
    // The longest possible wait: the full entrance plus the greatest number of steps a card can be
    // held back. Without that cap, card 29 would need 29 steps.
    m_account->clock().advance(AnnouncementCard::kEntranceDuration +
                               OfficialAnnouncementPage::kMaxEntranceSteps *
                                   OfficialAnnouncementPage::kEntranceStep);
    QCOMPARE(card(29)->entranceValue(), 1.0);
    // A card seen before shows at once when it is built again.
    screen.page->list()->verticalScrollBar()->setValue(0);
    QVERIFY(announcementPageWaitUntil([&] { return card(0) != nullptr; }));
    QCOMPARE(card(0)->entranceValue(), 1.0);
}

void TestAnnouncementPage::olderCardsLoadBackAtTheTop()
{
    // 45 announcements: the first load shows the newest 30.
    for (int i = 0; i < 45; ++i) {
        // All on one day, so a single divider precedes the cards and the oldest stays at index 2.
        post(u"announcement %1"_s.arg(i), localAt(2, QTime(8, 0)).addSecs(60 * i));
    }
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 30));
    QScrollBar *bar = screen.page->list()->verticalScrollBar();
    // Down, then back up to the top: the older ones come.
    bar->setValue(OfficialAnnouncementPage::kLoadOlderDistance + 400);
    m_account->settle();
    // Moving down, away from the top, must not load anything.
    QCOMPARE(cardIds(screen.page->entries()).size(), 30);
    const QString shownCard = cardIds(screen.page->entries()).first();
    bar->setValue(0);
    QVERIFY(announcementPageWaitUntil([&] { return cardIds(screen.page->entries()).size() == 45; }));
    QCOMPARE(screen.page->entries()[2].item->content, u"announcement 0"_s);
    // The 15 older cards go in front (45 less 30), so the card that used to be first is now at
    // index 15: nothing is lost, doubled or reordered.
    QCOMPARE(cardIds(screen.page->entries()).at(15), shownCard);
}

void TestAnnouncementPage::topBarLeavesAndComesBack()
{
    for (int i = 0; i < 12; ++i) {
        post(u"announcement %1"_s.arg(i), localAt(0, QTime(6, i)));
    }
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 12));
    auto *bar = screen.page->findChild<QWidget *>(u"announcementTopBar"_s);
    QVERIFY(bar);
    QScrollBar *scroll = screen.page->list()->verticalScrollBar();
    // At 0 the bar is fully in view; at minus its own height it has slid out above the page.
    QCOMPARE(bar->y(), 0);
    scroll->setValue(400);
    // The slide is animated on the account's clock, so the position is final only after this
    // advance.
    m_account->clock().advance(300ms);
    QCOMPARE(bar->y(), -bar->height());
    // Any scroll back up brings it back in full.
    scroll->setValue(380);
    m_account->clock().advance(300ms);
    QCOMPARE(bar->y(), 0);
}

void TestAnnouncementPage::scrollToTopButton_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("shown");
    // The two rows sit on either side of the limit: at exactly 300 the button is still hidden, one
    // pixel further it shows.
    QTest::newRow("300: hidden") << 300 << false;
    QTest::newRow("301: shown") << 301 << true;
}

void TestAnnouncementPage::scrollToTopButton()
{
    QFETCH(int, offset);
    QFETCH(bool, shown);
    for (int i = 0; i < 12; ++i) {
        post(u"announcement %1"_s.arg(i), localAt(0, QTime(6, i)));
    }
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 12));
    QScrollBar *bar = screen.page->list()->verticalScrollBar();
    // A scroll bar cuts a value down to its maximum, so a list that is too short would never reach
    // the offset under test.
    QVERIFY(bar->maximum() > 400);
    auto *button = screen.page->findChild<QAbstractButton *>(u"announcementScrollToTop"_s);
    QVERIFY(button);
    bar->setValue(offset);
    QCOMPARE(screen.page->showsScrollToTop(), shown);
    // The page's answer and the button's real visibility are compared separately, so the two
    // cannot drift apart.
    QCOMPARE(button->isVisible(), shown);
    if (!shown) {
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    // The way back up is animated; the bar reaches 0 when this whole duration has passed.
    m_account->clock().advance(OfficialAnnouncementPage::kScrollToTopDuration);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!screen.page->showsScrollToTop());
    QVERIFY(!button->isVisible());
}

void TestAnnouncementPage::pictures_data()
{
    QTest::addColumn<QString>("text");
    // A marker is used because the server is created in init, after this table is built;
    // pictures() swaps it for a stored file.
    QTest::addColumn<QString>("url"); // "served": a picture of the local server
    QTest::addColumn<AnnouncementCard::Picture>("picture");
    QTest::addColumn<bool>("roundedTop");

    QTest::newRow("picture alone: rounded top")
        << QString() << u"served"_s << AnnouncementCard::Picture::Shown << true;
    QTest::newRow("text above the picture: square top")
        << u"Release notes"_s << u"served"_s << AnnouncementCard::Picture::Shown << false;
    // The text sits above the picture, so the top is square even though the picture fails.
    QTest::newRow("ftp: never fetched")
        << u"Old"_s << u"ftp://files.example.com/a.png"_s << AnnouncementCard::Picture::Failed << false;
    QTest::newRow("missing file: broken")
        << QString() << u"/uploads/image/missing.png"_s << AnnouncementCard::Picture::Failed << true;
}

void TestAnnouncementPage::pictures()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QFETCH(AnnouncementCard::Picture, picture);
    QFETCH(bool, roundedTop);

    const QString address = url == u"served"_s ? picturePath() : url;
    const QString id =
        post(text, localAt(0, QTime(8, 0)), Json{{"url", address}, {"width", 640}, {"height", 320}});
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 1));
    AnnouncementCard *card = nullptr;
    // The lambda assigns as well as tests: it keeps looking until the list has built the card, and
    // leaves the pointer in card.
    QVERIFY(announcementPageWaitUntil(
        [&] { return (card = screen.page->findChild<AnnouncementCard *>(u"announcementCard_"_s + id)); }));
    // Loading is the only passing state; the comparison after it is made on the final one.
    QVERIFY(announcementPageWaitUntil([&] { return card->picture() != AnnouncementCard::Picture::Loading; }));
    QCOMPARE(card->picture(), picture);
    QCOMPARE(card->showsText(), !text.isEmpty());
    QCOMPARE(card->roundsPictureTop(), roundedTop);
    // Failing is not enough for this row: the cache must also hold nothing under that address.
    if (url.startsWith(u"ftp"_s)) {
        QVERIFY(!ChatImageCacheManager::instance().getFileFromCache(url));
    }
    if (picture == AnnouncementCard::Picture::Shown) {
        // As tall as the picture's shape at the card's width, more than the loading box.
        QVERIFY(card->height() > 200);
    }
}

void TestAnnouncementPage::copy_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << u"Version 1.0\nis out"_s;
    // Copying a picture without text is expected to put an empty text on the clipboard.
    QTest::newRow("empty text of a picture") << QString();
}

void TestAnnouncementPage::copy()
{
    QFETCH(QString, text);
    // An empty text is posted with a picture, so that the announcement still has something to
    // show.
    const QString id = text.isEmpty() ? post(text, localAt(0, QTime(8, 0)),
                                             Json{{"url", picturePath()}, {"width", 640}, {"height", 320}})
                                      : post(text, localAt(0, QTime(8, 0)));
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 1));
    // Starts from other content, so that the row with the empty text can tell a real copy from a
    // clipboard that was empty anyway.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    AnnouncementCard *card = nullptr;
    QVERIFY(announcementPageWaitUntil(
        [&] { return (card = screen.page->findChild<AnnouncementCard *>(u"announcementCard_"_s + id)); }));
    // The desktop's long press: the context-menu click.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), card->mapToGlobal(QPoint(20, 20)));
    // Delivered directly to the card, so its handler has run by the time this returns.
    QApplication::sendEvent(card, &menu);
    QAbstractButton *copyRow = nullptr;
    // Searched from the window and not from the page, because the sheet opens in the window's
    // overlay.
    QVERIFY(announcementPageWaitUntil(
        [&] { return (copyRow = screen.window.findChild<QAbstractButton *>(u"announcementCopy"_s)); }));
    QVERIFY(screen.window.findChild<QAbstractButton *>(u"announcementForward"_s));
    QTest::mouseClick(copyRow, Qt::LeftButton);
    QVERIFY(announcementPageWaitUntil([&] {
        // Each poll also moves the clock on, so a copy that waits for a timed step, such as the
        // sheet closing, can still come about.
        m_account->clock().advance(50ms);
        return QGuiApplication::clipboard()->text() == text;
    }));
}

void TestAnnouncementPage::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestAnnouncementPage::screenshots()
{
    QFETCH(ThemeMode, mode);
    // Set before any window is built, so the pages are created in the theme being pictured.
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s;
    {
        // No channel was added under this id, so the page has nothing to list. The block destroys
        // this window before the next one opens.
        AnnouncementPageScreen empty(m_channel + u"-none"_s, u"Nimbrel News"_s);
        empty.window.show();
        m_account->settle();
        // Real time, unlike the clock's advances: it lets the event loop handle layout and
        // painting before the picture is taken.
        QTest::qWait(200);
        QVERIFY(test::saveScreenshot(empty.window, u"announcements_empty"_s + suffix));
    }
    // One announcement of each make-up: text alone, picture alone, and both together, on three
    // different days.
    post(u"Welcome to Nimbrel News! Release notes land here."_s, localAt(3, QTime(10, 0)));
    post(QString(), localAt(1, QTime(18, 0)), Json{{"url", picturePath()}, {"width", 640}, {"height", 320}});
    post(u"Version 1.0 is out: faster start-up and a new dark theme."_s, localAt(0, QTime(7, 45)),
         Json{{"url", picturePath()}, {"width", 640}, {"height", 320}});
    AnnouncementPageScreen screen(m_channel, u"Nimbrel News"_s);
    QVERIFY(showAndLoad(screen, 3));
    QVERIFY(announcementPageWaitUntil([&] {
        const QList<AnnouncementCard *> cards = screen.page->findChildren<AnnouncementCard *>();
        // Waits for the cards built at this moment to settle on shown or failed, so that the image
        // does not catch a loading box.
        return std::all_of(cards.cbegin(), cards.cend(), [](AnnouncementCard *c) {
            return c->picture() != AnnouncementCard::Picture::Loading;
        });
    }));
    m_account->clock().advance(1s); // the entrance
    QTest::qWait(100);
    QVERIFY(test::saveScreenshot(screen.window, u"announcements_top"_s + suffix));
    screen.page->list()->verticalScrollBar()->setValue(screen.page->list()->verticalScrollBar()->maximum());
    // Scrolling down may build cards that have not entered yet; a second covers their entrance
    // too.
    m_account->clock().advance(1s);
    QTest::qWait(100);
    QVERIFY(test::saveScreenshot(screen.window, u"announcements_bottom"_s + suffix));
}

// The class is declared in a source file and uses Q_OBJECT, so its moc file has to be included
// below, after the class.
NIMBREL_TEST_MAIN(TestAnnouncementPage)
#include "tst_announcement_page.moc"
