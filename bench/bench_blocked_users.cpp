// The blocked users page with 2,000 entries, in a 420 x 800 window:
//
//   FirstFrame    from making the page to its first frame drawn with the entries in sight bound,
//                 the list fetched from the local server on the way (budget 50 ms)
//   ScrollFrame   one frame while scrolling by a wheel step ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//
// Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "screen_host.h"
#include "scroll_frames.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/settings/pages/blocked_users_page.h>

#include <QElapsedTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 2000;
constexpr int kWidth = 420;
constexpr int kHeight = 800;

const Json &replyData()
{
    static const Json data = [] {
        Json list = Json::array();
        for (int i = 0; i < kEntries; ++i) {
            Json entry = {{"id", i + 1}, {"username", u"blocked_user_%1"_s.arg(i)}};
            entry[i % 7 == 0 ? "blocked_user_id" : "user_id"] = 10000 + i;
            if (i % 3 != 0) {
                entry["nickname"] = u"Blocked person number %1"_s.arg(i);
            }
            list.push_back(std::move(entry));
        }
        return Json{{"list", list}};
    }();
    return data;
}

struct World : bench::ServerWorld {
    World() { server.override("GET", u"/user/blocked"_s, server::ServerReply::ok(replyData())); }
};

World &world()
{
    static World *w = new World();
    return *w;
}

using Host = bench::ScreenHost<BlockedUsersPage>;

// Until the page has its entries, then its frame; false when they did not come.
bool waitForList(Host &host)
{
    QElapsedTimer limit;
    limit.start();
    while (host.screen->users().size() != kEntries && limit.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::sendPostedEvents();
    host.window.repaint();
    return host.screen->users().size() == kEntries;
}

void BM_FirstFrame(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto host = std::make_unique<Host>(QSize(kWidth, kHeight), new BlockedUsersPage);
        const bool listed = waitForList(*host);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!listed || !host->screen->list()->rowWidget(5)) {
            state.SkipWithError("the entries were not shown");
            break;
        }
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    Host host(QSize(kWidth, kHeight), new BlockedUsersPage);
    if (!waitForList(host)) {
        state.SkipWithError("the entries were not shown");
        return;
    }
    bench::scrollFrames(state, host.screen->list());
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runMain(argc, argv);
}
