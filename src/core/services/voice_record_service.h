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
// This recorder stands in for the microphone: it writes a generated tone (a WAV file) whose length
// is the recording's, and a level that rises and falls like speech, so the recording panel, the
// send and the voice bubble work end to end where no microphone is wired up.

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <QCoroTask>

#include <QString>

#include <chrono>
#include <optional>

namespace nimbrel {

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

// The stand-in's recording of `durationMs`: a 16-bit mono WAV of a soft tone whose loudness rises
// and falls like speech (the local demo server's voice notes are made the same way).
QByteArray generatedVoiceNote(qint64 durationMs);

class VoiceRecordService : public Notifier<VoiceRecordState> {
    Q_OBJECT
public:
    static constexpr auto kDurationTick = std::chrono::seconds{1};
    static constexpr auto kAmplitudeTick = std::chrono::milliseconds{100};
    static constexpr auto kMaxDuration = std::chrono::seconds{300};
    static constexpr auto kMinDuration = std::chrono::milliseconds{1000};
    static constexpr double kSilenceDbfs = -60;

    // Recordings go into `directory`; the application's private temporary folder when empty.
    explicit VoiceRecordService(QString directory = {});
    ~VoiceRecordService() override;

    QCoro::Task<bool> startRecording();
    QCoro::Task<std::optional<VoiceRecordData>> stopRecording();
    QCoro::Task<> cancelRecording();

    bool isRecording() const;
    // The level meter's value of a level in dBFS: (level + 60) / 60, within 0 and 1.
    static double amplitudeOf(double dbfs);

private:
    void onDurationTick();
    void onAmplitudeTick();
    // Ends the running recording: its file written, the state idle. None when it was too short
    // or could not be written (the error is then in the state).
    std::optional<VoiceRecordData> finish();
    void stopTimers();
    void discardKept();

    QString m_directory;
    QString m_path;
    qint64 m_startedAt = 0; // monotonic ms
    Timer *m_durationTimer;
    Timer *m_amplitudeTimer;
    Timer *m_limitTimer;
    std::optional<VoiceRecordData> m_kept; // stopped at the limit, not yet handed over
};

inline const Provider<VoiceRecordService>
    voiceRecordProvider([](Ref &) { return std::make_unique<VoiceRecordService>(); }, "voiceRecord");

} // namespace nimbrel
