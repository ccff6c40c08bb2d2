// The conversation list screen with 2,000 conversations, in a 340 x 800 list column:
//
//   FirstPaint    from making the screen to its first frame drawn, the rows' state already loaded
//                 (budget 50 ms)
//   ScrollFrame   one frame while scrolling: the list moves by a wheel step, binds the rows that come
//                 into sight and draws the viewport (budget 8 ms for every frame; "max_ms" is the
//                 slowest frame of the run, "over_budget" how many frames took longer than 8 ms).
//                 The next page that a frame near the end asks for starts after that frame.
//
// Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "screen_host.h"
#include "server_world.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat_list/pages/chat_page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 2000;
constexpr int kPinnedEvery = 50;
constexpr int kWidth = 340;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json replyEntry(int i)
{
    return {{"chat_id", u"chat-%1"_s.arg(i)},
            {"target_uuid", i % 3 == 0 ? Json(u"user-%1"_s.arg(i)) : Json()},
            {"last_msg_text",
             u"Sender %1: the last line of conversation %2, as the list previews it"_s.arg(i % 97).arg(i)},
            {"last_msg_time", formatIsoTime(kNewest.addSecs(-37 * i))},
            {"last_msg_type", 1 + i % 13},
            {"last_msg_sender", u"Sender %1"_s.arg(i % 97)},
            {"unread_count", i % 7 == 0 ? 120 : i % 7},
            {"is_pinned", i % kPinnedEvery == 0},
            {"is_muted", i % 11 == 0},
            {"name", u"Conversation %1"_s.arg(i)},
            {"type", 1 + i % 3},
            {"member_count", i % 3 == 0 ? 2 : 40},
            {"emoji_avatar", i % 13 == 0 ? Json("🚀") : Json()},
            {"nickname_color", i % 5 == 0 ? Json("name:3") : Json()}};
}

bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A local server that answers the 2,000 rows, and a container whose list holds them.
struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int i = 0; i < kRows; ++i) {
            list.push_back(replyEntry(i));
        }
        server.override("GET", u"/chat/list"_s, server::ServerReply::ok({{"list", list}}));
        QCoro::Task<> loading = container.read(chatListProvider).refresh();
        QCoro::waitFor(loading);
        loaded = container.read(chatListProvider).state().allChats().size() == kRows;
    }

    bool loaded = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

// The list column: a window with the screen filling it.
struct Column : bench::ScreenHost<ChatPage> {
    Column()
        : ScreenHost({kWidth, kHeight}, new ChatPage(Presentation::Embedded))
    {
    }
    ChatPage *const &page = screen;
};

void BM_FirstPaint(benchmark::State &state)
{
    World &w = world();
    if (!w.loaded) {
        state.SkipWithError("the list was not loaded");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto column = std::make_unique<Column>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!column->page->list()->rowWidget(1)) {
            state.SkipWithError("no row was drawn");
            break;
        }
        column.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScrollFrame(benchmark::State &state)
{
    World &w = world();
    if (!w.loaded) {
        state.SkipWithError("the list was not loaded");
        return;
    }
    Column column;
    LazyListView *list = column.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    spinUntil([&] { return bar->maximum() > kRows * 60; });
    double slowest = 0;
    int over = 0;
    int frame = 0;
    int slowestFrame = 0;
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
        if (seconds > slowest) {
            slowest = seconds;
            slowestFrame = frame;
        }
        over += seconds > kFrameBudget ? 1 : 0;
        ++frame;
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["slowest_frame"] = slowestFrame;
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
