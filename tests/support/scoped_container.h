#pragma once

// A state container installed as the container of the process for as long as it lives, as the
// start-up installs the application's: screens and services built meanwhile find their state and
// services through it. Declare it before whatever it serves, so it goes last.
//
//   ScopedContainer container;
//   auto router = createAppRouter(...);   // the home it opens reads container.read(...)

#include <core/state/provider_container.h>

namespace nimbrel::test {

class ScopedContainer : public ProviderContainer {
public:
    ScopedContainer() { setProviderContainer(this); }
};

} // namespace nimbrel::test
