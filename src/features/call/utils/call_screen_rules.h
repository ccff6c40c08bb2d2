#pragma once

// What the call screens show for a call state, as values: whether the floating window is there,
// its size and place, the status line, the buttons with their labels and highlights, and what a
// hang-up does. The screens only draw these.
//
//   const QSize size = callWindowSize(collapsed, CallFlags::of(state).videoLayout());
//   m_window->move(callWindowShownPosition(m_stored, area, size));
//   for (const CallButtonSpec &button : callWindowButtons(state)) { ... tr(button.labelKey) ... }

#include "core/services/call_service.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace nimbrel {

// The line icons of the call screens.
enum class CallGlyph {
    Phone,
    HangUp,
    Mic,
    MicOff,
    Camera,
    CameraOff,
    Speaker,
    Minus,
    Cross,
    Square,
    Hourglass,
};

// The flags every call screen derives from the state.
struct CallFlags {
    bool video = false;
    bool connected = false;
    bool outgoing = false;
    bool connecting = false;

    // A connected video call shows the video layout.
    bool videoLayout() const { return video && connected; }
    static CallFlags of(const CallServiceState &state);
};

// What a call screen's body is made of: rebuilt when this changes, updated in place otherwise.
struct CallBodyShape {
    bool videoLayout = false;
    bool video = false;
    bool remoteKnown = false; // the peer has joined the channel
    bool remoteShown = false; // ... and sends video
    bool localShown = false;  // this side's camera is on
    bool operator==(const CallBodyShape &) const = default;
    static CallBodyShape of(const CallServiceState &state);
};

enum class CallButtonKind { Speaker, Camera, Microphone, HangUp };

struct CallButtonSpec {
    CallButtonKind kind = CallButtonKind::HangUp;
    CallGlyph glyph = CallGlyph::HangUp;
    QString labelKey;
    bool highlighted = false;
    bool isEnd = false;
    bool operator==(const CallButtonSpec &) const = default;
};

// What a hang-up does in a state: a call not answered yet is cancelled, any other one ended.
enum class HangUpAction { Cancel, End };
HangUpAction hangUpActionFor(CallState state);

// The floating window is there for a call being placed, connecting or in progress.
bool showsCallWindow(const CallServiceState &state);

// The window's size: the collapsed bar, the video layout, or any other case.
QSize callWindowSize(bool collapsed, bool videoLayout);
// Where a window of `window` size sits in an area of `area` size: the stored place, else centred,
// clamped into the area (pinned to the left and top edges when the area is smaller). The stored
// place itself is never clamped.
QPoint callWindowShownPosition(const std::optional<QPointF> &stored, QSize area, QSize window);
QPointF callWindowCentred(QSize area, QSize window);

// The localisation key of the window's status line when the call is not connected.
QString callWindowStatusKey(const CallServiceState &state);
// The call page's status text before the dots, likewise.
QString callPageStatusKey(const CallServiceState &state);
// One to three dots, cycling with a pulse running from 0 to 1.
int callPageStatusDots(double pulse);

// The buttons of the window's voice body (also a video call before it connects) and of its video
// body, in order.
QList<CallButtonSpec> callWindowButtons(const CallServiceState &state);
QList<CallButtonSpec> callWindowVideoButtons(const CallServiceState &state);
// The buttons of the call page's voice body and of its video body, in order.
QList<CallButtonSpec> callPageButtons(const CallServiceState &state);
QList<CallButtonSpec> callPageVideoButtons(const CallServiceState &state);

// The call page's box: at most 1080 x 720 in the video layout, 920 x 620 otherwise, never larger
// than the page.
QSize callPageBox(bool videoLayout, QSize page);

// Whole seconds from the connection to `now` (truncated); 0 without a connection time.
qint64 callElapsedSeconds(const std::optional<QDateTime> &connectTime, const QDateTime &now);

} // namespace nimbrel
