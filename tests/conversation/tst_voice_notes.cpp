/*
 * Tests voice notes from end to end: the recorder that writes them, the panel shown while
 * recording, the conversation page that sends them and the bubble that plays them. Before a test,
 * a session with a local server is built and the platform's microphone and audio player are
 * swapped for fakes. Most tests then script a fake, move the session's clock forward and check the
 * state, the files on disk and the requests the server counted. Small pure functions, such as bar
 * layout and file naming, are checked through data tables. One test leaves the fakes aside and
 * plays a generated note through the real player in real time.
 */
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/fake_audio_player.h"
#include "support/fake_microphone_recorder.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/temp_files.h>
#include <core/services/voice_record_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/running_time.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/composer/chat_input_bar.h>
#include <features/conversation/widgets/voice_record_overlay.h>
#include <features/messages/widgets/message_bubble/bubble_palette.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>
#include <features/messages/widgets/message_bubble/voice_bubble.h>
#include <features/messages/widgets/message_bubble/voice_note_files.h>
#include <linux_audio_player.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaFormat>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// The table of startFailures has columns of this type, and QTest stores and fetches column values
// through their metatype.
Q_DECLARE_METATYPE(std::optional<nimbrel::MicrophoneError>)

namespace {

// A fixed creation time, so that the messages built here do not depend on the day of the run.
const QDateTime kAt(QDate(2026, 1, 15), QTime(8, 42), Qt::LocalTime);

} // namespace

// Recording a voice note from the conversation screen, the recorder behind it, and playing notes
// in their bubbles against the local server, in virtual time.
class TestVoiceNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around a test function, and again around each row of its
    // table. Slots ending in _data are not run as tests; they fill the table for the slot of the
    // same name.
    void init();
    void cleanup();

    // The recorder
    void amplitudeFollowsTheLevel_data();
    void amplitudeFollowsTheLevel();
    void recorderTicksOnTheClock();
    void stopHandsOverFromOneSecond_data();
    void stopHandsOverFromOneSecond();
    void theLengthIsWhatTheFileHolds_data();
    void theLengthIsWhatTheFileHolds();
    void levelTicks_data();
    void levelTicks();
    void startFailures_data();
    void startFailures();
    void stopFailureSaysSo();
    void stopWithoutAFileGivesNothing();
    void stopWhenIdleChangesNothing();
    void nextChangeClearsTheError();
    void limitStopsAndKeepsTheRecordingForTheNextStop();
    void nextStartDiscardsTheKeptRecording();
    void cancelDeletesTheFile();
    void unwritableFolderFailsWithItsText();
    void noTickAfterDisposal();

    // The panel
    void timerText_data();
    void timerText();
    void levelBars_data();
    void levelBars();
    void dragToCancel_data();
    void dragToCancel();
    void mouseDragCancels();

    // The screen
    void microphoneShowsThePanelAndSendSendsTheNote();
    void shortNoteSendsNothingAndChangesNoRow();
    void cancelGestureBringsTheInputBack();
    void friendGuardStopsTheStart();
    void failedStartSaysWhyAndKeepsTheInput();
    void noteStoppedAtTheLimitIsStillSent();

    // The bubble
    void waveBars_data();
    void waveBars();
    void lengthText_data();
    void lengthText();
    void voiceFileName_data();
    void voiceFileName();
    void missingDurationReadsZero();
    void onlyOneNotePlaysAtATime();
    void pauseThenPlayHandsTheSourceAgain();
    void secondPlayDoesNotDownload();
    void notFoundWithABodyStreams();
    void aacIsKept();
    void hostileIdsStayInTheTemporaryFolder();
    void goneBubbleStopsItsNote();
    void playFailureShowsItsText();
    void ownDarkBubbleIsWhite();
    void realPlayerPlaysAGeneratedNote();

    void screenshots_data();
    void screenshots();

private:
    // Valid from init() to cleanup() only, since both the session and everything reached through
    // it are rebuilt for the next row.
    ConversationSession &session() { return *m_session; }
    ProviderContainer &container() { return session().account().container(); }
    // The recorder held by the session's container, which is also the one the page drives: the
    // screen tests click on the page and then look at this object.
    VoiceRecordService &recorder() { return container().read(voiceRecordProvider); }
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return session().settle(condition, timeout);
    }
    void idle() { test::idle(session().clock(), 100ms); }
    ChatDetailPage &openStarted();
    // The input bar has one trailing button with two roles. It is the microphone as long as
    // trailingSends() is false, which the first screen test checks before clicking.
    QAbstractButton *microphone() { return m_page->inputBar()->trailingButton(); }
    std::optional<ChatItem> row();
    // Counts requests that reached the server, so a test can tell a note that was sent from one
    // that merely appeared in the list.
    int voiceUploads() { return session().requests("POST", u"/upload/voice"_s); }
    QString storeVoice(const QString &name, qint64 ms = 2000);
    // The view returned belongs to m_window. The default outgoing colour is a light one, and
    // ownDarkBubbleIsWhite passes a dark one to get the other look.
    VoiceBubbleView *showVoice(const QString &id, const QString &url, std::optional<qint64> duration = 4000,
                               bool own = false, QColor outgoing = QColor::fromRgb(0xFFDCF8C6));
    int downloadsOf(const QString &path) { return session().requests("GET", path); }

    std::unique_ptr<ConversationSession> m_session;
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<QWidget> m_window;
    // The window made in openStarted() holds the page, so this is a guarded pointer that turns
    // null when the page is destroyed with it.
    QPointer<ChatDetailPage> m_page;
    // Borrowed, like m_mic below: init() moves the ownership of both fakes into the platform
    // registry and keeps these pointers to script and inspect them.
    FakeAudioPlayer *m_audio = nullptr;
    FakeMicrophoneRecorderService *m_mic = nullptr;
    // What the fake microphone will answer and what it has counted. Tests change it between clock
    // steps to make the next query, start or stop behave differently.
    MicrophoneScript &mic() { return *m_mic->script; }
    // Lists the folder afresh at each call, so it shows leftovers from the recorder and from
    // downloaded notes alike; both use names that begin with voice_.
    QStringList voiceFiles()
    {
        return QDir(privateTemporaryDirectory()).entryList({u"voice_*"_s}, QDir::Files);
    }
    // Collects the haptic clicks, which tests count by kind to check feedback that has no visible
    // result.
    std::unique_ptr<RecordingAlertFeedback> m_alerts;
    int m_guardCalls = 0;
    // Read by the page's friend guard at the moment it is asked, so a test may set it after the
    // page is open.
    bool m_guardBlocks = false;
};

// The session comes first because the later steps go through it or replace what belongs to the
// running platform. A failed QVERIFY here makes QTest skip the test function itself.
void TestVoiceNotes::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    m_session = std::make_unique<ConversationSession>();
    QVERIFY(session().isReady());
    // Loads the chat list, without which row() would find no entry for the session's chat.
    QVERIFY(session().finish(container().read(chatListProvider).initialize()));
    m_folders = std::make_unique<QTemporaryDir>();
    // Points the application's folders at a fresh temporary directory, so files counted by
    // voiceFiles() come from the current row alone.
    platform().setDirectories(AppDirectories::under(m_folders->path()));
    auto audio = std::make_unique<FakeAudioPlayer>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_audio = audio.get();
    platform().replaceService(std::move(audio));
    auto microphone = std::make_unique<FakeMicrophoneRecorderService>();
    m_mic = microphone.get();
    platform().replaceService(std::move(microphone));
    m_alerts = std::make_unique<RecordingAlertFeedback>();
    // The cache of downloaded notes belongs to the process and not to the session. An entry left
    // from another test would hide a download that this one counts.
    clearVoiceFileCache();
    m_guardCalls = 0;
    m_guardBlocks = false;
    session().clock().advance(1s);
}

