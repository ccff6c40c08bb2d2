#include "support/fake_platform.h"
#include "support/test_main.h"

#include <core/services/voice_record_service.h>
#include <linux_microphone_recorder.h>

#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

constexpr int kRate = 44100;

QAudioFormat monoInt16()
{
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// `seconds` of a sine of `hz` whose peak is `peak` of full scale, 16-bit mono.
QByteArray sine(double seconds, double hz, double peak)
{
    const int count = int(seconds * kRate);
    QByteArray out(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const auto v = qint16(std::lround(peak * 32767 * std::sin(2 * std::numbers::pi * hz * i / kRate)));
        std::memcpy(out.data() + i * 2, &v, 2);
    }
    return out;
}

template <typename T> T finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// The microphone recorder of this platform: its level meter, and a real recording of a tone played
// into the default output (under scripts/test a PulseAudio null sink whose monitor is the default
// input).
class TestMicrophoneRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelOfSamples_data();
    void levelOfSamples();
    void recordsAToneAsAacInMpeg4();
};

void TestMicrophoneRecorder::levelOfSamples_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<double>("dbfs");
    // A sine's RMS is its peak / sqrt(2): 3 dB under the peak.
    QTest::newRow("full-scale sine") << sine(0.1, 441, 1.0) << -3.01;
    QTest::newRow("sine at half scale") << sine(0.1, 441, 0.5) << -9.03;
    QTest::newRow("sine at a thousandth") << sine(0.1, 441, 0.001) << -63.0;
}

void TestMicrophoneRecorder::levelOfSamples()
{
    QFETCH(QByteArray, samples);
    QFETCH(double, dbfs);
    const std::optional<double> level = host::LinuxMicrophoneRecorder::levelOf(samples, monoInt16());
    QVERIFY(level);
    QVERIFY2(std::abs(*level - dbfs) < 0.1, qPrintable(QString::number(*level)));

    QCOMPARE(host::LinuxMicrophoneRecorder::levelOf(QByteArray(400, '\0'), monoInt16()),
             std::optional(-std::numeric_limits<double>::infinity()));
    QCOMPARE(host::LinuxMicrophoneRecorder::levelOf(QByteArray(1, '\0'), monoInt16()), std::nullopt);
}

void TestMicrophoneRecorder::recordsAToneAsAacInMpeg4()
{
    if (QMediaDevices::defaultAudioInput().isNull() || QMediaDevices::defaultAudioOutput().isNull()) {
        QSKIP("no audio input and output here (scripts/test starts a PulseAudio null sink for this)");
    }
    if (!host::LinuxMicrophoneRecorder::canEncodeAac()) {
        QSKIP("Qt Multimedia cannot encode AAC in MPEG-4 here");
    }
    QTemporaryDir folder;
    FakePlatform platform;
    platform.add<host::LinuxMicrophoneRecorderService>();

    QByteArray tone = sine(6, 440, 0.5);
    QBuffer source(&tone);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QAudioSink speaker(QMediaDevices::defaultAudioOutput(), monoInt16());
    speaker.start(&source);

    VoiceRecordService recorder(folder.path());
    double loudest = 0;
    connect(&recorder, &NotifierBase::changed, this,
            [&] { loudest = std::max(loudest, recorder.state().amplitude); });
    QVERIFY2(finish(recorder.startRecording()), qPrintable(recorder.state().error.value_or(QString())));
    // The two seconds count from the moment sound arrives: on a loaded machine the sound server can
    // take a while to deliver the first samples, and a recording that heard nothing has no track.
    QTRY_VERIFY_WITH_TIMEOUT(loudest > 0, 10000);
    QTest::qWait(2000);
    const std::optional<VoiceRecordData> note = finish(recorder.stopRecording());
    speaker.stop();
    QVERIFY(note);
    QVERIFY2(note->duration >= 2000, qPrintable(QString::number(note->duration)));

    QFile file(note->path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp")); // MPEG-4
    QVERIFY(bytes.contains("mp4a"));               // an AAC track

    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    player.setSource(QUrl::fromLocalFile(note->path));
    QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                 player.mediaStatus() == QMediaPlayer::InvalidMedia,
                             10000);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
    QVERIFY2(std::abs(player.duration() - note->duration) <= 300,
             qPrintable(QString::number(player.duration()) + u" / "_s + QString::number(note->duration)));
}

NIMBREL_TEST_MAIN(TestMicrophoneRecorder)
#include "tst_microphone_recorder.moc"
