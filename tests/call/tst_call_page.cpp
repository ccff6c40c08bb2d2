// The call page ("/call") over a real call service: alice is signed in against the local server on
// a fake RTC engine, Bob plays his side through the server's call desk, and time runs on the manual
// clock. The page is pushed on a navigator over a home page, as the router would show it.

#include "support/call_session.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <features/call/pages/call_page.h>
#include <features/call/widgets/call_buttons.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Larger than both call boxes, 920 x 620 and 1080 x 720. A smaller window would shrink the box and
// with it the card sizes expected in layouts_data.
constexpr QSize kCallPageWindow{1400, 900};

// A window with a navigator and a home page for the call page to lie on. `window` has to be
// declared before `navigator`, whose initialiser takes its address. The cases create this after
// the CallSession, so the window is destroyed while the session still exists.
struct CallPageScreen {
    QWidget window;
    Navigator *navigator = new Navigator(nullptr, nullptr, &window);
    // Turns null by itself when the page is deleted, so isOpen can still be asked after the page
    // has closed.
    QPointer<CallPage> page;

    CallPageScreen()
    {
        window.resize(kCallPageWindow);
        // The window has no layout, so the navigator has to be given its size by hand.
        navigator->setGeometry(QRect(QPoint(), kCallPageWindow));
        auto *home = new QWidget;
        // The home page goes in first so that a page remains underneath when the call page closes.
        navigator->pushPage(PageRoute{.page = home, .kind = PageKind::None, .name = u"/home"_s});
        window.show();
    }

    // Opens the page and lets its first frame pass.
    CallPage *open(CallSession &s)
    {
        page = new CallPage;
        navigator->pushPage(PageRoute{.page = page, .kind = PageKind::None, .name = u"/call"_s});
        // Without this the page would not yet have set its callbacks on the call service, which
        // happens after the first frame. The returned pointer is null if the page was deleted in
        // the meantime.
        s.settle();
        return page;
    }

    // False in two cases: the page has been deleted, or another page lies on top of it.
    bool isOpen() const { return page && navigator->topPage() == page; }
};

// Counts the matching requests the local server has received. The size is narrowed to int so that
// it can be compared with plain int literals.
int callPageRequests(CallSession &s, QByteArrayView method, const QString &path)
{
    return int(s.account.server()->requestsTo(method, path).size());
}

} // namespace

class TestCallPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closesWithoutACall();
    void takesAndGivesBackTheCallbacks();
    void callingDotsAndSwellThenTheRunningTime();
    void openedOnAConnectedCallShowsTheTimeSinceTheConnection();
    void controls_data();
    void controls();
    void closesWhenTheCallEnds();
    void layouts_data();
    void layouts();
    void screenshots_data();
    void screenshots();
};

void TestCallPage::closesWithoutACall()
{
    CallSession s;
    QVERIFY(s.connect());
    CallPageScreen screen;
    screen.open(s);
    // The page leaves of its own accord once it finds no call. That takes some turns of the event
    // loop, so the check waits for it.
    QVERIFY(s.until([&] { return !screen.isOpen(); }));
    QVERIFY(screen.navigator->topRouteName() == u"/home"_s);
}

void TestCallPage::takesAndGivesBackTheCallbacks()
{
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(CallType::Voice));
    CallPageScreen screen;
    // Pushed by hand and not through open(), which settles at once and would skip the moment
    // before the first frame.
    auto *page = new CallPage;
    screen.navigator->pushPage(PageRoute{.page = page, .kind = PageKind::None, .name = u"/call"_s});
    QVERIFY(!s.calls().onCallConnected); // only after the first frame
    s.settle();
    QVERIFY(s.calls().onCallConnected);
    QVERIFY(s.calls().onCallEnded);
    // The destructor has to clear both callbacks. The call service outlives the page, and
    // callbacks left in place would reach into a deleted object.
    delete page;
    QVERIFY(!s.calls().onCallConnected);
    QVERIFY(!s.calls().onCallEnded);
}