// Goes from the users to what they use: widgets first, as they work with the session's providers,
// then the session, and the folder once nothing is left to write into it.
void TestVoiceNotes::cleanup()
{
    m_window.reset();
    m_alerts.reset();
    m_session.reset();
    m_folders.reset();
    clearVoiceFileCache();
    // The theme service is a singleton, so the dark row of screenshots() would otherwise colour
    // the tests that follow.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Opens the group chat of the session in a window and waits for its first load. It also installs a
// friend guard that counts its calls and blocks when m_guardBlocks is set. The page stays owned by
// the window; the reference ends with m_window.
ChatDetailPage &TestVoiceNotes::openStarted()
{
    m_page =
        new ChatDetailPage({.chatId = session().chatId(), .name = u"Club"_s, .chatType = ChatType::Group});
    m_window = test::showInWindow(m_page);
    settle([&] { return m_page->initialLoadDone(); });
    m_page->setFriendGuard([this] {
        ++m_guardCalls;
        return m_guardBlocks;
    });
    return *m_page;
}

// Looks through the pinned chats and then the regular ones, and returns a copy. A copy taken
// before an action can thus be compared with the row after it; no match gives nullopt.
std::optional<ChatItem> TestVoiceNotes::row()
{
    const ChatListState &state = container().read(chatListProvider).state();
    for (const QList<ChatItem> *section : {&state.pinnedChats, &state.regularChats}) {
        for (const ChatItem &item : *section) {
            if (item.id == session().chatId()) {
                return item;
            }
        }
    }
    return std::nullopt;
}

// Puts a generated WAV of the given length on the server and returns its path there, without the
// origin. That same path serves as a message's media address and as the key for downloadsOf().
QString TestVoiceNotes::storeVoice(const QString &name, qint64 ms)
{
    return session().server().backend().storeFile(u"voice"_s, name, generatedVoiceNote(ms), "audio/wav");
}

// Builds a voice message and shows its bubble. The window is made on the first call and reused by
// later ones, so that a test can have several bubbles side by side.
VoiceBubbleView *TestVoiceNotes::showVoice(const QString &id, const QString &url,
                                           std::optional<qint64> duration, bool own, QColor outgoing)
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(360, 400);
        new QVBoxLayout(m_window.get());
        OverlayHost::install(m_window.get());
        m_window->show();
    }
    MessageItem::Fields f;
    f.id = id;
    f.chatId = u"c1"_s;
    // The sender and isMe have to agree, since the palette below is also chosen by own.
    f.senderId = own ? u"me"_s : u"bob"_s;
    f.isMe = own;
    f.type = MessageItemType::Voice;
    f.mediaUrl = url;
    f.duration = duration;
    f.createdAt = kAt;
    f.seq = 5;
    f.status = MessageStatus::Read;
    auto *view = new VoiceBubbleView(m_window.get());
    // The inputs go in before the size is computed, because the layout depends on the message it
    // has to show.
    view->setInputs({MessageItem(std::move(f)), BubblePalette::of(outgoing, Qt::white, own)});
    view->resize(view->layoutFor(300).toSize());
    m_window->layout()->addWidget(view);
    view->show();
    return view;
}

// ---- the recorder ------------------------------------------------------------------------------------

void TestVoiceNotes::amplitudeFollowsTheLevel_data()
{
    // The rows fit (dbfs + 60) / 60, held between 0 and 1: -30 gives 30 / 60 = 0.5, while -75
    // would give -0.25 and becomes 0.
    QTest::addColumn<double>("dbfs");
    QTest::addColumn<double>("amplitude");
    QTest::newRow("silence below the floor") << -75.0 << 0.0;
    QTest::newRow("at the floor") << -60.0 << 0.0;
    QTest::newRow("half way") << -30.0 << 0.5;
    QTest::newRow("full scale") << 0.0 << 1.0;
    QTest::newRow("above full scale is clamped") << 6.0 << 1.0;
    // Minus infinity is the level of digital silence on a logarithmic scale. It has to end at 0
    // and not travel on into the drawing of the bars.
    QTest::newRow("no level") << -std::numeric_limits<double>::infinity() << 0.0;
}

void TestVoiceNotes::amplitudeFollowsTheLevel()
{
    QFETCH(double, dbfs);
    QFETCH(double, amplitude);
    // QCOMPARE compares doubles relative to their size, so a row that expects 0.0 accepts nothing
    // but an exact zero.
    QCOMPARE(VoiceRecordService::amplitudeOf(dbfs), amplitude);
}

// Checks the two rhythms of a recording, the level every 100 ms and the duration in whole seconds,
// and then the note that a stop hands over. The duration in the state is in seconds, the one in
// the note in milliseconds: 65 against 65000.
void TestVoiceNotes::recorderTicksOnTheClock()
{
    VoiceRecordService &r = recorder();
    QCOMPARE(r.state(), VoiceRecordState{});
    // finish() wraps the result of a task in an optional of its own. Comparing with optional(true)
    // checks both that there is a result and that the start succeeded.
    QCOMPARE(session().finish(r.startRecording()), std::optional<bool>(true));
    QCOMPARE(r.state().state, RecordingState::Recording);
    QCOMPARE(r.state().duration, 0);

    session().clock().advance(999ms);
    QCOMPARE(r.state().duration, 0);
    // At 999 ms the ticks at 100, 200 and so on up to 900 have run, which makes nine; the tenth
    // falls on the full second.
    QCOMPARE(mic().levelQueries, 9);    // every 100 ms
    QCOMPARE(r.state().amplitude, 0.5); // the microphone hears -30 dBFS
    session().clock().advance(1ms);
    // One more millisecond completes the first second, so the duration is cut down to whole
    // seconds and not rounded.
    QCOMPARE(r.state().duration, 1);
    session().clock().advance(64s);
    QCOMPARE(r.state().duration, 65);

    // The outer optional is from finish(), the inner one is the recorder's answer, where empty
    // means that there is no note. The tests below read this type the same way.
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note && *note);
    QCOMPARE((*note)->duration, 65000);
    // After a successful stop the state equals a new one, so neither the duration nor the last
    // level remains for the next recording.
    QCOMPARE(r.state(), VoiceRecordState{});
    const QFileInfo file((*note)->path);
    QVERIFY(file.isFile());
    QVERIFY(file.absolutePath() == QFileInfo(privateTemporaryDirectory()).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(u"voice_"_s));
    QCOMPARE(file.suffix(), u"m4a"_s);
    QCOMPARE(mic().lastPath, file.absoluteFilePath());
    QCOMPARE(file.size(), mic().recorded.size()); // what the microphone wrote, untouched
}

// The shortest note is one second, and the bound itself counts: 999 ms is dropped, 1000 ms is
// handed over.
void TestVoiceNotes::stopHandsOverFromOneSecond_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("0.8 s") << 800 << false;
    QTest::newRow("just under a second") << 999 << false;
    QTest::newRow("one second") << 1000 << true;
    QTest::newRow("1.2 s") << 1200 << true;
}

