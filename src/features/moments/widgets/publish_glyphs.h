#pragma once

// The line icons of the moment composer and its picker, drawn with the painter in any colour and
// size (the audience, emoji and back icons are the moments screens' own MomentGlyph).

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class PublishGlyph {
    Album,
    Camera,
    CameraOff,
    Video,
    Hash,
    At,
    Cross,
    ChevronDown,
    Check,
    Flame,
    Picture,
    BrokenPicture,
};

void paintPublishGlyph(QPainter &painter, PublishGlyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
