/*
 * Translates Qt's application states into the program's own and announces changes from one
 * process-wide object. Qt's signal and direct callers both go through report(), which drops
 * repeats. Detached has no Qt counterpart here, so it arrives only through a direct report().
 */
#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace nimbrel {

QString appLifecycleStateName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::Resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::Inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::Hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::Paused:
        return QStringLiteral("paused");
    case AppLifecycleState::Detached:
        return QStringLiteral("detached");
    }
    return QStringLiteral("unknown");
}

AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::Resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::Inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::Hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::Paused;
    }
    return AppLifecycleState::Resumed;
}

AppLifecycle::AppLifecycle()
{
    // The cast gives null when there is no application yet or it has no GUI. The state then stays
    // Resumed and nothing is connected, and since the constructor runs once, a GUI application
    // created later is not followed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_state = appLifecycleStateFrom(QGuiApplication::applicationState());
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) { report(appLifecycleStateFrom(state)); });
    }
}

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle *lifecycle = new AppLifecycle; // lives as long as the process
    return *lifecycle;
}

void AppLifecycle::report(AppLifecycleState state)
{
    if (state == m_state) {
        return;
    }
    // Stored before the signal, so a slot that calls state() sees the new value.
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace nimbrel
