#pragma once

// For the awaiters whose wait ends with an object: a widget tells of its end while it is still being
// taken apart, while guards on it still hold it, so a coroutine working for a widget goes on from
// the event loop, once the widget is wholly gone. `resumed` is the wait's flag, shared with whatever
// else may end it; whichever comes first sets it and resumes, the other does nothing.
//
//   resumeFromEventLoop(std::shared_ptr<bool>(wait, &wait->resumed), wait->handle);

#include <QCoreApplication>

#include <coroutine>
#include <memory>
#include <utility>

namespace nimbrel {

inline void resumeFromEventLoop(std::shared_ptr<bool> resumed, std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [resumed = std::move(resumed), handle]() {
            if (!std::exchange(*resumed, true)) {
                handle.resume();
            }
        },
        Qt::QueuedConnection);
}

} // namespace nimbrel
