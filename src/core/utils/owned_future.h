#pragma once

// An await of a QFuture for a coroutine that works for an object: the wait ends when the future
// finishes or when the object is destroyed, whichever comes first. A plain `co_await future` waits
// for the future alone, through a watcher that only the event loop reaches: when the object that
// runs the work ends first (a pool dropping its queued jobs, or one that waits for its workers while
// no event loop follows), the coroutine never resumes, and its frame and the watcher stay for ever.
//
//   const QPointer<Library> self(this);
//   QFuture<QImage> work = QtConcurrent::run(m_pool, [path] { return decode(path); });
//   auto waiting = ownedFuture(work, this);
//   const std::optional<QImage> image = co_await waiting;
//   if (!self || !image) co_return {};
//
// The result is the future's when it had finished by then (an owner that waits for its workers as
// it ends hands over what they made), none when it had not; an exception of the work is rethrown.
// An object's end resumes the coroutine at once, from its destroyed() (its guards are empty by
// then); a widget tells of its end while it is still being taken apart, so a widget's coroutine goes
// on from the event loop, once the widget is wholly gone. A null owner ends the wait at once.

#include "core/utils/resume_later.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace nimbrel {

template <typename T> class OwnedFuture {
    static_assert(!std::is_void_v<T>, "an owned wait needs a result to hand over");

public:
    OwnedFuture(QFuture<T> future, const QObject *owner)
        : m_future(std::move(future))
        , m_owner(owner)
    {
    }

    bool await_ready() const noexcept { return !m_owner || m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Shared by the watcher's and the owner's handlers; whichever comes first resumes.
        struct Wait {
            std::coroutine_handle<> handle;
            QFutureWatcher<T> *watcher = nullptr;
            QMetaObject::Connection ownerGone;
            bool resumed = false;
        };
        auto wait = std::make_shared<Wait>();
        wait->handle = handle;
        wait->watcher = new QFutureWatcher<T>();
        QObject::connect(wait->watcher, &QFutureWatcherBase::finished, wait->watcher, [wait]() {
            if (std::exchange(wait->resumed, true)) {
                return;
            }
            QObject::disconnect(wait->ownerGone);
            // Not deleted while it is still emitting.
            std::exchange(wait->watcher, nullptr)->deleteLater();
            wait->handle.resume();
        });
        const bool widget = m_owner->isWidgetType();
        wait->ownerGone = QObject::connect(m_owner, &QObject::destroyed, [wait, widget]() {
            if (wait->resumed) {
                return;
            }
            // Its pending notice goes with it.
            delete std::exchange(wait->watcher, nullptr);
            if (!widget) {
                wait->resumed = true;
                wait->handle.resume();
                return;
            }
            resumeFromEventLoop(std::shared_ptr<bool>(wait, &wait->resumed), wait->handle);
        });
        wait->watcher->setFuture(m_future);
    }

    std::optional<T> await_resume()
    {
        if (!m_future.isFinished()) {
            return std::nullopt;
        }
        m_future.waitForFinished(); // rethrows what the work threw; never blocks here
        if (m_future.resultCount() == 0) {
            return std::nullopt;
        }
        return m_future.result();
    }

private:
    QFuture<T> m_future;
    QPointer<const QObject> m_owner;
};

template <typename T> OwnedFuture<T> ownedFuture(QFuture<T> future, const QObject *owner)
{
    return OwnedFuture<T>(std::move(future), owner);
}

} // namespace nimbrel
