#pragma once

#include <QObject>
#include <QString>

namespace nimbrel {

// The application's place between foreground and background.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

QString appLifecycleStateName(AppLifecycleState state);
// Resumed for the active application, Inactive for a visible one without focus, Hidden for one
// without visible windows, Paused for a suspended one.
AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state);

// The process-wide source of lifecycle changes. It follows the Qt application's state once a GUI
// application exists; report() lets the host (and tests) announce a state directly.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    AppLifecycleState state() const { return m_state; }
    // Emits stateChanged when the state differs from the present one.
    void report(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(nimbrel::AppLifecycleState state);

private:
    AppLifecycle();

    AppLifecycleState m_state = AppLifecycleState::Resumed;
};

} // namespace nimbrel
