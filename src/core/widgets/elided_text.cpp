/*
 * Draws text wrapped to the widget's width, optionally limited to a number of lines with an
 * ellipsis on the last. layOut does the breaking and is run afresh for painting, for heights and
 * for visibleLines, so they agree for the same width. Setters that affect the layout go through
 * changed, while colour and alignment only repaint.
 */
#include "core/widgets/elided_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

// Wide enough that a size hint holds most single-line texts.
constexpr int kHintWidthCap = 600;
const QChar kEllipsis(0x2026);

} // namespace

ElidedText::ElidedText(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedText::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        changed();
    }
}

void ElidedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor ElidedText::color() const
{
    // Until a valid colour is set, the palette is read on each call, so the text follows palette
    // changes.
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

void ElidedText::setMaxLines(int lines)
{
    // Zero means no limit, and negative counts are treated the same.
    m_maxLines = std::max(0, lines);
    changed();
}

void ElidedText::setOverflow(TextOverflow overflow)
{
    m_overflow = overflow;
    changed();
}

void ElidedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedText::changed()
{
    // The size hints depend on text, font and line limit, so the parent layout must ask for them
    // again.
    updateGeometry();
    update();
}

void ElidedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        changed();
    }
    QWidget::changeEvent(event);
}

ElidedText::Laid ElidedText::layOut(int width) const
{
    Laid laid;
    const QFontMetricsF metrics(font());
    // Set before the early return, because heightForWidth needs it for empty text too.
    laid.lineHeight = metrics.lineSpacing();
    if (m_text.isEmpty() || width <= 0) {
        return laid;
    }
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine, since it decides where the following
        // line starts.
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();

    // With five lines and a limit of 2, two are shown, and the second is rebuilt from all the text
    // from its start onwards.
    const bool cut = m_maxLines > 0 && lines.size() > m_maxLines;
    const qsizetype shown = cut ? m_maxLines : lines.size();
    for (qsizetype i = 0; i < shown; ++i) {
        const QTextLine &line = lines.at(i);
        QString text = m_text.mid(line.textStart(), line.textLength());
        if (cut && i == shown - 1 && m_overflow == TextOverflow::Ellipsis) {
            // The rest of the text squeezed into the last line.
            const QString rest = m_text.mid(line.textStart()).simplified();
            // The mark is appended first, so the line ends in an ellipsis even when the rest, its
            // line breaks turned into spaces, would fit whole.
            text = metrics.elidedText(rest + kEllipsis, Qt::ElideRight, width);
            if (!text.endsWith(kEllipsis)) {
                // If the elided text does not end in this very character, room for it is set aside
                // and it is added by hand.
                text =
                    metrics.elidedText(rest, Qt::ElideRight, width - metrics.horizontalAdvance(kEllipsis)) +
                    kEllipsis;
            }
        }
        // A line's length can include the break character that ended it, which must not be drawn.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QChar::LineSeparator)) {
            text.chop(1);
        }
        laid.lines.append(text);
    }
    return laid;
}

QStringList ElidedText::visibleLines(int width) const
{
    return layOut(width).lines;
}

QSize ElidedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, so that a fraction of a pixel does not push the last word onto a new line.
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text)));
    // At least 1, as layOut yields no lines for width 0. A text 900 pixels long gets 600 and the
    // height of its wrapped lines.
    const int width = std::clamp(natural, 1, kHintWidthCap);
    return QSize(width, heightForWidth(width));
}

QSize ElidedText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the text as far as it needs.
    return QSize(0, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

int ElidedText::heightForWidth(int width) const
{
    const Laid laid = layOut(width);
    // Empty text still takes the height of one line, so a label does not collapse when cleared.
    return int(std::ceil(std::max<qsizetype>(1, laid.lines.size()) * laid.lineHeight));
}

void ElidedText::paintEvent(QPaintEvent *)
{
    const Laid laid = layOut(width());
    QPainter p(this);
    p.setPen(color());
    p.setFont(font());
    qreal y = 0;
    for (const QString &line : laid.lines) {
        // The lines are already broken, so the painter is told not to break them again.
        p.drawText(QRectF(0, y, width(), laid.lineHeight),
                   int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += laid.lineHeight;
    }
}

} // namespace nimbrel
