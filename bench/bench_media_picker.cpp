// The composer's picker over an album of 2,000 pictures (the most it lists) in a 420 x 800 window,
// against a library in memory that answers at once with real 300 x 300 JPEG thumbnails:
//
//   Open          from making the picker to its first screen drawn: albums and items read, the
//                 thumbnails of the cells in sight (and 500 px beyond) asked, decoded and painted
//                 (budget 100 ms); "cell_widgets" counts the widgets in the grid (painted cells: 0)
//   ScrollFrame   one 120 px wheel step through the whole grid once every thumbnail is kept: the
//                 viewport drawn ("max_ms" is the slowest frame, "over_budget" the frames over 8 ms)
//
// Budgets are checked by the reader; the program only measures.

#include "bench_main.h"
#include "frame_probe.h"
#include "screen_host.h"

#include <core/platform/photo_library.h>
#include <core/platform/plugin_registry.h>
#include <features/moments/widgets/media_picker_page.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kItems = 2000;
constexpr int kWidth = 420;
constexpr int kHeight = 800;
constexpr int kWheelStep = 120;
constexpr double kFrameBudget = 0.008; // seconds

QByteArray jpeg(int hue)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 140, 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

class MemoryLibrary final : public PhotoLibraryService {
public:
    MemoryLibrary()
        : PhotoLibraryService(Component::PhotoLibrary)
    {
        for (int i = 0; i < 12; ++i) {
            m_thumbs.append(jpeg(i * 30));
        }
    }
    QCoro::Task<QList<PhotoAsset>> recentImages(int) override { co_return {}; }
    QCoro::Task<QImage> thumbnail(PhotoAsset, QSize) override { co_return QImage(); }
    QCoro::Task<QList<PhotoAlbum>> albums(PhotoRequestType type) override
    {
        co_return QList<PhotoAlbum>{{.id = u"all"_s, .isAll = true, .count = kItems, .type = type}};
    }
    QCoro::Task<QList<PhotoAsset>> assets(PhotoAlbum, int start, int end) override
    {
        QList<PhotoAsset> list;
        for (int i = start; i < std::min(end, kItems); ++i) {
            list.append({.id = QString::number(i),
                         .path = u"/p/%1.jpg"_s.arg(i),
                         .type = i % 10 == 0 ? PhotoAssetType::Video : PhotoAssetType::Image,
                         .durationSeconds = i % 300});
        }
        co_return list;
    }
    QCoro::Task<QByteArray> thumbnailData(PhotoAsset asset, QSize, int) override
    {
        ++asked;
        co_return m_thumbs.at(asset.id.toInt() % m_thumbs.size());
    }
    QCoro::Task<std::optional<QString>> file(PhotoAsset) override { co_return std::nullopt; }
    QCoro::Task<QByteArray> sourceBytes(PhotoAsset) override { co_return QByteArray(); }

    int asked = 0;

private:
    QList<QByteArray> m_thumbs;
};

struct World {
    World()
    {
        auto owned = std::make_unique<MemoryLibrary>();
        library = owned.get();
        registry.registerService(std::move(owned));
        setPlatform(&registry);
    }
    PluginRegistry registry;
    MemoryLibrary *library = nullptr;
};

World &world()
{
    static World *w = new World();
    return *w;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void BM_Open(benchmark::State &state)
{
    world();
    qsizetype cellWidgets = 0;
    int asked = 0;
    for (auto _ : state) {
        const int before = world().library->asked;
        QElapsedTimer timer;
        timer.start();
        auto host = std::make_unique<bench::ScreenHost<MediaPickerPage>>(
            QSize(kWidth, kHeight), new MediaPickerPage({}), bench::Overlays::Installed);
        settle();
        host->window.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        if (host->screen->assets().size() != kItems) {
            state.SkipWithError("the album was not listed");
        }
        cellWidgets = host->screen->grid()->viewport()->findChildren<QWidget *>().size();
        asked = world().library->asked - before;
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cell_widgets"] = double(cellWidgets);
    state.counters["thumbnails_asked"] = asked;
}
BENCHMARK(BM_Open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFrame(benchmark::State &state)
{
    world();
    bench::ScreenHost<MediaPickerPage> host(QSize(kWidth, kHeight), new MediaPickerPage({}),
                                            bench::Overlays::Installed);
    settle();
    QScrollBar *bar = host.screen->grid()->verticalScrollBar();
    // Every thumbnail asked and kept first, as after one pass through the album.
    for (int y = 0; y <= bar->maximum(); y += kHeight / 2) {
        bar->setValue(y);
        settle();
    }
    bar->setValue(0);
    settle();
    const int askedBefore = world().library->asked;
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
        host.screen->grid()->viewport()->repaint();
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
    state.counters["asked_while_scrolling"] = world().library->asked - askedBefore;
}
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runMain(argc, argv);
}
