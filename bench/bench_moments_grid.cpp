// The moments feed screen over 1,000 posts with pictures, in a 380 x 800 column as the desktop home
// shows it, against the local server:
//
//   FirstFrame    from making the page, with the feed already in memory, to its first frame drawn
//   ScrollFrame   one wheel step of 60 px down the whole grid and back, drawn; the counters give the
//                 longest frame and the most card widgets that existed at once
//   PageAppended  a further page of 20 posts handed to the grid of 1,000 (scrolled near its end, as
//                 when the page was asked for), laid out and drawn
//
// Budgets (first frame 50 ms, each scroll frame 8 ms, a page appended 5 ms, card widgets bounded
// by the height in view, not by the posts) are checked by the reader; the program only measures.

#include "scroll_frames.h"
#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/moments/models/moment_json.h>
#include <features/moments/pages/moments_page.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/widgets/moment_feed_grid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMoments = 1000;
constexpr QSize kColumn(380, 800);
constexpr int kWheelStep = 60;
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json momentEntry(int i, const QString &id)
{
    Json media = Json::array();
    // Most posts have pictures: one, several or a video's thumbnail.
    const int pictures = i % 5 == 0 ? 0 : 1 + i % 4;
    for (int k = 0; k < pictures; ++k) {
        media.push_back(u"/uploads/image/feed-%1-%2.png"_s.arg(i).arg(k));
    }
    const bool video = i % 7 == 3;
    return {{"id", id},
            {"user_id", u"user-%1"_s.arg(i % 50)},
            {"user_name", u"Person %1"_s.arg(i % 50)},
            {"content",
             i % 6 == 0
                 ? u""_s
                 : u"Moment %1: a walk by the river, then coffee with friends and a long talk"_s.arg(i)},
            {"content_type", video ? 3 : (media.empty() ? 1 : 2)},
            {"media_urls", media},
            {"video_thumbnail", video ? u"/uploads/image/thumb-%1.png"_s.arg(i) : u""_s},
            {"visibility", 1},
            {"created_at", formatIsoTime(kNewest.addSecs(-600 * i))},
            {"like_count", i * 37 % 20000},
            {"is_liked", i % 3 == 0}};
}

struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int i = 0; i < kMoments; ++i) {
            list.push_back(momentEntry(i, u"m%1"_s.arg(i)));
        }
        server.override("GET", u"/moment/list"_s, server::ServerReply::ok({{"list", list}}));
        QCoro::waitFor(container.read(momentProvider).loadMoments());
        loaded = container.read(momentProvider).state().moments.size() == kMoments;
    }
    bool loaded = false;
};

World &world()
{
    static World *w = new World();
    return *w;
}

struct Shown {
    Shown()
    {
        window.resize(kColumn);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new MomentsPage({.desktopMode = true, .showBackButton = false});
        column->addWidget(page);
        window.show();
        QCoreApplication::sendPostedEvents();
        // Nothing is drawn before the platform shows the window.
        while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.repaint();
    }
    QWidget window;
    MomentsPage *page;
};

void BM_FirstFrame(benchmark::State &state)
{
    if (!world().loaded) {
        state.SkipWithError("the feed was not loaded");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto shown = std::make_unique<Shown>();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        shown.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ScrollFrame(benchmark::State &state)
{
    if (!world().loaded) {
        state.SkipWithError("the feed was not loaded");
        return;
    }
    Shown shown;
    const bench::ScrollFrames frames =
        bench::scrollFrames(state, shown.page->grid()->verticalScrollBar(), shown.window, kWheelStep,
                            [&] { return shown.page->grid()->cardWidgetCount(); });
    state.counters["longest_ms"] = frames.longestMs;
    state.counters["card_widgets"] = frames.most;
    state.counters["content_px"] = shown.page->grid()->contentHeight();
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3000);

void BM_PageAppended(benchmark::State &state)
{
    if (!world().loaded) {
        state.SkipWithError("the feed was not loaded");
        return;
    }
    Shown shown;
    MomentFeedGrid *grid = shown.page->grid();
    QList<Moment> moments = world().container.read(momentProvider).state().moments;
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() -
                                        MomentsPage::kLoadMoreDistance);
    shown.window.repaint();
    QCoreApplication::processEvents();
    int page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json entries = Json::array();
        for (int k = 0; k < MomentNotifier::kPageSize; ++k) {
            const int i = kMoments + page * MomentNotifier::kPageSize + k;
            entries.push_back(momentEntry(i, u"p%1"_s.arg(i)));
        }
        ++page;
        moments.append(*momentsFromJson(entries));
        state.ResumeTiming();
        grid->setMoments(moments);
        shown.window.repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["posts_after"] = double(moments.size());
}
BENCHMARK(BM_PageAppended)->Unit(benchmark::kMillisecond)->Iterations(10);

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
