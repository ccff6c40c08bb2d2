#pragma once

// The alerts the application raises, recorded for the scope of a test: the main window as the test
// sets it (in front or behind), the system sound and haptics, and the desktop notifications, shown
// through a notification service of the test's own that is installed as the process's.
//
//   SignedInAccount account;                 // first: the alerts join its platform
//   RecordingAlerts alerts;
//   alerts.setAppActive(false);
//   ... a message arrives ...
//   QCOMPARE(alerts.notifications().size(), 1);

#include "support/fake_desktop_platform.h"
#include "support/recording_alert_feedback.h"

#include <core/services/desktop_notification_service.h>

#include <memory>

namespace nimbrel::test {

class RecordingAlerts {
public:
    RecordingAlerts();
    ~RecordingAlerts();
    RecordingAlerts(const RecordingAlerts &) = delete;
    RecordingAlerts &operator=(const RecordingAlerts &) = delete;

    // In front with the keyboard, or in the background.
    void setAppActive(bool active);
    int sounds() const { return m_feedback.sounds; }
    const QList<LocalNotification> &notifications() const { return m_notifications->shown; }
    void clear();

private:
    RecordingAlertFeedback m_feedback;
    FakeWindowManager *m_window = nullptr;
    RecordingLocalNotifications *m_notifications = nullptr;
    std::unique_ptr<DesktopNotificationService> m_service;
};

} // namespace nimbrel::test
