// What the call screens show for a call state, as tables: the window's presence, size and place,
// the status keys, the buttons' labels and highlights, and what a hang-up does.

#include "support/test_main.h"

#include <features/call/utils/call_screen_rules.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// These put the types within reach of addColumn and QFETCH. The macro specialises a template and
// so has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(nimbrel::CallState)
Q_DECLARE_METATYPE(nimbrel::CallType)
Q_DECLARE_METATYPE(std::optional<QPointF>)

namespace {

// Builds a state by hand, with no service behind it. By default the microphone is live and the
// camera is on. The call record is filled in for every state, even Idle, so a case that needs a
// state without one has to remove it.
CallServiceState stateOf(CallState state, CallType type, bool muted = false, bool cameraOn = true)
{
    CallServiceState s;
    s.state = state;
    s.callInfo = CallInfo{.callId = 1, .callerId = u"u2"_s, .callerName = u"Bob"_s, .callType = type};
    s.isMuted = muted;
    s.isVideoEnabled = cameraOn;
    return s;
}

// "kind:label[*]" per button, * for a highlighted one, ! for the red one.
QStringList describe(const QList<CallButtonSpec> &buttons)
{
    QStringList out;
    for (const CallButtonSpec &b : buttons) {
        QString kind;
        // A kind without a case here would leave `kind` empty. The text would then begin with a
        // colon and match no row.
        switch (b.kind) {
        case CallButtonKind::Speaker:
            kind = u"speaker"_s;
            break;
        case CallButtonKind::Camera:
            kind = u"camera"_s;
            break;
        case CallButtonKind::Microphone:
            kind = u"mic"_s;
            break;
        case CallButtonKind::HangUp:
            kind = u"hangup"_s;
            break;
        }
        // A highlighted microphone labelled "unmute" becomes "mic:unmute*", and a red hang-up
        // button "hangup:cancel!". The list keeps the order of the buttons, so the comparison
        // covers their order as well.
        out.append(kind + u':' + b.labelKey + (b.highlighted ? u"*"_s : QString()) +
                   (b.isEnd ? u"!"_s : QString()));
    }
    return out;
}

} // namespace

