// What picking nine camera photos (4000 × 3000 JPEG) costs: reading each picture's size for its
// pending record (interface thread), the pending strip until its nine cropped tiles show (decoded on
// worker threads), and the strip built again once they are decoded (a tile removed). Runs
// offscreen without a server.

#include "bench_main.h"

#include <features/conversation/widgets/composer/attachment_rules.h>
#include <features/conversation/widgets/composer/composer.h>
#include <features/conversation/widgets/composer/pending_media_strip.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace nimbrel;
using namespace Qt::StringLiterals;

constexpr int kPhotos = 9;
constexpr QSize kCameraSize{4000, 3000};

// The pictures are drawn and encoded once, on the first call, so a benchmark must make that call
// outside its timed part. The static keeps ownership and the folder is deleted at program exit;
// callers must not delete the pointer.
QTemporaryDir *photoDir()
{
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto made = std::make_unique<QTemporaryDir>();
        QImage image(kCameraSize, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0xFF6FA8DC));
        p.setBrush(QColor(0xFF38761D));
        // Centred at y 3600 with a vertical radius of 1400, the ellipse starts at y 2200 and is
        // cut off by the bottom edge at 3000, leaving a hill across the full width.
        p.drawEllipse(QPoint(2000, 3600), 2600, 1400);
        p.end();
        for (int i = 0; i < kPhotos; ++i) {
            image.save(made->filePath(u"photo%1.jpg"_s.arg(i)), "JPEG", 90);
        }
        return made;
    }();
    return dir.get();
}

QList<PendingMedium> photos()
{
    QList<PendingMedium> media;
    for (int i = 0; i < kPhotos; ++i) {
        media.append({.path = photoDir()->filePath(u"photo%1.jpg"_s.arg(i))});
    }
    return media;
}

// Copies under new names, which no decoded tile is kept for.
QList<PendingMedium> freshCopies()
{
    // Keeps counting across benchmark runs, because QFile::copy does not overwrite an existing
    // file.
    static int round = 0;
    ++round;
    QList<PendingMedium> media;
    for (const PendingMedium &m : photos()) {
        // Dropping the four characters of ".jpg" turns photo3.jpg into photo3-2.jpg in round 2, in
        // the same folder.
        const QString copy = m.path.chopped(4) + u"-%1.jpg"_s.arg(round);
        QFile::copy(m.path, copy);
        media.append({.path = copy});
    }
    return media;
}

// Must run on the interface thread. With no events pending processEvents returns at once, so this
// polls instead of sleeping.
void waitUntilShown(const PendingMediaStrip &strip)
{
    while (!strip.picturesSettled()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

void BM_ReadNinePhotoSizes(benchmark::State &state)
{
    const QList<PendingMedium> media = photos();
    for (auto _ : state) {
        for (const PendingMedium &m : media) {
            benchmark::DoNotOptimize(readImageSize(m.path));
        }
    }
}
BENCHMARK(BM_ReadNinePhotoSizes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_NineTileStripFirstShown(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QList<PendingMedium> media = freshCopies();
        state.ResumeTiming();
        PendingMediaStrip strip(media, false);
        waitUntilShown(strip);
        state.PauseTiming();
        // Removed each time so that copies do not pile up on disk; the strip has settled by now.
        for (const PendingMedium &m : media) {
            QFile::remove(m.path);
        }
        // The strip is destroyed after this, so its teardown counts toward the time.
        state.ResumeTiming();
    }
}
// Wall time is used because the main thread's processor time would leave out decoding on the
// workers.
BENCHMARK(BM_NineTileStripFirstShown)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_NineTileStripBuiltAgain(benchmark::State &state)
{
    const QList<PendingMedium> media = photos();
    // The temporary strip lives until the wait returns. The original paths are reused, so the
    // loop's strips ask for tiles already decoded.
    waitUntilShown(PendingMediaStrip(media, false));
    for (auto _ : state) {
        PendingMediaStrip strip(media, false);
        benchmark::DoNotOptimize(strip.picturesSettled());
    }
}
BENCHMARK(BM_NineTileStripBuiltAgain)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    return nimbrel::bench::runMain(argc, argv);
}
