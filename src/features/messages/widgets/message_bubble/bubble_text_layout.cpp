#include "features/messages/widgets/message_bubble/bubble_text_layout.h"

#include "shared/utils/link_utils.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace nimbrel {
namespace {

// The part of the painter's device being painted, in its current coordinates; an invalid rectangle
// when it is all of it.
QRectF paintedArea(const QPainter &painter)
{
    if (painter.hasClipping()) {
        return painter.clipBoundingRect();
    }
    // The system clip is in the device's coordinates: a widget painted away from the device's
    // corner has an offset the world transform does not hold, the device transform does.
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->systemClip().isEmpty() || !painter.deviceTransform().isInvertible()) {
        return {};
    }
    return painter.deviceTransform().inverted().mapRect(QRectF(engine->systemClip().boundingRect()));
}

} // namespace

void BubbleTextLayout::setText(const QString &text, const QFont &font, double lineHeight, Links links,
                               const QColor &linkColor, double trailingGap)
{
    // The layout breaks lines only at its own separator; a typed line break is one of the same
    // length, so link ranges stay where they are.
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_links.clear();
    if (links == Links::Marked) {
        QList<QTextLayout::FormatRange> formats;
        int position = 0;
        for (const LinkSpan &span : LinkUtils::splitLinks(text)) {
            if (span.isLink) {
                QTextLayout::FormatRange range;
                range.start = position;
                range.length = int(span.text.size());
                range.format.setForeground(linkColor);
                range.format.setFontUnderline(true);
                formats.append(range);
                m_links.append({position, int(span.text.size()), span.text});
            }
            position += int(span.text.size());
        }
        m_layout->setFormats(formats);
    }
    m_lineHeight = lineHeight;
    m_trailingGap = trailingGap;
    m_laidOutWidth = -1;
    m_size = {};
}

QSizeF BubbleTextLayout::layout(double maxWidth)
{
    if (!m_layout) {
        return {};
    }
    if (maxWidth == m_laidOutWidth) {
        return m_size;
    }
    m_laidOutWidth = maxWidth;
    m_layout->beginLayout();
    double width = 0;
    double lastWidth = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(maxWidth);
        line.setPosition(QPointF(0, lines * m_lineHeight + (m_lineHeight - line.height()) / 2));
        lastWidth = line.naturalTextWidth();
        width = std::max(width, lastWidth);
        ++lines;
    }
    m_layout->endLayout();
    double height = std::max(1, lines) * m_lineHeight;
    if (lastWidth + m_trailingGap <= maxWidth) {
        width = std::max(width, lastWidth + m_trailingGap);
    } else {
        width = std::max(width, std::min(maxWidth, m_trailingGap));
        height += kGapRowHeight;
    }
    m_size = QSizeF(std::ceil(width), std::ceil(height));
    return m_size;
}

int BubbleTextLayout::lineCount() const
{
    return m_layout ? m_layout->lineCount() : 0;
}

void BubbleTextLayout::paint(QPainter &painter, QPointF topLeft, const QColor &color) const
{
    if (!m_layout) {
        return;
    }
    painter.save();
    painter.setPen(color);
    // Only the lines in the part being painted: a text of thousands of lines costs a frame what
    // it shows.
    m_layout->draw(&painter, topLeft, {}, paintedArea(painter));
    painter.restore();
}

QString BubbleTextLayout::linkAt(QPointF point) const
{
    if (!m_layout || m_links.isEmpty()) {
        return {};
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const QRectF box = line.naturalTextRect();
        if (point.y() < box.top() || point.y() >= box.bottom() || point.x() < box.left() ||
            point.x() > box.right()) {
            continue;
        }
        const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const LinkRange &link : m_links) {
            if (cursor >= link.start && cursor < link.start + link.length) {
                return link.url;
            }
        }
        return {};
    }
    return {};
}

} // namespace nimbrel
