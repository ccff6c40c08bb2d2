/*
 * Records the default microphone to an AAC file and measures its loudness meanwhile. start()
 * builds the input and the recorder, attaches them to m_session and waits in settle() until
 * recording has begun or failed; only then does the level meter open its own stream on the device.
 * stop() ends the meter first, waits the same way for the file to be finished, checks what was
 * written and calls release(). m_recorder is non-null from start() to release() and marks the
 * object as busy. Every wait may outlive the object, so a QPointer is checked before members are
 * touched again.
 */
#include "linux_microphone_recorder.h"

#include <core/utils/clock.h>
#include <core/utils/log.h>

#include <QAudioInput>
#include <QAudioSource>

#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <algorithm>

#include <QCoroSignal>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel::host {
namespace {

constexpr QStringView kLinuxMicrophoneRecorderArea = u"Microphone";
constexpr int kBitRate = 128000;   // bit/s
constexpr int kSampleRate = 44100; // Hz
constexpr int kChannels = 1;
constexpr auto kSettleTimeout = 5s;        // for the recorder to start or to finish its file
constexpr qint64 kLevelWindowBytes = 8192; // about the newest 90 ms of 16-bit mono samples

QMediaFormat aacInMpeg4()
{
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return format;
}

} // namespace

LinuxMicrophoneRecorder::LinuxMicrophoneRecorder(QObject *parent)
    : MicrophoneRecorder(parent)
{
}

LinuxMicrophoneRecorder::~LinuxMicrophoneRecorder()
{
    release();
}

bool LinuxMicrophoneRecorder::canEncodeAac()
{
    // The static local runs the query and the log line once per process; later calls return the
    // stored answer.
    static const bool supported = [] {
        const bool ok = aacInMpeg4().isSupported(QMediaFormat::Encode);
        if (!ok) {
            log(kLinuxMicrophoneRecorderArea,
                u"AAC in MPEG-4 cannot be encoded here (an AAC encoder and mp4mux are needed)"_s);
        }
        return ok;
    }();
    return supported;
}

// Gives the RMS of the samples of all channels together, relative to full scale. Int16 samples
// that are all 16384 have the value 0.5 and give 20·log10(0.5), about -6 dBFS; pure silence gives
// minus infinity. nullopt means less than one whole sample or an unknown format.
std::optional<double> LinuxMicrophoneRecorder::levelOf(const QByteArray &samples, const QAudioFormat &format)
{
    const int bytes = format.bytesPerSample();
    if (bytes <= 0 || samples.size() < bytes) {
        return std::nullopt;
    }
    const qsizetype count = samples.size() / bytes;
    double sum = 0;
    const char *data = samples.constData();
    for (qsizetype i = 0; i < count; ++i) {
        double value = 0;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            // Unsigned 8-bit samples are silent at 128, so 128 maps to 0 and 0 to -1.
            value = (double(quint8(data[i])) - 128.0) / 128.0;
            break;
        case QAudioFormat::Int16: {
            qint16 v;
            // memcpy, because the byte array does not promise the alignment that a cast pointer
            // would need.
            std::memcpy(&v, data + i * 2, 2);
            value = double(v) / 32768.0;
            break;
        }
        case QAudioFormat::Int32: {
            qint32 v;
            std::memcpy(&v, data + i * 4, 4);
            value = double(v) / 2147483648.0;
            break;
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, data + i * 4, 4);
            value = double(v);
            break;
        }
        default:
            return std::nullopt;
        }
        sum += value * value;
    }
    const double rms = std::sqrt(sum / double(count));
    return rms > 0 ? 20.0 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

QCoro::Task<MicrophonePermission> LinuxMicrophoneRecorder::hasPermission()
{
    co_return MicrophonePermission{.granted = true};
}

