#pragma once

#include "core/state/notifier_base.h"

#include <concepts>
#include <utility>

namespace nimbrel {

// A state holder: one immutable state value, replaced whole by setState().
//
//   struct CounterState { int count = 0; bool operator==(const CounterState &) const = default; };
//   class CounterNotifier : public Notifier<CounterState> {
//   public:
//       void increment() { setState({.count = state().count + 1}); }
//   };
//
// Give the state an operator== (or `= default`) so that writing an equal value notifies nobody;
// without one every setState() notifies. Prefer implicitly shared Qt containers (QList, QHash) in
// state values: listeners keep a copy of the last value they saw.
template <class State> class Notifier : public NotifierBase {
public:
    using StateType = State;

    const State &state() const { return m_state; }

protected:
    explicit Notifier(State initial = State())
        : m_state(std::move(initial))
    {
    }

    // Replaces the state and emits changed(), unless the value is equal to the present one or the
    // holder has been disposed.
    void setState(State next)
    {
        if (isDisposed()) {
            return;
        }
        if constexpr (std::equality_comparable<State>) {
            if (next == m_state) {
                return;
            }
        }
        m_state = std::move(next);
        Q_EMIT changed();
    }

private:
    State m_state;
};

// A holder with a state value: what listen() and select() accept.
template <class T>
concept StateHolder = std::derived_from<T, NotifierBase> && requires(const T &holder)
{
    typename T::StateType;
    {
        holder.state()
        } -> std::convertible_to<const typename T::StateType &>;
};

} // namespace nimbrel
