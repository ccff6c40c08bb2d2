#pragma once

#include "core/platform/native_result.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace nimbrel {

class PreferenceStore;
class WindowManager;

// Gives the main window the manners of a desktop program: it opens where it was closed, with the
// application's own title bar and a minimum size; its size, position and maximised state follow
// the user into the preferences; it hides to and comes back from the tray; and it keeps the width
// of the home's sidebar.
class WindowService : public QObject {
    Q_OBJECT
public:
    // The process-wide instance.
    static WindowService &instance();

    explicit WindowService(QObject *parent = nullptr);
    ~WindowService() override;

    // Opens the window as it was last closed; a second call does nothing. A failure of the window
    // or of the preference store is logged and returned: the application cannot run without its
    // window.
    QCoro::Task<NativeResult> initialize();
    bool isInitialized() const { return m_initialized; }

    // The window reports a move, a resize or that it is closing.
    void onWindowMoved();
    void onWindowResized();
    void onWindowClose();

    // Saves the window state, waits for the save, then closes the window (which ends the program).
    QCoro::Task<> close();
    void minimizeToTray();
    void restoreFromTray();
    bool isHiddenToTray() const { return m_hiddenToTray; }

    // The controls of the application's own title bar.
    void minimize();
    void toggleMaximized();
    bool isMaximized() const;
    void closeWindow();
    void startDragging();

    // The width of the home's sidebar (logical pixels).
    double getSidebarWidth() const;
    QCoro::Task<bool> saveSidebarWidth(double width);

Q_SIGNALS:
    // Maximised, restored, minimised, shown or hidden.
    void windowStateChanged();

private:
    QCoro::Task<bool> saveWindowState();
    void restartSaveTimer();
    void listenToWindow(WindowManager *window);

    Timer m_saveTimer;
    QPointer<WindowManager> m_window;
    bool m_initialized = false;
    bool m_initializing = false;
    bool m_hiddenToTray = false;
};

// The one WindowService of the process, as code reaches it.
inline const Provider<WindowService> windowServiceProvider(Borrowed<WindowService>{&WindowService::instance},
                                                           "windowService");

} // namespace nimbrel