bool LinuxMicrophoneRecorder::isRecording() const
{
    // False while the recorder is still starting, although start() already refuses a second call
    // then.
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<MicrophoneStart> LinuxMicrophoneRecorder::start(const QString &path)
{
    // Tests the object, not the recording state, so a start that is still settling also blocks
    // another one.
    if (m_recorder) {
        co_return MicrophoneStart{MicrophoneError{MicrophoneErrorKind::Failed, u"already recording"_s}};
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        co_return MicrophoneStart{MicrophoneError{MicrophoneErrorKind::DeviceNotFound, {}}};
    }
    if (!canEncodeAac()) {
        co_return MicrophoneStart{
            MicrophoneError{MicrophoneErrorKind::Unsupported, u"no AAC encoder for MPEG-4"_s}};
    }

    // release() leaves m_error as it is; an old text here would end the wait below at once and
    // fail the new recording.
    m_error.clear();
    m_path = path;
    m_input = std::make_unique<QAudioInput>(device);
    m_recorder = std::make_unique<QMediaRecorder>();
    m_session.setAudioInput(m_input.get());
    m_session.setRecorder(m_recorder.get());
    m_recorder->setMediaFormat(aacInMpeg4());
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(kBitRate);
    m_recorder->setAudioSampleRate(kSampleRate);
    m_recorder->setAudioChannelCount(kChannels);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    // Each state change wakes settle(), which then tests its own condition again.
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, &LinuxMicrophoneRecorder::settled);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString &text) {
                // An empty m_error means no error in every check here, so an error without a text
                // needs a substitute.
                m_error = text.isEmpty() ? u"the recorder failed"_s : text;
                Q_EMIT settled();
            });

    // Taken before the wait, since the object can be destroyed while this coroutine is suspended.
    const QPointer<LinuxMicrophoneRecorder> self(this);
    m_recorder->record();
    QCoro::Task<bool> waiting = settle([this] {
        return !m_error.isEmpty() || m_recorder->recorderState() == QMediaRecorder::RecordingState;
    });
    co_await waiting;
    if (!self) {
        co_return MicrophoneStart{MicrophoneError{MicrophoneErrorKind::Failed, u"released"_s}};
    }
    // Also catches the timeout, where no error was reported but the recorder still is not
    // recording.
    if (!m_error.isEmpty() || !isRecording()) {
        const QString why = m_error.isEmpty() ? u"the recorder did not start"_s : m_error;
        log(kLinuxMicrophoneRecorderArea, u"Cannot record: "_s + why);
        release();
        co_return MicrophoneStart{MicrophoneError{MicrophoneErrorKind::Failed, why}};
    }
    startLevelMeter(device);
    co_return MicrophoneStart{};
}

QCoro::Task<MicrophoneStop> LinuxMicrophoneRecorder::stop()
{
    stopLevelMeter();
    if (!m_recorder) {
        co_return MicrophoneStop{};
    }
    const QPointer<LinuxMicrophoneRecorder> self(this);
    // Read before stopping as well; the larger of this and the value after the stop is kept below.
    qint64 recordedMs = m_recorder->duration();
    m_recorder->stop();
    QCoro::Task<bool> waiting = settle(
        [this] { return !m_error.isEmpty() || m_recorder->recorderState() == QMediaRecorder::StoppedState; });
    const bool stopped = co_await waiting;
    if (!self) {
        co_return MicrophoneStop{};
    }
    // Without an error text the timeout would look like a success further down.
    if (!stopped && m_error.isEmpty()) {
        m_error = u"the recorder did not finish its file"_s;
    }
    const QString error = m_error;
    // The last length the encoder reported: what the file holds, not the time since the start.
    recordedMs = std::max(recordedMs, m_recorder->duration());
    // This and the copy of m_path must be taken before release(), which destroys the recorder and
    // clears the path.
    const QString written = m_recorder->actualLocation().toLocalFile();
    const QString path = m_path;
    release();
    if (!error.isEmpty()) {
        co_return MicrophoneStop{std::nullopt, MicrophoneError{MicrophoneErrorKind::Failed, error},
                                 std::nullopt};
    }
    // QMediaRecorder may add an extension of its own. Absolute forms are compared, so a relative
    // path to the same file still counts as equal.
    if (!written.isEmpty() && QFileInfo(written).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
        // Never another name than the one created for the recording.
        QFile::remove(written);
        co_return MicrophoneStop{
            std::nullopt, MicrophoneError{MicrophoneErrorKind::Failed, u"written under another name"_s},
            std::nullopt};
    }
    // A missing or empty file returns neither a path nor an error: nothing was recorded.
    if (QFileInfo(path).size() <= 0) {
        co_return MicrophoneStop{};
    }
    co_return MicrophoneStop{path, std::nullopt,
                             recordedMs > 0 ? std::optional<qint64>(recordedMs) : std::nullopt};
}

