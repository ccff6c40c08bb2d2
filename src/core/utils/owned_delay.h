#pragma once

// A delay for a coroutine that works for an object: the wait ends early when the object is
// destroyed (a widget's coroutine goes on from the event loop, once the widget is wholly gone), so
// the coroutine, which checks its guard after the wait, finishes and frees its frame (and whatever
// it captured) instead of holding them until the clock fires, or for ever when the clock goes first.
//
//   const QPointer<Page> self(this);
//   auto wait = ownedDelay(300ms, this);
//   co_await wait;
//   if (!self) co_return;
//
// A null owner ends the wait at once.

#include "core/utils/clock.h"

class QObject;

namespace nimbrel {

QCoro::Task<> ownedDelay(Millis duration, const QObject *owner);

} // namespace nimbrel
