/*
 * Records one voice note at a time into an .m4a file and publishes its state, and separately
 * synthesises a WAV note that needs no microphone. startRecording() asks for access, creates the
 * file, starts the recorder and only then sets the state and three timers going. Two timers
 * refresh duration and level; the third ends the note at the maximum length. Both stopRecording()
 * and the limit go through finish(), which takes the path and start time out of the members and
 * decides whether the note is long enough. The coroutines check after a wait that the service
 * still exists before touching its members.
 */
#include "core/services/voice_record_service.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/microphone_recorder.h"
#include "core/platform/plugin_registry.h"
#include "core/services/temp_files.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/little_endian.h"
#include "core/utils/log.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kVoiceRecordServiceArea = u"VoiceRecord";
constexpr QStringView kExtension = u"m4a";
constexpr int kSampleRate = 16000; // Hz, mono, 16-bit
constexpr double kToneHz = 220;
// The loudest level levelAt() returns, reached when its loudness is 1.
constexpr double kPeakDbfs = -12;
constexpr double kSyllableHz = 3.1; // the level's rise and fall, about syllables
constexpr double kPhraseHz = 0.37;

// The level of the generated note, in dBFS.
double levelAt(qint64 elapsedMs)
{
    const double t = double(elapsedMs) / 1000.0;
    // The absolute value folds each sine period into two humps, so the frequency is halved to get
    // 3.1 humps a second.
    const double syllable = std::abs(std::sin(2 * std::numbers::pi * kSyllableHz * t / 2));
    const double phrase = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * kPhraseHz * t);
    // The phrase scales the syllables between 0.35 and 1, so even the quietest part of a phrase
    // keeps audible peaks: 0.35 gives -60 + 48 * 0.35 = -43.2 dBFS, and 1 gives -12.
    const double loudness = syllable * (0.35 + 0.65 * phrase); // 0 to 1
    // Pauses between phrases fall to silence.
    return loudness < 0.05
               ? VoiceRecordService::kSilenceDbfs - 10
               : VoiceRecordService::kSilenceDbfs + (kPeakDbfs - VoiceRecordService::kSilenceDbfs) * loudness;
}

} // namespace

// Builds the samples first because the header carries their byte count. One second gives 16000
// samples, 32000 bytes of sound and a file of 32044 bytes; a zero or negative duration gives the
// 44-byte header alone.
QByteArray generatedVoiceNote(qint64 durationMs)
{
    const qint64 samples = std::max<qint64>(0, durationMs) * kSampleRate / 1000;
    QByteArray pcm;
    pcm.reserve(int(samples * 2));
    for (qint64 i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        // The meter value serves directly as a linear gain: -12 dBFS gives 48 / 60 = 0.8, and a
        // pause at -70 gives 0.
        const double gain = VoiceRecordService::amplitudeOf(levelAt(qint64(t * 1000)));
        const double value = 0.3 * gain * std::sin(2 * std::numbers::pi * kToneHz * t);
        // With the gain at most 0.8 the value stays within 0.24 of full scale, about 7864, so the
        // narrowing to 16 bits cannot overflow.
        appendLe16(pcm, quint16(qint16(std::lround(value * 32767))));
    }
    QByteArray wav;
    wav.append("RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 4 bytes of "WAVE", 24 of the format
    // chunk and 8 of the data chunk's header make 36.
    appendLe32(wav, quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, kSampleRate);
    // Bytes per second, followed by bytes per sample frame and bits per sample; all three must
    // change together with the sample format.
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
    // Has no interval yet; startRecording() gives it kMaxDuration with each start.
    m_limitTimer->setSingleShot(true);
    connect(m_durationTimer, &Timer::timeout, this, &VoiceRecordService::onDurationTick);
    connect(m_amplitudeTimer, &Timer::timeout, this, &VoiceRecordService::onAmplitudeTick);
    connect(m_limitTimer, &Timer::timeout, this,
            [this] { spawn(kVoiceRecordServiceArea, stopAtTheLimit()); });
    // Creates the recorder ahead of the first start. Finding none is no failure here, as
    // startRecording() asks again and reports it.
    microphone();
}

VoiceRecordService::~VoiceRecordService()
{
    dispose();
}

// Setting the flag first makes a second call return at once and keeps microphone() from creating
// another recorder after this one is released.
void VoiceRecordService::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    stopTimers();
    m_microphone.reset();
    // A recording nobody will send is only a leftover in the private folder.
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
        m_path.clear();
    }
}

bool VoiceRecordService::checkPermission() const
{
    log(kVoiceRecordServiceArea, u"Checking permission..."_s);
    return true;
}

// Follows the state, so it turns true only once the microphone has started; m_starting covers the
// waits before that.
bool VoiceRecordService::isRecording() const
{
    return state().state == RecordingState::Recording || state().state == RecordingState::Paused;
}

