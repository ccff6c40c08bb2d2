// The moment search showing 1,000 results as list cards, in a 420 x 800 side panel as the desktop
// home shows it, against the local server:
//
//   ScrollFrame   one wheel step of 60 px down the whole list and back, drawn; the counters give the
//                 longest frame and the most result cards that existed at once
//
// Budget (each scroll frame under 8 ms) is checked by the reader; the program only measures.

#include "bench_main.h"
#include "screen_host.h"
#include "scroll_frames.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/moments/pages/moment_search_page.h>
#include <features/moments/widgets/moment_card.h>

#include <QCoroTask>

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kResults = 1000;
constexpr QSize kPanel(420, 800);
constexpr int kWheelStep = 60;
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json momentEntry(int i)
{
    Json media = Json::array();
    // Most results have pictures: one, a grid of two to nine, or more than nine.
    const int pictures = i % 5 == 0 ? 0 : (i % 4 == 1 ? 1 : 2 + i % 11);
    for (int k = 0; k < pictures; ++k) {
        media.push_back(u"/uploads/image/found-%1-%2.png"_s.arg(i).arg(k));
    }
    return {{"id", u"m%1"_s.arg(i)},
            {"user_id", u"user-%1"_s.arg(i % 50)},
            {"user_name", u"Person %1"_s.arg(i % 50)},
            {"content", u"Hiking %1: up the ridge before sunrise, then coffee by the lake"_s.arg(i)},
            {"content_type", media.empty() ? 1 : 2},
            {"media_urls", media},
            {"topics", i % 2 ? Json::array({"hiking"}) : Json::array({"hiking", "travel"})},
            {"visibility", 1},
            {"created_at", formatIsoTime(kNewest.addSecs(-600 * i))},
            {"like_count", i * 37 % 20000},
            {"comment_count", i % 9},
            {"is_liked", i % 3 == 0}};
}

struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int i = 0; i < kResults; ++i) {
            list.push_back(momentEntry(i));
        }
        server.override("GET", u"/moment/search"_s, server::ServerReply::ok(list));
    }
};

World &world()
{
    static World *w = new World();
    return *w;
}

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    bench::ScreenHost<MomentSearchPage> panel(kPanel, new MomentSearchPage(Presentation::Embedded));
    QCoro::Task<> searching = panel.screen->search(u"hiking"_s);
    QCoro::waitFor(searching);
    if (panel.screen->results().size() != kResults) {
        state.SkipWithError("the results did not arrive");
        return;
    }
    panel.window.repaint();
    const bench::ScrollFrames frames =
        bench::scrollFrames(state, panel.screen->resultList()->verticalScrollBar(), panel.window, kWheelStep,
                            [&] { return int(panel.screen->findChildren<MomentCard *>().size()); });
    state.counters["longest_ms"] = frames.longestMs;
    state.counters["cards"] = frames.most;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3000);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
