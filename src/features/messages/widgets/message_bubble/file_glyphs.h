#pragma once

// The glyphs of the file bubble and its options sheet, painted as paths.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class FileGlyph {
    PdfDocument,
    TextDocument,
    TableChart,
    Slideshow,
    ZippedFolder,
    AudioFile,
    VideoFile,
    Picture,
    TextSnippet,
    AndroidRobot,
    GenericFile,
    Downloading, // an arrow down onto a line
    Check,
    Share,
    OpenFolder,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintFileGlyph(QPainter &painter, FileGlyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
