#pragma once

// The microphone: records one voice note at a time from the default input into a file (AAC in
// MPEG-4) and reports the input level while it runs.
//
//   auto *mic = platform().find<MicrophoneRecorderService>();
//   std::unique_ptr<MicrophoneRecorder> recorder = mic ? mic->createRecorder() : nullptr;
//   QCoro::Task<MicrophoneStart> starting = recorder->start(path);   // the file exists already
//   const MicrophoneStart started = co_await starting;
//   if (!started) log(area, started.failure->text());
//   ...
//   const MicrophoneLevel level = recorder->currentLevel();          // dBFS, read every 100 ms
//   QCoro::Task<MicrophoneStop> stopping = recorder->stop();         // the finished file, or none
//
// The recorder writes into the path it is given and never chooses a name of its own.

#include "core/platform/native_service.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace nimbrel {

enum class MicrophoneErrorKind {
    DeviceNotFound,   // no input device at all
    PermissionDenied, // the system refused the microphone
    Unsupported,      // the recording format cannot be written here
    Failed,           // the device or the encoder failed
};

struct MicrophoneError {
    MicrophoneErrorKind kind = MicrophoneErrorKind::Failed;
    QString details;

    // "device not found: ..." and the like, for the log and for the caller's classification.
    QString text() const;
};

// The answer of the permission query: granted or not, or the query failed (`error`).
struct MicrophonePermission {
    bool granted = false;
    std::optional<MicrophoneError> error;
};

struct MicrophoneStart {
    std::optional<MicrophoneError> failure;
    explicit operator bool() const { return !failure; }
};

// The end of a recording: the finished file (none when nothing was written), or a failure.
struct MicrophoneStop {
    std::optional<QString> path;
    std::optional<MicrophoneError> failure;
    // The length of the sound the file holds (ms), where the recorder knows it: it can be shorter
    // than the time since the start when the sound server delivered the first samples late.
    std::optional<qint64> recordedMs;
};

// The input level now: a number in dBFS, no number yet (`dbfs` empty), or a failed query.
struct MicrophoneLevel {
    std::optional<double> dbfs;
    bool failed = false;
};

class MicrophoneRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<MicrophonePermission> hasPermission() = 0;
    // Starts recording into the existing (empty) file at `path`; completes once the recording runs
    // or has failed.
    virtual QCoro::Task<MicrophoneStart> start(const QString &path) = 0;
    // Stops the recording; completes once the file is complete.
    virtual QCoro::Task<MicrophoneStop> stop() = 0;
    virtual MicrophoneLevel currentLevel() const = 0;
    virtual bool isRecording() const = 0;
};

class MicrophoneRecorderService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::MicrophoneRecorder;
    using NativeService::NativeService;

    virtual std::unique_ptr<MicrophoneRecorder> createRecorder() = 0;
};

} // namespace nimbrel
