#pragma once

class QWidget;

namespace nimbrel {
class PluginRegistry;
struct AppDirectories;
} // namespace nimbrel

namespace nimbrel::host {

// Registers every native component of the platform, each once, in the order of Component, and
// gives the registry the application's own folders. Nothing is started beyond registration.
// `mainWindow` is the host's one main window; without it the window management and the keyboard
// shortcuts are registered as not available.
void registerGeneratedPlugins(PluginRegistry &registry, QWidget *mainWindow);
void registerGeneratedPlugins(PluginRegistry &registry, const AppDirectories &directories,
                              QWidget *mainWindow = nullptr);

} // namespace nimbrel::host
