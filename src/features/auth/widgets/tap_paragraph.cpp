/*
 * Lays out coloured pieces of text in one QTextDocument and turns mouse positions back into piece
 * ids. setPieces() stores the input and rebuild() fills the document, writing each id as an anchor
 * that pieceAt() later looks up for clicks and for the cursor. Painting, pieceAt() and pointOf()
 * all centre the document vertically with the same formula, so a change to one has to be made in
 * all three. The document is mutable because const size and position queries also set its width.
 */
#include "features/auth/widgets/tap_paragraph.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace nimbrel {
namespace {

constexpr int kPercent = 100;

} // namespace

TapParagraph::TapParagraph(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
    // With no margin, document and widget coordinates differ only by the vertical centring.
    m_document.setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TapParagraph::setPieces(const QList<Piece> &pieces, double pixelSize, double lineHeight,
                             Qt::Alignment alignment)
{
    m_pieces = pieces;
    m_pixelSize = pixelSize;
    m_lineHeight = lineHeight;
    m_alignment = alignment;
    rebuild();
}

QString TapParagraph::plainText() const
{
    QString out;
    for (const Piece &piece : m_pieces) {
        out += piece.text;
    }
    return out;
}

void TapParagraph::rebuild()
{
    QFont font = this->font();
    // Font sizes are whole pixels here, so 12.5 becomes 13.
    font.setPixelSize(int(std::lround(m_pixelSize)));
    m_document.setDefaultFont(font);
    m_document.clear();
    QTextCursor cursor(&m_document);
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    // Qt takes a proportional height in percent: 1.4 becomes 140.
    block.setLineHeight(m_lineHeight * kPercent, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    // Anchors mark every piece with an id, so a click finds its piece by the text under it.
    for (const Piece &piece : m_pieces) {
        QTextCharFormat format;
        format.setForeground(piece.color);
        if (!piece.id.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(piece.id);
        }
        cursor.insertText(piece.text, format);
    }
    // A widget without width is laid out at its natural width instead.
    layoutTo(width() > 0 ? width() : sizeHint().width());
    updateGeometry();
    update();
}

void TapParagraph::layoutTo(int width) const
{
    // Setting the width lays the text out again, so an unchanged width is skipped.
    if (!qFuzzyCompare(m_document.textWidth(), double(width))) {
        m_document.setTextWidth(width);
    }
}

QSize TapParagraph::sizeHint() const
{
    // A separate document without a width limit gives the unwrapped width. It is rounded up with
    // one pixel to spare, so 200.3 gives 202 and rounding does not wrap the last word.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(m_document.defaultFont());
    probe.setPlainText(plainText());
    const int ideal = int(std::ceil(probe.idealWidth())) + 1;
    return QSize(ideal, heightForWidth(ideal));
}

QSize TapParagraph::minimumSizeHint() const
{
    // The zero width lets a layout squeeze the paragraph, which then wraps.
    return QSize(0, heightForWidth(sizeHint().width()));
}

int TapParagraph::heightForWidth(int width) const
{
    // Measures with the shared document and puts its width back, so a layout query does not
    // disturb what is painted.
    const qreal previous = m_document.textWidth();
    m_document.setTextWidth(width);
    const int height = int(std::ceil(m_document.size().height()));
    m_document.setTextWidth(previous);
    return height;
}

void TapParagraph::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTo(width());
}

void TapParagraph::paintEvent(QPaintEvent *)
{
    layoutTo(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A 30 px text in a 40 px widget starts at 5; a text taller than the widget starts at 0, so
    // its first line stays visible.
    const double top = std::max(0.0, (height() - m_document.size().height()) / 2);
    painter.translate(0, top);
    m_document.drawContents(&painter);
}

QString TapParagraph::pieceAt(const QPointF &point) const
{
    layoutTo(width());
    const double top = std::max(0.0, (height() - m_document.size().height()) / 2);
    return m_document.documentLayout()->anchorAt(point - QPointF(0, top));
}

QPoint TapParagraph::pointOf(const QString &id) const
{
    layoutTo(width());
    // Pieces were inserted in order, so the summed lengths give the document position. With
    // duplicate ids the first piece wins.
    int position = 0;
    for (const Piece &piece : m_pieces) {
        if (piece.id == id) {
            // The middle of a non-blank character of the piece.
            int offset = 0;
            while (offset < piece.text.size() - 1 && piece.text.at(offset).isSpace()) {
                ++offset;
            }
            const QTextBlock block = m_document.findBlock(position + offset);
            const QTextLayout *layout = block.layout();
            // The text layout counts from the start of its block, not of the document.
            const int inBlock = position + offset - block.position();
            const QTextLine line = layout->lineForTextPosition(inBlock);
            if (!line.isValid()) {
                return {};
            }
            const double x = (line.cursorToX(inBlock) + line.cursorToX(inBlock + 1)) / 2;
            const QPointF origin = m_document.documentLayout()->blockBoundingRect(block).topLeft();
            const double top = std::max(0.0, (height() - m_document.size().height()) / 2);
            return (origin + QPointF(x, line.y() + line.height() / 2 + top)).toPoint();
        }
        position += int(piece.text.size());
    }
    return {};
}

void TapParagraph::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Remembered so that only a release following a left press here counts as a click.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TapParagraph::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // Dragging out of the widget before letting go cancels the click.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT pieceClicked(pieceAt(event->position()));
    }
}

void TapParagraph::mouseMoveEvent(QMouseEvent *event)
{
    const QString id = pieceAt(event->position());
    bool overLink = false;
    for (const Piece &piece : m_pieces) {
        if (!id.isEmpty() && piece.id == id && piece.kind == Link) {
            overLink = true;
        }
    }
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

} // namespace nimbrel