void TestVoiceNotes::stopHandsOverFromOneSecond()
{
    QFETCH(int, afterMs);
    QFETCH(bool, handedOver);
    VoiceRecordService &r = recorder();
    // The file says nothing about the length: only the clock does.
    mic().recorded = QByteArray(10, 'x');
    QVERIFY(*session().finish(r.startRecording()));
    // The file exists while the recording runs. This makes the check for an empty folder further
    // down mean that it was deleted, not that it was never there.
    QCOMPARE(voiceFiles().size(), 1);
    session().clock().advance(std::chrono::milliseconds(afterMs));
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note);
    QCOMPARE(r.state(), VoiceRecordState{});
    // The microphone is stopped for a short note too; dropping the result must not leave the
    // device running.
    QCOMPARE(mic().stops, 1);
    if (!handedOver) {
        QVERIFY(!*note);
        QVERIFY(voiceFiles().isEmpty());
        return;
    }
    QVERIFY(*note);
    QCOMPARE((*note)->duration, qint64(afterMs));
    QVERIFY(QFileInfo::exists((*note)->path));
}

// The length found in the recorded file goes before the time on the clock, and the one-second
// minimum applies to whichever of the two is used. An empty expected value means that no note is
// handed over.
void TestVoiceNotes::theLengthIsWhatTheFileHolds_data()
{
    QTest::addColumn<std::optional<qint64>>("recordedMs");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<std::optional<qint64>>("expected");
    // The sound server delivered the first samples late: the file holds less than the time passed.
    QTest::newRow("sound started late") << std::optional<qint64>(2300) << 4000 << std::optional<qint64>(2300);
    // The clock alone would let this pass with 4000 ms, but the file holds 700 ms, less than a
    // second, so the note is dropped.
    QTest::newRow("under a second of sound") << std::optional<qint64>(700) << 4000 << std::optional<qint64>();
    QTest::newRow("length unknown: the clock")
        << std::optional<qint64>() << 4000 << std::optional<qint64>(4000);
    // Taken literally, a length of 0 would drop the note. It is treated as not known, so the 1500
    // ms of the clock decide.
    QTest::newRow("a zero length is unknown")
        << std::optional<qint64>(0) << 1500 << std::optional<qint64>(1500);
}

void TestVoiceNotes::theLengthIsWhatTheFileHolds()
{
    QFETCH(std::optional<qint64>, recordedMs);
    QFETCH(int, afterMs);
    QFETCH(std::optional<qint64>, expected);
    VoiceRecordService &r = recorder();
    mic().recordedMs = recordedMs;
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(std::chrono::milliseconds(afterMs));
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note);
    QCOMPARE(note->has_value(), expected.has_value());
    if (expected) {
        QCOMPARE((*note)->duration, *expected);
    } else {
        // A note that is not handed over has no owner left, so the recorder has to remove its
        // file.
        QVERIFY(voiceFiles().isEmpty());
    }
}

// What a single level tick does with the answer of the microphone. An answer without a number sets
// the meter to 0, whereas a query that fails leaves it where it was.
void TestVoiceNotes::levelTicks_data()
{
    QTest::addColumn<std::optional<double>>("level");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<double>("amplitude");
    // Before each row the meter shows 0.5 (-30 dBFS).
    QTest::newRow("-30 dBFS") << std::optional<double>(-30) << false << 0.5;
    QTest::newRow("-60 dBFS") << std::optional<double>(-60) << false << 0.0;
    QTest::newRow("-70 dBFS") << std::optional<double>(-70) << false << 0.0;
    QTest::newRow("+3 dBFS") << std::optional<double>(3) << false << 1.0;
    // (-15 + 60) / 60 = 0.75.
    QTest::newRow("-15 dBFS") << std::optional<double>(-15) << false << 0.75;
    QTest::newRow("no number") << std::optional<double>() << false << 0.0;
    // A level of -6 would show as 0.9. Expecting 0.5 proves that the value of a failed query is
    // not used.
    QTest::newRow("a failed query keeps the last") << std::optional<double>(-6) << true << 0.5;
}

void TestVoiceNotes::levelTicks()
{
    QFETCH(std::optional<double>, level);
    QFETCH(bool, fails);
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    // The first tick brings the meter to 0.5, so a row that expects 0.0 or 1.0 sees a real change.
    // The script is altered after it and applies to the second tick.
    session().clock().advance(100ms);
    QCOMPARE(r.state().amplitude, 0.5);
    mic().level = level;
    mic().levelFails = fails;
    const int queries = mic().levelQueries;
    session().clock().advance(100ms);
    QCOMPARE(mic().levelQueries, queries + 1);
    // QTEST compares with the column of that name in the current row, which is why amplitude is
    // not fetched above.
    QTEST(r.state().amplitude, "amplitude");
    // A missing level or a failed query concerns the meter alone; the recording goes on.
    QVERIFY(r.isRecording());
}

// The ways a start can fail and the text the user gets for each. The rows follow the order of the
// steps: the permission query, its answer, and then the start of the device.
void TestVoiceNotes::startFailures_data()
{
    QTest::addColumn<std::optional<MicrophoneError>>("permissionError");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<std::optional<MicrophoneError>>("startFailure");
    QTest::addColumn<QString>("error");
    const auto noError = std::optional<MicrophoneError>();
    // The failed query decides even though granted is true. Its text is built in two layers: the
    // message of the microphone error is placed into the translated sentence.
    QTest::newRow("the permission query fails")
        << std::optional(MicrophoneError{MicrophoneErrorKind::Failed, u"no portal"_s}) << true << noError
        << nimbrel::tr(u"sv_permission_check_error"_s, {{u"error"_s, u"recording failed: no portal"_s}});
    QTest::newRow("permission refused")
        << noError << false << noError << nimbrel::tr(u"sv_mic_unavailable"_s);
    QTest::newRow("no input device") << noError << true
                                     << std::optional(
                                            MicrophoneError{MicrophoneErrorKind::DeviceNotFound, {}})
                                     << nimbrel::tr(u"sv_mic_not_found"_s);
    // The kind is the general Failed, but the message says that the device was not found. The
    // expected text is therefore the same as for the kind DeviceNotFound.
    QTest::newRow("a failure that names no device")
        << noError << true
        << std::optional(MicrophoneError{MicrophoneErrorKind::Failed, u"device not found"_s})
        << nimbrel::tr(u"sv_mic_not_found"_s);
    QTest::newRow("no AAC encoder") << noError << true
                                    << std::optional(MicrophoneError{MicrophoneErrorKind::Unsupported, {}})
                                    << nimbrel::tr(u"sv_record_start_failed"_s);
    // A failure whose kind and message do not point to a missing device gets the general text, and
    // its detail "busy" is not part of what the user reads.
    QTest::newRow("the device fails")
        << noError << true << std::optional(MicrophoneError{MicrophoneErrorKind::Failed, u"busy"_s})
        << nimbrel::tr(u"sv_record_start_failed"_s);
}

// All failures leave the same picture: the start answers false, the recorder is idle with an error
// text, and no file remains.
void TestVoiceNotes::startFailures()
{
    QFETCH(std::optional<MicrophoneError>, permissionError);
    QFETCH(bool, granted);
    QFETCH(std::optional<MicrophoneError>, startFailure);
    QFETCH(QString, error);
    mic().permissionError = permissionError;
    mic().granted = granted;
    mic().startFailure = startFailure;
    VoiceRecordService &r = recorder();
    QCOMPARE(session().finish(r.startRecording()), std::optional<bool>(false));
    QCOMPARE(r.state().state, RecordingState::Idle);
    QCOMPARE(r.state().error, std::optional<QString>(error));
    QVERIFY(voiceFiles().isEmpty());
    // No tick runs for a recording that never started.
    const int queries = mic().levelQueries;
    session().clock().advance(2s);
    QCOMPARE(mic().levelQueries, queries);
    QCOMPARE(r.state().duration, 0);
}

