/*
 * Runs the sticker panel, store, pack sheet and emoji-status picker against a local server with
 * demo packs, clicking real widgets and checking both what they show and what the server received.
 * The widgets and the tests share one MyStickersNotifier, read from the container that init()
 * creates, so a click in a widget can be checked in the notifier's state. Requests and layout
 * finish later, so most results are waited for, while checks made right after a call require that
 * call to have done its work at once. The language and theme are global and are set again before
 * each test.
 */
#include "support/fake_platform.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/server/sticker_routes.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/dialog_frame.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/stickers/pages/sticker_store_page.h>
#include <features/stickers/providers/sticker_provider.h>
#include <features/stickers/widgets/emoji_status_picker.h>
#include <features/stickers/widgets/sticker_grid_view.h>
#include <features/stickers/widgets/sticker_pack_sheet.h>
#include <features/stickers/widgets/sticker_panel.h>
#include <features/stickers/widgets/sticker_widgets.h>
#include <shared/widgets/sticker_cache.h>
#include <shared/widgets/sticker_view.h>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Ids of the demo packs. The first two start out installed for the signed-in user, the third is
// only in the store, so the install tests use it.
constexpr qint64 kStickerScreensShapes = 1;
constexpr qint64 kStickerScreensFaces = 2;
constexpr qint64 kStickerScreensParty = 3;

bool stickerScreensWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

// A window like the conversation screen's, with an overlay for the dialogs.
struct Screen {
    explicit Screen(QSize size = QSize(960, 720))
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        OverlayHost::install(&window);
    }
    QWidget window;
};

// The suffix keeps the light and dark rows from writing to the same picture name.
QString themed(const QString &name, ThemeMode mode)
{
    return name + (mode == ThemeMode::Dark ? u"_dark"_s : u"_light"_s);
}

} // namespace

// The sticker panel, store, pack sheet and emoji-status picker, offscreen against the local server.
class TestStickerScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void panelColumns_data();
    void panelColumns();
    void panelBuildsOnlyTheTilesInSight();
    void panelBarFollowsTheGridAndJumps();
    void panelWithoutPacksOffersTheStore();
    void choosingAStickerSendsItAndRecordsIt();
    void storeAddClickedTwiceInstallsOnce();
    void storeListsEachPackOnce();
    void packSheetAddsAndRemoves();
    void pickerTintsTheCurrentStatusInSevenColumns();
    void screenshots_data();
    void screenshots();

private:
    // Read from the container at each call; the reference must not be kept past cleanup(), which
    // destroys the container.
    MyStickersNotifier &stickers() { return m_container->read(myStickersProvider); }
    void loadPacks();

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
    // Declared after the server, so that it is destroyed before the server its client talks to.
    std::unique_ptr<ScopedContainer> m_container;
    QString m_alice;
};

// Signing in comes before seeding, because the packs are installed for the user's id, and the
// token reaches the client before any test sends a request.
void TestStickerScreens::init()
{
    // The tests compare button texts such as "Add 6 Stickers", so the language must be fixed.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
    // The theme service is a single instance for the process, and the dark row of screenshots()
    // would otherwise leave its theme to the next test.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_platform = std::make_unique<FakePlatform>();
    m_server = std::make_unique<TestServer>();
    const QString token = m_server->signIn(u"alice"_s);
    m_alice = m_server->userId(u"alice"_s);
    server::seedDemoStickerPacks(m_server->backend(), {m_alice});
    m_container = std::make_unique<ScopedContainer>();
    m_container->read(apiClientProvider).setToken(token);
}

void TestStickerScreens::cleanup()
{
    // The container goes first, while the server and platform its objects may use still exist.
    m_container.reset();
    m_server.reset();
    m_platform.reset();
    StickerCache::resetForTesting();
}

void TestStickerScreens::loadPacks()
{
    // Blocks until the coroutine has finished but keeps events running, which the network reply
    // needs.
    QCoro::waitFor(stickers().ensureLoaded());
    QCOMPARE(stickers().state().packs.size(), 2);
}

// A cell is the width less 8 on each side and 4 between columns, divided by the columns. For 400
// that is (400 - 16 - 16) / 5 = 73.6. The number of columns stays between these ends: 8 at 1000
// and 4 at 200, where cells shrink to 43.
void TestStickerScreens::panelColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("cell");
    QTest::newRow("400: 5 of 73.6") << 400 << 5 << 73.6;
    QTest::newRow("1000: 8") << 1000 << 8 << (1000 - 16 - 28) / 8.0;
    QTest::newRow("narrow: at least 4") << 200 << 4 << (200 - 16 - 12) / 4.0;
}

