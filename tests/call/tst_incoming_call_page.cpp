// The incoming-call page over a real call service: alice is signed in against the local server on a
// fake RTC engine and a fake audio player, Bob rings her through the server's call desk, and time
// runs on the manual clock.

#include "support/call_session.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>
#include <core/router/navigator.h>
#include <core/services/global_haptics.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <features/call/pages/incoming_call_page.h>
#include <features/call/utils/call_navigation.h>
#include <features/call/widgets/call_avatar_background.h>
#include <features/call/widgets/call_buttons.h>

#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Used for both the window and the navigator, which is sized by hand because no layout stretches
// it to the window.
constexpr QSize kIncomingCallPageWindow{1100, 760};

// A window with a navigator holding one screen, as the desktop home would be.
struct IncomingCallPageScreen {
    QWidget window;
    Navigator *navigator = new Navigator(nullptr, nullptr, &window);

    IncomingCallPageScreen()
    {
        window.resize(kIncomingCallPageWindow);
        navigator->setGeometry(QRect(QPoint(), kIncomingCallPageWindow));
        auto *home = new QWidget;
        home->setObjectName(u"home"_s);
        // The route name is what counts here: the tests wait for "/home" on top as the sign that
        // the call page has closed.
        navigator->pushPage(PageRoute{.page = home, .kind = PageKind::None, .name = u"/home"_s});
        window.show();
    }

    IncomingCallPage *page() const { return qobject_cast<IncomingCallPage *>(navigator->topPage()); }
};

// Counts the requests the local server got for this method and path; zero is as useful as one, for
// example to show that no reject followed an accept.
int incomingCallPageRequests(CallSession &s, QByteArrayView method, const QString &path)
{
    return int(s.account.server()->requestsTo(method, path).size());
}

} // namespace

// Each test that needs a call builds its own session and rings anew, so ringing state and recorded
// requests start empty. Most of them call settle() after opening the page, because the ring starts
// from the event loop and not in the constructor.
class TestIncomingCallPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensUnlessACallScreenIsOnTop_data();
    void opensUnlessACallScreenIsOnTop();
    void ringsAndPulsesWhileShown();
    void closesWhenTheCallStopsRinging_data();
    void closesWhenTheCallStopsRinging();
    void staysWhileAnAnswerRuns();
    void actsOnce_data();
    void actsOnce();
    void declineRejectsAndCloses();
    void aPageClosedEarlyNeverRings();
    void backdropWithoutAPicture();
    void screenshots_data();
    void screenshots();
};

void TestIncomingCallPage::opensUnlessACallScreenIsOnTop_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("opens");
    // The rows differ in the name of the top route alone, which is what decides whether the page
    // may open.
    QTest::newRow("over the home") << u"/home"_s << true;
    QTest::newRow("over itself") << u"/incoming_call"_s << false;
    QTest::newRow("over the call page") << u"/call"_s << false;
}

void TestIncomingCallPage::opensUnlessACallScreenIsOnTop()
{
    QFETCH(QString, top);
    QFETCH(bool, opens);
    CallSession s;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    if (top != u"/home"_s) {
        // A bare widget is enough to stand for a call screen, since the check goes by route name
        // and not by the type of the page.
        screen.navigator->pushPage(PageRoute{.page = new QWidget, .kind = PageKind::None, .name = top});
    }
    QVERIFY(s.bobCalls());
    // Counted after the optional push, so it is 1 over the home and 2 in the other rows. The page
    // count must then grow by one or stay the same.
    const int before = int(screen.navigator->pages().size());
    IncomingCallPage *page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    // A refused opening is reported as null, so callers have to check the result before using it.
    QCOMPARE(page != nullptr, opens);
    QCOMPARE(int(screen.navigator->pages().size()), before + (opens ? 1 : 0));
    if (opens) {
        QCOMPARE(screen.navigator->topRouteName(), u"/incoming_call"_s);
        QCOMPARE(page->record().callId, s.state().callInfo->callId);
        // The ring once more (the application back in the foreground) stacks nothing.
        QVERIFY(!CallNavigation::openIncomingCallPage(*screen.navigator, s.calls()));
        QCOMPARE(int(screen.navigator->pages().size()), before + 1);
        // The screen below stays in sight under the fading page.
        screen.navigator->finishTransition();
        // The index before - 1 is the page that was on top before the call page was pushed.
        QVERIFY(screen.navigator->pages().at(before - 1)->isVisible());
    }
}

