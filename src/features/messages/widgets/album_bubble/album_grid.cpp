/*
 * Turns album items into cell rectangles and a total height, measured from the grid's top-left
 * corner. A single item is sized from its own dimensions. From two items on only the count
 * matters: the row pattern says how many cells share each row's width. Cell i belongs to item i.
 */
#include "features/messages/widgets/album_bubble/album_grid.h"

#include <algorithm>

namespace nimbrel {

namespace {

constexpr double kAlbumGridGap = 1;
constexpr double kSingleMinAspect = 0.6;
constexpr double kSingleMaxAspect = 1.6;
constexpr double kSingleMinHeight = 140;
constexpr double kSingleMaxHeight = 360;
constexpr double kSingleUnknownHeight = 198;
constexpr double kOneCellRowHeight = 131.5;
constexpr double kTwoItemStretch = 1.28;

double singleHeight(const AlbumMediaItem &item)
{
    // Without usable dimensions there is no ratio to work from, and a zero height would divide by
    // zero.
    if (!item.w || !item.h || *item.w <= 0 || *item.h <= 0) {
        return kSingleUnknownHeight;
    }
    // 1600 by 900 gives 1.78, held at 1.6, so 264 / 1.6 = 165 high. 500 by 1000 gives 0.5, held at
    // 0.6, and the resulting 440 is cut to 360.
    const double ratio = std::clamp(double(*item.w) / double(*item.h), kSingleMinAspect, kSingleMaxAspect);
    return std::clamp(kAlbumWidth / ratio, kSingleMinHeight, kSingleMaxHeight);
}

} // namespace

QList<int> albumRowPattern(qsizetype count)
{
    switch (count) {
    case 2:
        return {2};
    case 3:
        return {1, 2};
    case 4:
        return {2, 2};
    case 5:
        return {2, 3};
    case 6:
        return {3, 3};
    case 7:
        return {1, 3, 3};
    case 8:
        return {2, 3, 3};
    case 9:
        return {3, 3, 3};
    default:
        return {1};
    }
}

AlbumGrid albumGrid(const QList<AlbumMediaItem> &items)
{
    AlbumGrid grid;
    const qsizetype count = std::min<qsizetype>(items.size(), kAlbumMaxCells);
    if (count <= 0) {
        return grid;
    }
    if (count == 1) {
        grid.height = singleHeight(items.first());
        grid.cells.append(QRectF(0, 0, kAlbumWidth, grid.height));
        return grid;
    }
    const QList<int> rows = albumRowPattern(count);
    double y = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const int k = rows[r];
        // Three cells share 264 less two gaps, 262 / 3 = 87.33 each.
        const double width = (kAlbumWidth - (k - 1) * kAlbumGridGap) / k;
        double height = k == 1 ? kOneCellRowHeight : width;
        if (count == 2) {
            height = width * kTwoItemStretch;
        }
        for (int c = 0; c < k; ++c) {
            grid.cells.append(QRectF(c * (width + kAlbumGridGap), y, width, height));
        }
        // No gap follows the last row, so four items are 131.5 + 1 + 131.5 = 264 high.
        y += height + (r + 1 < rows.size() ? kAlbumGridGap : 0);
    }
    grid.height = y;
    return grid;
}

} // namespace nimbrel
