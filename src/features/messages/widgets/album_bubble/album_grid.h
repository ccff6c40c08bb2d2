#pragma once

// Where the cells of an album bubble lie: a grid 264 px wide with 1 px gaps, one cell for one item,
// rows of one to three cells for two to nine (the first nine items of a longer album):
//
//   const AlbumGrid grid = albumGrid(album.items);
//   for (qsizetype i = 0; i < grid.cells.size(); ++i) { paintCell(grid.cells[i], album.items[i]); }

#include "features/chat/utils/album_content.h"

#include <QList>
#include <QRectF>

namespace nimbrel {

inline constexpr double kAlbumWidth = 264;
inline constexpr int kAlbumMaxCells = 9;

struct AlbumGrid {
    QList<QRectF> cells; // in item order
    double height = 0;
};

// Cells per row, top to bottom, for 2 to 9 items ([1] otherwise).
QList<int> albumRowPattern(qsizetype count);
AlbumGrid albumGrid(const QList<AlbumMediaItem> &items);

} // namespace nimbrel
