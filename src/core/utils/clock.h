#pragma once

// Every delay, timeout, debounce and "now" of the application goes through this facility, so tests
// can drive time by hand (see ManualClock in tests/support) instead of sleeping: a 60-second
// release delay is tested in microseconds.
//
//   Timer t;                       // fires through the current clock
//   t.setSingleShot(true);
//   connect(&t, &Timer::timeout, ...);
//   t.start(500ms);
//
//   co_await delay(2s);            // in a coroutine

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace nimbrel {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    using Callback = std::function<void()>;
    using Handle = std::uint64_t;

    Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;
    virtual ~Clock() { *m_alive = false; }

    // False once the clock is destroyed: a timer that outlives its clock has nothing to cancel.
    std::shared_ptr<const bool> aliveFlag() const { return m_alive; }

    // Wall-clock time (for records and stored times).
    virtual QDateTime now() const = 0;
    // Milliseconds since the Unix epoch of now().
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Monotonic milliseconds (for elapsed time and ages).
    virtual qint64 monotonicMs() const = 0;

    // Runs the callback once after the delay on the GUI thread; the handle cancels it.
    virtual Handle schedule(Millis delay, Callback callback) = 0;
    virtual void cancel(Handle handle) = 0;

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The clock in effect; the real one unless a test installed another.
Clock &clock();
// Installs a clock for the process (tests); nullptr restores the real one. The caller keeps
// ownership and must reset it before the clock is destroyed.
void setClock(Clock *clock);

// A QTimer-like object on top of the current clock. Single-shot by default. Reads the current clock
// at each start(), so a timer created before a test installed its clock still follows it.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(Millis interval) { m_interval = interval; }
    Millis interval() const { return m_interval; }
    bool isActive() const { return m_handle != 0; }

    void start(Millis interval);
    void start();
    void stop();

    // Runs `callback` once after `delay` unless `context` is destroyed first.
    static void singleShot(Millis delay, QObject *context, std::function<void()> callback);

Q_SIGNALS:
    void timeout();

private:
    void fire();

    Clock *m_clock = nullptr;
    std::shared_ptr<const bool> m_clockAlive;
    Clock::Handle m_handle = 0;
    Millis m_interval{0};
    bool m_singleShot = true;
};

// Suspends the calling coroutine for `duration` of the current clock.
QCoro::Task<> delay(Millis duration);

} // namespace nimbrel
