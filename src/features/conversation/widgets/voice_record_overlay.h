#pragma once

// The panel that takes the place of the conversation's input area while a voice note is recorded:
// the cancel indicator with its "slide to cancel" hint, the running time on a breathing pill, a
// five-bar level meter and the send button. It follows the recorder (voiceRecordProvider) and hands
// the two outcomes to the screen:
//
//   auto *panel = new VoiceRecordOverlay(bottomArea);
//   connect(panel, &VoiceRecordOverlay::sendRequested, this, [this] { spawn(u"Chat", stopVoice()); });
//   connect(panel, &VoiceRecordOverlay::cancelRequested, this, [this] { spawn(u"Chat", cancelVoice()); });
//
// A horizontal drag anywhere on the panel cancels when it is released more than 80 px left of
// where it started; while it is past that point every movement gives a selection click.

#include "core/state/subscription.h"

#include <QAbstractButton>
#include <QLineF>
#include <QList>
#include <QWidget>

namespace nimbrel {

class AnimationController;
struct VoiceRecordState;

// The level meter's five bars for a canvas of `size` at an amplitude of 0 to 1: the centre line of
// each (3 px thick, round caps).
QList<QLineF> recordLevelBars(QSizeF size, double amplitude);

class VoiceRecordOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCancelThreshold = -80; // px of drag, strictly below
    static constexpr int kHeight = 64;              // px

    explicit VoiceRecordOverlay(QWidget *parent = nullptr);
    ~VoiceRecordOverlay() override;

    QAbstractButton *sendButton() const { return m_send; }
    bool willCancel() const { return m_willCancel; }
    double dragOffset() const { return m_dragOffset; }
    double amplitude() const { return m_amplitude; }
    QString timerText() const;
    // Where the level meter lies.
    QRectF meterRect() const;

    // What a drag does, by hand (tests; the mouse drives the same steps).
    void dragStart();
    void dragBy(double dx);
    void dragEnd();

    QSize sizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onRecorder(const VoiceRecordState &state);
    void setWillCancel(bool on);

    QAbstractButton *m_send;
    AnimationController *m_pulse;
    AnimationController *m_cancel; // 0: the arrow, 1: the red close mark
    AnimationController *m_hint;   // 1: the hint shown
    Subscription m_recorder;
    int m_seconds = 0;
    double m_amplitude = 0;
    bool m_willCancel = false;
    double m_dragOffset = 0;
    bool m_dragging = false;
    double m_lastX = 0;
};

} // namespace nimbrel
