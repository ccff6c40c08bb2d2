#pragma once

// The numbers behind the full-screen media viewers and the video player, kept apart from the
// widgets so each rule reads (and is tested) on its own:
//
//   const ViewerDragLook look = imageViewerDragLook(offset);   // picture scale, background opacity
//   if (dragCloses(offset, releaseSpeed)) { close(); }
//   const qint64 target = seekTarget(position, -15, length);   // never below 0 or past the end
//   elapsed->setText(playerTimeText(position));                // "05:03", "01:02:05"

#include <QString>

namespace nimbrel {

// The largest zoom of every zoomable picture viewer.
inline constexpr double kViewerMaxZoom = 4.0;
// The smallest zoom of the picture viewers (the album viewer never goes below 1).
inline constexpr double kViewerMinZoom = 0.5;

inline constexpr double kDragCloseDistance = 100; // pixels
inline constexpr double kDragCloseSpeed = 500;    // pixels per second
inline constexpr double kFlingCloseSpeed = 300;   // pixels per second, to the right (video player)
inline constexpr qint64 kSeekStepSeconds = 15;
inline constexpr qint64 kPositionRebuildStep = 250; // milliseconds

struct ViewerDragLook {
    double scale = 1;             // of the picture
    double backgroundOpacity = 1; // of the black behind it
};

// The picture viewer dragged `offset` pixels up or down: the picture shrinks to 0.7 and the black
// fades from 90 % to 45 % over the first 300 px.
ViewerDragLook imageViewerDragLook(double offset);
// The file viewer: the picture shrinks by 1/500 per pixel, to 0.5 at most; no background.
double localViewerDragScale(double offset);
// A drag released here, at this vertical speed, closes the viewer.
bool dragCloses(double offset, double releaseSpeed);

// Where a jump of `seconds` from `position` lands: within 0 and `length` (milliseconds).
qint64 seekTarget(qint64 position, qint64 seconds, qint64 length);
// The player's time texts: "mm:ss" below an hour, "hh:mm:ss" from there.
QString playerTimeText(qint64 milliseconds);
// "-" and the time left, within 0 and the length.
QString playerRemainingText(qint64 position, qint64 length);

// What the player screen last drew from the video, and whether a new report from it is worth
// drawing again: a flag changed, the length changed or (while the slider is not held) the
// position moved by 250 ms or more.
struct PlayerReport {
    bool playing = false;
    bool buffering = false;
    qint64 position = 0;
    qint64 length = 0;
};
bool playerNeedsRebuild(const PlayerReport &shown, const PlayerReport &reported, bool dragging);

} // namespace nimbrel