void TestIncomingCallPage::ringsAndPulsesWhileShown()
{
    CallSession s;
    RecordingAlertFeedback feedback;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    QVERIFY(s.bobCalls(u"video"_s));
    IncomingCallPage *page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    QVERIFY(page);
    // Starts the tone and the first haptic, both of which wait for the event loop.
    s.settle();
    QCOMPARE(s.audio->players.size(), 1);
    QPointer<FakeAudioController> tone = s.audio->players.first();
    QVERIFY(tone->looping);
    QCOMPARE(tone->played, QList<QUrl>{QUrl(u"qrc:/sounds/ringtone.wav"_s)});
    QVERIFY(tone->isPlaying());
    // The first beat comes with the start of the ring, not one period later. The checks below then
    // expect the second at 1500 ms and the third at 3000 ms.
    QCOMPARE(feedback.haptics.count(HapticKind::Heavy), 1);
    // The avatar swells to 1.15 over 1500 ms and shrinks back over the next 1500 ms.
    s.account.clock().advance(750ms);
    // Half of the 1500 ms swell. An even growth would give 1 + 0.15 / 2 = 1.075, and the bounds
    // leave room for the curve and the tick length.
    const double halfway = page->pulseScale();
    QVERIFY(halfway > 1.05 && halfway < 1.1);
    s.account.clock().advance(750ms);
    QCOMPARE(feedback.haptics.count(HapticKind::Heavy), 2);
    // The top of the swell, tested with a small margin because the scale moves in ticks and may
    // not stand at exactly 1.15.
    QVERIFY(page->pulseScale() > 1.14);
    s.account.clock().advance(1500ms);
    QVERIFY(page->pulseScale() < 1.01);
    QCOMPARE(feedback.haptics.count(HapticKind::Heavy), 3);
}

void TestIncomingCallPage::closesWhenTheCallStopsRinging_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the caller cancels") << u"cancel"_s;
    QTest::newRow("answered on another device") << u"elsewhere"_s;
    QTest::newRow("nobody answers") << u"timeout"_s;
}

void TestIncomingCallPage::closesWhenTheCallStopsRinging()
{
    QFETCH(QString, how);
    CallSession s;
    RecordingAlertFeedback feedback;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    // The id serves the push in the "elsewhere" case. Zero means that the call was not placed,
    // which the next line rules out.
    const qint64 id = s.bobCalls();
    QVERIFY(id);
    QPointer<IncomingCallPage> page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    s.settle();
    // The player may be destroyed along with the page, so it is held through a QPointer and the
    // later check accepts either a deleted tone or a silent one.
    QPointer<FakeAudioController> tone = s.audio->players.first();
    QVERIFY(tone->isPlaying());
    if (how == u"cancel"_s) {
        s.bobCancels();
    } else if (how == u"elsewhere"_s) {
        // The push goes to alice's own account and names the ringing call, as it would after she
        // picks up on another device.
        s.account.server()->pushToUsers({s.account.uuid()}, u"call_answered_elsewhere"_s,
                                        Json{{"data", Json{{"call_id", id}}}});
    } else {
        // The manual clock jumps over the whole ringing time, so this case needs no real waiting.
        s.account.clock().advance(CallService::kIncomingCallTimeout);
    }
    QVERIFY(s.until([&] { return s.state().state == CallState::Idle; }));
    // A separate wait, because the page leaves the navigator in response to the state and need not
    // be gone at the moment the state turns idle.
    QVERIFY(s.until([&] { return screen.navigator->topRouteName() == u"/home"_s; }));
    QVERIFY(!tone || !tone->isPlaying());
    // Five seconds would hold three more beats of 1500 ms, so a pulse timer that outlived the page
    // would raise this count.
    const int heavy = int(feedback.haptics.count(HapticKind::Heavy));
    s.account.clock().advance(5s);
    QCOMPARE(int(feedback.haptics.count(HapticKind::Heavy)), heavy);
}

void TestIncomingCallPage::staysWhileAnAnswerRuns()
{
    CallSession s;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    QVERIFY(s.bobCalls());
    // The server takes the request but does not reply, which holds the answer in progress for as
    // long as the test looks at it. It is set before the page can send anything.
    s.account.server()->override("POST", u"/call/accept"_s, server::ServerReply::hang());
    IncomingCallPage *page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    s.settle();
    page->acceptCall();
    QVERIFY(page->isActing());
    // The state changes as soon as the answer begins, before the server has replied. This is why
    // the page cannot simply close whenever the state is no longer incoming.
    QCOMPARE(s.state().state, CallState::Connecting);
    // Makes sure that the request has really arrived, so the page is checked with an answer
    // pending and not before it was sent.
    QVERIFY(s.account.server().waitForRequests("POST", u"/call/accept"_s));
    s.settle();
    // The state left "incoming", but the answer is still under way: the page stays, silent.
    QCOMPARE(screen.navigator->topPage(), page);
    QVERIFY(!s.audio->players.first()->isPlaying());
}

void TestIncomingCallPage::actsOnce_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("answer twice") << u"answer"_s;
    QTest::newRow("answer, then decline") << u"decline"_s;
}

