// The floating call window and the wrapper that shows it, over a real call service: alice is signed
// in against the local server on a fake RTC engine, Bob plays his side through the server's call
// desk, and time runs on the manual clock.

#include "support/call_session.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <features/call/widgets/call_buttons.h>
#include <features/call/widgets/call_drag_area.h>
#include <features/call/widgets/call_overlay_wrapper.h>
#include <features/call/widgets/desktop_call_window.h>

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// QTest keeps data columns as meta types, and the corners column holds a list of points. The macro
// specialises a template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {

// The expected corners in the tests follow from this size. A 460 by 400 panel centres at ((1200 -
// 460) / 2, (800 - 400) / 2) = (370, 200), so a change here moves those numbers too.
constexpr QSize kArea{1200, 800};

// Declare an Overlay after its CallSession. The wrapper is handed a pointer to the session's call
// service, and locals are destroyed in reverse order, so the wrapper then goes before the service
// does.
struct Overlay {
    // Declared before the wrapper because members are initialised in declaration order and the
    // wrapper's initializer reads this pointer.
    QWidget *home = new QWidget;
    CallOverlayWrapper wrapper{home};

    explicit Overlay(CallService &calls, QSize area = kArea)
    {
        // The area is set before the service is handed over, so a call window is placed in the
        // final size from the start.
        wrapper.resize(area);
        wrapper.show();
        wrapper.setCallService(&calls);
    }

    // Null while no call window is up, which the tests use as their check that nothing is shown.
    DesktopCallWindow *window() const { return wrapper.callWindow(); }
};

// Counts what the local server received for this method and exact path, so a test can prove both
// that a request went out and that another did not.
int callWindowRequests(CallSession &s, QByteArrayView method, const QString &path)
{
    return int(s.account.server()->requestsTo(method, path).size());
}

// Returns null when no control has this name. The video call test relies on that to prove that the
// speaker button is absent.
CallControlButton *button(QWidget *in, const QString &name)
{
    return in->findChild<CallControlButton *>(name);
}

// Gives the fake engine's video views a test picture: colour bars under a soft gradient, with a
// label saying whose video it is.
void paintTestPictures(QWidget *root)
{
    // The views are found by object name at the moment of the call, so this has to run after the
    // views exist. With no match the loop does nothing.
    const QList<QWidget *> views = root->findChildren<QWidget *>(u"fakeVideoView"_s);
    for (QWidget *view : views) {
        const bool local = view->parentWidget() && view->parentWidget()->objectName() == u"callLocalVideo"_s;
        QPixmap picture(local ? QSize(180, 135) : QSize(760, 500));
        QPainter painter(&picture);
        const QList<QColor> bars{Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        // The division is done in double: seven bars over 180 pixels are about 25.7 wide each. The
        // extra pixel in the fill below overlaps the next bar, so rounding leaves no gaps between
        // them.
        const double width = picture.width() / double(bars.size());
        for (int i = 0; i < bars.size(); ++i) {
            painter.fillRect(QRectF(i * width, 0, width + 1, picture.height()),
                             bars.at(i).darker(local ? 130 : 110));
        }
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(local ? 14 : 28);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, local ? u"alice (camera)"_s : u"bob (remote)"_s);
        // Painting ends before the pixmap is read by the scaling below, as a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        QPalette palette = view->palette();
        // A brush made from a pixmap is tiled, so the picture is stretched to the view's own size
        // to appear once. The lower bound of 1 by 1 matters for a view without a size yet, since
        // scaling to an empty size gives a null pixmap.
        palette.setBrush(QPalette::Window, QBrush(picture.scaled(view->size().expandedTo(QSize(1, 1)))));
        view->setPalette(palette);
        // Without this the widget would not fill itself with the palette's window brush, and the
        // picture would stay unseen.
        view->setAutoFillBackground(true);
    }
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot it is named after. Each test builds its own session and overlay, so no call or
// window position carries over from one to the next.
class TestCallWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownOnlyWhilePlacedConnectingOrConnected();
    void placement_data();
    void placement();
    void aVideoCallGrowsWhenItConnects();
    void eachCallGetsAFreshWindow();
    void runningTimeFromTheConnection();
    void hangUp_data();
    void hangUp();
    void labelsAndHighlights();
    void screenshots_data();
    void screenshots();
};

