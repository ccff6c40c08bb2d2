// A channel's subscriber list with 10,000 subscribers loaded, in a 420 x 800 side panel:
//
//   FirstFrame    from making the page, with its 10,000 subscribers in, to its first frame drawn
//   ScrollFrame   one frame while scrolling the list by a wheel step ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//
// Budgets (50 ms, 8 ms) are checked by the reader; the program only measures.

#include "bench_main.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/platform/app_directories.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <core/widgets/overlay_host.h>
#include <features/profiles/pages/subscriber_list_page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kSubscribers = 10000;
constexpr int kWidth = 420;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QString kChannel = u"channel-bench"_s;

// Builds members that vary in a fixed pattern. Every ninth has no username, the first has role 3
// and each later multiple of 97 has role 2. Entry 194 is "Cleo 194" with username listener194 and
// role 2, as 194 = 2 x 97.
Json subscribers()
{
    static const char *const given[] = {"Aiko", "Bruno", "Cleo", "Dario", "Esme", "Felix", "Greta", "Hugo"};
    Json list = Json::array();
    for (int i = 0; i < kSubscribers; ++i) {
        list.push_back({{"user_id", u"u-%1"_s.arg(i)},
                        {"username", i % 9 == 0 ? u""_s : u"listener%1"_s.arg(i)},
                        {"nickname", u"%1 %2"_s.arg(QString::fromLatin1(given[i % 8])).arg(i)},
                        {"avatar", ""},
                        {"role", i == 0 ? 3 : (i % 97 == 0 ? 2 : 1)}});
    }
    return list;
}

struct World : bench::ServerWorld {
    World()
    {
        // Members are constructed before the constructor's body runs, so folders already has its
        // path although it is declared below.
        platform.setDirectories(AppDirectories::under(folders.path()));
        const Json all = subscribers();
        // One reply carries all 10,000 members and says there are no more, so the list is complete
        // after a single answer.
        server.override(
            "GET", u"/chat/:id/members"_s,
            server::ServerReply::ok({{"list", all}, {"total", kSubscribers}, {"has_more", false}}));
    }

    QTemporaryDir folders;
};

// Shared by both benchmarks, so the large reply is built only once. It is never deleted and so
// outlives every panel.
World &world()
{
    static World *w = new World();
    return *w;
}

// The window owns the page through its layout, so destroying a Panel takes the page with it.
struct Panel {
    Panel()
    {
        window.resize(kWidth, kHeight);
        OverlayHost::install(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SubscriberListPage(kChannel);
        layout->addWidget(page);
        window.show();
        QCoreApplication::sendPostedEvents();
    }
    QWidget window;
    SubscriberListPage *page = nullptr;
};

// Waits for the subscribers without counting the wait.
std::unique_ptr<Panel> loadedPanel()
{
    auto panel = std::make_unique<Panel>();
    QElapsedTimer waited;
    waited.start();
    // Gives up after 20 s and returns the panel as it then is, so the result may hold fewer
    // members than asked for.
    while (waited.elapsed() < 20000 && panel->page->members().members.size() < kSubscribers) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return panel;
}

// Reports the repaint of an already loaded panel. Manual time is what counts here, so loading and
// taking down add nothing to the figure.
void BM_FirstFrame(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        // Keeps the loading out of the benchmark's own clocks too, which run beside the manual
        // time.
        state.PauseTiming();
        auto panel = loadedPanel();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        panel->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (panel->page->members().members.size() != kSubscribers) {
            state.SkipWithError("the subscribers were not loaded");
            break;
        }
        panel.reset();
        // Deletes what was left to deleteLater() now, as no outer event loop is running that would
        // do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    // Draws the list once beforehand, so the first timed frame is a scroll step and not the
    // initial drawing.
    panel->window.repaint();
    LazyListView *list = panel->page->list();
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        // Reverses at either end instead of stopping there, where setValue() would change nothing
        // and the frame would look too cheap.
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kWheelStep;
        }
        QElapsedTimer timer;
        timer.start();
        bar->setValue(next);
        // Layout and update work queued by the scrolling is delivered inside the timed stretch, so
        // it counts towards the frame that caused it.
        QCoreApplication::sendPostedEvents();
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        // Only frames above the budget count; one of exactly 8 ms is within it.
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["over_budget"] = over;
}
// 2000 steps of 120 make up to 240,000 units of scrolling, with a turn at each end reached.
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