// When the microphone fails to stop, three seconds of sound are lost. The recorder still has to
// leave the recording state, reset the duration and delete the partial file, and it keeps an error
// to show.
void TestVoiceNotes::stopFailureSaysSo()
{
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(3s);
    mic().stopFailure = MicrophoneError{MicrophoneErrorKind::Failed, u"encoder gone"_s};
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note && !*note);
    QCOMPARE(r.state().state, RecordingState::Idle);
    QCOMPARE(r.state().error, std::optional<QString>(nimbrel::tr(u"sv_record_stop_failed"_s)));
    QCOMPARE(r.state().duration, 0);
    QVERIFY(voiceFiles().isEmpty());
}

// Here the stop succeeds but yields no file. Unlike a failed stop this sets no error: the state
// has to equal a fresh one.
void TestVoiceNotes::stopWithoutAFileGivesNothing()
{
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(3s);
    mic().stopWithoutFile = true;
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note && !*note);
    QCOMPARE(r.state(), VoiceRecordState{});
    QVERIFY(voiceFiles().isEmpty());
}

// A stop without a recording must neither notify listeners nor reach the microphone, so callers
// may ask for it without checking the state first.
void TestVoiceNotes::stopWhenIdleChangesNothing()
{
    VoiceRecordService &r = recorder();
    QSignalSpy changes(&r, &NotifierBase::changed);
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note && !*note);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(mic().stops, 0);
}

// The error text lives until the next change of state. A start that succeeds after a failed one
// must not carry the old text into the new recording.
void TestVoiceNotes::nextChangeClearsTheError()
{
    VoiceRecordService &r = recorder();
    mic().startFailure = MicrophoneError{MicrophoneErrorKind::DeviceNotFound, {}};
    QVERIFY(!*session().finish(r.startRecording()));
    QVERIFY(r.state().error);
    mic().startFailure.reset();
    QVERIFY(*session().finish(r.startRecording()));
    QCOMPARE(r.state().error, std::nullopt);
}

// A recording ends by itself at 300 s. The recorder then looks idle but holds on to the note until
// a stop collects it, or until a cancel or a new start throws it away.
void TestVoiceNotes::limitStopsAndKeepsTheRecordingForTheNextStop()
{
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    // 299 s is still inside the limit, and the next second reaches it, which fixes the limit at
    // exactly 300 s.
    session().clock().advance(299s);
    QVERIFY(r.isRecording());
    session().clock().advance(1s);
    QVERIFY(!r.isRecording());
    QCOMPARE(r.state(), VoiceRecordState{});
    // Time that passes after the limit must not count: the note below is 300000 ms long and not
    // 320000.
    session().clock().advance(20s);

    const std::optional<std::optional<VoiceRecordData>> kept = session().finish(r.stopRecording());
    QVERIFY(kept && *kept);
    QCOMPARE((*kept)->duration, 300000);
    QVERIFY(QFileInfo::exists((*kept)->path));
    // Handed over once.
    QVERIFY(!*session().finish(r.stopRecording()));

    // A kept recording that nobody asks for goes at the next start (or cancel).
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(300s);
    const QString folder = privateTemporaryDirectory();
    // One file is the note handed over above, the other the recording just kept at its limit. Once
    // handed over, a file belongs to the caller, so the cancel below removes the second and leaves
    // the first.
    QCOMPARE(QDir(folder).entryList({u"voice_*"_s}, QDir::Files).size(), 2);
    QVERIFY(session().finish(r.cancelRecording()));
    QCOMPARE(QDir(folder).entryList({u"voice_*"_s}, QDir::Files).size(), 1);
    // The cancel also forgets the kept note, so a stop after it has nothing to hand over.
    QVERIFY(!*session().finish(r.stopRecording()));
}

void TestVoiceNotes::nextStartDiscardsTheKeptRecording()
{
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(300s);
    QVERIFY(!r.isRecording());
    QCOMPARE(voiceFiles().size(), 1);
    QVERIFY(*session().finish(r.startRecording()));
    QCOMPARE(voiceFiles().size(), 1); // only the new recording's file
    session().clock().advance(2s);
    const std::optional<std::optional<VoiceRecordData>> note = session().finish(r.stopRecording());
    QVERIFY(note && *note);
    // The length is that of the second recording alone; nothing of the discarded 300 s is added.
    QCOMPARE((*note)->duration, 2000);
}

// Cancelling a running recording stops the microphone, deletes the file and clears the state. The
// stop at the end shows that, unlike at the limit, nothing is kept.
void TestVoiceNotes::cancelDeletesTheFile()
{
    VoiceRecordService &r = recorder();
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(5s);
    QCOMPARE(r.state().duration, 5);
    QCOMPARE(r.state().amplitude, 0.5);
    // This checks that the cancel ran to its end; the checks on the state and the folder would
    // mean little before that.
    QVERIFY(session().finish(r.cancelRecording()));
    QCOMPARE(r.state(), VoiceRecordState{});
    QCOMPARE(mic().stops, 1);
    QVERIFY(voiceFiles().isEmpty());
    QVERIFY(!*session().finish(r.stopRecording()));
}

