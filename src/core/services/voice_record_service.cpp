#include "core/services/voice_record_service.h"

#include "core/i18n/app_localizations.h"
#include "core/services/temp_files.h"
#include "core/utils/clock.h"
#include "core/utils/little_endian.h"
#include "core/utils/log.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kArea = u"VoiceRecord";
constexpr int kSampleRate = 16000; // Hz, mono, 16-bit
constexpr double kToneHz = 220;
constexpr double kPeakDbfs = -12;
constexpr double kSyllableHz = 3.1; // the level's rise and fall, about syllables
constexpr double kPhraseHz = 0.37;

// The level the stand-in's microphone hears, in dBFS.
double levelAt(qint64 elapsedMs)
{
    const double t = double(elapsedMs) / 1000.0;
    const double syllable = std::abs(std::sin(2 * std::numbers::pi * kSyllableHz * t / 2));
    const double phrase = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * kPhraseHz * t);
    const double loudness = syllable * (0.35 + 0.65 * phrase); // 0 to 1
    // Pauses between phrases fall to silence.
    return loudness < 0.05
               ? VoiceRecordService::kSilenceDbfs - 10
               : VoiceRecordService::kSilenceDbfs + (kPeakDbfs - VoiceRecordService::kSilenceDbfs) * loudness;
}

} // namespace

QByteArray generatedVoiceNote(qint64 durationMs)
{
    const qint64 samples = std::max<qint64>(0, durationMs) * kSampleRate / 1000;
    QByteArray pcm;
    pcm.reserve(int(samples * 2));
    for (qint64 i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        const double gain = VoiceRecordService::amplitudeOf(levelAt(qint64(t * 1000)));
        const double value = 0.3 * gain * std::sin(2 * std::numbers::pi * kToneHz * t);
        appendLe16(pcm, quint16(qint16(std::lround(value * 32767))));
    }
    QByteArray wav;
    wav.append("RIFF");
    appendLe32(wav, quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, kSampleRate);
    appendLe32(wav, kSampleRate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data");
    appendLe32(wav, quint32(pcm.size()));
    wav.append(pcm);

    return wav;
}

VoiceRecordService::VoiceRecordService(QString directory)
    : m_directory(std::move(directory))
    , m_durationTimer(new Timer(this))
    , m_amplitudeTimer(new Timer(this))
    , m_limitTimer(new Timer(this))
{
    m_durationTimer->setSingleShot(false);
    m_durationTimer->setInterval(kDurationTick);
    m_amplitudeTimer->setSingleShot(false);
    m_amplitudeTimer->setInterval(kAmplitudeTick);
    m_limitTimer->setSingleShot(true);
    connect(m_durationTimer, &Timer::timeout, this, &VoiceRecordService::onDurationTick);
    connect(m_amplitudeTimer, &Timer::timeout, this, &VoiceRecordService::onAmplitudeTick);
    connect(m_limitTimer, &Timer::timeout, this, [this] {
        log(kArea, u"Reached the limit, stopping"_s);
        m_kept = finish();
    });
}

VoiceRecordService::~VoiceRecordService()
{
    stopTimers();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
    }
}

bool VoiceRecordService::isRecording() const
{
    return state().state == RecordingState::Recording || state().state == RecordingState::Paused;
}

double VoiceRecordService::amplitudeOf(double dbfs)
{
    if (!std::isfinite(dbfs) || dbfs <= kSilenceDbfs) {
        return 0;
    }
    return std::clamp((dbfs - kSilenceDbfs) / -kSilenceDbfs, 0.0, 1.0);
}

QCoro::Task<bool> VoiceRecordService::startRecording()
{
    // A new start forgets a recording that stopped at the limit and was never asked for.
    discardKept();
    if (isRecording()) {
        co_return true;
    }
    const QString directory = m_directory.isEmpty() ? privateTemporaryDirectory() : m_directory;
    const QString path = createUniqueFile(directory, u"voice_"_s, u"wav"_s);
    if (path.isEmpty()) {
        log(kArea, u"Cannot create the recording file"_s);
        setState({.error = nimbrel::tr(u"sv_record_start_failed"_s)});
        co_return false;
    }
    m_path = path;
    m_startedAt = clock().monotonicMs();
    setState({.state = RecordingState::Recording});
    m_durationTimer->start();
    m_amplitudeTimer->start();
    m_limitTimer->start(kMaxDuration);
    co_return true;
}

QCoro::Task<std::optional<VoiceRecordData>> VoiceRecordService::stopRecording()
{
    if (!isRecording()) {
        // The recording that stopped at the limit, handed over once.
        co_return std::exchange(m_kept, std::nullopt);
    }
    co_return finish();
}

QCoro::Task<> VoiceRecordService::cancelRecording()
{
    discardKept();
    stopTimers();
    if (!m_path.isEmpty() && QFile::exists(m_path) && !QFile::remove(m_path)) {
        log(kArea, u"Cannot delete the cancelled recording"_s);
    }
    m_path.clear();
    setState({});
    co_return;
}

void VoiceRecordService::onDurationTick()
{
    VoiceRecordState next = state();
    next.duration = int((clock().monotonicMs() - m_startedAt) / 1000);
    setState(next);
}

void VoiceRecordService::onAmplitudeTick()
{
    VoiceRecordState next = state();
    next.amplitude = amplitudeOf(levelAt(clock().monotonicMs() - m_startedAt));
    setState(next);
}

void VoiceRecordService::stopTimers()
{
    m_durationTimer->stop();
    m_amplitudeTimer->stop();
    m_limitTimer->stop();
}

void VoiceRecordService::discardKept()
{
    if (m_kept) {
        QFile::remove(m_kept->path);
        m_kept.reset();
    }
}

std::optional<VoiceRecordData> VoiceRecordService::finish()
{
    stopTimers();
    const qint64 elapsed = std::min<qint64>(clock().monotonicMs() - m_startedAt,
                                            std::chrono::milliseconds(kMaxDuration).count());
    const QString path = std::exchange(m_path, QString());
    if (elapsed < kMinDuration.count()) {
        QFile::remove(path);
        setState({});
        return std::nullopt;
    }

    const QByteArray wav = generatedVoiceNote(elapsed);
    QSaveFile out(path);
    if (path.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(wav) != wav.size() || !out.commit()) {
        log(kArea, u"Cannot write the recording"_s);
        QFile::remove(path);
        setState({.error = nimbrel::tr(u"sv_record_stop_failed"_s)});
        return std::nullopt;
    }
    setState({});
    return VoiceRecordData{path, elapsed};
}

} // namespace nimbrel
