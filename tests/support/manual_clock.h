#pragma once

#include <core/utils/clock.h>

#include <map>
#include <optional>

namespace nimbrel::test {

// A clock that only moves when the test says so. advance() fires every timer that falls due, in
// due order, each at its own due time, and delivers the queued calls that firing posted, so
// coroutines waiting on the clock continue before advance() returns.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime));

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_monotonic; }
    Handle schedule(Millis delay, Callback callback) override;
    void cancel(Handle handle) override;

    void advance(Millis by);
    // Moves the wall clock only (a changed system time); timers are not affected.
    void setNow(const QDateTime &now);

    int pendingTimers() const { return int(m_timers.size()); }
    // Time until the next timer falls due, if any.
    std::optional<Millis> nextDue() const;

private:
    struct Key {
        qint64 due;
        Handle handle;
        bool operator<(const Key &o) const { return due != o.due ? due < o.due : handle < o.handle; }
    };

    QDateTime m_wallAtZero;
    qint64 m_monotonic = 0;
    Handle m_next = 0;
    std::map<Key, Callback> m_timers;
};

// Installs a manual clock for the scope of a test.
class ScopedManualClock : public ManualClock {
public:
    ScopedManualClock() { setClock(this); }
    ~ScopedManualClock() override { setClock(nullptr); }
};

// Delivers queued calls and posted events until none are left (bounded).
void drainEvents();

} // namespace nimbrel::test
