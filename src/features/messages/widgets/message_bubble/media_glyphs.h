#pragma once

// The symbols of the media views (viewers, player, video bubble and album cells), drawn with the
// painter in any colour, centred in their box.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class MediaGlyph {
    Play,
    Pause,
    Back,     // a chevron pointing left
    More,     // three dots
    Download, // an arrow onto a tray
    Close,    // a cross
    SeekBack, // a circular arrow turning left
    SeekForward,
    BrokenPicture,
    VideoCamera,
};

void paintMediaGlyph(QPainter &painter, MediaGlyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
