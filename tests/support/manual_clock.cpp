/*
 * Keeps time by hand: monotonic milliseconds move only in advance(), and wall time is a base date
 * plus that count. Timers sit in a map ordered by due time, then by handle, so those due together
 * fire in the order they were scheduled.
 */
#include "support/manual_clock.h"

#include <QCoreApplication>

namespace nimbrel::test {

void drainEvents()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

ManualClock::ManualClock(QDateTime start)
    : m_wallAtZero(std::move(start))
{
}

QDateTime ManualClock::now() const
{
    return m_wallAtZero.addMSecs(m_monotonic);
}

Clock::Handle ManualClock::schedule(Millis delay, Callback callback)
{
    const Handle handle = ++m_next;
    m_timers.emplace(Key{m_monotonic + std::max<qint64>(0, delay.count()), handle}, std::move(callback));
    return handle;
}

void ManualClock::cancel(Handle handle)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.handle == handle) {
            m_timers.erase(it);
            return;
        }
    }
}

void ManualClock::advance(Millis by)
{
    const qint64 target = m_monotonic + by.count();
    drainEvents();
    // The first timer is looked up anew each round, so one added by a callback can fire too: in
    // advance(100) from zero, a timer at 30 that schedules another 50 later gets that one at 80.
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        auto first = m_timers.begin();
        m_monotonic = std::max(m_monotonic, first->first.due);
        Callback cb = std::move(first->second);
        // Erased before the call, as the callback may schedule or cancel timers itself.
        m_timers.erase(first);
        cb();
        drainEvents();
    }
    m_monotonic = target;
}

void ManualClock::setNow(const QDateTime &now)
{
    // With 5000 ms elapsed the base becomes the given time minus 5 s, so now() returns exactly the
    // given time.
    m_wallAtZero = now.addMSecs(-m_monotonic);
}

std::optional<Millis> ManualClock::nextDue() const
{
    if (m_timers.empty()) {
        return std::nullopt;
    }
    return Millis(m_timers.begin()->first.due - m_monotonic);
}

} // namespace nimbrel::test
