#pragma once

// A short message floating low in the middle of the window: it fades in, stays, fades out, and lets
// every click through to what is below. One at a time: a new toast replaces the one showing.
//
//   AppToast::show(this, tr(u"link_copied"_s));
//   AppToast::show(this, message, 10s);

#include "core/utils/clock.h"

#include <QString>

#include <chrono>

class QWidget;

namespace nimbrel {

class AppToast {
public:
    AppToast() = delete;

    static constexpr Millis kDefaultDuration = std::chrono::milliseconds(1600);

    // Shows `message` over the overlay of `context`'s window; does nothing when it has none.
    static void show(const QWidget *context, const QString &message, Millis duration = kDefaultDuration);

    // The toast on screen, if any; its accessible name is its message.
    static QWidget *current();
    // Its opacity, 0 to 1 (0 without one).
    static double currentOpacity();
};

} // namespace nimbrel
