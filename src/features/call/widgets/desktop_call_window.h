#pragma once

// The floating call window: a dark panel inside the main window, above every screen, for a call
// being placed, connecting or in progress. It shows the other party, the state or the running time,
// the video of a connected video call and the controls; it can be dragged by its title row,
// collapsed to a small bar (which drags as a whole) and expanded again. CallOverlayWrapper makes a
// fresh one for each call, so every call starts expanded, centred and counting from its connection.
//
// Its place: a window never dragged is centred in the area at whatever size it has; once dragged,
// the stored top-left corner is used by both shapes. Only the shown place is clamped into the area,
// never the stored one, so a drag past an edge must come back before the window moves again.

#include "core/services/call_service.h"
#include "features/call/utils/call_screen_rules.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace nimbrel {

class CallAvatarBackground;
class CallControlButton;
class CallDragArea;
class CallGlyphLabel;
class CallVideoSlot;
class Timer;

class DesktopCallWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 40; // px, the drag handle of the expanded window
    static constexpr int kShadow = 18;      // px around the panel for its shadow
    static constexpr double kRadius = 14;   // px

    explicit DesktopCallWindow(CallService *calls, QWidget *parent = nullptr);
    ~DesktopCallWindow() override;

    // The window's place and size in the parent's area (its shadow lies under it, apart).
    QRect panelGeometry() const;
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    const std::optional<QPointF> &storedPosition() const { return m_stored; }
    qint64 elapsedSeconds() const { return m_elapsed; }
    bool isTimerRunning() const;
    // The status line of the expanded voice body, or of the collapsed bar.
    QString statusText() const;

    // A drag of the handle by the pointer's movement.
    void dragBy(QPointF delta);
    void hangUp();

    // The call or the area changed: lay out again.
    void refresh();

private:
    struct Shape {
        bool collapsed = false;
        CallBodyShape body;
        bool operator==(const Shape &) const = default;
    };

    CallServiceState state() const;
    Shape shapeOf(const CallServiceState &state) const;
    void place(const CallServiceState &state);
    void rebuild(const CallServiceState &state);
    void buildExpanded(const CallServiceState &state, QWidget *panel);
    QWidget *buildVoiceBody(const CallServiceState &state, QWidget *parent);
    QWidget *buildVideoBody(const CallServiceState &state, QWidget *parent);
    void buildCollapsed(const CallServiceState &state, QWidget *panel);
    QWidget *buildButtonRow(const QList<CallButtonSpec> &buttons, QWidget *parent, int spacing);
    void updateTexts(const CallServiceState &state);
    void startTimer();
    void syncSeconds();
    void maybeStartTimer(bool atCreation);

    QPointer<CallService> m_calls;
    bool m_collapsed = false;
    std::optional<QPointF> m_stored;
    qint64 m_elapsed = 0;
    Timer *m_timer;
    bool m_timerQueued = false;
    std::optional<Shape> m_shape;

    QWidget *m_panel = nullptr;
    QPointer<QWidget> m_shadow;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    CallGlyphLabel *m_status = nullptr;
    CallGlyphLabel *m_videoTime = nullptr;
    QList<QPair<CallButtonKind, CallControlButton *>> m_buttons;
};

} // namespace nimbrel
