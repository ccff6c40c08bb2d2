#pragma once

#include <core/platform/microphone_recorder.h>

#include <QFile>
#include <QList>

#include <memory>
#include <optional>

namespace nimbrel::test {

// What the fake microphone does, set by the test; shared by the service and every recorder it made.
struct MicrophoneScript {
    bool granted = true;
    std::optional<MicrophoneError> permissionError;
    std::optional<MicrophoneError> startFailure;
    std::optional<MicrophoneError> stopFailure;
    bool stopWithoutFile = false;
    // The level heard now: a number, no number (nullopt), or a failing query (`levelFails`).
    std::optional<double> level = -30;
    bool levelFails = false;
    // Written into the file at the stop.
    QByteArray recorded = QByteArrayLiteral("fake m4a");
    // The length the stop reports the file holds, if any.
    std::optional<qint64> recordedMs;

    int starts = 0;
    int stops = 0;
    int levelQueries = 0;
    QString lastPath;
};

// A microphone without a microphone: it follows the script, writes the scripted bytes into the file
// it was given at the stop and counts what it was asked.
class FakeMicrophoneRecorder final : public MicrophoneRecorder {
    Q_OBJECT
public:
    explicit FakeMicrophoneRecorder(std::shared_ptr<MicrophoneScript> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<MicrophonePermission> hasPermission() override
    {
        co_return MicrophonePermission{m_script->granted, m_script->permissionError};
    }

    QCoro::Task<MicrophoneStart> start(const QString &path) override
    {
        ++m_script->starts;
        m_script->lastPath = path;
        if (m_script->startFailure) {
            co_return MicrophoneStart{m_script->startFailure};
        }
        m_path = path;
        m_recording = true;
        co_return MicrophoneStart{};
    }

    QCoro::Task<MicrophoneStop> stop() override
    {
        ++m_script->stops;
        const bool wasRecording = std::exchange(m_recording, false);
        const QString path = std::exchange(m_path, QString());
        if (m_script->stopFailure) {
            co_return MicrophoneStop{std::nullopt, m_script->stopFailure, std::nullopt};
        }
        if (!wasRecording || m_script->stopWithoutFile) {
            co_return MicrophoneStop{};
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(m_script->recorded);
        }
        co_return MicrophoneStop{path, std::nullopt, m_script->recordedMs};
    }

    MicrophoneLevel currentLevel() const override
    {
        ++m_script->levelQueries;
        if (m_script->levelFails) {
            return MicrophoneLevel{std::nullopt, true};
        }
        return MicrophoneLevel{m_script->level, false};
    }

    bool isRecording() const override { return m_recording; }

private:
    std::shared_ptr<MicrophoneScript> m_script;
    QString m_path;
    bool m_recording = false;
};

class FakeMicrophoneRecorderService final : public MicrophoneRecorderService {
    Q_OBJECT
public:
    FakeMicrophoneRecorderService()
        : MicrophoneRecorderService(Component::MicrophoneRecorder)
    {
    }

    std::unique_ptr<MicrophoneRecorder> createRecorder() override
    {
        ++created;
        return std::make_unique<FakeMicrophoneRecorder>(script);
    }

    std::shared_ptr<MicrophoneScript> script = std::make_shared<MicrophoneScript>();
    int created = 0;
};

} // namespace nimbrel::test
