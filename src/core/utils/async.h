#pragma once

// Helpers for QCoro tasks on the one GUI event loop.
//
//   spawn(u"Chat", loadOlderMessages());   // start without awaiting; anything thrown is logged
//
//   QCoro::Task<> Page::load() {
//       const QPointer<Page> self(this);
//       auto reply = co_await api.get(...);
//       if (!self) co_return;              // the page was closed while we waited
//       ...
//   }

#include "core/utils/log.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>

namespace nimbrel {

namespace detail {
template <typename T> QCoro::Task<> runDetached(QString area, QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        log(area, QStringLiteral("unhandled error in background task: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(area, QStringLiteral("unhandled error in background task"));
    }
}
} // namespace detail

// Starts a task without awaiting it (tasks run eagerly up to their first suspension); the task
// keeps running to its end on its own, and whatever it throws is logged under `area`.
template <typename T> void spawn(QStringView area, QCoro::Task<T> &&task)
{
    detail::runDetached<T>(area.toString(), std::move(task));
}

// A weak reference to take before a suspension: `if (!alive) co_return;` afterwards.
template <typename T> QPointer<T> lifeGuard(T *object)
{
    return QPointer<T>(object);
}

} // namespace nimbrel
