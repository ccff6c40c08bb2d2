#pragma once

// The page that covers the window while a call rings here: the caller's blurred picture, a pulsing
// avatar, the name, the kind of call, and Decline and Answer, with a looping ringtone and a heavy
// haptic every 1500 ms. CallNavigation::openIncomingCallPage pushes it; it asks its route to close
// (finished()) after an answer, a decline, or once the call has stopped ringing while nothing is
// under way (the caller cancelled, it was answered elsewhere or timed out, a failed answer).

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/call_service.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace nimbrel {

class AnimationController;
class AudioController;
class CallAvatarBackground;
class CallControlButton;
class CallGlyphLabel;
class CallPulseAvatar;
class Timer;

class IncomingCallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPulsePeriod{1500};
    static constexpr double kPulseScale = 1.15;
    static constexpr std::chrono::milliseconds kHapticInterval{1500};
    static constexpr auto kRingtone = "qrc:/sounds/ringtone.wav";

    IncomingCallPage(CallService *calls, CallInfo record, QWidget *parent = nullptr);
    ~IncomingCallPage() override;

    const CallInfo &record() const { return m_record; }
    // An answer or a decline is under way.
    bool isActing() const { return m_acting; }
    // The page has been let go: nothing of it sounds or pulses any more.
    bool isClosed() const { return m_closed; }
    double pulseScale() const;
    AudioController *ringtone() const { return m_ringtone.get(); }

    void acceptCall();
    void rejectCall();

Q_SIGNALS:
    // The page is done; its route closes it.
    void finished();

private:
    void buildLayout();
    void retranslate();
    void onCallChanged();
    void startPulse();
    void startRingtone();
    void stopRingtone();
    void startHaptics();
    void stopHaptics();
    bool beginActing();
    void closePage();
    void shutDown();
    QCoro::Task<> runAccept();
    QCoro::Task<> runReject();
    CallState callState() const;

    QPointer<CallService> m_calls;
    CallInfo m_record;
    bool m_acting = false;
    bool m_closed = false;
    bool m_finished = false;
    bool m_closeQueued = false;

    AnimationController *m_pulse;
    Timer *m_haptics;
    std::unique_ptr<AudioController> m_ringtone;

    CallAvatarBackground *m_backdrop = nullptr;
    CallPulseAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    CallGlyphLabel *m_kind = nullptr;
    CallControlButton *m_decline = nullptr;
    CallControlButton *m_answer = nullptr;
};

} // namespace nimbrel
