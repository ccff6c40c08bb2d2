#include "register_plugins.h"

#include "json_preference_store.h"
#include "keychain_credential_store.h"
#include "linux_system_services.h"

#include <core/platform/plugin_registry.h>

namespace nimbrel::host {
namespace {

std::unique_ptr<NativeService> createService(Component component, const AppDirectories &dirs)
{
    switch (component) {
    case Component::Connectivity: return std::make_unique<LinuxConnectivityService>();
    case Component::CredentialStore: return std::make_unique<KeychainCredentialStore>();
    case Component::DeviceInfo: return std::make_unique<LinuxDeviceInfoService>();
    case Component::PackageInfo: return std::make_unique<LinuxPackageInfoService>();
    case Component::ScreenInfo: return std::make_unique<LinuxScreenInfoService>();
    case Component::PreferenceStore:
        return std::make_unique<JsonPreferenceStore>(dirs.support + QStringLiteral("/preferences.json"));
    case Component::UrlLauncher: return std::make_unique<LinuxUrlLauncherService>();
    default:
        // Not implemented on this platform yet: registered all the same, found as not available.
        return std::make_unique<UnavailableService>(component);
    }
}

} // namespace

void registerGeneratedPlugins(PluginRegistry &registry)
{
    registerGeneratedPlugins(registry, AppDirectories::standard());
}

void registerGeneratedPlugins(PluginRegistry &registry, const AppDirectories &directories)
{
    directories.ensureCreated();
    registry.setDirectories(directories);
    for (Component component : allComponents()) {
        registry.registerService(createService(component, directories));
    }
}

} // namespace nimbrel::host
