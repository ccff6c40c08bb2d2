// Nimbrel: creates the application object and the main window, registers the native services and
// hands the window's view to the application library. It holds no logic and no settings.

#include "main_window.h"
#include "register_plugins.h"

#include <core/platform/plugin_registry.h>
#include <main.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    QApplication::setOrganizationDomain(QStringLiteral("nimbrel.app"));
    QApplication::setDesktopFileName(QStringLiteral(NIMBREL_APP_ID));
    QApplication::setQuitOnLastWindowClosed(true);

    nimbrel::host::MainWindow window;
    nimbrel::PluginRegistry registry;
    nimbrel::host::registerGeneratedPlugins(registry, &window);

    // The application opens the window itself, where it was last closed.
    nimbrel::appMain(window.view(), registry);
    return QApplication::exec();
}
