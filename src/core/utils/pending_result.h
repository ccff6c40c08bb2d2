#pragma once

// A result that any number of coroutines can await; it is completed once. Used where several
// callers share one piece of work in flight (one token refresh, one GET, one download):
//
//   PendingResult<std::optional<QString>> refresh;
//   ... in the one doing the work:   refresh.complete(newToken);
//   ... in each caller:               const auto token = co_await refresh;
//
// complete() resumes the waiters one after another, synchronously, in the order they began to
// wait; a waiter that begins after completion continues at once. Copies share the same result.

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace nimbrel {

template <typename T> class PendingResult {
public:
    PendingResult()
        : m_state(std::make_shared<State>())
    {
    }

    bool isCompleted() const { return m_state->value.has_value(); }

    // The first completion wins; later ones are ignored. Returns whether this one was taken.
    bool complete(T value)
    {
        // Keep the state alive while waiters run: one of them may drop the last other copy.
        const std::shared_ptr<State> state = m_state;
        if (state->value) {
            return false;
        }
        state->value.emplace(std::move(value));
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(state->waiters, {});
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
        return true;
    }

    auto operator co_await() const noexcept { return Awaiter{m_state}; }

    // Whether both are copies of the same result.
    friend bool operator==(const PendingResult &a, const PendingResult &b) { return a.m_state == b.m_state; }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };

    std::shared_ptr<State> m_state;
};

} // namespace nimbrel
