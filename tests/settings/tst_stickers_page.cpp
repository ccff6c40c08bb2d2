/*
 * Shows a StickersPage in a test window, lets it talk to a local server, and checks its lists, its
 * preference writes and the requests it sends. A session is started and packs are seeded before
 * each test; the test then opens the page and, where packs matter, waits until both the store list
 * and the installed packs have arrived, since the two load separately. Seeds and overrides meant
 * for the first load have to be in place before the page is opened. Assertions draw on the page's
 * getters, the preference store, the sticker notifier and the server's record of requests.
 */
#include "profile_screens.h"
#include "support/screenshots.h"
#include "support/server/sticker_routes.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <features/settings/pages/stickers_page.h>
#include <features/settings/utils/settings_root_rules.h>
#include <features/settings/widgets/settings_confirm_dialog.h>
#include <features/stickers/providers/sticker_provider.h>
#include <shared/widgets/sticker_cache.h>

#include <QPushButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;

namespace {

// The limit handed to every wait that goes through waitUntil() below.
constexpr auto kStickersPageWait = std::chrono::milliseconds(5000);
constexpr qint64 kShapes = 1; // installed for alice
constexpr qint64 kParty = 3;  // in the store only
// Together with four other packs in the store this makes 36 entries: a full page of 30 and a
// second one of 6. With fewer than 27 seeded here everything would fit on one page and the paging
// test would lose its second request.
constexpr int kStorePacks = 32;

// Both keys come from the settings rules, so the tests look under the same names as those rules
// define.
const QString kRecentKey = QString::fromLatin1(StickerSettingsRules::kRecentEmojisKey);
const QString kSuggestionsKey = QString::fromLatin1(StickerSettingsRules::kSuggestionsKey);

bool waitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, kStickersPageWait);
}

// Keeps the order and any duplicates, so comparing the result with a literal list also catches a
// pack listed twice, and an index found in it is valid for the pack list too.
QList<qint64> idsOf(const QList<StickerPack> &packs)
{
    QList<qint64> ids;
    for (const StickerPack &pack : packs) {
        ids.append(pack.id);
    }
    return ids;
}

} // namespace

// The sticker and emoji settings against the local server: the recents and the switch in the
// preference store, the store's packs paged 30 at a time without the installed ones, adding and
// removing.
class TestStickersPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theDefaultsShowWithoutBeingWritten();
    void tappingTheFirstEmojiStillWritesBothKeys();
    void aLongStoredListShowsWholeUntilATap();
    void theStorePagesUntilHasMoreIsFalse();
    void anEmptyFirstPageLeavesTheSectionOut();
    void aPackOnTwoPagesIsListedOnce();
    void aSecondAddWhileInstallingDoesNothing();
    void aRemovedPackReturnsToTheStoreList();
    void screenshots();

private:
    StickersPage *openPage(Presentation presentation = Presentation::Embedded);
    // Two conditions are needed because visibleDiscover() leaves out installed packs and so
    // depends on both loads. Checking isLoading() alone would also pass before the first request
    // has begun, hence the page number. If the first wait fails, the second is skipped.
    bool firstPageLoaded(StickersPage *page)
    {
        return waitUntil([page] { return page->discoverPage() >= 1 && !page->isLoading(); }) &&
               waitUntil([this] { return stickers().state().loaded && !stickers().state().loading; });
    }
    // Looked up at each call instead of being kept in a member, because m_s is started and stopped
    // around each test.
    MyStickersNotifier &stickers() { return m_s.account->container().read(myStickersProvider); }
    int storeRequests() const { return m_s.count("GET", u"/sticker/store"_s); }

    ProfileScreens m_s;
};

// Qt Test calls this before each test function. The backend belongs to the running session, so
// m_s.start() has to succeed before anything can be seeded.
void TestStickersPage::init()
{
    QVERIFY(m_s.start());
    server::Backend &backend = m_s.account->server().backend();
    // The list names the users who have the demo packs installed: alice owns kShapes from the
    // start, while kParty stays in the store.
    server::seedDemoStickerPacks(backend, {m_s.account->server().userId(u"alice"_s)});
    server::seedStickerStorePacks(backend, kStorePacks);
}

void TestStickersPage::cleanup()
{
    m_s.stop();
    // The reset is a static call, so what the cache holds is not tied to m_s and would otherwise
    // carry over into the next test.
    StickerCache::resetForTesting();
}

StickersPage *TestStickersPage::openPage(Presentation presentation)
{
    return m_s.open(new StickersPage(presentation), QSize(480, 900));
}