void TestCallWindow::shownOnlyWhilePlacedConnectingOrConnected()
{
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(!overlay.window());
    QVERIFY(s.bobCalls());
    QVERIFY(!overlay.window()); // ringing is the incoming page's business
    QVERIFY(s.aliceAnswers(7));
    // A QPointer turns null when its object is destroyed. The later check therefore proves that
    // the window is gone, not merely hidden or dropped by the wrapper.
    QPointer<DesktopCallWindow> window = overlay.window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // Bob ends the call on the server, so the window has to close from the pushed change of state,
    // without a click on alice's side.
    s.desk().end(s.bob, Json{{"call_id", s.state().callInfo->callId}});
    QVERIFY(s.until([&] { return s.state().state == CallState::Idle; }));
    QVERIFY(!window);
    QVERIFY(!overlay.window());
    QVERIFY(s.startCall(CallType::Voice));
    QVERIFY(overlay.window());
    // A sign-out hands over no service: no window.
    overlay.wrapper.setCallService(nullptr);
    QVERIFY(!overlay.window());
}

void TestCallWindow::placement_data()
{
    // Steps: "d x y" drags the handle by (x, y), "c" collapses, "e" taps the bar (expands). Each step
    // is followed by the window's top-left corner.
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::addColumn<QSize>("finalSize");
    // The bar has never been dragged, so it is centred by its own size: (1200 - 260) / 2 = 470 and
    // (800 - 64) / 2 = 368.
    QTest::newRow("centred, then the bar centred")
        << kArea << QStringList{u"c"_s} << QList<QPoint>{{470, 368}} << QSize(260, 64);
    // The panel is larger than the area in both directions, so there is no room to move and a drag
    // leaves it at the origin.
    QTest::newRow("pinned in a small area")
        << QSize(300, 200) << QStringList{u"d 30 30"_s} << QList<QPoint>{{0, 0}} << QSize(460, 400);
    // The position is stored unclamped and clamped just for display. From x = 370 the drags give
    // 840, 790, 740 and 730, while the largest visible x is 1200 - 460 = 740. The pointer must
    // first win back the overshoot before the panel moves, so a clamp on the stored value would
    // fail this row at the second drag.
    QTest::newRow("100 past the right edge, 50 back, 50 more, 10 more")
        << kArea << QStringList{u"d 470 0"_s, u"d -50 0"_s, u"d -50 0"_s, u"d -10 0"_s}
        << QList<QPoint>{{740, 200}, {740, 200}, {740, 200}, {730, 200}} << QSize(460, 400);
    // Once dragged to (370 - 100, 200 - 50) = (270, 150), the stored corner wins over centring in
    // both shapes.
    QTest::newRow("a collapse after a drag keeps the corner")
        << kArea << QStringList{u"d -100 -50"_s, u"c"_s, u"e"_s}
        << QList<QPoint>{{270, 150}, {270, 150}, {270, 150}} << QSize(460, 400);
    // The final size is still that of the bar, which shows that a press with movement is taken as
    // a drag and not as the tap that expands it.
    QTest::newRow("the bar drags as a whole") << kArea << QStringList{u"c"_s, u"d 20 -8"_s}
                                              << QList<QPoint>{{470, 368}, {490, 360}} << QSize(260, 64);
}

void TestCallWindow::placement()
{
    QFETCH(QSize, area);
    QFETCH(QStringList, steps);
    QFETCH(QList<QPoint>, corners);
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls(), area);
    QVERIFY(s.startCall(CallType::Voice));
    DesktopCallWindow *window = overlay.window();
    QVERIFY(window);
    const QRect start = window->panelGeometry();
    QCOMPARE(start.size(), QSize(460, 400));
    // The start corner is fixed for the standard area alone; the small one has no room to centre
    // the panel.
    if (area == kArea) {
        QCOMPARE(start.topLeft(), QPoint(370, 200));
    }
    // One corner is expected per step, so the two lists of a row must have the same length.
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList parts = steps.at(i).split(u' ');
        if (parts.first() == u"c"_s) {
            QTest::mouseClick(window->findChild<CallTitleButton *>(u"callWindowCollapse"_s), Qt::LeftButton);
        } else if (parts.first() == u"e"_s) {
            auto *bar = window->findChild<CallDragArea *>(u"callWindowBar"_s);
            // The point is given because a click without one lands in the widget's centre. Press
            // and release at the same spot make this a tap.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(120, 10));
        } else {
            // Dragged by the pointer on the handle: the title row, or the bar as a whole.
            QWidget *handle = window->isCollapsed() ? window->findChild<QWidget *>(u"callWindowBar"_s)
                                                    : window->findChild<QWidget *>(u"callWindowTitle"_s);
            const QPoint from(20, 10);
            const QPoint by(parts.at(1).toInt(), parts.at(2).toInt());
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            // The event names no button as its cause but the left one as held, which is how Qt
            // describes a move during a drag. It is sent synchronously, so it can live on the
            // stack and the panel has moved before the release.
            QMouseEvent move(QEvent::MouseMove, QPointF(from + by), handle->mapToGlobal(QPointF(from + by)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
        }
        QCOMPARE(window->panelGeometry().topLeft(), corners.at(i));
    }
    // Compares with the finalSize column of the current row, after the last step.
    QTEST(window->panelGeometry().size(), "finalSize");
}

