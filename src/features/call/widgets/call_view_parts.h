#pragma once

// Small parts the floating call window and the call page share: light labels, the other party's
// round avatar, the shades under a video's controls, the local preview while the camera is off,
// and the object names of the call buttons.

#include "core/services/call_service.h"
#include "features/call/utils/call_screen_rules.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace nimbrel {

class AvatarWidget;

// A white text at an opacity; the pointer passes through.
QLabel *callLightLabel(const QString &text, int pixelSize, QFont::Weight weight, double alpha,
                       QWidget *parent);

// The other party's name on one line, cut with an ellipsis at the label's width.
class CallNameLabel : public QLabel {
    Q_OBJECT
public:
    CallNameLabel(const QString &text, int pixelSize, QWidget *parent);
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_full;
};

AvatarWidget *callRoundAvatar(const CallInfo &call, int side, QWidget *parent);

class CallAvatarBackground;
// The blurred backdrop of the other party, filling `parent`.
CallAvatarBackground *callBackdrop(const CallInfo &call, QWidget *parent);

// Makes `placeholder` the stand-in for the peer's video (named "callRemotePlaceholder", over the
// backdrop) and gives the column it is to fill, a stretch already at its top.
QVBoxLayout *callRemotePlaceholderColumn(const CallInfo &call, QWidget *placeholder);

// Darkens towards one edge (the top or the bottom); the pointer passes through.
class CallShadeStrip : public QWidget {
    Q_OBJECT
public:
    CallShadeStrip(Qt::Edge darkEdge, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Edge m_edge;
};

// The local preview while the camera is off: a crossed camera, and a text under it when given.
class CallCameraOffTile : public QWidget {
    Q_OBJECT
public:
    CallCameraOffTile(int iconSize, QWidget *parent);
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
    QString m_text;
};

// The object name of a call button ("callMicButton", ...).
QString callButtonName(CallButtonKind kind);

class CallControlButton;
using CallButtonRow = QList<QPair<CallButtonKind, CallControlButton *>>;
// Gives each button of a row the glyph, look and label of its row of the table.
void applyCallButtons(const CallButtonRow &row, const QList<CallButtonSpec> &specs);

// What a call button does: the speaker only answers the click (the service switches nothing for
// it), the camera and the microphone toggle, hang-up cancels or ends (hangUpCall). Haptics are the
// platform's own, not gated by the in-app switch.
void pressCallButton(CallService *calls, CallButtonKind kind);
// Cancels a call still being placed, ends any other, after a medium haptic.
void hangUpCall(CallService *calls);
// Whole seconds since the call connected, now; 0 without a call or a connection.
qint64 callElapsedNow(const CallService *calls);

// Runs `place` with the widget's rectangle whenever it is resized or shown: the parts of a video
// body lie over one another and are placed by hand.
void placeOnResize(QWidget *widget, std::function<void(const QRect &area)> place);

// A dark rounded panel whose children are clipped to its shape, with a thin light border if asked.
class CallRoundedPanel : public QWidget {
    Q_OBJECT
public:
    enum class Border { None, Thin };
    CallRoundedPanel(double radius, Border border, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    Border m_border;
};

// Rounds a widget's corners (its children too).
void roundCorners(QWidget *widget, double radius);

} // namespace nimbrel
