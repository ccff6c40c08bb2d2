#pragma once

#include "core/platform/native_result.h"
#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QIcon>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace nimbrel {

// How the main window looks before it is first shown.
struct WindowOptions {
    QSize size;
    QSize minimumSize;
    // None: the window stays where the system places it.
    std::optional<QPoint> position;
    QString title;
    // Shown in the task bar and the window switcher.
    QIcon icon;
    // The system's title bar and frame are left out; the application draws its own controls.
    bool titleBarHidden = false;
};

// What the main window is doing now. Position and size are those of the window when it is not
// maximised (outer frame, logical pixels).
struct WindowStatus {
    QPoint position;
    QSize size;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    bool focused = false;
};

// The application's one main window. The host creates it; the application reaches it only here.
class WindowManager : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::WindowManager;
    using NativeService::NativeService;

    // Waits until the window can be shown and applies the options; does not show it.
    virtual QCoro::Task<NativeResult> waitUntilReadyToShow(WindowOptions options) = 0;

    virtual NativeResult setPosition(QPoint topLeft) = 0;
    virtual NativeResult show() = 0;
    virtual NativeResult hide() = 0;
    virtual NativeResult focus() = 0;
    virtual NativeResult minimize() = 0;
    virtual NativeResult maximize() = 0;
    virtual NativeResult unmaximize() = 0;
    // Closes the window as the user would; the program ends with it.
    virtual NativeResult close() = 0;
    // Lets the system move the window with the pointer that is pressed now (a drawn title bar).
    virtual NativeResult startDragging() = 0;

    // None when the window is gone.
    virtual std::optional<WindowStatus> status() const = 0;

Q_SIGNALS:
    // The window was moved or resized (several times during one drag).
    void moved();
    void resized();
    // The window is closing; handlers run before it is gone, and must finish what they must
    // finish before they return.
    void closing();
    // Maximised, minimised, shown, hidden, focused or unfocused.
    void stateChanged();
};

} // namespace nimbrel
