#pragma once

namespace nimbrel {

// The kinds of haptic feedback the interface asks for.
enum class HapticKind { Light, Medium, Selection, Heavy };

// The system's alert sound and haptic feedback. The application plays them through the instance
// in effect, so tests can listen instead of making noise.
class AlertFeedback {
public:
    virtual ~AlertFeedback() = default;
    // Failures are ignored: a missing sound never disturbs the caller.
    virtual void playSystemSound() = 0;
    virtual void haptic(HapticKind kind) = 0;
};

// The feedback in effect: the platform's unless a test installed another.
AlertFeedback &alertFeedback();
// Installs feedback for the process (tests); nullptr restores the platform's. The caller keeps
// ownership and must reset it before the feedback is destroyed.
void setAlertFeedback(AlertFeedback *feedback);

} // namespace nimbrel
