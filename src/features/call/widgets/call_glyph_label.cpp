/*
 * Paints a single line made of an optional icon and a text, both in one colour. Setters store the
 * new value and request a repaint; a new icon or text also tells the layout that the size hint has
 * changed. The size hint and the painting both measure with the same width function, and its
 * per-character advances must match those used when drawing, or the line would be cut or off
 * centre. The font comes from the pixel size given at construction.
 */
#include "features/call/widgets/call_glyph_label.h"

#include "core/theme/text_style.h"
#include "features/call/widgets/call_glyphs.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace nimbrel {
namespace {
constexpr double kGlyphScale = 1.15; // the icon's side against the text's pixel size
constexpr int kGlyphGap = 6;         // px
} // namespace

CallGlyphLabel::CallGlyphLabel(int pixelSize, QColor color, Figures figures, QWidget *parent)
    : QWidget(parent)
    , m_pixelSize(pixelSize)
    , m_color(std::move(color))
    , m_figures(figures)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Hides QWidget::font(), so measuring and painting here use the label's own pixel size, not a font
// inherited from the parent.
QFont CallGlyphLabel::font() const
{
    return pixelFont(m_pixelSize, QFont::Medium);
}

namespace {

// The widest figure of the font: every figure of a tabular text takes that much room.
double figureWidth(const QFontMetricsF &metrics)
{
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    }
    return widest;
}

} // namespace

// With tabular figures each digit counts as wide as the widest one: if that is 8 px and a colon 4
// px, "1:05" measures 28 px, as does "8:88".
double CallGlyphLabel::textWidth(const QString &text) const
{
    const QFontMetricsF metrics(font());
    if (m_figures == Figures::Proportional) {
        return metrics.horizontalAdvance(text);
    }
    const double figure = figureWidth(metrics);
    double width = 0;
    for (const QChar c : text) {
        width += c.isDigit() ? figure : metrics.horizontalAdvance(c);
    }
    return width;
}

void CallGlyphLabel::drawText(QPainter &painter, QPointF at, const QString &text) const
{
    if (m_figures == Figures::Proportional) {
        painter.drawText(at, text);
        return;
    }
    const QFontMetricsF metrics(font());
    const double figure = figureWidth(metrics);
    for (const QChar c : text) {
        const double advance = c.isDigit() ? figure : metrics.horizontalAdvance(c);
        // Centres a narrow digit in its cell: a 5 px "1" in an 8 px cell starts 1.5 px in. Other
        // characters get an inset of 0.
        const double inset = (advance - metrics.horizontalAdvance(c)) / 2;
        painter.drawText(at + QPointF(inset, 0), QString(c));
        // The point was passed by value, so moving it along leaves the caller's copy alone.
        at.rx() += advance;
    }
}

void CallGlyphLabel::setGlyph(std::optional<CallGlyph> glyph)
{
    m_glyph = glyph;
    updateGeometry();
    update();
}

void CallGlyphLabel::setText(const QString &text)
{
    // An unchanged text costs no new layout or repaint, which matters for a text set repeatedly.
    if (text != m_text) {
        m_text = text;
        updateGeometry();
        update();
    }
}

void CallGlyphLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize CallGlyphLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int glyph = m_glyph ? int(m_pixelSize * kGlyphScale) + kGlyphGap : 0;
    // The 2 spare px cover the fraction that int() drops from the icon's side, so a label at its
    // hinted width does not elide. At 14 px the icon takes 16.1 px, counted as 16.
    return {glyph + int(std::ceil(textWidth(m_text))) + 2, std::max(metrics.height(), glyph)};
}

void CallGlyphLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont f = font();
    const QFontMetrics metrics(f);
    const double glyphSide = m_pixelSize * kGlyphScale;
    const double glyphPart = m_glyph ? glyphSide + kGlyphGap : 0;
    const double available = width() - glyphPart;
    const QString text = textWidth(m_text) <= available
                             ? m_text
                             : metrics.elidedText(m_text, Qt::ElideRight, int(std::max(0.0, available)));
    const double total = glyphPart + textWidth(text);
    // Stays 0 for an alignment without AlignHCenter, so the line then starts at the left edge.
    double x = 0;
    if (m_alignment & Qt::AlignHCenter) {
        x = std::max(0.0, (width() - total) / 2);
    }
    if (m_glyph) {
        paintCallGlyph(painter, *m_glyph, QRectF(x, (height() - glyphSide) / 2, glyphSide, glyphSide),
                       m_color);
    }
    painter.setFont(f);
    painter.setPen(m_color);
    // drawText places text by its baseline, so the ascent is added to the top of the centred line:
    // height 22, font height 17 and ascent 13 give 15.5.
    const double baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
    drawText(painter, QPointF(x + glyphPart, baseline), text);
}

} // namespace nimbrel
