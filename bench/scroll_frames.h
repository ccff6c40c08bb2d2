#pragma once

// Scrolling a list one wheel step per frame, turning at either end, each frame timed from the step
// to the window drawn; what the list does between frames (pictures arriving, work ahead) runs
// untimed, as it would between frames on screen:
//
//   const bench::ScrollFrames frames = bench::scrollFrames(state, list->verticalScrollBar(), window, 60,
//                                                          [&] { return cardCount(); });
//   state.counters["longest_ms"] = frames.longestMs;
//
// or, for a list whose viewport is all that moves, with the counters "max_ms" (the slowest frame)
// and "over_budget" (the frames over 8 ms) set. Either form also splits the frames' time as
// FrameProbe does (the slowest frame's own work, and the frames whose own work was over 8 ms).
//
//   void BM_ScrollFrame(benchmark::State &state) { bench::scrollFrames(state, page->list()); }

#include "frame_probe.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace nimbrel::bench {

inline constexpr double kFrameBudgetMs = 8.0;

struct ScrollFrames {
    double longestMs = 0;
    int overBudget = 0; // frames over kFrameBudgetMs
    // The most of what `count` counted at any frame (row or card widgets).
    int most = 0;
};

template <class Count>
ScrollFrames scrollFrames(benchmark::State &state, QScrollBar *bar, QWidget &window, int step, Count count)
{
    ScrollFrames frames;
    FrameProbe probe;
    int direction = 1;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            direction = -1;
        } else if (bar->value() <= 0) {
            direction = 1;
        }
        QElapsedTimer timer;
        probe.start();
        timer.start();
        bar->setValue(bar->value() + direction * step);
        window.repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        probe.stop(seconds * 1e3);
        state.SetIterationTime(seconds);
        frames.longestMs = std::max(frames.longestMs, seconds * 1e3);
        frames.overBudget += seconds * 1e3 > kFrameBudgetMs ? 1 : 0;
        frames.most = std::max(frames.most, count());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    probe.report(state);
    return frames;
}

inline void scrollFrames(benchmark::State &state, QAbstractScrollArea *list, int wheelStep = 120)
{
    const ScrollFrames frames =
        scrollFrames(state, list->verticalScrollBar(), *list->viewport(), wheelStep, [] { return 0; });
    state.counters["max_ms"] = frames.longestMs;
    state.counters["over_budget"] = frames.overBudget;
}

} // namespace nimbrel::bench
