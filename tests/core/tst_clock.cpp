/*
 * Tests timers, delays and coroutine waits against a clock that the test moves by hand, so that
 * minutes pass at once and due times are exact to the millisecond. A ScopedManualClock has to
 * exist before the timers or delays that are meant to run on it; advance() then fires what falls
 * due and resumes the coroutines waiting for it. One test leaves the manual clock out to see a
 * delay finish in real time, and the last one pits a waiting coroutine against the end of its
 * owner and of the clock.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/utils/async.h>
#include <core/utils/clock.h>
#include <core/utils/owned_delay.h>

#include <QPointer>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::test::ScopedManualClock;

class TestClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firesTimersInDueOrder();
    void repeatingTimerAndStop();
    void delayResumesCoroutineOnAdvance();
    void singleShotDiesWithContext();
    void spawnLogsThrownErrors();
    void realClockDelayCompletes();
    void ownedDelayEndsWithItsOwner_data();
    void ownedDelayEndsWithItsOwner();
};

void TestClock::firesTimersInDueOrder()
{
    ScopedManualClock clock;
    QStringList fired;
    nimbrel::Timer a, b, c;
    connect(&a, &nimbrel::Timer::timeout, this,
            [&] { fired << u"a@"_s + QString::number(clock.monotonicMs()); });
    connect(&b, &nimbrel::Timer::timeout, this,
            [&] { fired << u"b@"_s + QString::number(clock.monotonicMs()); });
    connect(&c, &nimbrel::Timer::timeout, this,
            [&] { fired << u"c@"_s + QString::number(clock.monotonicMs()); });
    a.start(300ms);
    b.start(100ms);
    c.start(200ms);
    c.stop();

    // The handler reads 100 although the clock is moved by 299 in one go: advance() stops at a
    // timer's due time while firing it. Timer c, due at 200, was stopped and stays silent, and a
    // is still 1 ms away.
    clock.advance(299ms);
    QCOMPARE(fired, QStringList{u"b@100"_s});
    QVERIFY(a.isActive());
    clock.advance(1ms);
    QCOMPARE(fired, (QStringList{u"b@100"_s, u"a@300"_s}));
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestClock::repeatingTimerAndStop()
{
    ScopedManualClock clock;
    int count = 0;
    nimbrel::Timer t;
    t.setSingleShot(false);
    connect(&t, &nimbrel::Timer::timeout, this, [&] {
        if (++count == 3) {
            t.stop();
        }
    });
    t.start(30s);
    // Ten minutes hold twenty periods of 30 s, but the handler stops its own timer at the third,
    // after 90 s, so the other seventeen must not be made up for within the same advance.
    clock.advance(10min);
    QCOMPARE(count, 3);
    QVERIFY(!t.isActive());
}

void TestClock::delayResumesCoroutineOnAdvance()
{
    ScopedManualClock clock;
    QStringList steps;
    // The captures live in the lambda object and not in the coroutine's frame, so flow has to stay
    // alive until the coroutine has finished.
    auto flow = [&]() -> QCoro::Task<> {
        steps << u"start"_s;
        auto delayTask = nimbrel::delay(60s);
        co_await delayTask;
        steps << u"after 60s"_s;
        auto delayTask2 = nimbrel::delay(500ms);
        co_await delayTask2;
        steps << u"after 60.5s"_s;
    };
    nimbrel::spawn(u"Test", flow());
    // spawn() runs the coroutine up to its first wait before returning, so "start" is there
    // without any advance.
    QCOMPARE(steps, QStringList{u"start"_s});
    clock.advance(59999ms);
    QCOMPARE(steps.size(), 1);
    clock.advance(1ms);
    QCOMPARE(steps.size(), 2);
    // The second delay began when the coroutine resumed at 60 s, so it is due at 60.5 s.
    clock.advance(500ms);
    QCOMPARE(steps.last(), u"after 60.5s"_s);
}

void TestClock::singleShotDiesWithContext()
{
    ScopedManualClock clock;
    int fired = 0;
    auto *context = new QObject;
    nimbrel::Timer::singleShot(1s, context, [&] { ++fired; });
    delete context;
    clock.advance(2s);
    QCOMPARE(fired, 0);

    QObject alive;
    // The clock already stands at 2 s, so this shot is due at 3 s; the delay counts from the call.
    nimbrel::Timer::singleShot(1s, &alive, [&] { ++fired; });
    clock.advance(1s);
    QCOMPARE(fired, 1);
}

void TestClock::spawnLogsThrownErrors()
{
    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &l) { lines << l; });
    auto failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("boom");
        // Never reached, but needed: co_return is what makes the lambda a coroutine. Without it
        // the exception would leave the call failing() itself, before spawn() could catch and log
        // it.
        co_return 1;
    };
    nimbrel::spawn(u"Chat", failing());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(u"[Chat] "_s));
    QVERIFY(lines.first().contains(u"boom"_s));
}

void TestClock::realClockDelayCompletes()
{
    bool done = false;
    auto flow = [&]() -> QCoro::Task<> {
        auto delayTask = nimbrel::delay(5ms);
        co_await delayTask;
        done = true;
    };
    nimbrel::spawn(u"Test", flow());
    // No manual clock here, so the event loop has to run for the delay to end; this macro keeps it
    // running until done is set or 2 s have passed.
    QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
}

// A wait of a coroutine working for an object: whatever comes first of the due time and the end of
// the object ends it (the latter from the event loop, once the object is gone), and the coroutine's
// frame (here the token it holds) is freed then, also when the clock went first and can never fire.
void TestClock::ownedDelayEndsWithItsOwner_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("widget");
    for (const bool widget : {false, true}) {
        const char *owner = widget ? "widget" : "object";
        QTest::addRow("%s: the due time comes first", owner) << u"time"_s << widget;
        QTest::addRow("%s: the owner goes first", owner) << u"owner"_s << widget;
        QTest::addRow("%s: the clock goes first, then the owner", owner) << u"clock"_s << widget;
    }
}

void TestClock::ownedDelayEndsWithItsOwner()
{
    QFETCH(QString, first);
    QFETCH(bool, widget);
    // Held by pointer so that the "clock" rows can destroy it ahead of the owner.
    auto clock = std::make_unique<ScopedManualClock>();
    // A widget tells of its end while it is still being taken apart: its coroutine must not go on
    // until it is wholly gone, when the guard is empty.
    std::unique_ptr<QObject> owner = widget ? std::make_unique<QWidget>() : std::make_unique<QObject>();
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    QStringList steps;
    // Everything comes in as a parameter and so lives in the coroutine's frame. The token is
    // destroyed along with that frame, which lets the weak pointer show when it is freed.
    auto flow = [](QObject *self, std::shared_ptr<int> kept, QStringList *out) -> QCoro::Task<> {
        const QPointer<QObject> guard(self);
        auto wait = nimbrel::ownedDelay(10s, self);
        co_await wait;
        *out << (guard ? u"resumed with its owner"_s : u"resumed without its owner"_s);
        Q_UNUSED(kept);
    };
    // The token is moved, not copied: a reference left in the test would keep held from ever
    // expiring.
    nimbrel::spawn(u"Test", flow(owner.get(), std::move(token), &steps));
    QVERIFY(steps.isEmpty());
    QVERIFY(!held.expired());

    if (first == u"time") {
        clock->advance(10s);
        QCOMPARE(steps, QStringList{u"resumed with its owner"_s});
        QVERIFY(held.expired());
        owner.reset();
        // The wait is already over, so the owner's end must not resume the coroutine a second
        // time.
        QCOMPARE(steps.size(), 1);
    } else if (first == u"owner") {
        owner.reset();
        if (widget) {
            QVERIFY(steps.isEmpty());
        }
        nimbrel::test::drainEvents();
        QCOMPARE(steps, QStringList{u"resumed without its owner"_s});
        QVERIFY(held.expired());
        // Nothing of an object's wait is left on the clock; a widget's stays there until due, in
        // case no event loop comes, and then does nothing.
        QCOMPARE(clock->pendingTimers(), widget ? 1 : 0);
        clock->advance(10s);
        QCOMPARE(steps.size(), 1);
    } else {
        clock.reset();
        // Losing the clock neither resumes nor frees the coroutine; from here on the owner's end
        // is the one thing that can.
        QVERIFY(!held.expired());
        owner.reset();
        nimbrel::test::drainEvents();
        QCOMPARE(steps, QStringList{u"resumed without its owner"_s});
        QVERIFY(held.expired());
    }
}

NIMBREL_TEST_MAIN(TestClock)
#include "tst_clock.moc"
