/*
 * Pure arithmetic for the viewers and the player: drag offsets become scales and opacities, and
 * playback times become seek targets and texts. No function keeps state or depends on another
 * having run first.
 */
#include "features/messages/widgets/message_bubble/media_viewer_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

constexpr double kDragFullDistance = 300; // pixels to the smallest picture
constexpr double kDragShrink = 0.3;
constexpr double kDragFade = 0.5;
constexpr double kBackgroundOpacity = 0.9;
constexpr double kLocalDragShrinkDistance = 500; // pixels per whole scale
constexpr double kLocalMinScale = 0.5;

QString mediaViewerMathTwoDigits(qint64 n)
{
    return u"%1"_s.arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// At 150 px either way progress is 0.5, so the scale is 0.85 and the opacity 0.9 * 0.75 = 0.675.
ViewerDragLook imageViewerDragLook(double offset)
{
    const double progress = std::clamp(std::abs(offset) / kDragFullDistance, 0.0, 1.0);
    return {1 - kDragShrink * progress, kBackgroundOpacity * (1 - kDragFade * progress)};
}

double localViewerDragScale(double offset)
{
    return std::clamp(1 - std::abs(offset) / kLocalDragShrinkDistance, kLocalMinScale, 1.0);
}

bool dragCloses(double offset, double releaseSpeed)
{
    return std::abs(offset) > kDragCloseDistance || std::abs(releaseSpeed) > kDragCloseSpeed;
}

// std::clamp needs its bounds in order, so a negative length is raised to 0 first. With a length
// of 0 every jump lands on 0.
qint64 seekTarget(qint64 position, qint64 seconds, qint64 length)
{
    return std::clamp<qint64>(position + seconds * 1000, 0, std::max<qint64>(0, length));
}

// Part seconds are cut off: 3725900 ms gives 3725 s, then 1 h, 62 - 60 = 2 min and 5 s,
// "01:02:05".
QString playerTimeText(qint64 milliseconds)
{
    const qint64 totalSeconds = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 - 60 * hours;
    const qint64 seconds = totalSeconds % 60;
    if (hours == 0) {
        return mediaViewerMathTwoDigits(minutes) + u':' + mediaViewerMathTwoDigits(seconds);
    }
    return mediaViewerMathTwoDigits(hours) + u':' + mediaViewerMathTwoDigits(minutes) + u':' +
           mediaViewerMathTwoDigits(seconds);
}

QString playerRemainingText(qint64 position, qint64 length)
{
    const qint64 left = std::clamp<qint64>(length - position, 0, std::max<qint64>(0, length));
    return u"-"_s + playerTimeText(left);
}

bool playerNeedsRebuild(const PlayerReport &shown, const PlayerReport &reported, bool dragging)
{
    if (shown.playing != reported.playing || shown.buffering != reported.buffering) {
        return true;
    }
    // The distance is taken from the position last drawn, so small moves add up until they reach
    // the step.
    if (!dragging && std::llabs(reported.position - shown.position) >= kPositionRebuildStep) {
        return true;
    }
    return reported.length != shown.length;
}

} // namespace nimbrel
