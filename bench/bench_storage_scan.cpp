// The storage scan of the data and storage page over 20,000 files in 500 folders (the files are
// small; the walk's cost is in the listing and the lengths):
//
//   Scan          one walk of every folder, warm (the folders listed before)
//   PageScan      from making the page to its sizes shown; "gui_max_ms" is the longest the GUI
//                 thread was held between two turns of its event loop after the page's first frame,
//                 while the scan ran (budget 8 ms)
//
// Budgets (500 ms warm) are checked by the reader; the program only measures.

#include "bench_main.h"
#include "screen_host.h"

#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/widgets/presentation.h>
#include <features/settings/pages/data_storage_page.h>
#include <features/settings/utils/storage_scan.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace nimbrel;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;
constexpr int kWidth = 480;
constexpr int kHeight = 900;
const char *const kNames[] = {"photo.jpg", "clip.mp4", "notes.txt", "voice.m4a", "sticker.webp"};

struct Tree {
    Tree()
    {
        directories = AppDirectories::under(root.path());
        directories.ensureCreated();
        const QString parents[] = {directories.documents, directories.downloads(), directories.cache,
                                   directories.temporary, directories.mediaCache()};
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = parents[folder % 5] + u"/f%1"_s.arg(folder);
            QDir().mkpath(path);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                QFile out(path + u"/%1_%2"_s.arg(file).arg(QString::fromLatin1(kNames[file % 5])));
                if (out.open(QIODevice::WriteOnly)) {
                    out.write(QByteArray(64 + file, 'x'));
                }
            }
        }
        platform().setDirectories(directories);
    }

    QTemporaryDir root;
    AppDirectories directories;
};

Tree &tree()
{
    // Destroyed at the end of the run, which removes the tree from the disk.
    static Tree made;
    return made;
}

void BM_Scan(benchmark::State &state)
{
    const StorageFolders folders = StorageFolders::of(tree().directories);
    scanStorage(folders); // warm
    for (auto _ : state) {
        StorageScan scan = scanStorage(folders);
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageScan(benchmark::State &state)
{
    tree();
    // The page reads its state from the container, as in the running program.
    ProviderContainer container; // leaves the process's place when it goes
    setProviderContainer(&container);
    double held = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bench::ScreenHost<DataStoragePage> host({kWidth, kHeight},
                                                new DataStoragePage(Presentation::Embedded));
        // The first turn lays out and draws the page's first frame; the scan's turns follow.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer turn;
        turn.start();
        while (!host.screen->storageInfo() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            held = std::max(held, double(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!host.screen->storageInfo()) {
            state.SkipWithError("the scan did not end");
            break;
        }
    }
    state.counters["gui_max_ms"] = held;
}
BENCHMARK(BM_PageScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return bench::runMain(argc, argv);
}
