#pragma once

#include "core/platform/plugin_registry.h"
#include "core/utils/check.h"

namespace nimbrel {

// The available service of type T on the platform the application runs with, else nullptr. The
// start-up installs the platform before any screen is built, so a caller finding none is a fault
// (a test that forgot to install one) and says so:
//
//   if (auto *library = platformService<PhotoLibraryService>()) { ... }
template <typename T> T *platformService()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<T>();
}

} // namespace nimbrel
