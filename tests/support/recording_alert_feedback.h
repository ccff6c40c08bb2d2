#pragma once

#include <core/services/alert_feedback.h>

#include <QList>

namespace nimbrel::test {

// Counts the sounds and haptics the application asks for, for the scope of a test.
class RecordingAlertFeedback final : public AlertFeedback {
public:
    RecordingAlertFeedback() { setAlertFeedback(this); }
    ~RecordingAlertFeedback() override { setAlertFeedback(nullptr); }

    int sounds = 0;
    QList<HapticKind> haptics;

    void playSystemSound() override { ++sounds; }
    void haptic(HapticKind kind) override { haptics.append(kind); }
};

} // namespace nimbrel::test
