#pragma once

// Splits a frame's wall time into the thread's own work and its wait for a processor, from the
// scheduler's account of the thread (/proc/thread-self/schedstat): on a machine shared with other
// work, the first tells whether a slow frame did too much.
//
//   bench::FrameProbe probe;
//   probe.start(); ...frame...; probe.stop(wallMs);
//   probe.report(state);
//
// cpu_max_ms: the most work the thread did in one frame; cpu_over_budget: the frames whose work
// alone was over 8 ms; queued_max_ms: the longest a frame's thread waited for a processor;
// other_wait_max_ms: the longest a frame neither ran nor queued (blocked, or time the host took).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace nimbrel::bench {

struct FrameProbe {
    struct Sample {
        long long ranNs = 0;
        long long queuedNs = 0;
    };
    static Sample read()
    {
        Sample s;
        long long ran = 0;
        if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%lld %lld", &ran, &s.queuedNs) != 2) {
                s = {};
            }
            std::fclose(f);
        }
        // The scheduler's own sum is brought up to date only now and then; this clock is exact.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        s.ranNs = now.tv_sec * 1000000000LL + now.tv_nsec;
        return s;
    }
    void start() { begin = read(); }
    void stop(double wallMs)
    {
        const Sample end = read();
        const double cpu = double(end.ranNs - begin.ranNs) / 1e6;
        const double queued = double(end.queuedNs - begin.queuedNs) / 1e6;
        cpuMax = std::max(cpuMax, cpu);
        cpuOver += cpu > 8.0 ? 1 : 0;
        queuedMax = std::max(queuedMax, queued);
        otherMax = std::max(otherMax, wallMs - cpu - queued);
    }
    void report(benchmark::State &state) const
    {
        state.counters["cpu_max_ms"] = cpuMax;
        state.counters["cpu_over_budget"] = cpuOver;
        state.counters["queued_max_ms"] = queuedMax;
        state.counters["other_wait_max_ms"] = otherMax;
    }
    Sample begin;
    double cpuMax = 0;
    int cpuOver = 0;
    double queuedMax = 0;
    double otherMax = 0;
};

} // namespace nimbrel::bench
