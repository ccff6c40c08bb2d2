// The moment notifications:
//
//   MergeInteractions  5,000 comments and 5,000 received likes, handed over as the page hands over
//                      the lists it read, merged, the ones after the cleared time kept (a tenth
//                      are older) and ordered newest first (budget 15 ms)
//   ScrollFrame        one frame while scrolling by a wheel step through a tab of 2,000 of my posts
//                      (a third with three pictures, a tenth videos) in a 480 x 760 panel: the tiles
//                      that come into sight are bound and the viewport drawn ("max_ms" is the slowest
//                      frame, "over_budget" the frames over 8 ms)
//
// Budgets are checked by the reader; the program only measures.

#include "frame_probe.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/moments/pages/moment_notifications_page.h>
#include <features/moments/utils/moment_notification_rules.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEach = 5000;
constexpr int kPosts = 2000;
constexpr int kWidth = 480;
constexpr int kHeight = 760;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json interaction(int i, const char *type)
{
    return {{"id", i},
            {"type", type},
            {"user_id", i % 50},
            {"user_name", u"Person %1"_s.arg(i % 50)},
            {"content", "Nice one!"},
            {"moment_id", i % 300},
            {"moment_brief", "Sunrise from the ridge"},
            {"created_at", formatIsoTime(kNewest.addSecs(-97 * qint64(i)))}};
}

Json post(int i)
{
    Json p = {{"id", i},
              {"user_id", 1},
              {"user_name", "Alice Chen"},
              {"content", i % 2 ? u"A longer post about the weekend's walk along the ridge, the weather, the "
                                  u"views and the company, running over more than three lines %1"_s.arg(i)
                                : u"Post %1"_s.arg(i)},
              {"visibility", i % 7 == 0 ? 4 : 1},
              {"like_count", i % 40},
              {"comment_count", i % 9},
              {"created_at", formatIsoTime(kNewest.addSecs(-3600 * qint64(i)))}};
    if (i % 10 == 0) {
        p["content_type"] = 3;
        p["media_urls"] = Json::array({"http://127.0.0.1:1/uploads/v.mp4"});
    } else if (i % 3 == 0) {
        // Loopback port 1: the pictures fail at once and show their placeholders.
        p["content_type"] = 2;
        p["media_urls"] =
            Json::array({"http://127.0.0.1:1/a.png", "http://127.0.0.1:1/b.png", "http://127.0.0.1:1/c.png"});
    }
    return p;
}

void BM_MergeInteractions(benchmark::State &state)
{
    QList<Json> comments;
    QList<Json> likes;
    for (int i = 0; i < kEach; ++i) {
        comments.append(interaction(2 * i, i % 2 ? "received_comment" : "received_reply"));
        likes.append(interaction(2 * i + 1, "like"));
    }
    const QDateTime cleared = kNewest.addSecs(-97 * qint64(2 * kEach) * 9 / 10);
    for (auto _ : state) {
        // The page hands over the lists it read from the replies; copying them is not the merge's.
        state.PauseTiming();
        QList<Json> commentsRead = comments;
        QList<Json> likesRead = likes;
        commentsRead.detach(); // lists of their own, as read from a reply, not shared with these
        likesRead.detach();
        state.ResumeTiming();
        QList<Json> merged = mergeInteractions(std::move(commentsRead), std::move(likesRead), cleared);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeInteractions)->Unit(benchmark::kMillisecond)->Iterations(20);

struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int i = 0; i < kPosts; ++i) {
            list.push_back(post(i));
        }
        server.override("GET", u"/moment/my/moments"_s, server::ServerReply::ok({{"list", list}}));
    }
};

void BM_ScrollFrame(benchmark::State &state)
{
    static World *world = new World();
    Q_UNUSED(world)
    QWidget window;
    window.resize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new MomentNotificationsPage(Presentation::Embedded, 0);
    layout->addWidget(page);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (page->myMoments().size() < kPosts && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (page->myMoments().size() < kPosts) {
        state.SkipWithError("my posts were not loaded");
        return;
    }
    QCoreApplication::sendPostedEvents();
    window.repaint();
    LazyListView *list = page->tabList(0);
    QScrollBar *bar = list->verticalScrollBar();
    bench::FrameProbe probe;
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
        probe.start();
        timer.start();
        bar->setValue(next);
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        probe.stop(seconds * 1e3);
        slowest = std::max(slowest, seconds);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
        QCoreApplication::processEvents();
    }
    state.counters["max_ms"] = slowest * 1000;
    probe.report(state);
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