void TestStickerScreens::panelColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, cell);
    QCOMPARE(StickerPanel::columnsFor(width), columns);
    QCOMPARE(StickerPanel::cellSideFor(width), cell);

    loadPacks();
    StickerPanel panel([](const Sticker &) {});
    panel.resize(width, 400);
    panel.show();
    StickerGridView *grid = panel.grid();
    // The first tile appears only after the panel has been laid out, and the checks below need the
    // grid's real width.
    QVERIFY(stickerScreensWaitUntil([&] { return grid->itemWidget(0, 0); }));
    // The grid lays out for the width it has (less a scroll bar, when one shows).
    const int available = grid->viewport()->width();
    const double side = StickerPanel::cellSideFor(available);
    QCOMPARE(grid->cellWidth(0), side);
    auto *tile = static_cast<StickerTile *>(grid->itemWidget(0, 1));
    // The sticker is 4 smaller than its cell.
    QCOMPARE(tile->view()->config().size, side - 4);
    // The second tile starts after the margin, one cell and one gap, rounded down: with no scroll
    // bar at width 400 that is 8 + 73.6 + 4 = 85.6, so 85.
    QCOMPARE(tile->x(), int(std::floor(8 + side + 4)));
}

void TestStickerScreens::panelBuildsOnlyTheTilesInSight()
{
    loadPacks();
    StickerPanel panel([](const Sticker &) {});
    panel.resize(400, 200);
    panel.show();
    QVERIFY(stickerScreensWaitUntil([&] { return panel.grid()->builtItemCount() > 0; }));
    // 20 stickers in two packs; 156 rows of grid in sight show about two rows of five.
    QVERIFY(panel.grid()->builtItemCount() <= 15);
    panel.grid()->scrollTo(panel.grid()->maxScrollOffset());
    QVERIFY(!panel.grid()->itemWidget(0, 0)); // the first tiles left
    // Index 11 is the last sticker of the second pack, after the 8 of the first. There is no wait
    // between scrolling and checking, so scrollTo() itself must swap the tiles.
    QVERIFY(panel.grid()->itemWidget(1, 11));
}

void TestStickerScreens::panelBarFollowsTheGridAndJumps()
{
    // One recent sticker puts a "recent" section in front of the two packs, which makes three.
    QCoro::waitFor(
        stickers().addRecent(Sticker{900, kStickerScreensFaces, {}, {}, u"/uploads/stickers/2/x.png"_s, {}}));
    loadPacks();
    StickerPanel panel([](const Sticker &) {});
    panel.resize(400, 300);
    panel.show();
    // Laid out for its final width: the content is taller than the grid, so a scroll bar shows.
    QVERIFY(stickerScreensWaitUntil([&] {
        // Waiting for the offsets alone is not enough: once the scroll bar shows, the cells get
        // narrower and each offset changes.
        return panel.sectionOffsets().size() == 3 && panel.grid()->verticalScrollBar()->isVisible();
    }));
    QCOMPARE(panel.sections()[0].key, u"recent"_s);
    const QList<double> offsets = panel.sectionOffsets();
    const double side = panel.grid()->cellWidth(0);
    QCOMPARE(offsets[0], 2.0);
    // Each section is a header of 32 and its rows, with 4 between rows. With a cell of 73.6 the
    // second section would start at 2 + 32 + 73.6 = 107.6 and the third at 107.6 + 32 + 147.2 + 4
    // = 290.8.
    QCOMPARE(offsets[1], 2 + 32 + side);
    QCOMPARE(offsets[2], offsets[1] + 32 + 2 * side + 4); // 8 stickers: two rows

    // Scrolling the grid so that a header reaches the top highlights its item.
    panel.grid()->scrollTo(offsets[1] + 10);
    QCOMPARE(panel.activeSection(), 1);
    panel.grid()->scrollTo(offsets[1] - 2); // not yet
    QCOMPARE(panel.activeSection(), 0);

    // Clicking an item scrolls the grid to its section (or as far as it goes).
    QTest::mouseClick(panel.navItem(2), Qt::LeftButton);
    // The last section may be too short to reach the top, in which case the grid stops at its
    // largest offset.
    const double target = std::min(offsets[2], double(panel.grid()->maxScrollOffset()));
    // Scroll offsets are whole numbers while section offsets are not, hence the rounding.
    QVERIFY(stickerScreensWaitUntil([&] { return panel.grid()->scrollOffset() == qRound(target); }));
    // A section becomes active from 1 before its header's offset; this is why 2 before was not
    // enough above. If the grid stopped short of that, the section before it stays highlighted.
    QVERIFY(
        stickerScreensWaitUntil([&] { return panel.activeSection() == (offsets[2] - 1 <= target ? 2 : 1); }));
    QTest::mouseClick(panel.navItem(0), Qt::LeftButton);
    // The first section's header begins below the 2-high spacer.
    QVERIFY(stickerScreensWaitUntil(
        [&] { return panel.grid()->scrollOffset() == 2 && panel.activeSection() == 0; }));
}

