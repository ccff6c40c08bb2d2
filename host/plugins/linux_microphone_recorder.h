#pragma once

#include <core/platform/microphone_recorder.h>

#include <QAudioDevice>
#include <QMediaCaptureSession>

#include <functional>
#include <memory>
#include <optional>

class QAudioInput;
class QAudioSource;
class QIODevice;
class QMediaRecorder;

namespace nimbrel::host {

// The default audio input through Qt Multimedia: QMediaRecorder writes AAC-LC (128 kbit/s,
// 44.1 kHz, mono) in MPEG-4, and a second reader of the same device (QAudioSource) measures the
// level as the RMS of the newest samples. Qt applies no gain control, echo cancellation or noise
// suppression. Access to the microphone is the system's business: the permission query answers yes.
class LinuxMicrophoneRecorder final : public MicrophoneRecorder {
    Q_OBJECT
public:
    explicit LinuxMicrophoneRecorder(QObject *parent = nullptr);
    ~LinuxMicrophoneRecorder() override;

    QCoro::Task<MicrophonePermission> hasPermission() override;
    QCoro::Task<MicrophoneStart> start(const QString &path) override;
    QCoro::Task<MicrophoneStop> stop() override;
    MicrophoneLevel currentLevel() const override;
    bool isRecording() const override;

    // Whether this machine's Qt Multimedia can encode AAC in MPEG-4 (asked once).
    static bool canEncodeAac();
    // The level in dBFS of 16-bit, 32-bit, float or unsigned 8-bit samples.
    static std::optional<double> levelOf(const QByteArray &samples, const QAudioFormat &format);

Q_SIGNALS:
    // The recorder reached a state or failed; a wait for it is over.
    void settled();

private:
    // Completes once `done` holds, or after a timeout; says whether it holds.
    QCoro::Task<bool> settle(std::function<bool()> done);
    void startLevelMeter(const QAudioDevice &device);
    void stopLevelMeter();
    void release();

    QMediaCaptureSession m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QAudioSource> m_levelSource;
    QIODevice *m_levelDevice = nullptr;
    QString m_path;
    QString m_error;
    std::optional<double> m_dbfs;
    bool m_levelFailed = false;
};

class LinuxMicrophoneRecorderService final : public MicrophoneRecorderService {
    Q_OBJECT
public:
    LinuxMicrophoneRecorderService()
        : MicrophoneRecorderService(Component::MicrophoneRecorder)
    {
    }

    std::unique_ptr<MicrophoneRecorder> createRecorder() override
    {
        return std::make_unique<LinuxMicrophoneRecorder>();
    }
};

} // namespace nimbrel::host