// Calls the rule functions on hand-made values, with no server, widget or clock involved. Qt Test
// runs the function with the _data suffix first to fill the table, then the test once per row.
// QTEST compares a result with the named column of the current row, which is why the expected
// columns are mostly not fetched.
class TestCallScreenRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowPresence_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<bool>("shown");
        QTest::newRow("idle") << CallState::Idle << false << false;
        // A call ringing here has a record but gets no call window.
        QTest::newRow("ringing here") << CallState::Incoming << true << false;
        QTest::newRow("placing") << CallState::Outgoing << true << true;
        QTest::newRow("connecting") << CallState::Connecting << true << true;
        QTest::newRow("connected") << CallState::Connected << true << true;
        // The state alone is not enough: without a call record there is nothing to show, even when
        // connected.
        QTest::newRow("connected without a record") << CallState::Connected << false << false;
    }

    void windowPresence()
    {
        QFETCH(CallState, state);
        QFETCH(bool, withRecord);
        CallServiceState s = stateOf(state, CallType::Voice);
        if (!withRecord) {
            // stateOf has filled the record in, so it has to be taken out again for these rows.
            s.callInfo.reset();
        }
        QTEST(showsCallWindow(s), "shown");
    }

    void windowSizes_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("videoLayout");
        QTest::addColumn<QSize>("size");
        QTest::newRow("voice") << false << false << QSize(460, 400);
        QTest::newRow("video connected") << false << true << QSize(760, 540);
        // Collapsed outweighs the layout: the bar is 260 x 64 for voice and video alike.
        QTest::newRow("bar") << true << false << QSize(260, 64);
        QTest::newRow("bar of a video call") << true << true << QSize(260, 64);
    }

    void windowSizes()
    {
        QFETCH(bool, collapsed);
        QFETCH(bool, videoLayout);
        QTEST(callWindowSize(collapsed, videoLayout), "size");
    }

    void placement_data()
    {
        // An empty optional means the window has not been dragged yet, which calls for centring. A
        // stored place is used as it is, as far as the window still fits inside the area.
        QTest::addColumn<std::optional<QPointF>>("stored");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("shown");
        const QSize area(1200, 800);
        const QSize voice(460, 400);
        // Centred: (1200 - 460) / 2 = 370 and (800 - 400) / 2 = 200. For the bar in the next row,
        // (1200 - 260) / 2 = 470 and (800 - 64) / 2 = 368.
        QTest::newRow("never dragged: centred")
            << std::optional<QPointF>() << area << voice << QPoint(370, 200);
        QTest::newRow("the bar centred")
            << std::optional<QPointF>() << area << QSize(260, 64) << QPoint(470, 368);
        // Centring would give (300 - 460) / 2 = -80 and (200 - 400) / 2 = -100. Both are raised to
        // 0 so that the window's top-left corner stays visible.
        QTest::newRow("a small area pins it to the left and top")
            << std::optional<QPointF>() << QSize(300, 200) << voice << QPoint(0, 0);
        QTest::newRow("stored place inside")
            << std::optional<QPointF>(QPointF(40, 60)) << area << voice << QPoint(40, 60);
        // The largest left edge that keeps the window inside is 1200 - 460 = 740, so 840 is pulled
        // back. The top edge, 200, is below its limit of 400 and stays.
        QTest::newRow("past the right edge")
            << std::optional<QPointF>(QPointF(840, 200)) << area << voice << QPoint(740, 200);
        QTest::newRow("past the top-left")
            << std::optional<QPointF>(QPointF(-90, -5)) << area << voice << QPoint(0, 0);
        // The upper limit, 300 - 460 = -160, lies below the lower limit 0. The lower one has to
        // win here, so the order in which the limits are applied matters.
        QTest::newRow("a small area with a stored place")
            << std::optional<QPointF>(QPointF(50, 50)) << QSize(300, 200) << voice << QPoint(0, 0);
    }

    void placement()
    {
        QFETCH(std::optional<QPointF>, stored);
        QFETCH(QSize, area);
        QFETCH(QSize, window);
        QTEST(callWindowShownPosition(stored, area, window), "shown");
    }

    void statusKeys_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<CallType>("type");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");
        // The window's key is for a text with its own ellipsis. The page's key is for the bare
        // text, because the page adds one to three moving dots itself, and with the other key both
        // would appear.
        QTest::newRow("calling") << CallState::Outgoing << CallType::Voice << u"sv_status_calling_ellipsis"_s
                                 << u"sv_status_calling"_s;
        QTest::newRow("connecting") << CallState::Connecting << CallType::Video
                                    << u"sv_status_connecting_ellipsis"_s << u"sv_status_connecting"_s;
        // While ringing, the text names the type of call, and window and page share the key.
        QTest::newRow("ringing voice")
            << CallState::Incoming << CallType::Voice << u"voice_call"_s << u"voice_call"_s;
        QTest::newRow("ringing video")
            << CallState::Incoming << CallType::Video << u"video_call"_s << u"video_call"_s;
    }

    void statusKeys()
    {
        QFETCH(CallState, state);
        QFETCH(CallType, type);
        QTEST(callWindowStatusKey(stateOf(state, type)), "window");
        QTEST(callPageStatusKey(stateOf(state, type)), "page");
    }

    // Each third of the pulse adds a dot, as floor(pulse * 3) + 1 would: 0.34 gives 2 and 0.67
    // gives 3. At exactly 1.0 that count would be 4, so the last row checks the limit of 3.
    void dots_data()
    {
        QTest::addColumn<double>("pulse");
        QTest::addColumn<int>("dots");
        QTest::newRow("start") << 0.0 << 1;
        QTest::newRow("a third") << 0.34 << 2;
        QTest::newRow("two thirds") << 0.67 << 3;
        QTest::newRow("end") << 1.0 << 3;
    }

    void dots()
    {
        QFETCH(double, pulse);
        QTEST(callPageStatusDots(pulse), "dots");
    }

    // Each state is put through both button lists, the voice body and the video body, whatever the
    // type of the call. That is why rows for voice calls also expect a video list.
    void buttons_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<CallState>("state");
        QTest::addColumn<CallType>("type");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("cameraOn");
        QTest::addColumn<QStringList>("voiceBody");
        QTest::addColumn<QStringList>("videoBody");
        // While a call is being placed, the voice body labels the red button "cancel", but the
        // video body already says "end_call".
        QTest::newRow("window, placing a voice call")
            << u"window"_s << CallState::Outgoing << CallType::Voice << false << true
            << QStringList{u"speaker:speaker"_s, u"mic:mute"_s, u"hangup:cancel!"_s}
            << QStringList{u"mic:mute"_s, u"camera:video"_s, u"hangup:end_call!"_s};
        // Muting changes the microphone in two ways, its label to "unmute" and its highlight, and
        // in the window both bodies do this.
        QTest::newRow("window, connected voice, muted")
            << u"window"_s << CallState::Connected << CallType::Voice << true << true
            << QStringList{u"speaker:speaker"_s, u"mic:unmute*"_s, u"hangup:end_call!"_s}
            << QStringList{u"mic:unmute*"_s, u"camera:video"_s, u"hangup:end_call!"_s};
        // In a video call the camera takes the speaker's place in the voice body. It is
        // highlighted when switched off, not when on.
        QTest::newRow("window, video, camera off")
            << u"window"_s << CallState::Connected << CallType::Video << false << false
            << QStringList{u"camera:video*"_s, u"mic:mute"_s, u"hangup:end_call!"_s}
            << QStringList{u"mic:mute"_s, u"camera:video*"_s, u"hangup:end_call!"_s};
        // Connecting counts as past the cancelling stage, so the voice body already says
        // "end_call".
        QTest::newRow("window, connecting video")
            << u"window"_s << CallState::Connecting << CallType::Video << false << true
            << QStringList{u"camera:video"_s, u"mic:mute"_s, u"hangup:end_call!"_s}
            << QStringList{u"mic:mute"_s, u"camera:video"_s, u"hangup:end_call!"_s};
        // A voice call shows four buttons on the page; its camera is never highlighted, even "off".
        QTest::newRow("page, placing a voice call, camera flag off")
            << u"page"_s << CallState::Outgoing << CallType::Voice << false << false
            << QStringList{u"speaker:speaker"_s, u"camera:video"_s, u"mic:mute"_s, u"hangup:cancel!"_s}
            << QStringList{u"mic:mute"_s, u"camera:video*"_s, u"hangup:end_call!"_s};
        // The page's video layout keeps "mute" as the microphone's label while muted.
        QTest::newRow("page, connected video, muted, camera off")
            << u"page"_s << CallState::Connected << CallType::Video << true << false
            << QStringList{u"camera:video*"_s, u"mic:unmute*"_s, u"hangup:end_call!"_s}
            << QStringList{u"mic:mute*"_s, u"camera:video*"_s, u"hangup:end_call!"_s};
    }

    void buttons()
    {
        QFETCH(QString, screen);
        QFETCH(CallState, state);
        QFETCH(CallType, type);
        QFETCH(bool, muted);
        QFETCH(bool, cameraOn);
        const CallServiceState s = stateOf(state, type, muted, cameraOn);
        // Any text other than "window" selects the page's functions, so a misspelt screen name in
        // a row would silently test the page.
        const bool window = screen == u"window"_s;
        QTEST(describe(window ? callWindowButtons(s) : callPageButtons(s)), "voiceBody");
        QTEST(describe(window ? callWindowVideoButtons(s) : callPageVideoButtons(s)), "videoBody");
    }

    // Outgoing is the one state here that cancels. Connecting already ends the call, in line with
    // the "end_call" label in the button table.
    void hangUp_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("outgoing cancels") << CallState::Outgoing << true;
        QTest::newRow("connecting ends") << CallState::Connecting << false;
        QTest::newRow("connected ends") << CallState::Connected << false;
        QTest::newRow("incoming ends") << CallState::Incoming << false;
    }

    void hangUp()
    {
        QFETCH(CallState, state);
        QFETCH(bool, cancels);
        // Reduced to a bool, so the table needs no column of type HangUpAction. Any action other
        // than Cancel counts as ending.
        QCOMPARE(hangUpActionFor(state) == HangUpAction::Cancel, cancels);
    }

    void pageBox_data()
    {
        QTest::addColumn<bool>("videoLayout");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QSize>("box");
        QTest::newRow("voice in a large page") << false << QSize(1600, 1000) << QSize(920, 620);
        QTest::newRow("video in a large page") << true << QSize(1600, 1000) << QSize(1080, 720);
        // Width and height are limited separately to the page: the smaller of 1080 and 800 is 800,
        // and the smaller of 720 and 500 is 500.
        QTest::newRow("a small page") << true << QSize(800, 500) << QSize(800, 500);
    }

    void pageBox()
    {
        QFETCH(bool, videoLayout);
        QFETCH(QSize, page);
        QTEST(callPageBox(videoLayout, page), "box");
    }

    void elapsed_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("at the connection") << qint64(0) << qint64(0);
        // Whole seconds are cut off, not rounded: 1999 ms is 1 s. Rounding would show 2 and run
        // ahead of the call.
        QTest::newRow("truncated") << qint64(1999) << qint64(1);
        // 75 * 60 + 5 = 4505 seconds. The result stays in seconds and does not wrap at the hour.
        QTest::newRow("75 min 5 s") << qint64((75 * 60 + 5) * 1000) << qint64(75 * 60 + 5);
        // If the clock was set back after the connection, the difference is -4 s, and the result
        // is held at 0 so that no negative time appears.
        QTest::newRow("a clock set back") << qint64(-4000) << qint64(0);
    }

    void elapsed()
    {
        QFETCH(qint64, afterMs);
        // A fixed moment in UTC keeps the result independent of the machine's clock, time zone and
        // daylight saving.
        const QDateTime connected(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC);
        QTEST(callElapsedSeconds(connected, connected.addMSecs(afterMs)), "seconds");
        // Without a connection time the answer is 0. This does not depend on the row and is simply
        // repeated with each one.
        QCOMPARE(callElapsedSeconds(std::nullopt, connected), qint64(0));
    }
};

NIMBREL_TEST_MAIN(TestCallScreenRules)
#include "tst_call_screen_rules.moc"