void TestIncomingCallPage::actsOnce()
{
    QFETCH(QString, second);
    CallSession s;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    QVERIFY(s.bobCalls());
    IncomingCallPage *page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    s.settle();
    // Both buttons are looked up before the first click, while the page is certain to exist.
    auto *answer = page->findChild<CallControlButton *>(u"answerButton"_s);
    auto *decline = page->findChild<CallControlButton *>(u"declineButton"_s);
    QTest::mouseClick(answer, Qt::LeftButton);
    // Follows the first click with no event loop in between, so the page is still there and has to
    // refuse the second action by itself.
    QTest::mouseClick(second == u"answer"_s ? answer : decline, Qt::LeftButton);
    QVERIFY(s.until([&] { return screen.navigator->topRouteName() == u"/home"_s; }));
    QCOMPARE(incomingCallPageRequests(s, "POST", u"/call/accept"_s), 1);
    QCOMPARE(incomingCallPageRequests(s, "POST", u"/call/reject"_s), 0);
    // The answer was accepted but no peer has joined on the engine, so the call stays in
    // connecting and the page is closed all the same.
    QCOMPARE(s.state().state, CallState::Connecting);
}

void TestIncomingCallPage::declineRejectsAndCloses()
{
    CallSession s;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    const qint64 id = s.bobCalls();
    IncomingCallPage *page = CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    s.settle();
    QTest::mouseClick(page->findChild<CallControlButton *>(u"declineButton"_s), Qt::LeftButton);
    QVERIFY(s.until([&] { return screen.navigator->topRouteName() == u"/home"_s; }));
    const auto rejects = s.account.server()->requestsTo("POST", u"/call/reject"_s);
    QCOMPARE(rejects.size(), 1);
    // The whole body is compared, so a missing id, another reason or an extra field fails.
    QCOMPARE(Json::parse(rejects.first().body.toStdString()), (Json{{"call_id", id}, {"reason", "decline"}}));
}

void TestIncomingCallPage::aPageClosedEarlyNeverRings()
{
    CallSession s;
    QVERIFY(s.connect());
    QVERIFY(s.bobCalls());
    // Built directly, without a navigator, so that the test can delete it before the event loop
    // has run even once.
    auto *page = new IncomingCallPage(&s.calls(), *s.state().callInfo);
    // The player is created in the constructor already; what has to wait is the playing.
    QCOMPARE(s.audio->players.size(), 1);
    QPointer<FakeAudioController> tone = s.audio->players.first();
    delete page;
    // Gives a start that was queued by the deleted page its chance to run. It must have been
    // dropped together with the page.
    s.settle();
    QVERIFY(!tone || tone->played.isEmpty());
}

void TestIncomingCallPage::backdropWithoutAPicture()
{
    CallAvatarBackground backdrop;
    backdrop.resize(300, 300);
    // With both given, the id is the seed and the name is not, so two people of the same name can
    // differ in colour.
    backdrop.setPerson({.name = u"Bob"_s, .userId = u"u-42"_s});
    QCOMPARE(backdrop.gradient(), AvatarPalette::backgroundGradient(u"u-42"_s, std::nullopt));
    // No id: the name is the seed.
    backdrop.setPerson({.name = u"Bob"_s});
    QCOMPARE(backdrop.gradient(), AvatarPalette::backgroundGradient(u"Bob"_s, std::nullopt));
    // Grabbing renders the widget without showing it on screen.
    const QImage picture = backdrop.grab().toImage();
    QVERIFY(!backdrop.hasPicture());
    // With no picture there is nothing to blur, and the costly step has to be skipped.
    QCOMPARE(backdrop.blurCount(), 0);
    // The darkening lies over the gradient: the top is darker than the gradient's first colour.
    QVERIFY(QColor(picture.pixel(150, 2)).lightness() < backdrop.gradient().first.lightness());
}

void TestIncomingCallPage::screenshots_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("dark");
    QTest::newRow("voice, light") << u"voice"_s << false;
    QTest::newRow("voice, dark") << u"voice"_s << true;
    QTest::newRow("video, light") << u"video"_s << false;
    QTest::newRow("video, dark") << u"video"_s << true;
}

void TestIncomingCallPage::screenshots()
{
    QFETCH(QString, type);
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    CallSession s;
    QVERIFY(s.connect());
    IncomingCallPageScreen screen;
    QVERIFY(s.bobCalls(type));
    CallNavigation::openIncomingCallPage(*screen.navigator, s.calls());
    // The page fades in, so without this the picture could catch it half transparent over the
    // home.
    screen.navigator->finishTransition();
    s.settle();
    QVERIFY(saveScreenshot(screen.window, u"incoming_call_%1_%2"_s.arg(type, dark ? u"dark"_s : u"light"_s)));
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestIncomingCallPage)
#include "tst_incoming_call_page.moc"