void TestStickersPage::theDefaultsShowWithoutBeingWritten()
{
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    QCOMPARE(page->recentEmojis(), StickerSettingsRules::defaultRecentEmojis());
    // The third default is a heart followed by the variation selector U+FE0F, which asks for the
    // coloured emoji form. The literal catches a list in which only the bare U+2764 is left.
    QCOMPARE(page->recentEmojis().at(2), u"\u2764\uFE0F"_s);
    QVERIFY(page->suggestions());
    // Showing a default must not count as a choice by the user, so neither key may appear among
    // the written ones.
    QVERIFY(!m_s.platform->prefs().writtenKeys().contains(kRecentKey));
    QVERIFY(!m_s.platform->prefs().writtenKeys().contains(kSuggestionsKey));
}

// Moving the first emoji to the front leaves the list as it was, so the list alone cannot show
// that the tap was handled. The test therefore looks at the store, where both keys must turn up
// although neither value differs from its default.
void TestStickersPage::tappingTheFirstEmojiStillWritesBothKeys()
{
    StickersPage *page = openPage();
    const QStringList defaults = StickerSettingsRules::defaultRecentEmojis();
    page->tapEmoji(defaults.first());
    QCOMPARE(page->recentEmojis(), defaults);
    // The wait is for the suggestions key, the later of the two in the expected list; the
    // comparison after it then finds both and allows no third.
    QVERIFY(waitUntil([this] { return m_s.platform->prefs().writtenKeys().contains(kSuggestionsKey); }));
    QCOMPARE(m_s.platform->prefs().writtenKeys(), (QStringList{kRecentKey, kSuggestionsKey}));
    QCOMPARE(m_s.platform->prefs().value(kRecentKey).toStringList(), defaults);
    QCOMPARE(m_s.platform->prefs().value(kSuggestionsKey).toBool(), true);
}

void TestStickersPage::aLongStoredListShowsWholeUntilATap()
{
    // The conversation's emoji panel keeps 30; this page cuts to 20 only when it changes the list.
    QStringList stored;
    // Thirty distinct characters, U+2600 to U+261D, so that each position can be recognised after
    // the cut.
    for (int i = 0; i < 30; ++i) {
        stored.append(QString(QChar(0x2600 + i)));
    }
    m_s.platform->prefs().seed(kRecentKey, stored);
    m_s.platform->prefs().seed(kSuggestionsKey, false);
    StickersPage *page = openPage();
    QCOMPARE(page->recentEmojis(), stored);
    QVERIFY(!page->suggestions());
    // Index 25 lies beyond the cut. The tapped emoji moves to the front and the stored entries 0
    // to 18 follow, 1 + 19 = 20 in all; entries 19 to 24 and 26 to 29 drop out.
    page->tapEmoji(stored.at(25));
    QCOMPARE(page->recentEmojis().size(), StickerSettingsRules::kMaxRecentEmojis);
    QCOMPARE(page->recentEmojis().first(), stored.at(25));
    QCOMPARE(page->recentEmojis().mid(1), stored.mid(0, 19));
    QVERIFY(waitUntil([this] { return m_s.platform->prefs().writtenKeys().contains(kSuggestionsKey); }));
    QCOMPARE(m_s.platform->prefs().value(kRecentKey).toStringList(), page->recentEmojis());
    // The tap writes the switch as well, and it must write the stored false, not the default true.
    QCOMPARE(m_s.platform->prefs().value(kSuggestionsKey).toBool(), false);
}

void TestStickersPage::theStorePagesUntilHasMoreIsFalse()
{
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    QCOMPARE(page->discoverPacks().size(), StickerSettingsRules::kStorePageSize);
    QVERIFY(page->hasMore());
    // discoverPacks() holds what the server sent, installed packs included; visibleDiscover() is
    // the filtered view that the user sees.
    const QList<qint64> shown = idsOf(page->visibleDiscover());
    QVERIFY(!shown.contains(kShapes));
    QVERIFY(shown.contains(kParty));
    const auto request = m_s.account->server()->requestsTo("GET", u"/sticker/store"_s).first();
    QCOMPARE(request.queryValue(u"page_size"_s), u"30"_s);

    QCoro::waitFor(page->loadDiscover());
    QCOMPARE(page->discoverPage(), 2);
    // The second page is appended to the first: 30 + 6 = 36, which is the four other packs plus
    // the 32 seeded ones.
    QCOMPARE(page->discoverPacks().size(), 4 + kStorePacks);
    QVERIFY(!page->hasMore());
    // With hasMore() false this call has to return without asking the server, so the request count
    // stays at 2.
    QCoro::waitFor(page->loadDiscover());
    QCOMPARE(storeRequests(), 2);
}