void TestStickerScreens::panelWithoutPacksOffersTheStore()
{
    // Uninstalled on the server directly, before the client has loaded anything. loadPacks()
    // cannot be used here, as it expects two packs.
    m_server->backend().stickers().uninstall(m_alice, kStickerScreensShapes);
    m_server->backend().stickers().uninstall(m_alice, kStickerScreensFaces);
    Screen screen;
    auto *panel = new StickerPanel([](const Sticker &) {}, 8, &screen.window);
    panel->resize(400, 320);
    screen.window.show();
    // The empty state must rest on an answer from the server, so a finished load or refresh is
    // awaited before it is checked.
    QVERIFY(stickerScreensWaitUntil([&] { return stickers().state().loaded || stickers().lastRefreshMs(); }));
    QVERIFY(panel->showsEmptyState());
    auto *goStore = panel->findChild<QAbstractButton *>(u"goStoreButton"_s);
    QVERIFY(goStore && goStore->isVisible());
    QTest::mouseClick(goStore, Qt::LeftButton);
    // The store opens inside the same window, so it can be found among the window's children.
    QVERIFY(stickerScreensWaitUntil([&] { return screen.window.findChild<StickerStorePage *>(); }));
}

void TestStickerScreens::choosingAStickerSendsItAndRecordsIt()
{
    loadPacks();
    QList<qint64> sent;
    StickerPanel panel([&sent](const Sticker &s) { sent.append(s.id); });
    panel.resize(400, 300);
    panel.show();
    QVERIFY(stickerScreensWaitUntil([&] { return panel.grid()->itemWidget(0, 2); }));
    // Read before the click: recording the sticker inserts the "recent" section at index 0, and
    // then (0, 2) no longer names this tile.
    const qint64 id = static_cast<StickerTile *>(panel.grid()->itemWidget(0, 2))->sticker().id;
    QTest::mouseClick(panel.grid()->itemWidget(0, 2), Qt::LeftButton);
    // Checked without waiting, so the callback must run within the click. Recording and the new
    // section may come later and are waited for.
    QCOMPARE(sent, QList<qint64>{id});
    QVERIFY(stickerScreensWaitUntil([&] { return !stickers().state().recent.isEmpty(); }));
    QCOMPARE(stickers().state().recent.first().id, id);
    QVERIFY(stickerScreensWaitUntil([&] { return panel.sections().first().key == u"recent"_s; }));
}

void TestStickerScreens::storeAddClickedTwiceInstallsOnce()
{
    Screen screen;
    screen.window.show();
    loadPacks();
    ModalRoute *route = openStickerStore(&screen.window);
    QVERIFY(route);
    auto *store = screen.window.findChild<StickerStorePage *>();
    // The store lists all four packs, including the two already installed.
    QVERIFY(stickerScreensWaitUntil([&] { return store->packs().size() == 4 && !store->isLoading(); }));
    // The card's widgets are rebuilt when the list lays out again (a scroll bar shows): find it anew.
    const auto addButton = [store]() -> QAbstractButton * {
        QWidget *card = store->findChild<QWidget *>(u"packCard_3"_s);
        return card ? card->findChild<QAbstractButton *>(u"packAddButton"_s) : nullptr;
    };
    QVERIFY(stickerScreensWaitUntil([&] { return addButton(); }));
    QCOMPARE(addButton()->text(), u"Add"_s);
    // Three more presses follow the first, two of them from the double click, and all must be
    // ignored while the first is being handled or once the pack is installed.
    QTest::mouseClick(addButton(), Qt::LeftButton);
    QTest::mouseClick(addButton(), Qt::LeftButton);
    QTest::mouseDClick(addButton(), Qt::LeftButton);
    QVERIFY(stickerScreensWaitUntil([&] { return stickers().state().isInstalled(kStickerScreensParty); }));
    // The pack can count as installed before the store has finished with the request, so this is
    // awaited before the requests are counted.
    QVERIFY(stickerScreensWaitUntil([&] { return !store->isInstalling(kStickerScreensParty); }));
    QCOMPARE(m_server->server().requestsTo("POST", u"/sticker/packs/3/install"_s).size(), 1);
    QVERIFY(stickerScreensWaitUntil([&] { return addButton() && addButton()->text() == u"Added"_s; }));
    // A newly added pack goes to the front of the user's list.
    QCOMPARE(stickers().state().packs.first().id, kStickerScreensParty);
}

