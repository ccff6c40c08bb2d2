#pragma once

#include "support/fake_desktop_platform.h"
#include "support/recording_preference_store.h"

#include <core/platform/plugin_registry.h>

#include <memory>

namespace nimbrel::test {

// A plugin registry with a recording preference store and a fake main window, installed as the
// application's platform for as long as it lives. Tests add the other fakes they need.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    PluginRegistry &registry() { return m_registry; }
    RecordingPreferenceStore &prefs() { return *m_prefs; }
    FakeWindowManager &window() { return *m_window; }

    // Registers a new fake (or replaces the component's service) and returns it.
    template <typename T, typename... Args> T &add(Args &&...args)
    {
        auto service = std::make_unique<T>(std::forward<Args>(args)...);
        T &ref = *service;
        m_registry.replaceService(std::move(service));
        return ref;
    }

private:
    PluginRegistry m_registry;
    RecordingPreferenceStore *m_prefs;
    FakeWindowManager *m_window;
};

} // namespace nimbrel::test