// A recorder with a folder of its own that cannot be made. The failure has to arrive as an error
// text, as for a microphone that does not start.
void TestVoiceNotes::unwritableFolderFailsWithItsText()
{
    VoiceRecordService r(m_folders->path() + u"/not-a-folder/inside"_s);
    // A plain file takes the place of the parent folder. No folder can be created below a file,
    // whatever rights the user running the test has.
    QFile blocker(m_folders->path() + u"/not-a-folder"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(session().finish(r.startRecording()), std::optional<bool>(false));
    QCOMPARE(r.state().state, RecordingState::Idle);
    QCOMPARE(r.state().error, std::optional<QString>(nimbrel::tr(u"sv_record_start_failed"_s)));
}

// A disposed recorder has to be silent even though it was recording: no change signal, no level
// query, and a start that answers false.
void TestVoiceNotes::noTickAfterDisposal()
{
    VoiceRecordService r(m_folders->path());
    QVERIFY(*session().finish(r.startRecording()));
    session().clock().advance(1500ms);
    r.dispose();
    r.dispose(); // once
    // The spy is attached after the disposal, so it counts what comes from ticks that should be
    // gone and not what disposing may have caused.
    QSignalSpy changes(&r, &NotifierBase::changed);
    const int queries = mic().levelQueries;
    session().clock().advance(10s);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(mic().levelQueries, queries);
    QCOMPARE(session().finish(r.startRecording()), std::optional<bool>(false));
}

// ---- the panel ------------------------------------------------------------------------------------------

void TestVoiceNotes::timerText_data()
{
    // The recording panel pads the minutes to two digits, so 65 s reads 01:05. The bubble uses
    // voiceLengthText() instead, where the same length reads 1:05.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << u"00:00"_s;
    QTest::newRow("65 s") << 65 << u"01:05"_s;
    QTest::newRow("the limit") << 300 << u"05:00"_s;
}

void TestVoiceNotes::timerText()
{
    QFETCH(int, seconds);
    QTEST(runningTimeText(seconds), "text");
}

// The five bars have different shares at full level, so the meter looks like a wave. With silence
// they all shrink to the same shortest length.
void TestVoiceNotes::levelBars_data()
{
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<QList<double>>("shares"); // of the way from 0.2 H to 0.8 H
    QTest::newRow("silent") << 0.0 << QList<double>{0, 0, 0, 0, 0};
    // At a height of 40 the shortest bar is 8 and the range above it 24. A share of 0.5 thus gives
    // 8 + 12 = 20, and 0.9 gives 8 + 21.6 = 29.6.
    QTest::newRow("loudest") << 1.0 << QList<double>{0.5, 0.7, 0.9, 0.9, 0.7};
}

void TestVoiceNotes::levelBars()
{
    QFETCH(double, amplitude);
    QFETCH(QList<double>, shares);
    const QSizeF size(60, 40);
    const QList<QLineF> bars = recordLevelBars(size, amplitude);
    QCOMPARE(bars.size(), 5);
    // Five bars of 3 leave 45 of the 60 for six gaps, one on either side and four between, so a
    // gap is 7.5. The centres are then 9, 19.5, 30, 40.5 and 51, with the third in the middle.
    const double gap = (60 - 15) / 6.0;
    for (int i = 0; i < 5; ++i) {
        const QLineF &bar = bars.at(i);
        QCOMPARE(bar.x1(), gap + 1.5 + i * (3 + gap));
        QCOMPARE(bar.x1(), bar.x2());
        QCOMPARE(bar.length(), 0.2 * 40 + shares.at(i) * 0.6 * 40);
        QCOMPARE((bar.y1() + bar.y2()) / 2, 20.0); // centred
    }
}

// The moves add up to one offset, and the drag cancels when that lies more than 80 to the left.
// The clicks column counts the haptic ticks the drag gives on its way.
void TestVoiceNotes::dragToCancel_data()
{
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<bool>("cancels");
    QTest::addColumn<int>("clicks");
    QTest::newRow("100 left cancels") << QList<double>{-100} << true << 1;
    // The offset goes to -100, which clicks, and back to -70, which takes the cancel away without
    // another click.
    QTest::newRow("100 left then 30 back keeps") << QList<double>{-100, 30} << false << 1;
    // 50 - 120 = -70, so the note is kept. The way to the right counts: if it were ignored, -120
    // would cancel.
    QTest::newRow("50 right then 120 left keeps") << QList<double>{50, -120} << false << 0;
    QTest::newRow("exactly 80 left keeps") << QList<double>{-80} << false << 0;
    // The offsets are -40, -81, -86 and -91. The last three lie past the point and click once
    // each, so the click belongs to the move and not just to the crossing.
    QTest::newRow("past the point in small steps") << QList<double>{-40, -41, -5, -5} << true << 3;
}

void TestVoiceNotes::dragToCancel()
{
    QFETCH(QList<double>, moves);
    QFETCH(bool, cancels);
    QFETCH(int, clicks);
    VoiceRecordOverlay panel;
    QSignalSpy cancelled(&panel, &VoiceRecordOverlay::cancelRequested);
    QSignalSpy sent(&panel, &VoiceRecordOverlay::sendRequested);
    panel.dragStart();
    for (double dx : moves) {
        panel.dragBy(dx);
    }
    QCOMPARE(panel.willCancel(), cancels);
    QCOMPARE(int(m_alerts->haptics.count(HapticKind::Selection)), clicks);
    panel.dragEnd();
    QCOMPARE(cancelled.size(), cancels ? 1 : 0);
    // Ending a drag has two outcomes, cancel or go on recording. Letting go inside the bound must
    // not send the note.
    QCOMPARE(sent.size(), 0);
    // The end of a drag also resets the offset, so that the next one starts from zero.
    QCOMPARE(panel.willCancel(), false);
    QCOMPARE(panel.dragOffset(), 0.0);
}

// The same gesture through real mouse events, to check that the panel turns press, move and
// release into dragStart(), dragBy() and dragEnd().
void TestVoiceNotes::mouseDragCancels()
{
    VoiceRecordOverlay panel;
    panel.resize(400, VoiceRecordOverlay::kHeight);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy cancelled(&panel, &VoiceRecordOverlay::cancelRequested);
    const QPoint start(300, 30);
    QTest::mousePress(&panel, Qt::LeftButton, {}, start);
    // Eleven steps of 10 lead from 300 to 190, a way of 110 to the left. The events are built by
    // hand so that they state the left button as held during the move.
    for (int x = 290; x >= 190; x -= 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 30), panel.mapToGlobal(QPointF(x, 30)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&panel, &move);
    }
    QVERIFY(panel.willCancel());
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(190, 30));
    QCOMPARE(cancelled.size(), 1);
}

// ---- the screen --------------------------------------------------------------------------------------

void TestVoiceNotes::microphoneShowsThePanelAndSendSendsTheNote()
{
    openStarted();
    QVERIFY(!m_page->inputBar()->trailingSends());
    microphone()->click();
    QVERIFY(settle([&] { return m_page->isRecordingVoice(); }));
    QVERIFY(m_alerts->haptics.contains(HapticKind::Medium));
    VoiceRecordOverlay *panel = m_page->voiceRecordOverlay();
    QVERIFY(panel && panel->isVisible());
    // The panel takes the place of the input bar and does not merely cover it; both directions of
    // the swap are checked.
    QVERIFY(!m_page->inputBar()->isVisible());

    session().clock().advance(65s);
    idle();
    QCOMPARE(panel->timerText(), u"01:05"_s);

    panel->sendButton()->click();
    QVERIFY(settle([&] { return !m_page->isRecordingVoice(); }));
    // The overlay is gone, not just hidden, so a panel pointer fetched earlier must not be used
    // from here on.
    QVERIFY(!m_page->voiceRecordOverlay());
    QVERIFY(m_page->inputBar()->isVisible());
    QCOMPARE(row()->lastMessage, nimbrel::tr(u"cd_preview_voice"_s));
    QVERIFY(settle([&] { return voiceUploads() == 1; }));
    // The new message is the first in the list. Its status turns to Sent some time after the
    // upload arrived, hence a second wait instead of a plain check.
    QVERIFY(settle([&] {
        const QList<MessageItem> &items = session().list().state();
        return !items.isEmpty() && items.first()->type == MessageItemType::Voice &&
               items.first()->duration == 65000 && items.first()->status == MessageStatus::Sent;
    }));
}

// Sending after 800 ms closes the panel like a normal send, but the note is below one second. No
// upload, no message, no file and no change to the chat row may result.
void TestVoiceNotes::shortNoteSendsNothingAndChangesNoRow()
{
    openStarted();
    const std::optional<ChatItem> before = row();
    QVERIFY(before);
    const qsizetype messages = session().list().state().size();
    microphone()->click();
    QVERIFY(settle([&] { return m_page->isRecordingVoice(); }));
    session().clock().advance(800ms);
    m_page->voiceRecordOverlay()->sendButton()->click();
    QVERIFY(settle([&] { return !m_page->isRecordingVoice(); }));
    // Gives an unwanted upload or message the time to show up; checking for nothing right after
    // the click would prove little.
    idle();
    QCOMPARE(voiceUploads(), 0);
    QCOMPARE(session().list().state().size(), messages);
    QCOMPARE(row()->lastMessage, before->lastMessage);
    QCOMPARE(row()->lastMessageTime, before->lastMessageTime);
    QVERIFY(QDir(privateTemporaryDirectory()).entryList({u"voice_*"_s}, QDir::Files).isEmpty());
}

