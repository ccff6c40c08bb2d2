#pragma once

// A machine whose processor is taken, for work that must still get its turn: while a ScopedBusyCore
// lives, every thread of the test program (and every thread started from them) runs on one core
// only, and a thread of ordinary priority spins on that core without pause, as a compiler or any
// other program that keeps every core busy would.
//
// Wall time says little on a loaded machine; what the spinner has used of the processor says how
// long the other threads waited for their share of it:
//
//   ScopedBusyCore busy;
//   QVERIFY(busy.isBusy());
//   ...start the work...
//   QVERIFY(QTest::qWaitFor([&] { return done || busy.spentMs() > 1000; }, 60000));
//   QVERIFY2(done, "the work waited while the spinner ran");

#include <sched.h>

#include <atomic>
#include <thread>

namespace nimbrel::test {

class ScopedBusyCore {
public:
    ScopedBusyCore();
    ~ScopedBusyCore();
    ScopedBusyCore(const ScopedBusyCore &) = delete;
    ScopedBusyCore &operator=(const ScopedBusyCore &) = delete;

    // False when the threads could not be held to one core (the spinner then does not run).
    bool isBusy() const { return m_busy; }
    // Processor time the spinner has used so far, in milliseconds.
    double spentMs() const;

private:
    cpu_set_t m_before{};
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_clock{0}; // the spinner's CPU clock id, once it runs
    std::thread m_spinner;
};

} // namespace nimbrel::test
