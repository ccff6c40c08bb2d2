#pragma once

// The pure rules of the moments feed screen: which body and footer it shows, where its cards sit in
// the two-column masonry, how tall a card is and how many interactions the bell counts.
//
//   const QList<QRect> cells = masonryLayout(cardHeights, viewportWidth).cells;
//   footer->setMode(momentFeedFooter(state.isLoadingMore, state.hasMore, state.moments.isEmpty()));
//   bell->setDot(countNewInteractions(createdAts, lastRead) > 0);

#include "core/models/moment.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QStringList>

#include <optional>

class QFont;
class QFontMetrics;

namespace nimbrel {

enum class MomentFeedBody { Spinner, Empty, Grid };
enum class MomentFeedFooter { Nothing, Loading, AllLoaded };

// A spinner while the first load of an empty feed runs, the empty state after it, else the grid.
MomentFeedBody momentFeedBody(bool feedEmpty, bool isLoading);
// "Loading" while a further page loads; "all loaded" only for a non-empty feed with no more pages.
MomentFeedFooter momentFeedFooter(bool isLoadingMore, bool hasMore, bool feedEmpty);

struct MasonryLayout {
    QList<QRect> cells; // one per card, in the feed's order
    int height = 0;     // from the top of the first margin to the end of the bottom margin
};

namespace masonry {
inline constexpr int kColumns = 2;
inline constexpr int kGap = 8;    // between columns and between cards
inline constexpr int kMargin = 8; // left, top and right
inline constexpr int kBottomMargin = 16;
} // namespace masonry

// The width of one column in a grid `width` wide (at least 1).
int masonryColumnWidth(int width);
// Each card goes to the shorter column (the left one on a tie), below what is there.
MasonryLayout masonryLayout(const QList<int> &heights, int width);

enum class MomentCoverKind { None, Video, SingleImage, SeveralImages };
MomentCoverKind momentCoverKind(const Moment &moment);
// The cover's height for a card `width` wide: width over the kind's aspect ratio (0 without cover).
int momentCoverHeight(MomentCoverKind kind, int width);
// The address of the cover picture (absolute), empty without cover.
QString momentCoverUrl(const Moment &moment);
// The pictures warmed for a card: the video's thumbnail, else every media address (absolute).
QStringList momentWarmUpUrls(const Moment &moment);

namespace waterfall_card {
inline constexpr int kPadding = 10;
inline constexpr int kTextGap = 8;
inline constexpr int kTextPixelSize = 14;
inline constexpr int kTextLineHeight = 20;
inline constexpr int kMaxTextLines = 2;
inline constexpr int kAuthorRow = 22;
} // namespace waterfall_card

// The card's text broken at word boundaries into at most two lines, the second cut with an ellipsis
// when more follows; none for an empty text.
QStringList momentTextLines(const QString &content, int textWidth, const QFont &font);
// How many lines (0 to 2) the card's text takes at this width, without breaking it into lines.
int momentTextLineCount(const QString &content, int textWidth, const QFontMetrics &metrics);
// The card's whole height at this width.
int waterfallCardHeight(const Moment &moment, int width, const QFont &font);

// "999", "1.0k", "1.3k", "10.0k", "1.0w", "12.3w": one decimal, a half up; empty for 0 or less.
QString formatWaterfallCount(qint64 count);

// How many interactions are new: every item without a last-read time, else those whose time reads
// as later than it (an unreadable time never counts).
int countNewInteractions(const QStringList &createdAts, const std::optional<QDateTime> &lastRead);

} // namespace nimbrel
