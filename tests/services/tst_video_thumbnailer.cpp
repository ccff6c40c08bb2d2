/*
 * Runs the thumbnailer's coroutine on three unusable inputs and pumps the Qt event loop until a
 * result lands in a shared slot. keep() joins the two sides: it awaits the task and stores the
 * result where the polling loop looks. Real time bounds the wait for the media backend, while the
 * manual clock stands still until the test moves it by the frame timeout.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/services/video_thumbnailer.h>
#include <core/utils/async.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::VideoThumbnailer;
using nimbrel::VideoThumbnailResult;

namespace {

constexpr qint64 kRealWaitMs = 3000;

// Both parameters are taken by value and so live in the coroutine frame. The shared slot stays
// valid even if the result arrives after the test function has returned.
QCoro::Task<> keep(QCoro::Task<VideoThumbnailResult> task,
                   std::shared_ptr<std::optional<VideoThumbnailResult>> out)
{
    VideoThumbnailResult result = co_await task;
    out->emplace(std::move(result));
}

} // namespace

// The application's own poster maker, on files that hold no picture: it gives up cleanly, within its
// time limit, and leaves nothing behind.
class TestVideoThumbnailer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failsCleanly_data();
    void failsCleanly();
};

void TestVideoThumbnailer::failsCleanly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("no such file") << QByteArray() << false;
    QTest::newRow("not a video") << QByteArray("this is no video at all") << true;
    // Has the same empty bytes as the first row; the exists flag tells the two apart.
    QTest::newRow("an empty file") << QByteArray() << true;
}

void TestVideoThumbnailer::failsCleanly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);

    nimbrel::test::ScopedManualClock clock;
    QTemporaryDir dir;
    const QString video = dir.filePath(u"clip.mp4"_s);
    if (exists) {
        QFile file(video);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString folder = dir.filePath(u"posters"_s);
    QVERIFY(QDir().mkpath(folder));

    auto out = std::make_shared<std::optional<VideoThumbnailResult>>();
    nimbrel::spawn(u"Test", keep(nimbrel::videoThumbnailer().thumbnail(
                                     {.videoPath = video, .folder = folder, .maxWidth = 320, .quality = 75}),
                                 out));
    QElapsedTimer waited;
    waited.start();
    while (!*out && waited.elapsed() < kRealWaitMs) {
        // Advancing by zero keeps the time limit from coming closer while real events are handled.
        clock.advance(0ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!*out) {
        // No answer from the media backend: the time limit ends the wait.
        clock.advance(VideoThumbnailer::kFrameTimeout);
        // Several passes, because the result may need more than one round of events to reach the
        // slot.
        for (int i = 0; i < 10 && !*out; ++i) {
            QCoreApplication::processEvents();
        }
    }
    QVERIFY(*out);
    QVERIFY((*out)->path.isEmpty());
    QVERIFY(!(*out)->error.isEmpty());
    QVERIFY(QDir(folder).isEmpty());
}

NIMBREL_TEST_MAIN(TestVideoThumbnailer)
#include "tst_video_thumbnailer.moc"
