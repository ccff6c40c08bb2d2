#pragma once

// The registry through which the application reaches every native platform service. The host fills
// it before the application starts (each component once, in the order of Component); the
// application only looks services up:
//
//   if (auto *prefs = platform().find<PreferenceStore>()) { ... }
//   else { /* treat as that service failing: notAvailableError(Component::PreferenceStore) */ }

#include "core/platform/app_directories.h"
#include "core/platform/native_service.h"

#include <QList>

#include <memory>
#include <vector>

namespace nimbrel {

class PluginRegistry {
public:
    PluginRegistry();
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // Takes the service; refuses (and logs) a component that is already registered.
    bool registerService(std::unique_ptr<NativeService> service);

    // The registered service, available or not; nullptr when never registered.
    NativeService *service(Component component) const;

    // The typed interface of a registered and available service, else nullptr.
    template <typename T> T *find() const
    {
        NativeService *s = service(T::kComponent);
        if (!s || !s->isAvailable()) {
            return nullptr;
        }
        return dynamic_cast<T *>(s);
    }

    // Replaces a registered service (tests swap in fakes); registers it when absent.
    void replaceService(std::unique_ptr<NativeService> service);

    // Components in the order they were registered.
    QList<Component> registrationOrder() const;
    int size() const { return int(m_entries.size()); }

    const AppDirectories &directories() const { return m_directories; }
    void setDirectories(const AppDirectories &directories) { m_directories = directories; }

private:
    struct Entry {
        Component component;
        std::unique_ptr<NativeService> service;
    };
    std::vector<Entry> m_entries;
    AppDirectories m_directories;
};

// The registry the application runs with (set by the start-up entry, or by a test).
PluginRegistry &platform();
bool hasPlatform();
void setPlatform(PluginRegistry *registry);

// The error text callers report when a component is missing or not available here.
QString notAvailableError(Component component);

} // namespace nimbrel
