/*
 * Maps a call state to the plain values the call screens draw, keeping nothing between calls, so
 * equal input gives equal output. CallFlags is the shared base: the body shape and the choice of
 * buttons read it, and the video layout needs a video call that is also connected. The button
 * lists are put together from four small builders whose boolean arguments carry the differences
 * between window and page. Sizes and places are worked out apart from the state, from the
 * measurements passed in.
 */
#include "features/call/utils/call_screen_rules.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

constexpr QSize kCollapsedBar{260, 64};
constexpr QSize kExpandedVideo{760, 540};
constexpr QSize kExpanded{460, 400};
constexpr QSize kPageBoxVideo{1080, 720};
constexpr QSize kPageBox{920, 620};
constexpr int kMaxDots = 3;

CallButtonSpec speakerButton()
{
    return {
        .kind = CallButtonKind::Speaker, .glyph = CallGlyph::Speaker, .labelKey = QStringLiteral("speaker")};
}

// The glyph follows the camera either way; highlightWhenOff decides whether a camera that is off
// also stands out, which would mislead on a voice call.
CallButtonSpec cameraButton(const CallServiceState &state, bool highlightWhenOff)
{
    return {.kind = CallButtonKind::Camera,
            .glyph = state.isVideoEnabled ? CallGlyph::Camera : CallGlyph::CameraOff,
            .labelKey = QStringLiteral("video"),
            .highlighted = highlightWhenOff && !state.isVideoEnabled};
}

// With unmuteLabel false the label stays "mute" even while muted, and just the glyph and highlight
// tell the two states apart.
CallButtonSpec microphoneButton(const CallServiceState &state, bool unmuteLabel)
{
    return {.kind = CallButtonKind::Microphone,
            .glyph = state.isMuted ? CallGlyph::MicOff : CallGlyph::Mic,
            .labelKey = state.isMuted && unmuteLabel ? QStringLiteral("unmute") : QStringLiteral("mute"),
            .highlighted = state.isMuted};
}

CallButtonSpec hangUpButton(bool cancelWhileOutgoing, const CallServiceState &state)
{
    // Cancel needs both the caller's consent and an outgoing call; the video bodies pass false and
    // so keep "end_call" in every state.
    const bool cancel = cancelWhileOutgoing && state.state == CallState::Outgoing;
    return {.kind = CallButtonKind::HangUp,
            .glyph = CallGlyph::HangUp,
            .labelKey = cancel ? QStringLiteral("cancel") : QStringLiteral("end_call"),
            .isEnd = true};
}

QString callTypeKey(const CallServiceState &state)
{
    const bool video = state.callInfo && state.callInfo->callType == CallType::Video;
    return video ? QStringLiteral("video_call") : QStringLiteral("voice_call");
}

} // namespace

CallFlags CallFlags::of(const CallServiceState &state)
{
    return {.video = state.callInfo && state.callInfo->callType == CallType::Video,
            .connected = state.state == CallState::Connected,
            .outgoing = state.state == CallState::Outgoing,
            .connecting = state.state == CallState::Connecting};
}

CallBodyShape CallBodyShape::of(const CallServiceState &state)
{
    const CallFlags flags = CallFlags::of(state);
    CallBodyShape shape{.videoLayout = flags.videoLayout(), .video = flags.video};
    if (shape.videoLayout) {
        // callInfo can be dereferenced here without a check: videoLayout implies video, and video
        // is true only when callInfo is set.
        shape.remoteKnown = state.callInfo->remoteUid.has_value();
        shape.remoteShown = shape.remoteKnown && state.isRemoteVideoEnabled;
        shape.localShown = state.isVideoEnabled;
    }
    return shape;
}

HangUpAction hangUpActionFor(CallState state)
{
    return state == CallState::Outgoing ? HangUpAction::Cancel : HangUpAction::End;
}

bool showsCallWindow(const CallServiceState &state)
{
    if (!state.callInfo) {
        return false;
    }
    // A call still ringing here (Incoming) gets no floating window, even though it has a callInfo.
    return state.state == CallState::Outgoing || state.state == CallState::Connecting ||
           state.state == CallState::Connected;
}