// A drag of 100 to the left on the open panel ends the recording through the page. The input has
// to come back, and neither a file nor an upload may remain.
void TestVoiceNotes::cancelGestureBringsTheInputBack()
{
    openStarted();
    microphone()->click();
    QVERIFY(settle([&] { return m_page->isRecordingVoice(); }));
    session().clock().advance(3s);
    VoiceRecordOverlay *panel = m_page->voiceRecordOverlay();
    panel->dragStart();
    panel->dragBy(-100);
    panel->dragEnd();
    QVERIFY(settle([&] { return !m_page->isRecordingVoice(); }));
    QVERIFY(m_page->inputBar()->isVisible());
    QVERIFY(!recorder().isRecording());
    QVERIFY(QDir(privateTemporaryDirectory()).entryList({u"voice_*"_s}, QDir::Files).isEmpty());
    QCOMPARE(voiceUploads(), 0);
}

// The page asks the friend guard once per click and before it touches the recorder, so a blocked
// chat gets neither a panel nor a running microphone.
void TestVoiceNotes::friendGuardStopsTheStart()
{
    openStarted();
    m_guardBlocks = true;
    microphone()->click();
    idle();
    QCOMPARE(m_guardCalls, 1);
    QVERIFY(!m_page->isRecordingVoice());
    QVERIFY(!recorder().isRecording());
}

void TestVoiceNotes::failedStartSaysWhyAndKeepsTheInput()
{
    // A private temporary folder that cannot be made: the recorder has nowhere to write.
    AppDirectories dirs = AppDirectories::under(m_folders->path());
    dirs.temporary = m_folders->path() + u"/blocked/tmp"_s;
    QFile blocker(m_folders->path() + u"/blocked"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folders have to be switched before the click, as the recording goes to the private
    // temporary folder in force at that time.
    platform().setDirectories(dirs);
    openStarted();
    microphone()->click();
    // The snack bar host may not exist until there is something to show, so the wait tests the
    // pointer before it asks for the current message.
    QVERIFY(settle([&] {
        SnackBarHost *bars = SnackBarHost::of(m_page);
        return bars && bars->currentOptions();
    }));
    QCOMPARE(SnackBarHost::of(m_page)->currentOptions()->message, nimbrel::tr(u"sv_record_start_failed"_s));
    QCOMPARE(SnackBarHost::of(m_page)->currentOptions()->kind, SnackBarKind::Error);
    QVERIFY(!m_page->isRecordingVoice());
    QVERIFY(m_page->inputBar()->isVisible());
}

// Ten seconds more than the limit pass with the panel open. The recorder has stopped at 300 s, and
// the note sent afterwards has that length, not 310 s.
void TestVoiceNotes::noteStoppedAtTheLimitIsStillSent()
{
    openStarted();
    microphone()->click();
    QVERIFY(settle([&] { return m_page->isRecordingVoice(); }));
    session().clock().advance(310s);
    QVERIFY(!recorder().isRecording());
    // The panel stays until the user acts; its send hands over what the recorder kept.
    QVERIFY(m_page->isRecordingVoice());
    m_page->voiceRecordOverlay()->sendButton()->click();
    QVERIFY(settle([&] { return voiceUploads() == 1; }));
    QVERIFY(!m_page->isRecordingVoice());
    QCOMPARE(session().list().state().first()->duration, std::optional<qint64>(300000));
}

// ---- the bubble --------------------------------------------------------------------------------------

void TestVoiceNotes::waveBars_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("played");
    QTest::newRow("not started") << 0.0 << 0;
    QTest::newRow("a quarter") << 0.25 << 5;
    QTest::newRow("just past half") << 0.51 << 11;
    QTest::newRow("done") << 1.0 << 20;
}

void TestVoiceNotes::waveBars()
{
    QFETCH(double, progress);
    QFETCH(int, played);
    const QSizeF size(100, 24);
    const QList<VoiceWaveBar> bars = voiceWaveBars(size, progress, false, 0);
    QCOMPARE(bars.size(), 20);
    QCOMPARE(int(std::count_if(bars.cbegin(), bars.cend(), [](const VoiceWaveBar &b) { return b.played; })),
             played);
    // The same pattern on every paint.
    const QList<VoiceWaveBar> again = voiceWaveBars(size, progress, false, 0.3);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(bars.at(i).line, again.at(i).line);
        // Twenty bars of 3 take 60 of the 100, and the other 40 are shared by 19 gaps. The first
        // centre is at 1.5 and the last at 98.5, so the bars touch both edges.
        QCOMPARE(bars.at(i).line.x1(), i * ((100 - 60) / 19.0 + 3) + 1.5);
        // Bars are at least 30 percent of the height, here 7.2, and shorter than the full 24. The
        // tiny allowance covers rounding in the length.
        QVERIFY(bars.at(i).line.length() >= 0.3 * 24 - 1e-9 && bars.at(i).line.length() < 24);
    }
    // While playing, the played bars ripple and the rest stay.
    const QList<VoiceWaveBar> rippling = voiceWaveBars(size, progress, true, 0.25);
    for (int i = 0; i < 20; ++i) {
        if (!bars.at(i).played) {
            QCOMPARE(rippling.at(i).line, bars.at(i).line);
        }
    }
}

// Milliseconds are cut down to whole seconds, so 999 still reads 0:00. Minutes are not padded and
// can grow to two digits.
void TestVoiceNotes::lengthText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << u"0:00"_s;
    QTest::newRow("just under a second") << qint64(999) << u"0:00"_s;
    QTest::newRow("65 s") << qint64(65000) << u"1:05"_s;
    QTest::newRow("ten minutes") << qint64(600000) << u"10:00"_s;
}

void TestVoiceNotes::lengthText()
{
    QFETCH(qint64, ms);
    QTEST(voiceLengthText(ms), "text");
}

// The extension of the local file comes from the address, which is outside data. It is kept when
// it is a short run of ASCII letters or digits, and replaced by m4a when it is not.
void TestVoiceNotes::voiceFileName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("extension");
    QTest::newRow("aac kept") << u"http://h/uploads/voice/a.aac"_s << u"aac"_s;
    QTest::newRow("case kept") << u"http://h/v/a.OGG"_s << u"OGG"_s;
    QTest::newRow("no dot") << u"http://h/voice/abc"_s << u"m4a"_s;
    // The query is cut off before the search for a dot; otherwise this would give 2 as the
    // extension.
    QTest::newRow("dot only in the query") << u"http://h/voice/abc?v=1.2"_s << u"m4a"_s;
    QTest::newRow("query after the extension") << u"http://h/a.mp3?token=x.y"_s << u"mp3"_s;
    QTest::newRow("too long") << u"http://h/a.tooolong"_s << u"m4a"_s;
    QTest::newRow("a path as extension") << u"http://h/a.x/../../../etc/passwd"_s << u"m4a"_s;
    // The separators are percent-encoded here, so a check for plain slashes alone would not notice
    // them.
    QTest::newRow("separators") << u"http://h/a.m4a%2F..%2F"_s << u"m4a"_s;
    // The last character is a digit in Unicode but not in ASCII, so a general test for digits
    // would let it through.
    QTest::newRow("not ASCII") << u"http://h/a.mp٣"_s << u"m4a"_s;
}

