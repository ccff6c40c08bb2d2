#pragma once

#include "core/state/value_notifier.h"

namespace nimbrel {

// The desktop home's holders of one plain value: its selection, rail entry and panel.
template <class T> using DesktopValueNotifier = ValueNotifier<T>;

} // namespace nimbrel
