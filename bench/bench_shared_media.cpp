// The shared-media grid of a conversation with 2,000 photos and videos, in a 420 x 800 side panel,
// the thumbnails (twelve pictures) already decoded:
//
//   FirstFrame    from making the screen, its 2,000 items loaded, to its first frame drawn
//   ScrollFrame   one frame while scrolling by a wheel step ("max_ms" is the slowest frame,
//                 "over_budget" the frames over 8 ms)
//   AppendPage    a page of 20 items added at the end of the grid and the grid laid out again
//
// Budgets are checked by the reader; the program only measures.

#include "server_world.h"
#include "support/server/server_reply.h"

#include <core/platform/app_directories.h>
#include <core/services/api/models/chat_media.h>
#include <core/utils/json.h>
#include <features/profiles/pages/media_list_page.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "frame_probe.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 2000;
constexpr int kPictures = 12;
constexpr int kPageSize = 20;
constexpr int kWidth = 420;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds

QByteArray picture(int index)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 30 % 360, 120, 220));
    QPainter(&image).fillRect(QRect(100, 100, 200, 150), Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

Json items(int first, int count, const QString &origin)
{
    Json list = Json::array();
    for (int i = first; i < first + count; ++i) {
        const bool video = i % 7 == 6;
        const QString url = origin + u"/files/p%1.png"_s.arg(i % kPictures);
        Json media{{"url", url}};
        if (video) {
            media["thumbnail"] = url;
            media["duration"] = 6000 + i;
        }
        list.push_back({{"id", u"m%1"_s.arg(i)},
                        {"sender_name", "Bob"},
                        {"type", video ? 3 : 2},
                        {"content", Json{{"media", media}}},
                        {"created_at", "2026-01-15T08:00:00Z"}});
    }
    return list;
}

struct World : bench::ServerWorld {
    World()
    {
        platform.setDirectories(AppDirectories::under(folders.path()));
        for (int i = 0; i < kPictures; ++i) {
            server.setFile(u"/files/p%1.png"_s.arg(i), picture(i), "image/png");
        }
        server.override(
            "GET", u"/message/media"_s,
            server::ServerReply::ok({{"list", items(0, kItems, server.origin())}, {"total", kItems + 1000}}));
        // One screen that decodes every thumbnail, so the measured ones find them all.
        warm = std::make_unique<Panel>();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && warm->page->items().size() < kItems) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Every thumbnail is asked for by painting the whole grid, then decoded.
        QListView *list = warm->page->listView();
        for (int y = 0; y <= list->verticalScrollBar()->maximum(); y += kHeight / 2) {
            list->verticalScrollBar()->setValue(y);
            list->viewport()->repaint();
            if (y > 3 * kHeight) {
                break; // twelve pictures are all in the first screens
            }
        }
        list->verticalScrollBar()->setValue(0);
        QElapsedTimer decoding;
        decoding.start();
        while (decoding.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    struct Panel {
        Panel()
        {
            window.resize(kWidth, kHeight);
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            page = new MediaListPage(u"chat-1"_s, u"Photos"_s, wire::ChatMediaKind::kMedia,
                                     ProfileVariant::Group);
            layout->addWidget(page);
            window.show();
            QCoreApplication::sendPostedEvents();
        }
        QWidget window;
        MediaListPage *page = nullptr;
    };

    QTemporaryDir folders;
    std::unique_ptr<Panel> warm;
};

World &world()
{
    static World *w = new World();
    return *w;
}

// A screen whose items came in: waits for the reply without counting it.
std::unique_ptr<World::Panel> loadedPanel()
{
    auto panel = std::make_unique<World::Panel>();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && panel->page->items().size() < kItems) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return panel;
}

void BM_FirstFrame(benchmark::State &state)
{
    world();
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = loadedPanel();
        state.ResumeTiming();
        // The items are in: what is measured is the grid laid out and drawn for the first time.
        QElapsedTimer timer;
        timer.start();
        panel->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (panel->page->items().size() != kItems) {
            state.SkipWithError("the items were not loaded");
            break;
        }
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    panel->window.repaint();
    QElapsedTimer decoding;
    decoding.start();
    while (decoding.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QListView *list = panel->page->listView();
    QScrollBar *bar = list->verticalScrollBar();
    // Scroll within the loaded items only: no page request is started near the end.
    const int limit = bar->maximum() - 400;
    bench::FrameProbe probe;
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * kWheelStep;
        if (next > limit || next < 0) {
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
    }
    state.counters["max_ms"] = slowest * 1000;
    probe.report(state);
    state.counters["over_budget"] = over;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1500);

void BM_AppendPage(benchmark::State &state)
{
    world();
    auto panel = loadedPanel();
    panel->window.repaint();
    SharedMediaModel *model = panel->page->model();
    QList<wire::ChatMediaItem> page;
    for (const Json &entry : items(kItems, kPageSize, world().server.origin())) {
        page.append(*wire::ChatMediaItem::fromJson(entry));
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model->append(page, true);
        panel->page->listView()->doItemsLayout();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_AppendPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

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