void TestStickerScreens::storeListsEachPackOnce()
{
    // A page that repeats a pack, and a second page listing one of the first page's again.
    const Json pack1 = *m_server->backend().stickers().packJson(1, m_alice, 5);
    const Json pack2 = *m_server->backend().stickers().packJson(2, m_alice, 5);
    // Replaces the server's answer for the store route. The handler holds both packs by reference,
    // so it may be called only while this test runs.
    m_server->server().override("GET", u"/sticker/store"_s, [&](const server::ServerRequest &request) {
        if (request.queryValue(u"page"_s) == u"1"_s) {
            return server::ServerReply::ok({{"list", {pack1, pack1}}, {"has_more", true}});
        }
        return server::ServerReply::ok({{"list", {pack2, pack1}}, {"has_more", false}});
    });
    StickerStorePage store;
    store.resize(520, 640);
    store.show();
    QVERIFY(stickerScreensWaitUntil([&] { return store.page() == 1 && !store.isLoading(); }));
    // The first page held two entries, both pack 1, and one remains.
    QCOMPARE(store.packs().size(), 1);
    QCoro::waitFor(store.loadMore());
    // The second page adds pack 2 and repeats pack 1, so the total is 2, not 3.
    QCOMPARE(store.packs().size(), 2);
    QVERIFY(!store.hasMore());
}

// Takes one sheet through the whole round of adding, removing and sending. The same button adds
// and removes, and its text follows whether the pack is installed.
void TestStickerScreens::packSheetAddsAndRemoves()
{
    Screen screen;
    screen.window.show();
    loadPacks();
    QList<qint64> sent;
    pushStickerPackSheet(&screen.window, kStickerScreensParty, std::nullopt,
                         [&sent](const Sticker &s) { sent.append(s.id); });
    auto *sheet = screen.window.findChild<StickerPackSheet *>();
    // The pack's stickers and the count in the button's text are known only after loading.
    QVERIFY(stickerScreensWaitUntil([&] { return !sheet->isLoading(); }));
    QCOMPARE(sheet->pack()->stickers.size(), 6);
    QCOMPARE(sheet->actionButton()->text(), u"Add 6 Stickers"_s);
    QCOMPARE(StickerPackSheet::columnsFor(480), 5);

    // Added from a sheet opened from the panel: it stays open to send from.
    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    // Both conditions are needed: the sheet must have finished its request and must show the new
    // state, or the next click could be ignored.
    QVERIFY(stickerScreensWaitUntil([&] { return !sheet->isBusy() && sheet->showsInstalled(); }));
    QCOMPARE(sheet->actionButton()->text(), u"Remove Sticker Pack"_s);
    QVERIFY(!ModalRoute::of(sheet)->isClosing());

    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    QVERIFY(stickerScreensWaitUntil([&] { return !sheet->isBusy() && !sheet->showsInstalled(); }));
    QCOMPARE(sheet->actionButton()->text(), u"Add 6 Stickers"_s);
    QVERIFY(!stickers().state().isInstalled(kStickerScreensParty));

    QVERIFY(stickerScreensWaitUntil([&] { return sheet->grid()->itemWidget(0, 0); }));
    // The pack has just been removed, yet its stickers can still be sent. Unlike adding, sending
    // closes the sheet.
    const qint64 first = static_cast<StickerTile *>(sheet->grid()->itemWidget(0, 0))->sticker().id;
    QTest::mouseClick(sheet->grid()->itemWidget(0, 0), Qt::LeftButton);
    QCOMPARE(sent, QList<qint64>{first});
    QVERIFY(ModalRoute::of(sheet)->isClosing());
}