void TestCallWindow::aVideoCallGrowsWhenItConnects()
{
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(s.startCall(CallType::Video));
    DesktopCallWindow *window = overlay.window();
    // While it is being placed, a video call has the same panel as a voice call.
    QCOMPARE(window->panelGeometry(), QRect(QPoint(370, 200), QSize(460, 400)));
    QCOMPARE(window->statusText(), nimbrel::tr(u"sv_status_calling_ellipsis"_s));
    QVERIFY(s.bobAnswers());
    // The window is kept from one state to the next. A replacement would lose the user's drag and
    // collapse.
    QCOMPARE(overlay.window(), window);
    QCOMPARE(window->statusText(), nimbrel::tr(u"sv_status_connecting_ellipsis"_s));
    // An accepted call is still connecting. It becomes connected when the peer shows up on the
    // engine, here as user 7, the same id the camera event uses below.
    s.engine()->fireUserJoined(7);
    QVERIFY(s.until([&] { return s.state().state == CallState::Connected; }));
    // Never dragged: centred again at its new size, with the peer's video.
    QCOMPARE(window->panelGeometry(), QRect(QPoint(220, 130), QSize(760, 540)));
    QVERIFY(window->findChild<QWidget *>(u"callRemoteVideo"_s));
    QVERIFY(window->findChild<QWidget *>(u"callLocalVideo"_s));
    // The peer's camera goes off: the placeholder says so.
    s.engine()->fireRemoteVideoStateChanged(7, RtcRemoteVideoState::Stopped);
    QVERIFY(s.until([&] { return !s.state().isRemoteVideoEnabled; }));
    QVERIFY(!window->findChild<QWidget *>(u"callRemoteVideo"_s));
    auto *note = window->findChild<QLabel *>(u"callRemoteNote"_s);
    QVERIFY(note);
    QCOMPARE(note->text(), nimbrel::tr(u"sv_peer_camera_off"_s));
}

void TestCallWindow::eachCallGetsAFreshWindow()
{
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(s.startCall(CallType::Voice));
    DesktopCallWindow *first = overlay.window();
    // Leaves the first window in a state that would be noticed if it leaked: its corner is at
    // (170, 100) and it is collapsed. The hang-up button is then clicked on the bar.
    first->dragBy(QPointF(-200, -100));
    first->setCollapsed(true);
    QTest::mouseClick(button(first, u"callHangUpButton"_s), Qt::LeftButton);
    QVERIFY(s.until([&] { return !overlay.window(); }));
    QVERIFY(s.startCall(CallType::Voice));
    DesktopCallWindow *second = overlay.window();
    QVERIFY(second);
    QVERIFY(!second->isCollapsed());
    // No position is stored until a drag, which is what makes the new panel centre itself.
    QVERIFY(!second->storedPosition());
    QCOMPARE(second->panelGeometry(), QRect(QPoint(370, 200), QSize(460, 400)));
}

void TestCallWindow::runningTimeFromTheConnection()
{
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(s.startCall(CallType::Voice));
    QVERIFY(s.bobAnswers(7));
    DesktopCallWindow *window = overlay.window();
    // Lets the queued events of the answer run, so that the call is connected and the count has
    // begun at zero.
    s.settle();
    QVERIFY(window->isTimerRunning());
    QCOMPARE(window->statusText(), u"00:00"_s);
    s.account.clock().advance(1s);
    QCOMPARE(window->statusText(), u"00:01"_s);
    // Together with the second before, this makes 4505 seconds, which is 75 minutes and 5 seconds.
    // Minutes run on past 59 and no hours field appears.
    s.account.clock().advance(75min + 4s);
    QCOMPARE(window->statusText(), u"75:05"_s);
    // Collapsing keeps the count going; the bar shows it too.
    window->setCollapsed(true);
    QCOMPARE(window->statusText(), u"75:05"_s);
    s.account.clock().advance(1s);
    QCOMPARE(window->statusText(), u"75:06"_s);
    QVERIFY(window->isTimerRunning());
}

void TestCallWindow::hangUp_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("control");
    QTest::newRow("outgoing, the red button cancels") << false << u"callHangUpButton"_s;
    QTest::newRow("outgoing, the cross cancels") << false << u"callWindowClose"_s;
    QTest::newRow("connected, the red button ends") << true << u"callHangUpButton"_s;
    QTest::newRow("connected, the cross ends") << true << u"callWindowClose"_s;
}

