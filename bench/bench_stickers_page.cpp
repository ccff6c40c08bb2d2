// The sticker and emoji settings with 300 installed packs and 300 store packs (ten store pages of
// 30), in a 460 x 800 side panel:
//
//   FirstFrame    from making the page to its first frame drawn with the installed packs and the
//                 first store page listed, both fetched from the local server (budget 50 ms)
//   ScrollFrame   one frame while scrolling the whole list (all 600 packs) by a wheel step
//                 ("max_ms" is the slowest frame, "over_budget" the frames over 8 ms; budget 8 ms)
//
// Every cover is the same small picture served by the local server, so the covers are drawn, not
// left broken. Budgets are checked by the reader; the program only measures.

#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/settings/pages/stickers_page.h>
#include <features/stickers/providers/sticker_provider.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kInstalled = 300;
constexpr int kStore = 300;
// 300 store packs at 30 a page make ten pages, numbered from 1.
constexpr int kStorePageSize = 30;
constexpr int kWidth = 460;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
// Kept in seconds because it is compared with the manual iteration time, which is in seconds too.
constexpr double kFrameBudget = 0.008; // seconds
constexpr auto kCoverPath = u"/uploads/bench/cover.png";

// Sticker ids are the pack's id times 100 plus the index, so pack 7 has 700 to 703; they stay
// unique below 100 stickers a pack. Every third pack has an empty description, so the list holds
// rows both with and without one.
Json packJson(qint64 id, bool installed, int stickers)
{
    Json list = Json::array();
    for (int i = 0; i < stickers; ++i) {
        list.push_back({{"id", id * 100 + i},
                        {"pack_id", id},
                        {"name", "s"},
                        {"emoji", "🙂"},
                        {"url", QString::fromUtf16(kCoverPath)},
                        {"format", "png"},
                        {"width", 128},
                        {"height", 128}});
    }
    return {{"id", id},
            {"name", u"Pack number %1 with a name that may be long"_s.arg(id)},
            {"description", id % 3 == 0 ? Json("") : Json(u"A description of pack %1"_s.arg(id))},
            {"cover", QString::fromUtf16(kCoverPath)},
            {"sticker_count", 8},
            {"install_count", id},
            {"installed", installed},
            {"stickers", list}};
}

// Draws a filled circle on a transparent ground, so painting a cover involves alpha as well. The
// painter is ended before the image is saved, which completes the drawing first.
QByteArray coverPng()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xff, 0xc1, 0x07));
    p.drawEllipse(QRectF(8, 8, 112, 112));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Replaces three answers of the local server. Installed packs have ids 1 to 300 and store packs
// 1000 to 1299, so the two lists never share an id.
struct World : bench::ServerWorld {
    World()
    {
        Json mine = Json::array();
        for (int i = 0; i < kInstalled; ++i) {
            mine.push_back(packJson(i + 1, true, 4));
        }
        // This reply is built once and holds all installed packs; the store's reply is built anew
        // for each request, from its page number.
        server.override("GET", u"/sticker/mine"_s, server::ServerReply::ok(mine));
        server.override("GET", u"/sticker/store"_s, [](const server::ServerRequest &request) {
            const int page = request.queryValue(u"page"_s).toInt();
            Json list = Json::array();
            // Page 1 covers indexes 0 to 29 and page 10 covers 270 to 299. For page 10, has_more
            // is 300 < 300, hence false, which ends the loading loop in BM_ScrollFrame.
            for (int i = (page - 1) * kStorePageSize; i < std::min(kStore, page * kStorePageSize); ++i) {
                list.push_back(packJson(1000 + i, false, 0));
            }
            return server::ServerReply::ok({{"list", list}, {"has_more", page * kStorePageSize < kStore}});
        });
        server.override("GET", QString::fromUtf16(kCoverPath),
                        server::ServerReply::raw(200, coverPng(), "image/png"));
    }
};

// Made on the first call and never deleted, so its destructor cannot run after main() has
// destroyed the QApplication. Each benchmark calls it first, so the answers are in place before a
// page asks for them.
World &world()
{
    static World *w = new World();
    return *w;
}

struct Panel {
    Panel()
    {
        window.resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new StickersPage(Presentation::Embedded);
        layout->addWidget(page);
        window.show();
    }

    // Turns the event loop until the condition holds or 10 s have passed, then draws the window.
    // The condition is tested again after the drawing, and that is the result. A condition that is
    // never true makes this a plain wait of 10 s.
    bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer limit;
        limit.start();
        while (!condition() && limit.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::sendPostedEvents();
        window.repaint();
        return condition();
    }

    bool firstPageShown()
    {
        // All three are needed: the installed packs and the store page come from separate
        // requests, and either may be answered first.
        return waitFor([this] {
            const MyStickersState &state = providerContainer().read(myStickersProvider).state();
            return state.packs.size() == kInstalled && page->discoverPage() == 1 && !page->isLoading();
        });
    }

    QWidget window;
    // Owned by the window through its layout, so it is not deleted here.
    StickersPage *page = nullptr;
};

// The time runs from before the panel is made to the end of the repaint in waitFor(), fetching
// included. Resetting the provider and taking the panel down fall outside it.
void BM_FirstFrame(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        // Each page starts from a holder that has loaded nothing yet.
        providerContainer().read(myStickersProvider).reset();
        QElapsedTimer timer;
        timer.start();
        auto panel = std::make_unique<Panel>();
        const bool shown = panel->firstPageShown();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!shown) {
            state.SkipWithError("the packs were not shown");
            break;
        }
        panel.reset();
        // Qt holds deleteLater() objects back until control returns to an outer event loop, and
        // there is none here. Delivering the deletions now keeps remains of one panel from piling
        // up or being charged to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    Panel panel;
    if (!panel.firstPageShown()) {
        state.SkipWithError("the packs were not shown");
        return;
    }
    // Loads the remaining nine pages one after another. QCoro::waitFor() runs an event loop until
    // the task ends, so hasMore() is up to date at each test.
    while (panel.page->hasMore()) {
        QCoro::Task<> loading = panel.page->loadDiscover();
        QCoro::waitFor(loading);
    }
    if (panel.page->discoverPacks().size() != kStore) {
        state.SkipWithError("the store was not listed whole");
        return;
    }
    // Let the covers arrive before measuring.
    panel.waitFor([] { return false; });
    LazyListView *list = panel.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        // Turns round at either end, so that every iteration really scrolls. With a maximum of
        // 1000 and the bar at 960, the step to 1080 is refused and the next position is 840.
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kWheelStep;
        }
        QElapsedTimer timer;
        timer.start();
        bar->setValue(next);
        // Painting right away puts the cost of this step into this frame; a queued update could be
        // merged with later ones.
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        // Counted per frame because the reported mean can hide a few slow ones.
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
        // Runs after the time is taken, so events raised by the scrolling are handled between
        // frames and not charged to one.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The benchmarks create widgets, so they have to run while app is alive.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