// The dots repeat every second. The checks fall at 0 ms (one dot), 400 ms (two), 700 ms (three)
// and 1000 ms (one again). Once Bob answers, the running time replaces the text and the avatar
// returns to scale 1.0.
void TestCallPage::callingDotsAndSwellThenTheRunningTime()
{
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(CallType::Voice));
    CallPageScreen screen;
    CallPage *page = screen.open(s);
    const QString calling = nimbrel::tr(u"sv_status_calling"_s);
    QCOMPARE(page->statusText(), calling + u"."_s);
    s.account.clock().advance(400ms);
    QCOMPARE(page->statusText(), calling + u".."_s);
    QVERIFY(page->avatarScale() > 1.01);
    s.account.clock().advance(300ms);
    QCOMPARE(page->statusText(), calling + u"..."_s);
    s.account.clock().advance(300ms);
    QCOMPARE(page->statusText(), calling + u"."_s); // a new second starts over
    QVERIFY(s.bobAnswers(7));
    s.settle();
    QVERIFY(page->isTimerRunning());
    QCOMPARE(page->statusText(), u"00:00"_s);
    QCOMPARE(page->avatarScale(), 1.0);
    s.account.clock().advance(65s);
    QCOMPARE(page->statusText(), u"01:05"_s);
}

void TestCallPage::openedOnAConnectedCallShowsTheTimeSinceTheConnection()
{
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(CallType::Voice));
    QVERIFY(s.bobAnswers(7));
    // The 90 seconds pass before the page exists. Counting from its opening would show 00:00,
    // counting from the connection gives 01:30.
    s.account.clock().advance(90s);
    CallPageScreen screen;
    CallPage *page = screen.open(s);
    QVERIFY(page->isTimerRunning());
    QCOMPARE(page->statusText(), u"01:30"_s);
}

// `request` names the call the server should see: "cancel" is a DELETE on the call's own path,
// "end" a POST to /call/end, and an empty text means neither.
void TestCallPage::controls_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("callGoesOn");
    QTest::newRow("the cross cancels an outgoing call")
        << false << u"callPageClose"_s << u"cancel"_s << false;
    QTest::newRow("the cross ends a connected call") << true << u"callPageClose"_s << u"end"_s << false;
    QTest::newRow("the red button cancels while outgoing")
        << false << u"callHangUpButton"_s << u"cancel"_s << false;
    QTest::newRow("minimise leaves the call running") << true << u"callPageMinimize"_s << QString() << true;
}

void TestCallPage::controls()
{
    QFETCH(bool, connected);
    QFETCH(QString, control);
    QFETCH(QString, request);
    QFETCH(bool, callGoesOn);
    CallSession s;
    // Nothing hands this object over; it records from its construction on, so it has to exist
    // before the click.
    RecordingAlertFeedback feedback;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(CallType::Voice));
    // Read while the call is still there. The DELETE path needs the id after a hang-up has already
    // moved the state towards Idle.
    const qint64 id = s.state().callInfo->callId;
    if (connected) {
        QVERIFY(s.bobAnswers(7));
    }
    CallPageScreen screen;
    CallPage *page = screen.open(s);
    // The buttons are found by object name, so these names are part of the page's contract: after
    // a rename findChild would return null.
    QTest::mouseClick(page->findChild<QAbstractButton *>(control), Qt::LeftButton);
    QVERIFY(s.until([&] { return !screen.isOpen(); }));
    // Both counts are checked in every row, so a hang-up that sends the wrong request, or both,
    // fails as surely as one that sends none.
    QCOMPARE(callPageRequests(s, "DELETE", u"/call/%1"_s.arg(id)), request == u"cancel"_s ? 1 : 0);
    QCOMPARE(callPageRequests(s, "POST", u"/call/end"_s), request == u"end"_s ? 1 : 0);
    if (callGoesOn) {
        QCOMPARE(s.state().state, CallState::Connected);
        QVERIFY(s.state().isMinimized);
        // Minimising may give exactly one haptic. The hang-up branch just looks for Medium among
        // those recorded.
        QCOMPARE(feedback.haptics, QList<HapticKind>{HapticKind::Selection});
    } else {
        QVERIFY(s.until([&] { return s.state().state == CallState::Idle; }));
        QVERIFY(feedback.haptics.contains(HapticKind::Medium));
    }
}

