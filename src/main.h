#pragma once

class QWidget;

namespace nimbrel {

class PluginRegistry;

// Entry point of the application library. The host calls it once, after every native service is
// registered, with the view it created inside the main window; the application draws into that
// view and drives the rest from the event loop. Start-up failures end the process with a non-zero
// status through QCoreApplication::exit().
void appMain(QWidget *view, PluginRegistry &registry);

} // namespace nimbrel
