#pragma once

// The line icons of the moments screens, drawn with the painter in any colour and size.

#include "core/models/moment.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class MomentGlyph {
    Heart,
    HeartFilled,
    Comment,
    Search,
    SearchOff,
    Fire,
    History,
    Close,
    Share,
    More,
    Globe,
    People,
    Person,
    Lock,
    Emoji,
    Keyboard,
    Send,
    Play,
    Pause,
    VideoOff,
    Previous,
    Next,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintMomentGlyph(QPainter &painter, MomentGlyph glyph, const QRectF &box, const QColor &color);

// The small icon of a moment's audience.
MomentGlyph visibilityGlyph(MomentVisibility visibility);

// A flat button showing one glyph; its colour and glyph can change.
class MomentGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    MomentGlyphButton(MomentGlyph glyph, int glyphSize, QWidget *parent = nullptr);

    MomentGlyph glyph() const { return m_glyph; }
    void setGlyph(MomentGlyph glyph);
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MomentGlyph m_glyph;
    int m_size;
    QColor m_color;
};

} // namespace nimbrel