void TestVoiceNotes::voiceFileName()
{
    QFETCH(QString, address);
    QFETCH(QString, extension);
    QCOMPARE(voiceNoteExtension(address), extension);
    // The message id goes into the name too, and may hold dots, slashes and line breaks. None of
    // them may reach the file name.
    const QString name = voiceNoteFileName(u"../../evil id/\n"_s, address);
    QVERIFY(name.startsWith(u"voice_"_s));
    QVERIFY(name.endsWith(u'.' + extension));
    QVERIFY(!name.contains(u'/') && !name.contains(u"..") && !name.contains(u'\n'));
    // The id has to make a difference: two messages with the same address would otherwise share
    // one file.
    QVERIFY(name != voiceNoteFileName(u"another"_s, address));
}

// A message may come without a duration. The bubble then reads 0:00 with a progress of exactly 0,
// not the result of a division by zero, and keeps its minimum width.
void TestVoiceNotes::missingDurationReadsZero()
{
    VoiceBubbleView *view = showVoice(u"v1"_s, storeVoice(u"a.wav"_s), std::nullopt);
    QCOMPARE(view->lengthText(), u"0:00"_s);
    QCOMPARE(view->progress(), 0.0);
    QVERIFY(view->width() >= VoiceBubbleView::kMinWidth);
}

// Starting a note stops the one that plays in another bubble. The bubbles find each other through
// the active message id, which is shared by the whole class, while each of the two has its own
// player.
void TestVoiceNotes::onlyOneNotePlaysAtATime()
{
    VoiceBubbleView *a = showVoice(u"va"_s, storeVoice(u"a.wav"_s));
    VoiceBubbleView *b = showVoice(u"vb"_s, storeVoice(u"b.wav"_s));
    a->tap();
    QVERIFY(settle([&] { return a->isPlaying(); }));
    QCOMPARE(VoiceBubbleView::activeMessageId(), u"va"_s);
    b->tap();
    QVERIFY(settle([&] { return b->isPlaying(); }));
    QVERIFY(!a->isPlaying());
    QCOMPARE(VoiceBubbleView::activeMessageId(), u"vb"_s);
    QCOMPARE(m_audio->players.size(), 2);
    // The first note is stopped and not paused: starting another note ends it, whereas a tap on
    // its own bubble pauses.
    QCOMPARE(m_audio->players.at(0)->stops, 1);
    // B again pauses it; A again plays A from its source.
    b->tap();
    QVERIFY(settle([&] { return !b->isPlaying(); }));
    QCOMPARE(m_audio->players.at(1)->pauses, 1);
    a->tap();
    QVERIFY(settle([&] { return a->isPlaying(); }));
    // Playing the first note again reuses its player and hands it the source a second time; no
    // third player is needed.
    QCOMPARE(m_audio->players.at(0)->played.size(), 2);
    QVERIFY(!b->isPlaying());
}

// While playing, the bubble shows the position, and when paused the full length. After a pause the
// player gets the source again, and the same local file as before.
void TestVoiceNotes::pauseThenPlayHandsTheSourceAgain()
{
    VoiceBubbleView *view = showVoice(u"vp"_s, storeVoice(u"p.wav"_s), 4000);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    FakeAudioController *player = m_audio->players.first();
    player->reportPosition(2500);
    // 2500 ms is cut down to 0:02, and the progress is 2500 / 4000 = 0.625.
    QCOMPARE(view->lengthText(), u"0:02"_s);
    QCOMPARE(view->progress(), 0.625);
    view->tap();
    QVERIFY(settle([&] { return !view->isPlaying(); }));
    QCOMPARE(view->lengthText(), u"0:04"_s);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    QCOMPARE(player->played.size(), 2);
    QCOMPARE(player->played.at(0), player->played.at(1));
    QVERIFY(player->played.at(0).isLocalFile());
    player->finish();
    QVERIFY(!view->isPlaying());
    // A note that has ended starts over: the position is back at 0 and the next tap plays from the
    // beginning.
    QCOMPARE(view->position(), 0);
}

// The first play downloads the note and enters it in the cache; the second takes the file from
// there, so the server sees a single GET.
void TestVoiceNotes::secondPlayDoesNotDownload()
{
    const QString path = storeVoice(u"twice.wav"_s);
    VoiceBubbleView *view = showVoice(u"v2"_s, path);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    QCOMPARE(downloadsOf(path), 1);
    QCOMPARE(voiceFileCacheSize(), 1);
    // The note has to end first, since a tap while it plays would pause it.
    m_audio->players.first()->finish();
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    QCOMPARE(downloadsOf(path), 1);
    QCOMPARE(m_audio->players.first()->played.size(), 2);
}

// The body of an error reply must not be stored as if it were the note. The bubble falls back to
// the server's address, and leaves neither a file nor a cache entry.
void TestVoiceNotes::notFoundWithABodyStreams()
{
    const QString path = u"/uploads/voice/gone.m4a"_s;
    session().server()->override("GET", path, server::ServerReply::raw(404, "no such note"));
    VoiceBubbleView *view = showVoice(u"v404"_s, path);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    const QUrl played = m_audio->players.first()->played.first();
    QVERIFY(!played.isLocalFile());
    QCOMPARE(played.path(), path);
    QCOMPARE(voiceFileCacheSize(), 0);
    QVERIFY(QDir(privateTemporaryDirectory()).entryList({u"voice_*"_s}, QDir::Files).isEmpty());
    // The next play tries the download again.
    m_audio->players.first()->finish();
    view->tap();
    QVERIFY(settle([&] { return downloadsOf(path) == 2; }));
}

// The local file keeps the extension of the address, here aac, and carries the very name that
// voiceNoteFileName() gives for this message.
void TestVoiceNotes::aacIsKept()
{
    const QString path = session().server().backend().storeFile(u"voice"_s, u"note.aac"_s,
                                                                generatedVoiceNote(1500), "audio/aac");
    VoiceBubbleView *view = showVoice(u"vaac"_s, path);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    const QFileInfo local(m_audio->players.first()->played.first().toLocalFile());
    QCOMPARE(local.fileName(), voiceNoteFileName(u"vaac"_s, view->voiceUrl()));
    QCOMPARE(local.suffix(), u"aac"_s);
    QCOMPARE(local.absolutePath(), QFileInfo(privateTemporaryDirectory()).absoluteFilePath());
}

void TestVoiceNotes::hostileIdsStayInTheTemporaryFolder()
{
    const QString path = storeVoice(u"h.wav"_s);
    const QString evil = u"../../../../tmp/evil"_s;
    // Both inputs of the file name try to leave the folder, the id and the query of the address.
    // The file still has to land in the private temporary folder, with the wav taken from the
    // path.
    VoiceBubbleView *view = showVoice(evil, path + u"?x=../../y.sh"_s);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    const QUrl played = m_audio->players.first()->played.first();
    QVERIFY(played.isLocalFile());
    const QFileInfo local(played.toLocalFile());
    QCOMPARE(local.absolutePath(), QFileInfo(privateTemporaryDirectory()).absoluteFilePath());
    QCOMPARE(local.suffix(), u"wav"_s);
    QVERIFY(!QFileInfo::exists(u"/tmp/evil"_s + u".wav"_s));
}

