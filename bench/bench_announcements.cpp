// The announcement list with 1,000 announcements (a third with covers that fail to load, titles of
// one or two lines, summaries of up to three), in a 720 x 800 panel:
//
//   ScrollFrame   one frame while scrolling by a wheel step through the whole list: the cards that
//                 come into sight are bound and the viewport drawn ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//   NextPage      a next page of 20 (half of them already shown) de-duplicated against the 1,000
//                 shown and appended to the list's model (the list lays the rows out on the next turn
//                 of the event loop, as one more frame)
//
// Budgets are checked by the reader; the program only measures.

#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/services/api/websocket_provider.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/announcement/pages/announcement_list_page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kAnnouncements = 1000;
constexpr int kWidth = 720;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds
const QDateTime kNewest(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);

Json entry(int id)
{
    Json a = {{"id", id},
              {"title", id % 4 == 0
                            ? u"Release notes %1: faster start-up, a new dark theme and many small fixes "
                              u"to the conversation list"_s.arg(id)
                            : u"Announcement %1"_s.arg(id)},
              {"summary", id % 3 == 0
                              ? QString()
                              : u"What changed in this release and what it means for your chats, groups and "
                                u"channels, explained in a few lines %1"_s.arg(id)},
              {"published_at", formatIsoTime(kNewest.addSecs(-3600 * qint64(kAnnouncements - id)))}};
    if (id % 3 == 1) {
        // Loopback port 1: the cover fails at once and shows its placeholder.
        a["cover"] = "http://127.0.0.1:1/uploads/cover.png";
    }
    return a;
}

struct World : bench::ServerWorld {
    World()
    {
        Json list = Json::array();
        for (int id = kAnnouncements; id >= 1; --id) {
            list.push_back(entry(id));
        }
        server.override("GET", u"/announcement/list"_s,
                        server::ServerReply::ok({{"list", list}, {"has_more", false}}));
    }
};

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
        page = new AnnouncementListPage(Presentation::Embedded);
        layout->addWidget(page);
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (page->items().size() < kAnnouncements && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCoreApplication::sendPostedEvents();
        window.repaint();
    }

    bool ready() const { return page->items().size() == kAnnouncements; }

    QWidget window;
    AnnouncementListPage *page = nullptr;
};

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    Panel panel;
    if (!panel.ready()) {
        state.SkipWithError("the announcements were not loaded");
        return;
    }
    LazyListView *list = panel.page->list();
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = -1;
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
        QCoreApplication::processEvents();
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

void BM_NextPage(benchmark::State &state)
{
    world();
    AnnouncementPage next;
    for (int i = 0; i < 20; ++i) {
        // Half already shown (published in between), half new.
        next.items.append(Announcement::fromJson(entry(i < 10 ? kAnnouncements - i : -i)));
    }
    next.hasMore = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<Panel>();
        if (!panel->ready()) {
            state.SkipWithError("the announcements were not loaded");
            break;
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        panel->page->appendPage(next);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The list lays its rows out on the next turn of the event loop, outside the measure.
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        if (panel->page->items().size() != kAnnouncements + 10) {
            state.SkipWithError("the page was not de-duplicated");
        }
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NextPage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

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
