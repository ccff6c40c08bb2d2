#pragma once

// Sizes and texts the media bubbles share:
//
//   const QSizeF box = imageBubbleSize(item->width, item->height);   // 200..280 x 127..400 px
//   const bool cover = coversBox(item->width, item->height);         // else fit inside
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

// The subtitle of a full-screen media viewer: "Today 09:30", "Yesterday 23:50", the month and day
// this year, the full date in other years.
QString mediaSubtitle(const QDateTime &time);

} // namespace nimbrel
