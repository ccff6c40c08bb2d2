#pragma once

// The microphone recorder of voice notes, one for the whole process:
//
//   VoiceRecordService &recorder = container.read(voiceRecordProvider);
//   if (co_await recorder.startRecording()) { ... }          // else recorder.state().error says why
//   std::optional<VoiceRecordData> note = co_await recorder.stopRecording();
//   if (note) messages.sendVoiceMessage(note->path, note->duration);
//
// While recording, the state's `duration` (whole seconds) moves every second and its `amplitude`
// (0 to 1) every 100 ms, both on the clock. A recording shorter than one second gives nothing (its
// file is deleted). At five minutes the recorder stops by itself and keeps the finished recording:
// stopRecording() hands it over until the next start or cancel, so a send that comes late still
// sends it.
//
// Recordings are AAC in MPEG-4 (".m4a") from the platform's microphone recorder, written into files
// created exclusively in the application's private temporary folder. The length handed over is
// measured on the clock, never read from the file.

#include "core/services/temp_files.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace nimbrel {

class MicrophoneRecorder;
class Timer;

enum class RecordingState { Idle, Recording, Paused, Stopped };

struct VoiceRecordState {
    RecordingState state = RecordingState::Idle;
    int duration = 0;             // whole seconds since the start
    double amplitude = 0;         // 0 to 1
    std::optional<QString> error; // localised
    bool operator==(const VoiceRecordState &) const = default;
};

struct VoiceRecordData {
    QString path;
    qint64 duration = 0; // ms
};

// A voice note of `durationMs` for the demo server and tests: a 16-bit mono WAV of a soft tone whose
// loudness rises and falls like speech.
QByteArray generatedVoiceNote(qint64 durationMs);

class VoiceRecordService : public Notifier<VoiceRecordState> {
    Q_OBJECT
public:
    static constexpr auto kDurationTick = std::chrono::seconds{1};
    static constexpr auto kAmplitudeTick = std::chrono::milliseconds{100};
    static constexpr auto kMaxDuration = std::chrono::seconds{300};
    static constexpr auto kMinDuration = std::chrono::milliseconds{1000};
    static constexpr double kSilenceDbfs = -60;

    // Recordings go into `directory`; the application's private temporary folder when empty. The
    // microphone is the platform's (MicrophoneRecorderService).
    explicit VoiceRecordService(QString directory = {});
    ~VoiceRecordService() override;

    // True: the system owns microphone access; the recorder's own query follows in the start.
    bool checkPermission() const;
    // False when the recording could not start; the state's `error` then says why.
    QCoro::Task<bool> startRecording();
    QCoro::Task<std::optional<VoiceRecordData>> stopRecording();
    QCoro::Task<> cancelRecording();
    // Releases the microphone, once; no tick and no change follow. The destructor calls it.
    void dispose();

    bool isRecording() const;
    // The level meter's value of a level in dBFS: (level + 60) / 60, within 0 and 1.
    static double amplitudeOf(double dbfs);

private:
    void onDurationTick();
    void onAmplitudeTick();
    QCoro::Task<> stopAtTheLimit();
    // Ends the running recording: the microphone stopped, the state idle. None when it was too
    // short or the microphone failed (the error is then in the state).
    QCoro::Task<std::optional<VoiceRecordData>> finish();
    MicrophoneRecorder *microphone();
    void stopTimers();
    void discardKept();

    QString m_directory;
    QString m_path;
    // The newest recording stays through a cache clear until the next one starts.
    FileInUse m_recordingInUse;
    qint64 m_startedAt = 0; // monotonic ms
    Timer *m_durationTimer;
    Timer *m_amplitudeTimer;
    Timer *m_limitTimer;
    std::unique_ptr<MicrophoneRecorder> m_microphone;
    std::optional<VoiceRecordData> m_kept; // stopped at the limit, not yet handed over
    bool m_starting = false;
    bool m_stopping = false;
    bool m_disposed = false;
};

inline const Provider<VoiceRecordService>
    voiceRecordProvider([](Ref &) { return std::make_unique<VoiceRecordService>(); }, "voiceRecord");

} // namespace nimbrel
