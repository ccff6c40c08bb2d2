// The devices page with 500 sessions of the account, in a 460 x 800 side panel:
//
//   ReadReply     the server's list read into sessions
//   FirstFrame    from making the page to its first frame drawn with the sessions in sight bound,
//                 the list fetched from the local server on the way (budget 50 ms)
//   ScrollFrame   one frame while scrolling by a wheel step ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//
// Budgets are checked by the reader; the program only measures.

#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/settings/models/device_info.h>
#include <features/settings/pages/devices_page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

// A fixed server reply goes either straight into the parser or through a local server into a real
// page. The two drawing benchmarks share one server that lives as long as the process, and each
// makes its own panel and must wait for the list before it looks at rows. They report their own
// clock readings, so set-up and teardown between frames stay out of the results.
constexpr int kSessions = 500;
constexpr int kWidth = 460;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
// A fixed time keeps the reply and its parsing the same from run to run.
const QDateTime kNow(QDate(2026, 3, 17), QTime(12, 0), Qt::UTC);

const Json &replyData()
{
    static const Json data = [] {
        const char *types[] = {"ios", "android", "web", "desktop", "macos"};
        Json list = Json::array();
        for (int i = 0; i < kSessions; ++i) {
            list.push_back({{"id", i + 1},
                            {"device_id", u"device-%1"_s.arg(i)},
                            {"device_type", types[i % 5]},
                            {"device_name", i % 4 == 0 ? Json("") : Json(u"Device number %1"_s.arg(i))},
                            {"ip", i % 3 == 0 ? Json("") : Json(u"10.0.%1.%2"_s.arg(i / 250).arg(i % 250))},
                            {"is_current", i == 0},
                            {"location", ""},
                            {"last_active", formatIsoTime(kNow.addSecs(-97 * i * 60))},
                            {"created_at", formatIsoTime(kNow.addDays(-30))}});
        }
        return Json{{"devices", list}};
    }();
    return data;
}

struct World : bench::ServerWorld {
    World() { server.override("GET", u"/user/devices"_s, server::ServerReply::ok(replyData())); }
};

World &world()
{
    // Never deleted, so its destructor can't run during static destruction, when the QApplication
    // local to main() is already gone.
    static World *w = new World();
    return *w;
}

struct Panel {
    Panel()
    {
        window.resize(kWidth, kHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DevicesPage(Presentation::Embedded);
        // The layout makes the page a child of the window, which deletes it; the pointer held here
        // doesn't own it.
        layout->addWidget(page);
        window.show();
    }

    // Until the page has its sessions; false when they did not come.
    bool waitForList()
    {
        QElapsedTimer limit;
        limit.start();
        // The reply arrives through the event loop, so events are pumped in turns of up to 5 ms,
        // for 5 seconds at most.
        while (page->devices().size() != kSessions && limit.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Delivers what the new rows have posted, such as layout requests, so that the synchronous
        // repaint draws the settled page.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        return page->devices().size() == kSessions;
    }

    QWidget window;
    DevicesPage *page = nullptr;
};

void BM_ReadReply(benchmark::State &state)
{
    for (auto _ : state) {
        std::optional<QList<DeviceInfo>> devices = devicesFromData(replyData(), kNow);
        benchmark::DoNotOptimize(devices);
    }
}
BENCHMARK(BM_ReadReply)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State &state)
{
    // Makes the server before the clock starts, so its start-up isn't counted in the first
    // iteration.
    world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto panel = std::make_unique<Panel>();
        const bool listed = panel->waitForList();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // A filled model isn't enough: row 5 must have a widget, or the time would be for a frame
        // without its rows.
        if (!listed || !panel->page->list()->rowWidget(5)) {
            state.SkipWithError("the sessions were not shown");
            break;
        }
        panel.reset();
        // No event loop runs between iterations to carry out deleteLater(), so leftovers would
        // pile up into the next measurement.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    Panel panel;
    if (!panel.waitForList()) {
        state.SkipWithError("the sessions were not shown");
        return;
    }
    LazyListView *list = panel.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        // Turns round at either end so that each frame really moves: at 240 of 300, 360 is too
        // far, so the next position is 120.
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kWheelStep;
        }
        QElapsedTimer timer;
        timer.start();
        // Setting the value signals the list at once, and repaint() draws without waiting for the
        // event loop, so both costs fall inside the timer.
        bar->setValue(next);
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
