#pragma once

#include "core/state/notifier.h"

#include <utility>

namespace nimbrel {

// A holder of one plain value that any screen may replace: the desktop home's selection, rail
// entry and panel. Writing a value equal to the present one notifies nobody.
template <class T> class DesktopValueNotifier : public Notifier<T> {
public:
    explicit DesktopValueNotifier(T initial = T())
        : Notifier<T>(std::move(initial))
    {
    }

    void set(T value) { this->setState(std::move(value)); }
};

} // namespace nimbrel
