#include "core/utils/clock.h"
#include "core/utils/owned_delay.h"
#include "core/utils/resume_later.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <unordered_map>
#include <utility>

namespace nimbrel {
namespace {

class RealClock final : public Clock {
public:
    RealClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }

    Handle schedule(Millis delay, Callback callback) override
    {
        const Handle handle = ++m_nextHandle;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, handle, cb = std::move(callback)]() {
            // Take the timer out before running the callback: the callback may schedule or cancel.
            if (auto it = m_timers.find(handle); it != m_timers.end()) {
                it->second->deleteLater();
                m_timers.erase(it);
            }
            cb();
        });
        m_timers.emplace(handle, timer);
        timer->start(int(std::max<Millis::rep>(0, delay.count())));
        return handle;
    }

    void cancel(Handle handle) override
    {
        if (auto it = m_timers.find(handle); it != m_timers.end()) {
            it->second->stop();
            it->second->deleteLater();
            m_timers.erase(it);
        }
    }

private:
    QElapsedTimer m_elapsed;
    Handle m_nextHandle = 0;
    std::unordered_map<Handle, QTimer *> m_timers;
};

// Never destroyed: what is still scheduled when the process ends stays with its clock instead of
// being cut loose by a static destructor, and process-wide timers stopping late find it alive.
RealClock &realClock()
{
    static RealClock *const instance = new RealClock;
    return *instance;
}

Clock *g_clock = nullptr;

} // namespace

Clock &clock()
{
    return g_clock ? *g_clock : realClock();
}

void setClock(Clock *c)
{
    g_clock = c;
}

Timer::Timer(QObject *parent)
    : QObject(parent)
{
}

Timer::~Timer()
{
    stop();
}

void Timer::start(Millis interval)
{
    m_interval = interval;
    start();
}

void Timer::start()
{
    stop();
    m_clock = &clock();
    m_clockAlive = m_clock->aliveFlag();
    m_handle = m_clock->schedule(m_interval, [this]() { fire(); });
}

void Timer::stop()
{
    if (m_handle != 0) {
        // A test's clock may be gone before a process-wide object's timer; nothing runs on it then.
        if (m_clockAlive && *m_clockAlive) {
            m_clock->cancel(m_handle);
        }
        m_handle = 0;
    }
}

void Timer::fire()
{
    m_handle = 0;
    if (!m_singleShot) {
        m_handle = m_clock->schedule(m_interval, [this]() { fire(); });
    }
    Q_EMIT timeout();
}

void Timer::singleShot(Millis delay, QObject *context, std::function<void()> callback)
{
    auto *timer = new Timer(context);
    QObject::connect(timer, &Timer::timeout, timer, [timer, cb = std::move(callback)]() {
        timer->deleteLater();
        cb();
    });
    timer->start(delay);
}

namespace {

// Resumes the coroutine straight from the clock's callback, so a manual clock's advance() runs the
// continuation synchronously and in due order.
struct DelayAwaiter {
    Millis duration;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        clock().schedule(duration, [handle]() { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// The same, ended early by the destruction of its owner: the clock's callback is called off and the
// coroutine continues at once, its guards on the owner already empty. A widget announces its end
// before it is taken apart, while guards on it still hold it: a coroutine working for a widget
// continues from the event loop instead, once the widget is wholly gone (or at the due time, if no
// event loop comes first).
class OwnedDelayAwaiter {
public:
    OwnedDelayAwaiter(Millis duration, const QObject *owner)
        : m_duration(duration)
        , m_owner(owner)
    {
    }

    bool await_ready() const noexcept { return !m_owner; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Shared by the clock's callback and the owner's handler; whichever comes first resumes.
        struct Wait {
            std::coroutine_handle<> handle;
            QMetaObject::Connection ownerGone;
            bool resumed = false;
        };
        auto wait = std::make_shared<Wait>();
        wait->handle = handle;
        Clock &onClock = clock();
        const std::shared_ptr<const bool> clockAlive = onClock.aliveFlag();
        const Clock::Handle timer = onClock.schedule(m_duration, [wait]() {
            if (std::exchange(wait->resumed, true)) {
                return;
            }
            QObject::disconnect(wait->ownerGone);
            wait->handle.resume();
        });
        const bool widget = m_owner->isWidgetType();
        wait->ownerGone =
            QObject::connect(m_owner, &QObject::destroyed, [wait, &onClock, clockAlive, timer, widget]() {
                if (widget) {
                    // Whichever comes first, this call or the due time, resumes; the clock keeps its
                    // callback until then, so a wait that no event loop ends stays with its clock.
                    resumeFromEventLoop(std::shared_ptr<bool>(wait, &wait->resumed), wait->handle);
                    return;
                }
                if (std::exchange(wait->resumed, true)) {
                    return;
                }
                if (*clockAlive) {
                    onClock.cancel(timer);
                }
                wait->handle.resume();
            });
    }
    void await_resume() const noexcept {}

private:
    Millis m_duration;
    QPointer<const QObject> m_owner;
};

} // namespace

QCoro::Task<> delay(Millis duration)
{
    auto durationTask = DelayAwaiter{duration};
    co_await durationTask;
}

QCoro::Task<> ownedDelay(Millis duration, const QObject *owner)
{
    OwnedDelayAwaiter waiting(duration, owner);
    co_await waiting;
}

} // namespace nimbrel
