#pragma once

#include "core/platform/native_service.h"

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

class QWidget;

namespace nimbrel {

// One video being played: its state, the calls that steer it and a view that shows its picture.
// The player starts paused at 0; `changed` fires whenever the position, the length or a flag moves:
//
//   std::unique_ptr<VideoController> video = players->open(QUrl::fromLocalFile(path));
//   connect(video.get(), &VideoController::changed, this, &Page::onTick);
//   layout->addWidget(video->createView(this));
//   if (co_await video->initialize()) { co_await video->seekTo(0); video->play(); }
class VideoController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the source until it can play; false (with error()) when it cannot be played.
    virtual QCoro::Task<bool> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual QString error() const = 0;

    virtual qint64 position() const = 0; // milliseconds
    virtual qint64 duration() const = 0; // milliseconds; 0 while unknown
    virtual bool isPlaying() const = 0;
    virtual bool isBuffering() const = 0;
    // Width to height of the picture; 0 while unknown.
    virtual double aspectRatio() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves to `positionMs` (within 0 and the length); completes once the player got there.
    virtual QCoro::Task<> seekTo(qint64 positionMs) = 0;

    // The widget that shows the picture, owned by `parent`; one per controller.
    virtual QWidget *createView(QWidget *parent) = 0;

Q_SIGNALS:
    void changed();
};

// Plays videos in the media viewers.
class VideoPlayerService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::VideoPlayer;
    using NativeService::NativeService;

    // A controller for a local file or a network address; nothing is loaded until initialize().
    virtual std::unique_ptr<VideoController> open(const QUrl &source) = 0;
};

} // namespace nimbrel