void TestStickerScreens::pickerTintsTheCurrentStatusInSevenColumns()
{
    loadPacks();
    const Sticker chosen = stickers().state().packs[1].stickers[3];
    // Starts as some text, since the clear button reports an empty status; an empty start could
    // not show that the callback ran.
    QString picked = u"none"_s;
    EmojiStatusPicker picker([&picked](const QString &status) { picked = status; });
    picker.resize(480, 600);
    picker.show();
    // A status is identified by its sticker's url, not by its id.
    picker.setCurrentStatus(chosen.url);
    StickerGridView *list = picker.list();
    QVERIFY(stickerScreensWaitUntil([&] { return !picker.isLoading() && !picker.storePacks().isEmpty(); }));
    QCOMPARE(EmojiStatusPicker::columnsFor(480), 7);
    // Margins of 10 on each side and six gaps of 4 leave 436 of 480, so a cell is about 62.3 wide.
    QCOMPARE(EmojiStatusPicker::cellSideFor(480), (480 - 20 - 24) / 7.0);
    // The list lays out for the width it has (less a scroll bar, when one shows).
    const int available = list->viewport()->width();
    QCOMPARE(EmojiStatusPicker::columnsFor(available), 7);
    QCOMPARE(list->cellWidth(0), (available - 20 - 24) / 7.0);
    // The installed packs first, then the store's others (two of four are installed).
    QCOMPARE(picker.discoverPacks().size(), 2);

    // Tiles exist only near the part in sight, so the second pack must be scrolled to before its
    // tile can be found.
    list->scrollTo(list->blockOffsets()[1]);
    QVERIFY(
        stickerScreensWaitUntil([&] { return picker.findChild<StickerTile *>(u"s2_%1"_s.arg(chosen.id)); }));
    auto *tile = picker.findChild<StickerTile *>(u"s2_%1"_s.arg(chosen.id));
    // rgb() leaves the opacity out, so the tint may be a translucent form of the brand color.
    QCOMPARE(tile->selectedTint().rgb(), AppTheme::current().brand().rgb());
    // Sticker 0 shares the first row of seven with sticker 3, so its tile exists as well. A fully
    // transparent tint means that it is not marked.
    auto *other = picker.findChild<StickerTile *>(u"s2_%1"_s.arg(stickers().state().packs[1].stickers[0].id));
    QCOMPARE(other->selectedTint().alpha(), 0);

    QVERIFY(picker.clearButton()->isVisibleTo(&picker));
    QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
    QCOMPARE(picked, QString());
    // The test passes the new status in itself, as the picker's owner would; the clear button is
    // hidden when there is nothing to clear.
    picker.setCurrentStatus(QString());
    QVERIFY(!picker.clearButton()->isVisibleTo(&picker));
}

void TestStickerScreens::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestStickerScreens::screenshots()
{
    QFETCH(ThemeMode, mode);
    // Set before any widget is built, so the whole window is made in the row's theme.
    ThemeService::instance().setThemeMode(mode);
    QCoro::waitFor(
        stickers().addRecent(Sticker{900, kStickerScreensFaces, {}, {}, u"/uploads/stickers/2/x.png"_s, {}}));
    loadPacks();
    // These come from the installed packs, so they can be added only after loadPacks(). With the
    // one above they fill the panel's recent section with three stickers.
    QCoro::waitFor(stickers().addRecent(stickers().state().packs[0].stickers[2]));
    QCoro::waitFor(stickers().addRecent(stickers().state().packs[1].stickers[5]));

    Screen screen(QSize(960, 720));
    auto *column = new QVBoxLayout(&screen.window);
    column->addStretch();
    auto *panel = new StickerPanel([](const Sticker &) {}, 8, &screen.window);
    panel->setFixedSize(420, 330);
    column->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignBottom);
    screen.window.show();
    const auto settled = [] { QTest::qWait(1500); }; // downloads, parses and the first frames
    settled();
    QVERIFY(saveScreenshot(screen.window, themed(u"sticker_panel"_s, mode)));

    ModalRoute *store = openStickerStore(&screen.window);
    settled();
    QVERIFY(saveScreenshot(screen.window, themed(u"sticker_store"_s, mode)));
    // Each dialog is closed before the next opens, and the next settled() also gives it time to
    // leave the picture.
    store->close();

    pushStickerPackSheet(&screen.window, kStickerScreensShapes);
    settled();
    QVERIFY(saveScreenshot(screen.window, themed(u"sticker_pack_sheet"_s, mode)));
    ModalRoute::of(screen.window.findChild<StickerPackSheet *>())->close();

    auto *picker = new EmojiStatusPicker([](const QString &) {});
    picker->setFixedSize(480, 600);
    // A current status makes the picture include the tinted tile and the clear button.
    picker->setCurrentStatus(stickers().state().packs[1].stickers[1].url);
    pushDialog(&screen.window, picker);
    settled();
    QVERIFY(saveScreenshot(screen.window, themed(u"emoji_status_picker"_s, mode)));
}

NIMBREL_TEST_MAIN(TestStickerScreens)
#include "tst_sticker_screens.moc"
