#pragma once

#include "core/platform/tray_icon.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

namespace nimbrel {

class WindowService;

// The application's icon in the system tray: a click hides or shows the main window, its menu
// opens the window or quits the program.
class TrayService : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, acting on the process-wide window service.
    static TrayService &instance();

    explicit TrayService(WindowService &window, QObject *parent = nullptr);

    // Sets the icon, tooltip and menu and starts listening; a second call after success does
    // nothing. False when the tray could not be set up (logged; the program goes on without it).
    QCoro::Task<bool> initialize();
    bool isInitialized() const { return m_initialized; }

    // Acts on a chosen menu entry by its key.
    void onTrayMenuItemClick(const TrayMenuEntry &item);

private:
    struct MenuItem {
        int id;
        TrayMenuEntry entry;
    };

    void onPressed(TrayIcon::Button button);
    void onMenuItemClicked(int id);
    void toggleWindow();
    void onOpenClicked();
    void onExitClicked();

    WindowService &m_window;
    QPointer<TrayIcon> m_tray;
    QList<MenuItem> m_menu;
    bool m_initialized = false;
};

// The one TrayService of the process, as code reaches it.
inline const Provider<TrayService> trayServiceProvider(Borrowed<TrayService>{&TrayService::instance},
                                                       "trayService");

} // namespace nimbrel
