#include "support/busy_core.h"

#include <QDir>
#include <QList>

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace nimbrel::test {
namespace {

// Every thread of the program, by its kernel id.
QList<pid_t> programThreads()
{
    QList<pid_t> ids;
    const QStringList names =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int id = name.toInt(&ok);
        if (ok) {
            ids.append(pid_t(id));
        }
    }
    return ids;
}

// Puts every thread of the program on `cores`; false when one of them could not be moved.
bool holdThreadsTo(const cpu_set_t &cores)
{
    bool all = true;
    for (const pid_t id : programThreads()) {
        // A thread that ended meanwhile is no failure.
        if (sched_setaffinity(id, sizeof cores, &cores) != 0 && errno != ESRCH) {
            all = false;
        }
    }
    return all;
}

} // namespace

ScopedBusyCore::ScopedBusyCore()
{
    if (sched_getaffinity(0, sizeof m_before, &m_before) != 0) {
        return;
    }
    // The core this thread is on now, if it may stay there; else the first one allowed.
    int core = sched_getcpu();
    if (core < 0 || !CPU_ISSET(core, &m_before)) {
        for (core = 0; core < CPU_SETSIZE && !CPU_ISSET(core, &m_before); ++core) {
        }
    }
    if (core >= CPU_SETSIZE) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (!holdThreadsTo(one)) {
        holdThreadsTo(m_before);
        return;
    }
    m_busy = true;
    m_spinner = std::thread([this] {
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        m_clock = static_cast<long long>(clock);
        while (!m_stop.load(std::memory_order_relaxed)) {
        }
    });
    while (m_clock.load() == 0) {
        std::this_thread::yield();
    }
}

ScopedBusyCore::~ScopedBusyCore()
{
    if (!m_busy) {
        return;
    }
    m_stop = true;
    m_spinner.join();
    holdThreadsTo(m_before);
}

double ScopedBusyCore::spentMs() const
{
    const long long clock = m_clock.load();
    timespec used{};
    if (clock == 0 || clock_gettime(static_cast<clockid_t>(clock), &used) != 0) {
        return 0;
    }
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

} // namespace nimbrel::test
