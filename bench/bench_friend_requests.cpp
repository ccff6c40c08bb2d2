// The friend requests screen with 1,000 requests (a mix of incoming and outgoing, pending, accepted
// and rejected, with messages of one or two lines), in a 400 x 800 side panel:
//
//   ReadReply     the server's list read into requests (the holder's part of a load)
//   FirstPaint    from making the screen to its first frame drawn, the requests already loaded
//   ScrollFrame   one frame while scrolling by a wheel step: the rows that come into sight are bound
//                 and the viewport drawn ("max_ms" is the slowest frame, "over_budget" the frames over
//                 8 ms)
//
// Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "screen_host.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/models/wire_reader.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/contacts/pages/friend_requests_page.h>
#include <features/contacts/providers/friend_request_provider.h>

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

constexpr int kRequests = 1000;
constexpr int kWidth = 400;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json requestEntry(int i)
{
    const bool outgoing = i % 3 == 0;
    return {{"id", 1000 + i},
            {"user_id", u"user-%1"_s.arg(i)},
            {"direction", outgoing ? "out" : "in"},
            {"user_num_id", 50000 + i},
            {"nickname", u"Person %1"_s.arg(i)},
            {"username", u"person%1"_s.arg(i)},
            {"avatar", ""},
            {"nickname_color", i % 5 == 0 ? Json("name:3") : Json()},
            {"message", i % 4 == 0 ? u"Hi, we met at the meet-up last week and talked about trails, maps and "
                                     u"the best places for coffee on the way back %1"_s.arg(i)
                                   : u"Hello from %1"_s.arg(i)},
            {"status", i % 7 == 0    ? 1
                       : i % 11 == 0 ? 2
                                     : 0},
            {"created_at", formatIsoTime(kNewest.addSecs(-600 * i))}};
}

const Json &replyList()
{
    static const Json list = [] {
        Json entries = Json::array();
        for (int i = 0; i < kRequests; ++i) {
            entries.push_back(requestEntry(i));
        }
        return entries;
    }();
    return list;
}

// A local server that lists the requests, and a container whose holder has loaded them.
struct World : bench::ServerWorld {
    World()
    {
        server.override("GET", u"/contact/requests"_s, server::ServerReply::ok({{"list", replyList()}}));
        QCoro::Task<> loading = container.read(friendRequestProvider).load();
        QCoro::waitFor(loading);
        loaded = container.read(friendRequestProvider).state().list.size() == kRequests;
    }

    bool loaded = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

// The side panel: a window with the screen filling it.
struct Panel : bench::ScreenHost<FriendRequestsPage> {
    Panel()
        : ScreenHost({kWidth, kHeight}, new FriendRequestsPage(Presentation::Embedded))
    {
    }
    FriendRequestsPage *const &page = screen;
};

void BM_ReadReply(benchmark::State &state)
{
    const Json &list = replyList();
    for (auto _ : state) {
        std::optional<QList<FriendRequestItem>> items = wire::readList<FriendRequestItem>(list);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ReadReply)->Unit(benchmark::kMillisecond);

void BM_FirstPaint(benchmark::State &state)
{
    if (!world().loaded) {
        state.SkipWithError("the requests were not loaded");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto panel = std::make_unique<Panel>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!panel->page->list()->rowWidget(1)) {
            state.SkipWithError("no row was drawn");
            break;
        }
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScrollFrame(benchmark::State &state)
{
    if (!world().loaded) {
        state.SkipWithError("the requests were not loaded");
        return;
    }
    Panel panel;
    LazyListView *list = panel.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kWheelStep;
        }
        QElapsedTimer timer;
        timer.start();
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
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1500);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
