#pragma once

// The full call screen of the route "/call": a centred dark card with its own title bar (minimise,
// maximise, close) over the voice layout or, for a connected video call, the video layout. It shows
// the call of the call service as the floating window does, at a larger scale, and acts through the
// same operations. No step of a call opens it; the floating window stays above it while it shows.
//
// After its first frame it takes the service's onCallConnected and onCallEnded (and clears both
// when it goes): the running time starts at the connection, and the page closes when the call ends
// or has none. Minimise leaves the call running in the floating window; close hangs up.

#include "core/services/call_service.h"
#include "features/call/utils/call_screen_rules.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace nimbrel {

class AnimationController;
class CallControlButton;
class CallGlyphLabel;
class CallPulseAvatar;
class Timer;

class CallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardInset = 24;   // px from the box's edges
    static constexpr int kTitleHeight = 40; // px
    static constexpr double kSwell = 0.04;  // the avatar's scale grows by this at the pulse's top

    explicit CallPage(QWidget *parent = nullptr);
    ~CallPage() override;

    // The card's place and size in the page.
    QRect cardGeometry() const;
    qint64 elapsedSeconds() const { return m_elapsed; }
    bool isTimerRunning() const;
    QString statusText() const;
    double avatarScale() const;
    bool isVideoLayout() const;
    // Whether the page has asked to be closed.
    bool isClosing() const { return m_closing; }

    void hangUp();
    void minimize();
    void toggleMaximizeWindow();

Q_SIGNALS:
    // The page closes (its route is popped when the navigator can go back).
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shape {
        bool empty = true;
        CallBodyShape body;
        bool operator==(const Shape &) const = default;
    };

    CallServiceState state() const;
    Shape shapeOf(const CallServiceState &state) const;
    void start();
    void setupCallListener();
    void rebuild();
    void buildCard(const CallServiceState &state);
    QWidget *buildTitleBar(QWidget *parent);
    QWidget *buildVoiceBody(const CallServiceState &state, QWidget *parent);
    QWidget *buildVideoBody(const CallServiceState &state, QWidget *parent);
    void updateTexts();
    void layoutCard();
    void startTimer();
    void stopTimer();
    void syncSeconds();
    void closePage();

    QPointer<CallService> m_calls;
    QPointer<CallService> m_listening;
    qint64 m_elapsed = 0;
    Timer *m_timer = nullptr;
    bool m_timerQueued = false;
    AnimationController *m_pulse = nullptr;
    bool m_closing = false;
    std::optional<Shape> m_shape;

    QWidget *m_card = nullptr;
    CallPulseAvatar *m_avatar = nullptr;
    CallGlyphLabel *m_status = nullptr;
    CallGlyphLabel *m_videoTime = nullptr;
    QList<QPair<CallButtonKind, CallControlButton *>> m_buttons;
};

} // namespace nimbrel