void TestCallWindow::hangUp()
{
    QFETCH(bool, connected);
    QFETCH(QString, control);
    CallSession s;
    RecordingAlertFeedback feedback;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(s.startCall(CallType::Voice));
    // Taken while the call is alive, because the request path is checked after the state is back
    // to idle.
    const qint64 id = s.state().callInfo->callId;
    if (connected) {
        QVERIFY(s.bobAnswers(7));
    }
    auto *hangUp = button(overlay.window(), u"callHangUpButton"_s);
    QCOMPARE(hangUp->label(), nimbrel::tr(connected ? u"end_call"_s : u"cancel"_s));
    // Looked up by the common button base class, so that one line serves both the red button and
    // the cross.
    QTest::mouseClick(overlay.window()->findChild<QAbstractButton *>(control), Qt::LeftButton);
    QVERIFY(s.until([&] { return s.state().state == CallState::Idle; }));
    // A call nobody has answered is withdrawn with DELETE on its own path, a connected one is
    // ended with POST. Both counts are checked, so sending both requests fails in either case.
    QCOMPARE(callWindowRequests(s, "DELETE", u"/call/%1"_s.arg(id)), connected ? 0 : 1);
    QCOMPARE(callWindowRequests(s, "POST", u"/call/end"_s), connected ? 1 : 0);
    QVERIFY(feedback.haptics.contains(HapticKind::Medium));
}

void TestCallWindow::labelsAndHighlights()
{
    CallSession s;
    RecordingAlertFeedback feedback;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    QVERIFY(s.startCall(CallType::Video));
    DesktopCallWindow *window = overlay.window();
    auto *mic = button(window, u"callMicButton"_s);
    QCOMPARE(mic->label(), nimbrel::tr(u"mute"_s));
    // The highlight marks a device that is switched off, so both controls start plain and turn
    // highlighted after the click.
    QCOMPARE(mic->look(), CallControlButton::Look::Plain);
    QTest::mouseClick(mic, Qt::LeftButton);
    // Read without waiting: the click has to change the state and the button before it returns.
    QVERIFY(s.state().isMuted);
    QCOMPARE(mic->label(), nimbrel::tr(u"unmute"_s));
    QCOMPARE(mic->look(), CallControlButton::Look::Highlighted);
    QCOMPARE(mic->glyph(), CallGlyph::MicOff);
    auto *camera = button(window, u"callCameraButton"_s);
    QCOMPARE(camera->glyph(), CallGlyph::Camera);
    QTest::mouseClick(camera, Qt::LeftButton);
    QVERIFY(!s.state().isVideoEnabled);
    QCOMPARE(camera->look(), CallControlButton::Look::Highlighted);
    QCOMPARE(camera->glyph(), CallGlyph::CameraOff);
    // The platform's own feedback, not gated by the in-app switch.
    QCOMPARE(feedback.haptics.count(HapticKind::Selection), 2);
    // A voice call shows the speaker instead of the camera; it only answers the click.
    QVERIFY(!button(window, u"callSpeakerButton"_s));
}

void TestCallWindow::screenshots_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("dark");
    // Two themes by three shapes give six rows, with tags such as "voice, light".
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const QString &shape : {u"voice"_s, u"video"_s, u"collapsed"_s}) {
            QTest::newRow(qPrintable(shape + u", "_s + theme)) << shape << dark;
        }
    }
}

void TestCallWindow::screenshots()
{
    QFETCH(QString, shape);
    QFETCH(bool, dark);
    // Set before the widgets are created, so that they are built in the theme of the row.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    CallSession s;
    QVERIFY(s.connect());
    Overlay overlay(s.calls());
    // A plain home behind the window, in the theme's page colour.
    overlay.home->setAutoFillBackground(true);
    // The collapsed shape is a voice call too; it differs in being folded up after connecting.
    QVERIFY(s.startCall(shape == u"video"_s ? CallType::Video : CallType::Voice));
    QVERIFY(s.bobAnswers(7));
    s.settle();
    // A fixed time makes the picture repeatable: 83 seconds reads as 01:23.
    s.account.clock().advance(83s);
    if (shape == u"collapsed"_s) {
        overlay.window()->setCollapsed(true);
    }
    paintTestPictures(overlay.window());
    QVERIFY(
        saveScreenshot(overlay.wrapper, u"call_window_%1_%2"_s.arg(shape, dark ? u"dark"_s : u"light"_s)));
    // The theme service is shared by the whole process, so the mode is put back for whatever runs
    // next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestCallWindow)
#include "tst_call_window.moc"
