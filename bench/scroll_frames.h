#pragma once

// Times one scrolling frame per benchmark iteration: the list moves by a wheel step (turning at
// either end) and its viewport repaints. Counters: "max_ms", the slowest frame, and "over_budget",
// the frames over 8 ms.
//
//   void BM_ScrollFrame(benchmark::State &state) { bench::scrollFrames(state, page->list()); }

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace nimbrel::bench {

inline void scrollFrames(benchmark::State &state, QAbstractScrollArea *list, int wheelStep = 120)
{
    constexpr double kFrameBudget = 0.008; // seconds
    QScrollBar *bar = list->verticalScrollBar();
    double slowest = 0;
    int over = 0;
    int direction = 1;
    for (auto _ : state) {
        int next = bar->value() + direction * wheelStep;
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * wheelStep;
        }
        QElapsedTimer timer;
        timer.start();
        bar->setValue(next);
        list->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        over += seconds > kFrameBudget ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1000;
    state.counters["over_budget"] = over;
}

} // namespace nimbrel::bench