double VoiceRecordService::amplitudeOf(double dbfs)
{
    // The finite check also catches NaN, which std::clamp would let through and which never equals
    // itself, so the state would count as changed at each tick.
    if (!std::isfinite(dbfs) || dbfs <= kSilenceDbfs) {
        return 0;
    }
    return std::clamp((dbfs - kSilenceDbfs) / -kSilenceDbfs, 0.0, 1.0);
}

// Creates the recorder on demand and keeps it for later recordings. Null means that the platform
// offers none or that the service is disposed.
MicrophoneRecorder *VoiceRecordService::microphone()
{
    if (!m_microphone && !m_disposed) {
        if (auto *service = platform().find<MicrophoneRecorderService>()) {
            m_microphone = service->createRecorder();
        }
    }
    return m_microphone.get();
}

QCoro::Task<bool> VoiceRecordService::startRecording()
{
    log(kVoiceRecordServiceArea, u"startRecording called"_s);
    // A new start forgets a recording that stopped at the limit and was never asked for.
    discardKept();
    if (m_disposed) {
        co_return false;
    }
    // A call during a running recording reports true without touching it; one that overlaps
    // another start reports false, since nothing is being recorded yet.
    if (m_starting || isRecording()) {
        co_return isRecording();
    }
    if (!checkPermission()) {
        log(kVoiceRecordServiceArea, u"No permission"_s);
        co_return false;
    }
    MicrophoneRecorder *mic = microphone();
    if (!mic) {
        log(kVoiceRecordServiceArea, u"Start error: the microphone recorder is not available"_s);
        setState({.error = nimbrel::tr(u"sv_record_start_failed"_s)});
        co_return false;
    }
    // The service can be destroyed while the coroutine waits. The pointer is tested before
    // m_disposed because reading that member already needs a living object.
    const QPointer<VoiceRecordService> self(this);
    m_starting = true;
    QCoro::Task<MicrophonePermission> asking = mic->hasPermission();
    const MicrophonePermission permission = co_await asking;
    if (!self || m_disposed) {
        co_return false;
    }
    // A failed query is told apart from a refusal, as each has its own message. Both clear
    // m_starting, without which no later start would get through.
    if (permission.error) {
        m_starting = false;
        log(kVoiceRecordServiceArea, u"Permission check error: "_s + permission.error->text());
        setState(
            {.error = nimbrel::tr(u"sv_permission_check_error"_s, {{u"error"_s, permission.error->text()}})});
        co_return false;
    }
    if (!permission.granted) {
        m_starting = false;
        setState({.error = nimbrel::tr(u"sv_mic_unavailable"_s)});
        co_return false;
    }

    const QString directory = m_directory.isEmpty() ? privateTemporaryDirectory() : m_directory;
    // Created exclusively before the microphone writes into it: never a name another user chose.
    const QString path = createUniqueFile(directory, u"voice_"_s, kExtension.toString());
    if (path.isEmpty()) {
        m_starting = false;
        log(kVoiceRecordServiceArea, u"Start error: cannot create the recording file"_s);
        setState({.error = nimbrel::tr(u"sv_record_start_failed"_s)});
        co_return false;
    }
    m_recordingInUse = FileInUse(path);
    QCoro::Task<MicrophoneStart> starting = mic->start(path);
    const MicrophoneStart started = co_await starting;
    if (!self) {
        co_return false;
    }
    m_starting = false;
    if (m_disposed || !started) {
        QFile::remove(path);
        // A start that succeeded after dispose() carries no failure, so this case must return
        // before the failure is dereferenced.
        if (m_disposed) {
            co_return false;
        }
        const MicrophoneError &failure = *started.failure;
        log(kVoiceRecordServiceArea, u"Start error: "_s + failure.text());
        // The message text is searched as well, so a missing device reported under another kind
        // still gets its own message.
        const bool noDevice = failure.kind == MicrophoneErrorKind::DeviceNotFound ||
                              failure.text().contains(u"device not found"_s, Qt::CaseInsensitive);
        setState({.error = nimbrel::tr(noDevice ? u"sv_mic_not_found"_s : u"sv_record_start_failed"_s)});
        co_return false;
    }
    // From here on the member owns the file, and dispose(), cancelRecording() or finish() takes it
    // over; until now only this coroutine knew the path.
    m_path = path;
    // Monotonic time keeps a change of the system's clock from altering the note's length.
    m_startedAt = clock().monotonicMs();
    setState({.state = RecordingState::Recording});
    m_durationTimer->start();
    m_amplitudeTimer->start();
    m_limitTimer->start(kMaxDuration);
    co_return true;
}

QCoro::Task<std::optional<VoiceRecordData>> VoiceRecordService::stopRecording()
{
    stopTimers();
    // The state still says Recording while finish() waits for the microphone, so m_stopping is
    // what keeps a second call from stopping it twice.
    if (!isRecording() || m_stopping) {
        // The recording that stopped at the limit, handed over once.
        co_return std::exchange(m_kept, std::nullopt);
    }
    QCoro::Task<std::optional<VoiceRecordData>> finishing = finish();
    co_return co_await finishing;
}

