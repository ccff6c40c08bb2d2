#pragma once

// The line icons of the shared-media screens and their viewers, drawn with the painter in any
// colour and size.

#include "features/profiles/utils/shared_media_format.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class SharedGlyph {
    Play,
    Pause,
    Close,
    Image,
    BrokenImage,
    PhotoLibrary,
    Link,
    Microphone,
    Folder,
    SoundWave,
    PlayCircle,
    StopCircle,
    Search,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintSharedGlyph(QPainter &painter, SharedGlyph glyph, const QRectF &box, const QColor &color);
// A file type's icon: a page with a folded corner and a mark of its kind.
void paintFileIcon(QPainter &painter, FileIconKind kind, const QRectF &box, const QColor &color);

} // namespace nimbrel
