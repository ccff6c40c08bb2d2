/*
 * Stands in for video playback and the gallery so that a test can drive a page by hand. A page
 * opens a controller through the player and awaits initialize(), which ends when the test calls
 * finishLoading() or failLoading(), or when the controller is destroyed. From then on report() and
 * setBuffering() change the state and emit changed(), as play(), pause() and seekTo() do. The
 * gallery saver logs each path and takes its answer from a queue.
 */
#include "support/fake_video_player.h"

#include <QFileInfo>
#include <QPalette>
#include <QWidget>

namespace nimbrel::test {

FakeVideoController::FakeVideoController(QUrl source)
    : source(std::move(source))
{
}

FakeVideoController::~FakeVideoController()
{
    // Ends an initialize() that is still waiting with false.
    m_loaded.complete(false);
}

QCoro::Task<bool> FakeVideoController::initialize()
{
    // The copy lives in the coroutine frame, so the wait does not reach through a controller that
    // may be destroyed meanwhile.
    PendingResult<bool> loaded = m_loaded;
    co_return co_await loaded;
}

void FakeVideoController::play()
{
    ++plays;
    m_playing = true;
    Q_EMIT changed();
}

void FakeVideoController::pause()
{
    ++pauses;
    m_playing = false;
    Q_EMIT changed();
}

QCoro::Task<> FakeVideoController::seekTo(qint64 positionMs)
{
    seeks.append(positionMs);
    m_position = positionMs;
    Q_EMIT changed();
    co_return;
}

QWidget *FakeVideoController::createView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("fakeVideoView"));
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x30, 0x50, 0x70));
    view->setPalette(palette);
    return view;
}

void FakeVideoController::finishLoading(qint64 durationMs, double aspect)
{
    m_duration = durationMs;
    m_aspect = aspect;
    m_initialized = true;
    // Completed last, so that a page resuming from initialize() already finds the length, shape
    // and initialized flag.
    m_loaded.complete(true);
}

void FakeVideoController::failLoading(const QString &error)
{
    m_error = error;
    m_loaded.complete(false);
}

void FakeVideoController::report(qint64 positionMs, std::optional<qint64> durationMs)
{
    m_position = positionMs;
    if (durationMs) {
        m_duration = *durationMs;
    }
    Q_EMIT changed();
}

void FakeVideoController::setBuffering(bool buffering)
{
    m_buffering = buffering;
    Q_EMIT changed();
}

std::unique_ptr<VideoController> FakeVideoPlayer::open(const QUrl &source)
{
    opened.append(source);
    auto controller = std::make_unique<FakeVideoController>(source);
    m_last = controller.get();
    // Loading ends before the page receives the controller, so its initialize() has nothing left
    // to wait for.
    if (autoLoadDuration) {
        controller->finishLoading(*autoLoadDuration);
    }
    return controller;
}

QCoro::Task<bool> FakeGallerySaver::requestAccess()
{
    ++accessRequests;
    // Overwrites the current access, so with grantOnRequest false even access already given is
    // lost.
    access = grantOnRequest;
    co_return access;
}

bool FakeGallerySaver::nextAnswer()
{
    if (answers.empty()) {
        return true;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

QCoro::Task<bool> FakeGallerySaver::saveImage(QString path)
{
    images.append(path);
    sizes.append(QFileInfo(path).size());
    co_return nextAnswer();
}

QCoro::Task<bool> FakeGallerySaver::saveVideo(QString path)
{
    videos.append(path);
    sizes.append(QFileInfo(path).size());
    co_return nextAnswer();
}

} // namespace nimbrel::test
