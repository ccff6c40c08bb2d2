#pragma once

namespace nimbrel {
class PluginRegistry;
struct AppDirectories;
} // namespace nimbrel

namespace nimbrel::host {

// Registers every native component of the platform, each once, in the order of Component, and
// gives the registry the application's own folders. Nothing is started beyond registration.
void registerGeneratedPlugins(PluginRegistry &registry);
void registerGeneratedPlugins(PluginRegistry &registry, const AppDirectories &directories);

} // namespace nimbrel::host
