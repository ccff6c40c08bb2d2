#pragma once

// How a page enters and leaves the navigator's stack.

#include "core/utils/clock.h"

#include <QEasingCurve>

#include <chrono>

namespace nimbrel {

enum class PageKind {
    // Slides in from the right while the page below moves a third of the width aside; it leaves the
    // same way back. Pages of screens that are opened from another screen.
    IOSPage,
    // Slides up from the bottom edge over the page below, which stays; cannot be swiped away.
    IOSModalPage,
    // Fades in (ease-in-out, 300 ms each way).
    Fade,
    // Shows and goes at once.
    None,
    // The call screen: rises from 15 % of its height below its place while fading in (ease-out-cubic,
    // 350 ms); leaves the same way (ease-in-cubic, 300 ms).
    Call,
};

struct PageTransitionTiming {
    Millis forward;
    Millis reverse;
    QEasingCurve curve;
    QEasingCurve reverseCurve;
};

// The durations and curves of a page kind.
PageTransitionTiming transitionTiming(PageKind kind);

} // namespace nimbrel