void TestCallPage::closesWhenTheCallEnds()
{
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(CallType::Voice));
    QVERIFY(s.bobAnswers(7));
    CallPageScreen screen;
    CallPage *page = screen.open(s);
    QVERIFY(page->isTimerRunning());
    // Bob ends the call on the server, so the page has to close on the news alone, without a click
    // on this side.
    s.desk().end(s.bob, Json{{"call_id", s.state().callInfo->callId}});
    QVERIFY(s.until([&] { return !screen.isOpen(); }));
}

void TestCallPage::layouts_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("videoLayout");
    QTest::addColumn<QSize>("card");
    // The margin is 24 on each side: 920 - 48 = 872 and 620 - 48 = 572. For video, 1080 - 48 =
    // 1032 and 720 - 48 = 672.
    QTest::newRow("voice: 920 x 620 less the margins") << u"voice"_s << false << QSize(872, 572);
    QTest::newRow("video: 1080 x 720 less the margins") << u"video"_s << true << QSize(1032, 672);
}

void TestCallPage::layouts()
{
    QFETCH(QString, type);
    QFETCH(bool, videoLayout);
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.startCall(type == u"video"_s ? CallType::Video : CallType::Voice));
    QVERIFY(s.bobAnswers(7));
    CallPageScreen screen;
    CallPage *page = screen.open(s);
    QCOMPARE(page->isVideoLayout(), videoLayout);
    QTEST(page->cardGeometry().size(), "card");
    // Both centres round the same way. The voice card spans x from 264 to 1135 and the window from
    // 0 to 1399, and each gives 699 in whole numbers.
    QCOMPARE(page->cardGeometry().center(), QRect(QPoint(), kCallPageWindow).center());
    auto *mic = page->findChild<CallControlButton *>(u"callMicButton"_s);
    QTest::mouseClick(mic, Qt::LeftButton);
    // Checked without waiting, so the click has to change the state, the look and the label before
    // it returns.
    QVERIFY(s.state().isMuted);
    QCOMPARE(mic->look(), CallControlButton::Look::Highlighted);
    // The video layout keeps the label "mute" while muted; the voice layout says "unmute".
    QCOMPARE(mic->label(), nimbrel::tr(videoLayout ? u"mute"_s : u"unmute"_s));
    auto *camera = page->findChild<CallControlButton *>(u"callCameraButton"_s);
    QVERIFY(camera);
    if (!videoLayout) {
        // A voice call's camera button changes nothing and is never highlighted.
        QTest::mouseClick(camera, Qt::LeftButton);
        QCOMPARE(camera->look(), CallControlButton::Look::Plain);
        QVERIFY(page->findChild<CallControlButton *>(u"callSpeakerButton"_s));
    }
}

void TestCallPage::screenshots_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("dark");
    QTest::newRow("voice calling, light") << u"voice"_s << false;
    QTest::newRow("voice calling, dark") << u"voice"_s << true;
    QTest::newRow("video connected, light") << u"video"_s << false;
    QTest::newRow("video connected, dark") << u"video"_s << true;
}

void TestCallPage::screenshots()
{
    QFETCH(QString, type);
    QFETCH(bool, dark);
    // The theme service is shared by the whole process, so each row sets its own mode, and does so
    // before the page is built.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    CallSession s;
    QVERIFY(s.connect());
    const bool video = type == u"video"_s;
    QVERIFY(s.startCall(video ? CallType::Video : CallType::Voice));
    if (video) {
        QVERIFY(s.bobAnswers(7));
        // The 7 is the same number bobAnswers was given. The page opens after the state has
        // registered that the remote video is off.
        s.engine()->fireRemoteVideoStateChanged(7, RtcRemoteVideoState::Stopped);
        QVERIFY(s.until([&] { return !s.state().isRemoteVideoEnabled; }));
    }
    CallPageScreen screen;
    screen.open(s);
    // Both branches become milliseconds, the common type of the two durations, so 42s is passed as
    // 42000 ms. The voice case stops part-way through the one-second cycle of the dots.
    s.account.clock().advance(video ? 42s : 500ms);
    QVERIFY(saveScreenshot(screen.window, u"call_page_%1_%2"_s.arg(type, dark ? u"dark"_s : u"light"_s)));
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestCallPage)
#include "tst_call_page.moc"