void TestStickersPage::anEmptyFirstPageLeavesTheSectionOut()
{
    m_s.account->server()->override("GET", u"/sticker/store"_s,
                                    server::ServerReply::ok({{"list", Json::array()}, {"has_more", false}}));
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    QVERIFY(!page->hasMore());
    QVERIFY(!page->showsDiscover());
}

void TestStickersPage::aPackOnTwoPagesIsListedOnce()
{
    const QString alice = m_s.account->server().userId(u"alice"_s);
    const Json party = *m_s.account->server().backend().stickers().packJson(kParty, alice, 5);
    const Json big = *m_s.account->server().backend().stickers().packJson(4, alice, 5);
    // The handler copies what it captures, so it does not depend on this function's locals while
    // it stays installed on the server.
    m_s.account->server()->override("GET", u"/sticker/store"_s, [=](const server::ServerRequest &request) {
        if (request.queryValue(u"page"_s) == u"1"_s) {
            return server::ServerReply::ok({{"list", {party, party}}, {"has_more", true}});
        }
        return server::ServerReply::ok({{"list", {big, party}}, {"has_more", false}});
    });
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    // Page 1 names the same pack twice, so duplicates within a single page have to be dropped as
    // well.
    QCOMPARE(idsOf(page->discoverPacks()), (QList<qint64>{kParty}));
    QCoro::waitFor(page->loadDiscover());
    // Page 2 brings 4 and then 3 again. The known 3 keeps its place at the front and only 4 is
    // appended.
    QCOMPARE(idsOf(page->discoverPacks()), (QList<qint64>{kParty, 4}));
}

void TestStickersPage::aSecondAddWhileInstallingDoesNothing()
{
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    const QString path = u"/sticker/packs/%1/install"_s.arg(kParty);
    // A reply that hangs keeps the first install under way for as long as the test needs it.
    m_s.account->server()->override("POST", path, server::ServerReply::hang());
    const StickerPack party = page->visibleDiscover().at(idsOf(page->visibleDiscover()).indexOf(kParty));
    spawn(u"test", page->install(party));
    // Checked straight after spawn() with no wait: install() has to mark the pack before it first
    // suspends, or a quick second tap would get through.
    QVERIFY(page->isInstalling(kParty));
    spawn(u"test", page->install(party));
    QVERIFY(m_s.account->server().waitForRequests("POST", path, 1));
    // The wait above ends with the first request; this pause gives a wrongly sent second one time
    // to arrive before the count.
    QTest::qWait(50);
    QCOMPARE(m_s.count("POST", path), 1);
    m_s.account->server()->clearOverrides();
    m_s.account->server()->releaseHanging();
    // spawn() gives nothing to wait on here, so the cleared flag is the sign that the first
    // install has ended.
    QVERIFY(waitUntil([&] { return !page->isInstalling(kParty); }));
}

void TestStickersPage::aRemovedPackReturnsToTheStoreList()
{
    StickersPage *page = openPage();
    QVERIFY(firstPageLoaded(page));
    // The pack is already in the fetched list and merely filtered out, which is why it can
    // reappear after the removal without the test loading the store again.
    QVERIFY(idsOf(page->discoverPacks()).contains(kShapes));
    QVERIFY(!idsOf(page->visibleDiscover()).contains(kShapes));
    const StickerPack shapes = stickers().state().packs.at(idsOf(stickers().state().packs).indexOf(kShapes));
    // confirmRemove() waits for the dialog's answer, so it is spawned; waiting for it here would
    // keep the test from reaching the click.
    spawn(u"test", page->confirmRemove(shapes));
    QPushButton *confirm = nullptr;
    QVERIFY(
        waitUntil([&] { return (confirm = m_s.window->findChild<QPushButton *>(u"removePackConfirm"_s)); }));
    confirm->click();
    QVERIFY(waitUntil([&] { return !stickers().state().isInstalled(kShapes); }));
    QVERIFY(idsOf(page->visibleDiscover()).contains(kShapes));
}

void TestStickersPage::screenshots()
{
    StickersPage *page = openPage(Presentation::Standalone);
    QVERIFY(firstPageLoaded(page));
    QTest::qWait(100);
    QVERIFY(saveScreenshot(*m_s.window, u"settings_stickers_light"_s));
    ThemeService::instance().setThemeMode(ThemeMode::Dark);
    QTest::qWait(100);
    QVERIFY(saveScreenshot(*m_s.window, u"settings_stickers_dark"_s));
    // The theme service is one shared instance, so the light mode is put back for whatever runs
    // next in this process.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestStickersPage)
#include "tst_stickers_page.moc"