QSize callWindowSize(bool collapsed, bool videoLayout)
{
    if (collapsed) {
        return kCollapsedBar;
    }
    return videoLayout ? kExpandedVideo : kExpanded;
}

QPointF callWindowCentred(QSize area, QSize window)
{
    return {(area.width() - window.width()) / 2.0, (area.height() - window.height()) / 2.0};
}

// Example with the 260 x 64 bar in a 1000 x 700 area: nothing stored gives (370, 318), while a
// stored (900, -20) is shown at (740, 0). The stored value is left as it is, so the window returns
// to it when the area grows again.
QPoint callWindowShownPosition(const std::optional<QPointF> &stored, QSize area, QSize window)
{
    const QPointF place = stored.value_or(callWindowCentred(area, window));
    // The lower bound of 0 keeps the limits in order: std::clamp is undefined when its upper limit
    // is below its lower one, as a window wider than the area would make it.
    const double maxLeft = std::max(0, area.width() - window.width());
    const double maxTop = std::max(0, area.height() - window.height());
    return QPoint(int(std::lround(std::clamp(place.x(), 0.0, maxLeft))),
                  int(std::lround(std::clamp(place.y(), 0.0, maxTop))));
}

QString callWindowStatusKey(const CallServiceState &state)
{
    switch (state.state) {
    case CallState::Outgoing:
        return QStringLiteral("sv_status_calling_ellipsis");
    case CallState::Connecting:
        return QStringLiteral("sv_status_connecting_ellipsis");
    default:
        return callTypeKey(state);
    }
}

QString callPageStatusKey(const CallServiceState &state)
{
    switch (state.state) {
    case CallState::Outgoing:
        return QStringLiteral("sv_status_calling");
    case CallState::Connecting:
        return QStringLiteral("sv_status_connecting");
    default:
        return callTypeKey(state);
    }
}

int callPageStatusDots(double pulse)
{
    // A pulse of 0 gives 1 dot, 0.5 gives 1 + floor(1.5) = 2, and exactly 1 would give 4, which
    // the clamp brings back to 3.
    return std::clamp(1 + int(std::floor(3 * pulse)), 1, kMaxDots);
}

QList<CallButtonSpec> callWindowButtons(const CallServiceState &state)
{
    QList<CallButtonSpec> buttons;
    // The first place goes to the camera on a video call and to the speaker on a voice call, so
    // this row has three buttons either way.
    if (CallFlags::of(state).video) {
        buttons.append(cameraButton(state, true));
    } else {
        buttons.append(speakerButton());
    }
    buttons.append(microphoneButton(state, true));
    buttons.append(hangUpButton(true, state));
    return buttons;
}

QList<CallButtonSpec> callWindowVideoButtons(const CallServiceState &state)
{
    return {microphoneButton(state, true), cameraButton(state, true), hangUpButton(false, state)};
}

QList<CallButtonSpec> callPageButtons(const CallServiceState &state)
{
    QList<CallButtonSpec> buttons;
    const bool video = CallFlags::of(state).video;
    if (!video) {
        buttons.append(speakerButton());
    }
    // A voice call shows the camera too; it is never highlighted there.
    buttons.append(cameraButton(state, video));
    buttons.append(microphoneButton(state, true));
    buttons.append(hangUpButton(true, state));
    return buttons;
}

QList<CallButtonSpec> callPageVideoButtons(const CallServiceState &state)
{
    return {microphoneButton(state, false), cameraButton(state, true), hangUpButton(false, state)};
}

QSize callPageBox(bool videoLayout, QSize page)
{
    const QSize limit = videoLayout ? kPageBoxVideo : kPageBox;
    // Each side is bounded on its own: an 800 x 900 page without video gives 800 x 620. Negative
    // page sides are raised to 0 first, so the box never has a negative size.
    return limit.boundedTo(page.expandedTo(QSize(0, 0)));
}

qint64 callElapsedSeconds(const std::optional<QDateTime> &connectTime, const QDateTime &now)
{
    if (!connectTime || !connectTime->isValid()) {
        return 0;
    }
    // Integer division drops the fraction, so 1999 ms counts as 1 second. A connection time later
    // than now, as after a clock change, gives 0 rather than a negative duration.
    return std::max<qint64>(0, connectTime->msecsTo(now) / 1000);
}

} // namespace nimbrel