QCoro::Task<> VoiceRecordService::stopAtTheLimit()
{
    log(kVoiceRecordServiceArea, u"Reached the limit, stopping"_s);
    const QPointer<VoiceRecordService> self(this);
    QCoro::Task<std::optional<VoiceRecordData>> finishing = finish();
    std::optional<VoiceRecordData> note = co_await finishing;
    // With the service gone or disposed nobody can ask for the note any more, so its file is
    // deleted instead of kept.
    if (self && !m_disposed) {
        // Kept for the next stop; the next start or cancel discards it.
        m_kept = std::move(note);
    } else if (note) {
        QFile::remove(note->path);
    }
}

QCoro::Task<> VoiceRecordService::cancelRecording()
{
    discardKept();
    stopTimers();
    const QPointer<VoiceRecordService> self(this);
    // Held in a local so that the file can be deleted after the wait even if the service was
    // destroyed meanwhile.
    const QString path = std::exchange(m_path, QString());
    m_startedAt = 0;
    if (m_microphone && m_microphone->isRecording()) {
        QCoro::Task<MicrophoneStop> stopping = m_microphone->stop();
        const MicrophoneStop stopped = co_await stopping;
        if (stopped.failure) {
            log(kVoiceRecordServiceArea, u"Cancel error: "_s + stopped.failure->text());
        }
    }
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path)) {
        log(kVoiceRecordServiceArea, u"Cancel error: cannot delete the recording"_s);
    }
    // An empty state also clears an earlier error, so a cancel leaves the recorder idle.
    if (self && !m_disposed) {
        setState({});
    }
}

void VoiceRecordService::onDurationTick()
{
    if (m_disposed || m_startedAt == 0) {
        return;
    }
    VoiceRecordState next = state();
    // Counts from the start time instead of adding one per tick, so late ticks do not add up to an
    // error; 2999 ms still shows 2.
    next.duration = int((clock().monotonicMs() - m_startedAt) / 1000);
    next.error.reset();
    setState(next);
}

void VoiceRecordService::onAmplitudeTick()
{
    if (m_disposed || !m_microphone) {
        return;
    }
    const MicrophoneLevel level = m_microphone->currentLevel();
    if (level.failed) {
        return; // the level stays as it was
    }
    VoiceRecordState next = state();
    // A reading without a level shows as silence, unlike a failed reading, which leaves the meter
    // alone.
    next.amplitude = level.dbfs ? amplitudeOf(*level.dbfs) : 0.0;
    next.error.reset();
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

// Shared end of a manual stop and of the limit. It hands back a note only if the microphone
// stopped without failure, named a file and the length reaches kMinDuration; the other outcomes
// after the wait delete the file.
QCoro::Task<std::optional<VoiceRecordData>> VoiceRecordService::finish()
{
    stopTimers();
    const QPointer<VoiceRecordService> self(this);
    m_stopping = true;
    const qint64 startedAt = std::exchange(m_startedAt, 0);
    // Capped because the limit timer can fire late: 300250 ms counts as 300000, while a start at
    // 5000 and a stop at 12400 give 7400.
    const qint64 elapsed = startedAt == 0 ? 0
                                          : std::min<qint64>(clock().monotonicMs() - startedAt,
                                                             std::chrono::milliseconds(kMaxDuration).count());
    const QString path = std::exchange(m_path, QString());
    MicrophoneStop stopped;
    if (m_microphone) {
        QCoro::Task<MicrophoneStop> stopping = m_microphone->stop();
        stopped = co_await stopping;
    }
    if (!self) {
        co_return std::nullopt;
    }
    m_stopping = false;
    if (stopped.failure) {
        log(kVoiceRecordServiceArea, u"Stop error: "_s + stopped.failure->text());
        QFile::remove(path);
        setState({.error = nimbrel::tr(u"sv_record_stop_failed"_s)});
        co_return std::nullopt;
    }
    if (!stopped.path || path.isEmpty()) {
        QFile::remove(path);
        setState({});
        co_return std::nullopt;
    }
    // Listeners see Stopped for a moment before the state returns to idle below, whether or not
    // the note is kept.
    setState({.state = RecordingState::Stopped});
    // The note's length is the sound the file holds where the recorder knows it (a loaded machine
    // can start delivering sound late), else the time since the start.
    const qint64 length =
        stopped.recordedMs && *stopped.recordedMs > 0
            ? std::min<qint64>(*stopped.recordedMs, std::chrono::milliseconds(kMaxDuration).count())
            : elapsed;
    // The file's own length decides when known: 900 ms of sound is discarded even if 1200 ms
    // passed since the start.
    if (length < kMinDuration.count()) {
        QFile::remove(path);
        setState({});
        co_return std::nullopt;
    }
    setState({});
    co_return VoiceRecordData{path, length};
}

} // namespace nimbrel
