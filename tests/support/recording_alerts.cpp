/*
 * Swaps the platform's window manager and local notifications for recording fakes, then builds a
 * notification service and installs it as the shared instance. The fakes go in first, so the
 * service is initialized with them in place.
 */
#include "support/recording_alerts.h"

#include <core/platform/plugin_registry.h>

#include <QCoroTask>

namespace nimbrel::test {

RecordingAlerts::RecordingAlerts()
{
    auto window = std::make_unique<FakeWindowManager>();
    // The raw pointer is kept because ownership moves to the platform on the next line.
    m_window = window.get();
    platform().replaceService(std::move(window));
    auto notifications = std::make_unique<RecordingLocalNotifications>();
    m_notifications = notifications.get();
    platform().replaceService(std::move(notifications));
    setAppActive(true);
    m_service = std::make_unique<DesktopNotificationService>();
    QCoro::waitFor(m_service->initialize());
    DesktopNotificationService::setInstance(m_service.get());
}

RecordingAlerts::~RecordingAlerts()
{
    // Uninstalled before m_service is destroyed, so no dangling instance is left.
    DesktopNotificationService::setInstance(nullptr);
}

void RecordingAlerts::setAppActive(bool active)
{
    m_window->state.visible = true;
    m_window->state.minimized = false;
    m_window->state.focused = active;
}

void RecordingAlerts::clear()
{
    m_feedback.sounds = 0;
    m_feedback.haptics.clear();
    m_notifications->shown.clear();
}

} // namespace nimbrel::test