QCoro::Task<bool> LinuxMicrophoneRecorder::settle(std::function<bool()> done)
{
    const QPointer<LinuxMicrophoneRecorder> self(this);
    bool timedOut = false;
    // The timer lives in the coroutine's frame, so its connection, which refers to timedOut, ends
    // together with the wait.
    Timer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &Timer::timeout, this, [this, &timedOut] {
        timedOut = true;
        Q_EMIT settled();
    });
    timeout.start(kSettleTimeout);
    // The condition is tested before the first wait, because the recorder may have reached its
    // state, or failed, before settle() was called.
    while (!done() && !timedOut) {
        auto signal = qCoro(this, &LinuxMicrophoneRecorder::settled);
        co_await signal;
        // done() reads members of this object, so it must not be called once the object is gone.
        if (!self) {
            co_return false;
        }
    }
    // Asked once more after a timeout, as the state may have been reached at the last moment.
    co_return done();
}

MicrophoneLevel LinuxMicrophoneRecorder::currentLevel() const
{
    return MicrophoneLevel{m_dbfs, m_levelFailed};
}

void LinuxMicrophoneRecorder::startLevelMeter(const QAudioDevice &device)
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    // The recorder's rate and channel count are tried first; otherwise the device's own format is
    // used, and levelOf reads it by its sample type.
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
    }
    m_dbfs.reset();
    m_levelFailed = false;
    m_levelSource = std::make_unique<QAudioSource>(device, format);
    m_levelDevice = m_levelSource->start();
    if (!m_levelDevice) {
        m_levelFailed = true;
        log(kLinuxMicrophoneRecorderArea, u"The level meter cannot read the input"_s);
        return;
    }
    connect(m_levelDevice, &QIODevice::readyRead, this, [this, format] {
        QByteArray chunk = m_levelDevice->readAll();
        if (chunk.size() > kLevelWindowBytes) {
            // Keeps the newest samples and cuts at a whole frame: with 12 bytes per frame, 8192 %
            // 12 is 8, so 8184 bytes remain. A cut inside a frame would misread the samples after
            // it.
            chunk = chunk.right(kLevelWindowBytes - kLevelWindowBytes % qMax(1, format.bytesPerFrame()));
        }
        // A chunk too short to measure leaves the last level standing.
        if (const std::optional<double> level = levelOf(chunk, format)) {
            m_dbfs = level;
        }
    });
    connect(m_levelSource.get(), &QAudioSource::stateChanged, this, [this](QAudio::State) {
        // An underrun is not a failure, and a later change to a state without an error clears the
        // flag again.
        m_levelFailed = m_levelSource && m_levelSource->error() != QAudio::NoError &&
                        m_levelSource->error() != QAudio::UnderrunError;
    });
}

void LinuxMicrophoneRecorder::stopLevelMeter()
{
    if (m_levelSource) {
        // Disconnected before stop(), so that the state change it causes does not reach the
        // handler while the meter is being taken down.
        m_levelSource->disconnect(this);
        if (m_levelDevice) {
            m_levelDevice->disconnect(this);
        }
        m_levelSource->stop();
        m_levelSource.reset();
    }
    // The device belongs to the audio source and went away with it, so the pointer must not be
    // kept.
    m_levelDevice = nullptr;
    m_dbfs.reset();
    m_levelFailed = false;
}

// May be called in any state, also twice: each step copes with a member that is already empty. The
// recorder's signals are cut first, so stopping it here wakes no waiting settle().
void LinuxMicrophoneRecorder::release()
{
    stopLevelMeter();
    if (m_recorder) {
        m_recorder->disconnect(this);
        if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
            m_recorder->stop();
        }
    }
    // The session only refers to the recorder and the input, so both are detached before they are
    // destroyed.
    m_session.setRecorder(nullptr);
    m_session.setAudioInput(nullptr);
    m_recorder.reset();
    m_input.reset();
    m_path.clear();
}

} // namespace nimbrel::host
