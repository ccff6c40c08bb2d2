/*
 * Turns a description of blocks into widgets for the part of the content near the viewport.
 * computeGeometry() asks the layout function for the blocks at the present width, records one
 * rectangle per header and cell in m_placed and sets the scroll range. updateBuilt() then compares
 * those rectangles with the scroll offset, builds what has come near and deletes what has gone.
 * Scrolling repeats only the second step; a relayout or a resize runs both, in that order, because
 * updateBuilt() works on the layout and rectangles left by computeGeometry().
 */
#include "features/stickers/widgets/sticker_grid_view.h"

#include "core/widgets/animation_controller.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace nimbrel {

StickerGridView::StickerGridView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_scrollAnimation(new AnimationController(Millis(250), this))
{
    setObjectName(QStringLiteral("stickerGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_scrollAnimation->setCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &AnimationController::valueChanged, this, [this] {
        const double t = m_scrollAnimation->curvedValue();
        verticalScrollBar()->setValue(int(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * t)));
    });
}

void StickerGridView::setLayoutFunction(LayoutFunction layout)
{
    // The function runs at once at the current width, so whatever it captures must be ready before
    // this call.
    m_layoutFunction = std::move(layout);
    relayout();
}

void StickerGridView::relayout(Keep keep)
{
    if (keep == Keep::Nothing) {
        qDeleteAll(m_built);
        m_built.clear();
    }
    computeGeometry();
    updateBuilt();
    Q_EMIT laidOut();
}

StickerGridView::Key StickerGridView::keyOf(int block, int index) const
{
    // A block without an id is keyed by its position, so block 2 gives ("2", index). Ids must
    // differ within a layout, since m_built holds one widget per key.
    const QString &id = m_layout.blocks[block].id;
    return {id.isEmpty() ? QString::number(block) : id, index};
}

double StickerGridView::cellWidth(int block) const
{
    return block >= 0 && block < m_cellWidths.size() ? m_cellWidths[block] : 0;
}

int StickerGridView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int StickerGridView::maxScrollOffset() const
{
    return verticalScrollBar()->maximum();
}

void StickerGridView::computeGeometry()
{
    const int width = viewport()->width();
    m_laidOutWidth = width;
    m_layout = m_layoutFunction ? m_layoutFunction(width) : Layout{};
    m_blockOffsets.clear();
    m_cellWidths.clear();
    m_placed.clear();
    double y = m_layout.top;
    for (int b = 0; b < m_layout.blocks.size(); ++b) {
        const Block &block = m_layout.blocks[b];
        m_blockOffsets.append(y);
        if (block.headerHeight > 0) {
            m_placed.append({b, -1, QRectF(0, y, width, block.headerHeight)});
            y += block.headerHeight;
        }
        const int columns = std::max(1, block.columns);
        // Side margins and the gaps between columns come off first: width 480, margins of 10, 5
        // columns and gaps of 6 give (480 - 20 - 24) / 5 = 87.2. The lower limit of 0 covers a
        // viewport narrower than its margins.
        const double cell =
            std::max(0.0, (width - block.left - block.right - (columns - 1) * block.columnGap) / columns);
        m_cellWidths.append(cell);
        const double cellHeight = block.cellHeight < 0 ? cell : block.cellHeight;
        if (block.count > 0) {
            y += block.top;
            // Rounds up: 7 items in 3 columns take (7 + 2) / 3 = 3 rows, and item 5 lands in row
            // 1, column 2.
            const int rows = (block.count + columns - 1) / columns;
            for (int i = 0; i < block.count; ++i) {
                const int row = i / columns;
                const int column = i % columns;
                m_placed.append({b, i,
                                 QRectF(block.left + column * (cell + block.columnGap),
                                        y + row * (cellHeight + block.rowGap), cell, cellHeight)});
            }
            y += rows * cellHeight + (rows - 1) * block.rowGap + block.bottom;
        }
    }
    m_contentHeight = y + m_layout.bottom;
    // Comes after m_placed is complete, since a smaller range can move the bar's value and so
    // reach updateBuilt() through scrollContentsBy(). Rounding the height up keeps a last fraction
    // of a pixel reachable.
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

QWidget *StickerGridView::build(const Placed &placed)
{
    const Block &block = m_layout.blocks[placed.block];
    QWidget *widget = nullptr;
    if (placed.index < 0) {
        widget = block.header ? block.header(viewport()) : nullptr;
    } else if (block.item) {
        widget = block.item(placed.index, viewport());
    }
    if (widget) {
        widget->setParent(viewport());
        widget->show();
    }
    return widget;
}

void StickerGridView::updateBuilt()
{
    const int offset = scrollOffset();
    const double top = offset - kBuildMargin;
    const double bottom = offset + viewport()->height() + kBuildMargin;
    QHash<Key, QWidget *> keep;
    for (const Placed &placed : std::as_const(m_placed)) {
        if (placed.rect.bottom() < top || placed.rect.top() > bottom) {
            continue;
        }
        const Key key = keyOf(placed.block, placed.index);
        // Taking each widget in range out of m_built leaves there just the ones to delete after
        // the loop.
        QWidget *widget = m_built.take(key);
        if (!widget) {
            widget = build(placed);
            if (!widget) {
                continue;
            }
        }
        // Reused widgets are placed again too, because their position is relative to the viewport
        // and changes with the offset.
        widget->setGeometry(QRectF(placed.rect.translated(0, -offset)).toAlignedRect());
        keep.insert(key, widget);
    }
    // What left the range is not kept alive.
    qDeleteAll(m_built);
    m_built = std::move(keep);
}

void StickerGridView::scrollTo(double offset, Millis duration)
{
    const double target = std::clamp(offset, 0.0, double(maxScrollOffset()));
    // A running animation would otherwise overwrite the new position with its next value.
    m_scrollAnimation->stop();
    if (duration.count() <= 0) {
        verticalScrollBar()->setValue(int(std::lround(target)));
        return;
    }
    m_scrollFrom = scrollOffset();
    m_scrollTo = target;
    m_scrollAnimation->setDuration(duration);
    m_scrollAnimation->setValue(0);
    m_scrollAnimation->forward();
}

QWidget *StickerGridView::itemWidget(int block, int index) const
{
    return block >= 0 && block < m_layout.blocks.size() ? m_built.value(keyOf(block, index)) : nullptr;
}

QWidget *StickerGridView::headerWidget(int block) const
{
    return itemWidget(block, -1);
}

int StickerGridView::builtItemCount() const
{
    int count = 0;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        count += it.key().second >= 0 ? 1 : 0;
    }
    return count;
}

void StickerGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != m_laidOutWidth) {
        relayout();
    } else {
        // The width is unchanged, so cells keep their size and the built widgets can stay.
        computeGeometry();
        updateBuilt();
    }
}

void StickerGridView::scrollContentsBy(int, int)
{
    updateBuilt();
    Q_EMIT scrolled(scrollOffset());
}

bool StickerGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        m_scrollAnimation->stop();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace nimbrel
