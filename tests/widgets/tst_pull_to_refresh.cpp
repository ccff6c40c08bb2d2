/*
 * Drives PullToRefresh and QQRefreshControl through pulls, wheel turns and mouse drags, and checks
 * the mode, the open extent and the number of refreshes started. The fixture wraps a list in a
 * control whose refresh coroutine waits on pending, so a test decides when the refresh ends by
 * calling finishRefresh(). Time comes from ScopedManualClock: slides and pauses move on when a
 * test advances it, and it is created before the control in the tests that use it. A full cycle
 * runs from Drag through Armed, Refresh and Done back to Inactive, while a short pull goes from
 * Drag straight to Inactive.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/utils/pending_result.h>
#include <core/widgets/pull_to_refresh.h>
#include <shared/widgets/qq_refresh_control.h>

#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::PendingResult;
using nimbrel::PullToRefresh;
using nimbrel::QQRefreshControl;
using Mode = PullToRefresh::Mode;
using nimbrel::test::ScopedManualClock;

// Lets Mode be used as a column type in the data table of headerByMode().
Q_DECLARE_METATYPE(PullToRefresh::Mode)

namespace {

// A list with a refresh that runs until the test finishes it.
struct PullToRefreshFixture {
    PullToRefreshFixture()
    {
        list = new QListWidget;
        // A hundred rows overflow the 400 px height, which gives the list a scroll range; without
        // one, no test could start below the top.
        for (int i = 0; i < 100; ++i) {
            list->addItem(QStringLiteral("row %1").arg(i));
        }
        control = new PullToRefresh(list);
        control->setOnRefresh([this]() -> QCoro::Task<> {
            ++refreshes;
            // Suspends here until finishRefresh(), so the control stays in Refresh for as long as
            // a test needs.
            co_await pending;
        });
        control->resize(300, 400);
        control->show();
        // Lets pending show and layout events run, so that sizes and the scroll range are settled
        // before a test sends input.
        QCoreApplication::processEvents();
    }
    // A refresh still running ends with the list, as the page's own work would: its coroutines
    // finish and free their frames.
    ~PullToRefreshFixture()
    {
        // The control goes first, so a refresh resumed by the next line finishes with no control
        // left. The pending member is still alive then, because members are destroyed after this
        // body.
        delete control;
        finishRefresh();
    }

    void finishRefresh() { pending.complete(true); }

    // An angle of 120 is one notch of an ordinary wheel. Such wheels report NoScrollPhase, while a
    // trackpad marks the end of a gesture with ScrollEnd. sendEvent() delivers synchronously, so
    // callers can check the result on the next line.
    void wheel(int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWidget *viewport = list->viewport();
        const QPointF pos(50, 50);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }

    // The buttons argument is the state after the event, as Qt defines it: LeftButton for a press
    // or a move, NoButton for the release.
    void mouse(QEvent::Type type, int y, Qt::MouseButtons buttons)
    {
        QWidget *viewport = list->viewport();
        const QPointF pos(50, y);
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    QListWidget *list;
    PullToRefresh *control;
    PendingResult<bool> pending;
    int refreshes = 0;
};

} // namespace

class TestPullToRefresh : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void triggersAtTheTriggerDistance_data();
    void triggersAtTheTriggerDistance();
    void holdsWhileRefreshingThenCloses();
    void shortPullSlidesBack();
    void wheelAtTheTopPulls();
    void wheelBelowTheTopScrollsTheList();
    void mouseDragPulls();
    void failingRefreshStillCloses();
    void headerByMode_data();
    void headerByMode();
    void headerShowsWhilePulling();
};

// 79 and 80 px pin the boundary: the trigger distance itself already counts as reached.
void TestPullToRefresh::triggersAtTheTriggerDistance_data()
{
    QTest::addColumn<double>("pull");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("79 px") << 79.0 << false;
    QTest::newRow("80 px") << 80.0 << true;
    QTest::newRow("150 px") << 150.0 << true;
}

void TestPullToRefresh::triggersAtTheTriggerDistance()
{
    QFETCH(double, pull);
    QFETCH(bool, refreshes);
    ScopedManualClock clock;
    PullToRefreshFixture f;
    QSignalSpy triggered(f.control, &PullToRefresh::refreshTriggered);

    f.control->pullBy(pull);
    QCOMPARE(f.control->mode(), refreshes ? Mode::Armed : Mode::Drag);
    f.control->release();
    clock.advance(1s);

    QCOMPARE(f.refreshes, refreshes ? 1 : 0);
    QCOMPARE(triggered.count(), refreshes ? 1 : 0);
    QCOMPARE(f.control->mode(), refreshes ? Mode::Refresh : Mode::Inactive);
    // A triggered pull settles at the 48 px hold extent, however far it went: both 80 and 150 end
    // there. The refresh is still waiting on pending, so the control cannot close yet.
    QCOMPARE(f.control->extent(), refreshes ? 48.0 : 0.0);
}

void TestPullToRefresh::holdsWhileRefreshingThenCloses()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    QList<Mode> modes;
    connect(f.control, &PullToRefresh::modeChanged, this, [&](Mode m) { modes.append(m); });

    f.control->pullBy(40);
    f.control->pullBy(60); // 100 px: armed once, not again while still pulling
    // 90 px is still beyond the trigger distance of 80, so going back up to 100 must not start a
    // second refresh.
    f.control->pullBy(-10);
    f.control->pullBy(10);
    // The refresh starts on arming, before the pull is released.
    QCOMPARE(f.refreshes, 1);
    f.control->release();
    clock.advance(1s);
    QCOMPARE(f.control->header()->height(), 48);

    // The header stays for as long as the refresh runs.
    clock.advance(10s);
    QCOMPARE(f.control->mode(), Mode::Refresh);
    QCOMPARE(f.control->extent(), 48.0);

    f.finishRefresh();
    // Done follows at once on completion, without advancing the clock; closing the header is what
    // takes time.
    QCOMPARE(f.control->mode(), Mode::Done);
    clock.advance(1s);
    QCOMPARE(f.control->mode(), Mode::Inactive);
    QCOMPARE(f.control->header()->height(), 0);
    QCOMPARE(modes, (QList<Mode>{Mode::Drag, Mode::Armed, Mode::Refresh, Mode::Done, Mode::Inactive}));

    // The next pull can refresh again.
    f.pending = {};
    f.control->pullBy(80);
    QCOMPARE(f.refreshes, 2);
}

void TestPullToRefresh::shortPullSlidesBack()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    f.control->pullBy(60);
    f.control->release();
    clock.advance(100ms);
    // After 100 ms the slide is under way, and the mode stays Drag until the header has closed, at
    // the latest 300 ms after the release.
    QVERIFY(f.control->extent() > 0 && f.control->extent() < 60);
    QCOMPARE(f.control->mode(), Mode::Drag);
    clock.advance(200ms);
    QCOMPARE(f.control->extent(), 0.0);
    QCOMPARE(f.control->mode(), Mode::Inactive);
    QCOMPARE(f.refreshes, 0);
}

void TestPullToRefresh::wheelAtTheTopPulls()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    // Three notches of 20 px, then a pause: released at 60 px.
    for (int i = 0; i < 3; ++i) {
        f.wheel(120);
    }
    QCOMPARE(f.control->extent(), 60.0);
    QVERIFY(f.control->isPulling());
    // A wheel has no release event, so a pause of 150 ms counts as one.
    clock.advance(150ms);
    QVERIFY(!f.control->isPulling());
    // Lets the header close fully, so that the next four notches count from 0: 4 x 20 = 80 px.
    clock.advance(1s);
    QCOMPARE(f.refreshes, 0);

    // Four notches reach 80 px.
    for (int i = 0; i < 4; ++i) {
        f.wheel(120);
    }
    QCOMPARE(f.refreshes, 1);
    // A trackpad's end of scrolling releases at once.
    f.wheel(0, Qt::ScrollEnd);
    QVERIFY(!f.control->isPulling());
    // The notches went into the pull, not into scrolling the list.
    QCOMPARE(f.list->verticalScrollBar()->value(), 0);
}

void TestPullToRefresh::wheelBelowTheTopScrollsTheList()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    f.list->verticalScrollBar()->setValue(10);
    f.wheel(120);
    QCOMPARE(f.control->extent(), 0.0);
    QCOMPARE(f.control->mode(), Mode::Inactive);
    QVERIFY(f.list->verticalScrollBar()->value() < 10);
}

void TestPullToRefresh::mouseDragPulls()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    f.mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    f.mouse(QEvent::MouseMove, 14, Qt::LeftButton); // within the slop: still a click
    QCOMPARE(f.control->extent(), 0.0);
    // Once past the slop, the pull is measured from the press at y 10, not from where the slop
    // ended: 50 - 10 = 40, and later 91 - 10 = 81, which passes the trigger.
    f.mouse(QEvent::MouseMove, 50, Qt::LeftButton);
    QCOMPARE(f.control->extent(), 40.0);
    f.mouse(QEvent::MouseMove, 91, Qt::LeftButton);
    QCOMPARE(f.control->extent(), 81.0);
    QCOMPARE(f.refreshes, 1);
    f.mouse(QEvent::MouseButtonRelease, 91, Qt::NoButton);
    clock.advance(1s);
    QCOMPARE(f.control->mode(), Mode::Refresh);
}

void TestPullToRefresh::failingRefreshStillCloses()
{
    ScopedManualClock clock;
    PullToRefreshFixture f;
    f.control->setOnRefresh([]() -> QCoro::Task<> {
        throw std::runtime_error("offline");
        // Never reached, but it makes the lambda a coroutine, so the exception is carried by the
        // task instead of being thrown out of the call itself.
        co_return;
    });
    f.control->pullBy(90);
    f.control->release();
    clock.advance(1s);
    QCOMPARE(f.control->mode(), Mode::Inactive);
    QCOMPARE(f.control->extent(), 0.0);
}

// While dragging, opacity is the pulled distance over the trigger distance, capped at 1: 40 / 80 =
// 0.5, and 120 / 80 is cut to 1. In the armed, refresh and done rows it is 1 at any extent, even
// at 20 px.
void TestPullToRefresh::headerByMode_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<double>("pulled");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("textKey");

    QTest::newRow("inactive") << Mode::Inactive << 0.0 << 0.0 << QString();
    QTest::newRow("drag at 40 px: half") << Mode::Drag << 40.0 << 0.5 << u"ui_pull_to_refresh"_s;
    QTest::newRow("drag past the trigger") << Mode::Drag << 120.0 << 1.0 << u"ui_pull_to_refresh"_s;
    QTest::newRow("armed") << Mode::Armed << 90.0 << 1.0 << u"ui_refreshing"_s;
    QTest::newRow("refresh") << Mode::Refresh << 48.0 << 1.0 << u"ui_refreshing"_s;
    QTest::newRow("done") << Mode::Done << 20.0 << 1.0 << u"ui_refresh_success"_s;
}

void TestPullToRefresh::headerByMode()
{
    QFETCH(Mode, mode);
    QFETCH(double, pulled);
    QFETCH(double, opacity);
    QFETCH(QString, textKey);
    QCOMPARE(QQRefreshControl::headerOpacity(mode, pulled), opacity);
    QCOMPARE(QQRefreshControl::headerTextKey(mode), textKey);
}

void TestPullToRefresh::headerShowsWhilePulling()
{
    ScopedManualClock clock;
    QWidget window;
    auto *list = new QListWidget;
    int refreshes = 0;
    auto *control = new QQRefreshControl(list, [&]() -> QCoro::Task<> {
        ++refreshes;
        // Finishes without suspending, so after the release the 2 s advance carries the control
        // all the way to Inactive.
        co_return;
    });
    control->setParent(&window);
    control->resize(320, 400);
    window.resize(320, 400);
    window.show();
    QCOMPARE(control->config().triggerDistance, 80.0);
    QCOMPARE(control->config().holdExtent, 48.0);

    control->pullBy(40);
    QCOMPARE(control->mode(), Mode::Drag);
    QCOMPARE(control->header()->height(), 40);
    // Something is drawn in the open part of the header.
    const QImage header = control->header()->grab().toImage();
    bool drawn = false;
    for (int y = 0; y < header.height() && !drawn; ++y) {
        for (int x = 0; x < header.width() && !drawn; ++x) {
            // The corner pixel is taken as the background; one pixel that differs from it is
            // enough.
            drawn = header.pixelColor(x, y) != header.pixelColor(0, 0);
        }
    }
    QVERIFY(drawn);
    control->pullBy(40);
    control->release();
    clock.advance(2s);
    QCOMPARE(refreshes, 1);
    QCOMPARE(control->mode(), Mode::Inactive);
}

NIMBREL_TEST_MAIN(TestPullToRefresh)
#include "tst_pull_to_refresh.moc"