// Deleting a bubble while its note plays has to destroy its player and clear the shared active id,
// which would otherwise name a message without a bubble.
void TestVoiceNotes::goneBubbleStopsItsNote()
{
    VoiceBubbleView *view = showVoice(u"vgone"_s, storeVoice(u"g.wav"_s));
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    // A guarded pointer, because the controller itself is expected to be gone after the delete.
    QPointer<FakeAudioController> player = m_audio->players.first();
    delete view;
    QVERIFY(!player); // stopped and let go
    QCOMPARE(m_audio->destroyed, 1);
    QCOMPARE(VoiceBubbleView::activeMessageId(), QString());
}

// An error from the player is passed on once, with its text unchanged, and the bubble leaves the
// playing state so that a tap can try again.
void TestVoiceNotes::playFailureShowsItsText()
{
    VoiceBubbleView *view = showVoice(u"vfail"_s, storeVoice(u"f.wav"_s));
    QSignalSpy failed(view, &VoiceBubbleView::playFailed);
    view->tap();
    QVERIFY(settle([&] { return view->isPlaying(); }));
    m_audio->players.first()->fail(u"no decoder"_s);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), u"no decoder"_s);
    QVERIFY(!view->isPlaying());
}

// On a dark outgoing colour the wave and the button turn white to stay readable. On a light one
// they are green and blue, and in a bubble from somebody else the accent is blue.
void TestVoiceNotes::ownDarkBubbleIsWhite()
{
    VoiceBubbleView *dark =
        showVoice(u"vd"_s, storeVoice(u"d.wav"_s), 2000, true, QColor::fromRgb(0xFF2A7AF8));
    QCOMPARE(dark->accentColor(), QColor(Qt::white));
    QCOMPARE(dark->buttonColor(), QColor(Qt::white));
    VoiceBubbleView *light =
        showVoice(u"vl"_s, storeVoice(u"l.wav"_s), 2000, true, QColor::fromRgb(0xFFDCF8C6));
    QCOMPARE(light->accentColor(), QColor::fromRgb(0xFF5D9B5D));
    QCOMPARE(light->buttonColor(), QColor::fromRgb(0xFF007AFF));
    VoiceBubbleView *other = showVoice(u"vo"_s, storeVoice(u"o.wav"_s), 2000, false);
    QCOMPARE(other->accentColor(), QColor::fromRgb(0xFF007AFF));
}

// Runs the real Linux player without the fakes. A machine without decoders or a working backend
// skips the test, since that says nothing about the code.
void TestVoiceNotes::realPlayerPlaysAGeneratedNote()
{
    if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
        QSKIP("no audio decoders are installed here");
    }
    // Streamed over HTTP from the local server, as a note that could not be fetched is.
    const QString url = session().server().origin() + storeVoice(u"real.wav"_s, 700);
    host::LinuxAudioPlayer audio;
    std::unique_ptr<AudioController> player = audio.createPlayer();
    bool started = false;
    bool completed = false;
    QString error;
    // Playing is reported as false again at the end, so the values are collected with or; a plain
    // assignment would lose the start.
    connect(player.get(), &AudioController::playingChanged, this, [&](bool playing) { started |= playing; });
    connect(player.get(), &AudioController::completed, this, [&] { completed = true; });
    connect(player.get(), &AudioController::failed, this, [&](const QString &text) { error = text; });
    player->play(QUrl(url));
    QElapsedTimer timer;
    timer.start();
    // A media backend runs in real time and does not follow the session's clock. The loop
    // therefore handles events by wall time, until the note ends, fails or ten seconds have
    // passed.
    while (!completed && error.isEmpty() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // An error, or no sign of life at all, counts as a missing backend. A note that started but
    // did not complete goes on to the checks below and fails there.
    if (!error.isEmpty() || (!started && !completed)) {
        QSKIP("no media backend plays audio here");
    }
    QVERIFY(started);
    QVERIFY(completed);
    QVERIFY(!player->isPlaying());
}

// ---- screenshots -------------------------------------------------------------------------------------

void TestVoiceNotes::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves three pictures per theme: the panel while recording, the panel during a cancelling drag,
// and a column of bubbles.
void TestVoiceNotes::screenshots()
{
    QFETCH(bool, dark);
    // The theme is set before the page is built, so its widgets are made with the right colours
    // from the start.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    openStarted();
    microphone()->click();
    QVERIFY(settle([&] { return m_page->isRecordingVoice(); }));
    session().clock().advance(65s + 300ms);
    idle();
    saveScreenshot(*m_window, u"voice-recording-"_s + theme);
    VoiceRecordOverlay *panel = m_page->voiceRecordOverlay();
    panel->dragStart();
    // 100 to the left is past the cancel point of 80, so this picture shows the cancelling state.
    // The dragEnd() below then really cancels the recording.
    panel->dragBy(-100);
    session().clock().advance(300ms);
    idle();
    saveScreenshot(*m_window, u"voice-recording-cancelling-"_s + theme);
    panel->dragEnd();
    QVERIFY(settle([&] { return !m_page->isRecordingVoice(); }));

    // The bubbles: others' idle and playing, the user's own on a dark and on a light colour.
    m_window = std::make_unique<QWidget>();
    m_window->resize(380, 400);
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, dark ? QColor(Qt::black) : QColor::fromRgb(0xFFF2F2F7));
    m_window->setPalette(palette);
    auto *column = new QVBoxLayout(m_window.get());
    OverlayHost::install(m_window.get());
    // Uses the whole MessageBubble and not the bare voice view of showVoice(), so the pictures
    // include the bubble's own background. Its lengths differ to show narrow and wide notes.
    const auto add = [&](const QString &id, bool own, qint64 ms, QColor outgoing) {
        MessageItem::Fields f;
        f.id = id;
        f.chatId = u"c1"_s;
        f.isMe = own;
        f.type = MessageItemType::Voice;
        f.mediaUrl = storeVoice(id + u".wav"_s, ms);
        f.duration = ms;
        f.createdAt = kAt;
        f.seq = 3;
        f.status = MessageStatus::Read;
        MessageBubble::Inputs in;
        in.message = MessageItem(std::move(f));
        in.outgoingColor = outgoing;
        in.incomingColor = dark ? QColor::fromRgb(0xFF2C2C2E) : QColor(Qt::white);
        auto *bubble = new MessageBubble(std::move(in), m_window.get());
        column->addWidget(bubble);
        return bubble;
    };
    add(u"shot-idle"_s, false, 6400, QColor::fromRgb(0xFF2A7AF8));
    MessageBubble *playing = add(u"shot-playing"_s, false, 12800, QColor::fromRgb(0xFF2A7AF8));
    add(u"shot-own-dark"_s, true, 3200, QColor::fromRgb(0xFF2A7AF8));
    add(u"shot-own-light"_s, true, 65000, QColor::fromRgb(0xFFDCF8C6));
    column->addStretch(1);
    m_window->show();
    idle();
    playing->voice()->tap();
    QVERIFY(settle([&] { return playing->voice()->isPlaying(); }));
    // The tap just made created the newest player, so last() is the one of this bubble. 5200 of
    // 12800 ms is a progress of about 0.41, which colours nine of the twenty bars.
    m_audio->players.last()->reportPosition(5200);
    session().clock().advance(150ms);
    idle();
    saveScreenshot(*m_window, u"voice-bubbles-"_s + theme);
}

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
NIMBREL_TEST_MAIN(TestVoiceNotes)
#include "tst_voice_notes.moc"
