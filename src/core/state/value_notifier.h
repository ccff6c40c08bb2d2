#pragma once

#include "core/state/notifier.h"

#include <utility>

namespace nimbrel {

// A holder of one plain value that any screen may replace (a selection, a chosen entry, an open
// panel). Writing a value equal to the present one notifies nobody:
//
//   auto &selected = container.read(selectedChatIdProvider);   // a ValueNotifier<std::optional<QString>>
//   selected.set(chatId);
template <class T> class ValueNotifier : public Notifier<T> {
public:
    explicit ValueNotifier(T initial = T())
        : Notifier<T>(std::move(initial))
    {
    }

    void set(T value) { this->setState(std::move(value)); }
};

} // namespace nimbrel
