#pragma once

// Sizes and texts the media bubbles share:
//
//   const QSizeF box = imageBubbleSize(item->width, item->height);   // 200..280 x 127..400 px
//   const bool cover = coversBox(item->width, item->height);         // else fit inside
//   const QSizeF video = videoBubbleSize(item->width, item->height); // 280 x 140..560 px
//   chip.setText(formatVideoLength(*item->duration));                 // "1:15"
//   viewer->setSubtitle(mediaSubtitle(item->createdAt));             // "Yesterday 23:50"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace nimbrel {

inline constexpr double kImageBubbleWidth = 280;
inline constexpr double kImageBubbleMaxHeight = 400;

// The picture's box in logical pixels: 280 wide for its aspect ratio (clamped to 0.5 .. 2.2), at
// most 400 high; 280 x 201.6 when the size is unknown.
QSizeF imageBubbleSize(std::optional<qint64> width, std::optional<qint64> height);
// Whether the picture fills its box (cropping) rather than fitting inside it: when its size is known.
bool coversBox(std::optional<qint64> width, std::optional<qint64> height);

inline constexpr double kVideoBubbleWidth = 280;

// The video's box: 280 wide, as high as its aspect ratio (width / height, clamped to 0.5 .. 2.0;
// 16:9 when the size is unknown or the height below 1) makes it.
QSizeF videoBubbleSize(std::optional<qint64> width, std::optional<qint64> height);
// The length chip of a video: whole seconds to the nearest ("1:15", "60:00"; "0:00" for 0).
QString formatVideoLength(qint64 milliseconds);
// The size chip: "" for 0, "512 B", "1.5 KB", "3.2 MB", "1.0 GB".
QString formatFileSize(qint64 bytes);

// The subtitle of a full-screen media viewer: "Today 09:30", "Yesterday 23:50", the month and day
// this year, the full date in other years.
QString mediaSubtitle(const QDateTime &time);

} // namespace nimbrel
