/*
 * Shows the rows of a list model as real widgets, keeping widgets only for rows near the viewport
 * and recycling the rest through spares grouped by row type. RowHeights holds an estimated or
 * measured height per row, and positions, the scroll range and hit tests derive from it. Model
 * signals, scrolling and resizing adjust the heights, the offset and the bound rows, then end in
 * layoutRows(), which binds and measures until heights settle, places the widgets and syncs the
 * scroll bar. Code that changes heights first captures an anchor and restores it afterwards, so
 * the view keeps its place. Zero-delay timer slices then bind and prepare rows ahead.
 */
#include "core/widgets/lazy_list_view.h"

#include "core/widgets/row_heights.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace nimbrel {
namespace {

constexpr int kDefaultEstimatedHeight = 48;
// Measuring rows moves others; a few rounds settle any realistic mix of estimates.
constexpr int kMaxLayoutPasses = 8;
constexpr int kWheelStepPx = 48;
// The work of one idle slice, ended after the row that passes it: a frame that follows still has
// most of its time.
constexpr qint64 kIdleSliceNs = 2'000'000;

} // namespace

// A single type for every row, so that all rows draw on the same spare widgets. A delegate with
// several widget classes must override this, because a spare is handed out by type alone.
int LazyListDelegate::rowType(const QModelIndex &) const
{
    return 0;
}

void LazyListDelegate::unbindRow(QWidget *) {}

void LazyListDelegate::prepareRow(QWidget *) {}

int LazyListDelegate::estimatedHeight(const QModelIndex &, int) const
{
    return kDefaultEstimatedHeight;
}

LazyListView::LazyListView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_heights(std::make_unique<RowHeights>())
{
    setObjectName(QStringLiteral("lazyList"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(kWheelStepPx);
}

// Defined here, where RowHeights is a complete type, as the unique_ptr member needs. The row
// widgets are children of the viewport and go with it; they are not released through unbindRow()
// at this point.
LazyListView::~LazyListView()
{
    disconnectModel();
}

void LazyListView::setModel(QAbstractItemModel *model)
{
    if (model == m_model) {
        return;
    }
    // The old model is disconnected before the pointer changes, so its later signals can't alter
    // heights that by then describe the new model. A null model is accepted and leaves the list
    // with zero rows.
    disconnectModel();
    m_model = model;
    connectModel();
    resetRows();
}

void LazyListView::setDelegate(std::unique_ptr<LazyListDelegate> delegate)
{
    // The bound rows are released while the old delegate is still in place, because releaseRow()
    // calls its unbindRow(). The spares are then deleted: they were made by the old delegate, and
    // the new one may use the same type numbers for other widgets.
    releaseAll();
    for (auto &spares : m_spare) {
        qDeleteAll(spares);
    }
    m_spare.clear();
    m_delegate = std::move(delegate);
    resetRows();
}

void LazyListView::setOrder(Order order)
{
    if (order == m_order) {
        return;
    }
    m_order = order;
    resetRows();
}

void LazyListView::setCacheExtent(int pixels)
{
    m_cacheExtent = std::max(0, pixels);
    layoutRows();
}

void LazyListView::setPrefetchExtent(int pixels)
{
    // Only idle work is requested. Nothing in sight depends on this extent, and rows that fall
    // outside a smaller one are released by a later layout.
    m_prefetchExtent = std::max(0, pixels);
    scheduleIdleWork();
}

void LazyListView::connectModel()
{
    if (!m_model) {
        return;
    }
    QAbstractItemModel *model = m_model;
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsInserted, this, &LazyListView::onRowsInserted),
        connect(model, &QAbstractItemModel::rowsRemoved, this, &LazyListView::onRowsRemoved),
        connect(model, &QAbstractItemModel::rowsMoved, this, &LazyListView::onRowsMoved),
        connect(model, &QAbstractItemModel::dataChanged, this, &LazyListView::onDataChanged),
        connect(model, &QAbstractItemModel::modelReset, this, [this] { resetRows(KeepPlace::Yes); }),
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { resetRows(KeepPlace::Yes); }),
        connect(model, &QObject::destroyed, this,
                [this] {
                    // When destroyed is emitted only the QObject part of the model is left, so it
                    // must not be asked for rows. With the pointer null, resetRows() counts zero
                    // rows and releases every widget.
                    m_model = nullptr;
                    resetRows();
                }),
    };
}

// Works from the stored connection handles and not from m_model, which may already be null when
// the model has been destroyed.
void LazyListView::disconnectModel()
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections)) {
        disconnect(c);
    }
    m_modelConnections.clear();
}

int LazyListView::rowCount() const
{
    // The count the heights were built for, not the model's own. The model has already changed
    // when its signal arrives, while this count stays at the old value until the handler updates
    // the heights, so an anchor can still be captured from the old geometry.
    return m_heights->count();
}

QModelIndex LazyListView::indexOf(int row) const
{
    return m_model ? m_model->index(row, 0) : QModelIndex();
}

int LazyListView::estimateFor(int row) const
{
    return m_delegate ? std::max(0, m_delegate->estimatedHeight(indexOf(row), viewport()->width()))
                      : kDefaultEstimatedHeight;
}

// Rebuilds everything from the model. The anchor must be captured first, since it reads the old
// heights and offset, and the widgets released before the heights are replaced. Without a model or
// a delegate the count is 0.
void LazyListView::resetRows(KeepPlace keep)
{
    // A model that resets its rows (a refreshed list) keeps the row at the top of the view where it
    // was; a new model, delegate or order starts at row 0's edge.
    const Anchor anchor = keep == KeepPlace::Yes ? captureAnchor() : Anchor{.atStart = true};
    releaseAll();
    const int count = (m_model && m_delegate) ? m_model->rowCount() : 0;
    m_heights->reset(count, kDefaultEstimatedHeight);
    for (int row = 0; row < count; ++row) {
        m_heights->setHeight(row, estimateFor(row), false);
    }
    // Also taken when the list was empty before or has become too short to contain the old anchor
    // row; the view then begins at the edge of row 0. For BottomUp that edge is the largest
    // offset.
    if (anchor.atStart || anchor.row < 0 || anchor.row >= count) {
        m_offset = m_order == Order::BottomUp ? maxScroll() : 0;
        m_wasAtStart = true;
    } else {
        // The anchor row is measured first: placed by its estimate, a row taller than that would hand
        // the view's top edge to the row after it, and the list would jump by the difference.
        if (viewport()->width() == m_measuredWidth) {
            Bound &bound = m_bound[anchor.row];
            bound.type = m_delegate->rowType(indexOf(anchor.row));
            bound.widget = takeWidget(bound.type);
            bound.dirty = true;
            bindAndMeasure(anchor.row, bound);
        }
        m_offset = 0;
        setScrollOffset(contentTop(anchor.row) - anchor.viewportY);
        m_wasAtStart = isAtStart();
    }
    layoutRows();
}

// ---- geometry ----------------------------------------------------------------------------------

qint64 LazyListView::padding() const
{
    // The empty space above the rows when a bottom-up list doesn't fill the view. With a viewport
    // of 200 and rows totalling 150 it is 50; once the rows are as high as the view it is 0.
    return m_order == Order::BottomUp ? std::max<qint64>(0, viewport()->height() - m_heights->total()) : 0;
}

qint64 LazyListView::contentHeight() const
{
    return m_heights->total() + padding();
}

qint64 LazyListView::contentTop(int row) const
{
    if (m_order == Order::TopDown) {
        return m_heights->offsetOf(row);
    }
    // Offsets in m_heights run from row 0 upwards here, so they are mirrored. With heights 40, 60
    // and 50 in a viewport of 200, the padding is 50 and row 0 starts at 50 + 150 - 40 = 160, row
    // 2 at 50 + 150 - 150 = 50.
    return padding() + m_heights->total() - m_heights->offsetOf(row + 1);
}

qint64 LazyListView::scrollOffset() const
{
    return m_offset;
}

qint64 LazyListView::maxScroll() const
{
    return std::max<qint64>(0, contentHeight() - viewport()->height());
}

void LazyListView::setScrollOffset(qint64 offset)
{
    // Keeps the offset within 0 and maxScroll(), both of which depend on the current heights. Call
    // it after the heights have been updated, or the clamp uses the old range.
    m_offset = std::clamp<qint64>(offset, 0, maxScroll());
}

int LazyListView::rowAt(const QPoint &viewportPos) const
{
    if (rowCount() == 0) {
        return -1;
    }
    const qint64 y = m_offset + viewportPos.y();
    // Points in the padding of a bottom-up list, or below the last row of a short top-down one,
    // belong to no row.
    if (y < padding() || y >= contentHeight()) {
        return -1;
    }
    if (m_order == Order::TopDown) {
        return m_heights->rowAt(y);
    }
    // Measures up from the bottom edge. The - 1 makes the lowest pixel map to 0: with a content
    // height of 200, y = 199 gives 0 and y = 170 gives 29, both inside a row 0 that is 40 high.
    return m_heights->rowAt(contentHeight() - y - 1);
}

QRect LazyListView::rowRect(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return QRect(0, int(contentTop(row) - m_offset), viewport()->width(), m_heights->height(row));
}

bool LazyListView::isAtStart() const
{
    // When the content fits in the view, maxScroll() is 0 and both orders count as being at the
    // start.
    return m_order == Order::TopDown ? m_offset <= 0 : m_offset >= maxScroll();
}

LazyListView::Anchor LazyListView::captureAnchor() const
{
    Anchor anchor;
    // As it was after the last layout or scroll: a viewport that has just changed its size may no
    // longer reach the start edge, but the list still belongs there.
    anchor.atStart = m_wasAtStart;
    const int top = rowAt(QPoint(0, 0));
    // A bottom-up list with padding has no row at the top pixel, so the topmost row, the one with
    // the highest number, serves as the anchor. The row stays -1 only for an empty list.
    const int row = top >= 0 ? top : (rowCount() > 0 ? (m_order == Order::TopDown ? 0 : rowCount() - 1) : -1);
    if (row >= 0) {
        anchor.row = row;
        // Negative when the row is partly scrolled off. A row starting at 120 under an offset of
        // 110 gives 10, and under an offset of 130 gives -10.
        anchor.viewportY = contentTop(row) - m_offset;
    }
    return anchor;
}

// Being at the start wins over the row, so a view resting at row 0's edge shows rows inserted
// there. Otherwise the offset is solved from the row's new position: an anchor at viewportY -10
// whose top moved from 120 to 150 gives an offset of 160. Without a usable row the old offset is
// only clamped to the new range.
void LazyListView::restoreAnchor(const Anchor &anchor)
{
    if (anchor.atStart) {
        setScrollOffset(m_order == Order::TopDown ? 0 : maxScroll());
    } else if (anchor.row >= 0 && anchor.row < rowCount()) {
        setScrollOffset(contentTop(anchor.row) - anchor.viewportY);
    } else {
        setScrollOffset(m_offset);
    }
}

qint64 LazyListView::targetOffset(int row, ScrollHint hint) const
{
    // For a row at 1000 with height 50 in a view of 400, top-down PositionAtStart gives 1000,
    // PositionAtEnd 1000 + 50 - 400 = 650 and PositionAtCenter 1000 + 25 - 200 = 825. Bottom-up
    // swaps the first two, since its start edge is the bottom.
    const qint64 top = contentTop(row);
    const qint64 height = m_heights->height(row);
    const qint64 view = viewport()->height();
    const bool topDown = m_order == Order::TopDown;
    qint64 target = m_offset;
    switch (hint) {
    case ScrollHint::PositionAtStart:
        target = topDown ? top : top + height - view;
        break;
    case ScrollHint::PositionAtEnd:
        target = topDown ? top + height - view : top;
        break;
    case ScrollHint::PositionAtCenter:
        target = top + height / 2 - view / 2;
        break;
    case ScrollHint::EnsureVisible:
        // A row higher than the view can't fit, so its top is shown. A row already fully in sight
        // leaves the target at the current offset.
        if (top < m_offset || height > view) {
            target = top;
        } else if (top + height > m_offset + view) {
            target = top + height - view;
        }
        break;
    }
    return std::clamp<qint64>(target, 0, maxScroll());
}

// ---- scrolling ---------------------------------------------------------------------------------

void LazyListView::scrollToRow(int row, ScrollHint hint)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    // Kept as a request, because the target's offset is only an estimate until the rows around it
    // are measured. layoutRows() places the row again on each pass until it stops moving.
    m_pendingScroll = std::make_pair(row, hint);
    layoutRows();
}

void LazyListView::scrollToStart()
{
    setScrollOffset(m_order == Order::TopDown ? 0 : maxScroll());
    layoutRows();
}

void LazyListView::scrollToEnd()
{
    setScrollOffset(m_order == Order::TopDown ? maxScroll() : 0);
    layoutRows();
}

void LazyListView::scrollContentsBy(int, int)
{
    // Ignores the calls that updateScrollBar() sets off itself; they would start another layout
    // from a value that m_offset already holds.
    if (m_settingScrollBar) {
        return;
    }
    const qint64 offset = verticalScrollBar()->value();
    // The direction decides on which side keptRange() adds the prefetch extent. An unchanged value
    // leaves the previous direction in force.
    if (offset != m_offset) {
        m_scrollDirection = offset > m_offset ? 1 : -1;
    }
    m_offset = offset;
    // Must be refreshed before the layout, because captureAnchor() reads this flag and would
    // otherwise pull the view back to an edge it has just left.
    m_wasAtStart = isAtStart();
    layoutRows();
}

void LazyListView::updateScrollBar()
{
    m_settingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(maxScroll()));
    bar->setPageStep(viewport()->height());
    bar->setValue(int(m_offset));
    m_settingScrollBar = false;
}

void LazyListView::resizeEvent(QResizeEvent *event)
{
    const Anchor anchor = captureAnchor();
    QAbstractScrollArea::resizeEvent(event);
    restoreAnchor(anchor);
    layoutRows();
}

bool LazyListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A row's size hint changed: measure the built rows again.
        for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
            // Passing the same height with false marks the row as unmeasured without moving
            // anything. The rows aren't dirty, so buildRange() measures them without binding them
            // again.
            m_heights->setHeight(it.key(), m_heights->height(it.key()), false);
        }
        scheduleLayout();
        return true;
    }
    if (event->type() == QEvent::Resize) {
        // The scroll bar came or went, or the area was laid out: rows may wrap differently.
        scheduleLayout();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QSize LazyListView::viewportSizeHint() const
{
    return QSize(viewport()->width(),
                 int(std::min<qint64>(m_heights->total(), 10 * kDefaultEstimatedHeight)));
}

// ---- model changes -----------------------------------------------------------------------------

void LazyListView::shiftBound(int from, int delta)
{
    // Renumbers the widgets after an insertion or removal, so each stays with the row it shows and
    // needs no new binding. A second hash is filled because changing keys in place could overwrite
    // rows not yet moved.
    QHash<int, Bound> shifted;
    shifted.reserve(m_bound.size());
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        shifted.insert(it.key() >= from ? it.key() + delta : it.key(), it.value());
    }
    m_bound = std::move(shifted);
}

void LazyListView::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_delegate) {
        return;
    }
    // Captured before the heights change, while they still describe the rows on screen.
    Anchor anchor = captureAnchor();
    const int count = last - first + 1;
    m_heights->insert(first, count, kDefaultEstimatedHeight);
    for (int row = first; row <= last; ++row) {
        m_heights->setHeight(row, estimateFor(row), false);
    }
    shiftBound(first, count);
    // Inserting 3 rows at 2 turns anchor row 5 into row 8, while anchor row 1 keeps its number. An
    // equal row also moves, since the new rows take its old index.
    if (anchor.row >= first) {
        anchor.row += count;
    }
    restoreAnchor(anchor);
    layoutRows();
}

void LazyListView::onRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_delegate) {
        return;
    }
    Anchor anchor = captureAnchor();
    const int count = last - first + 1;
    // The widgets are released under their old numbers first; shifting before that would put later
    // rows on the same keys.
    for (int row = first; row <= last; ++row) {
        releaseRow(row);
    }
    m_heights->remove(first, count);
    shiftBound(last + 1, -count);
    if (anchor.row > last) {
        anchor.row -= count;
    } else if (anchor.row >= first) {
        // The anchor row went away: the row that takes its place keeps the spot.
        anchor.row = std::min(first, rowCount() - 1);
    }
    restoreAnchor(anchor);
    layoutRows();
}

void LazyListView::onRowsMoved(const QModelIndex &parent, int start, int end, const QModelIndex &dest,
                               int row)
{
    if (parent.isValid() || dest.isValid() || !m_delegate) {
        return;
    }
    const Anchor anchor = captureAnchor();
    releaseAll();
    const int count = end - start + 1;
    // The model gives the destination as an index from before the move. Moving rows 2 and 3 to
    // before row 6 becomes target 6 - 2 = 4, because the two rows no longer count once they are
    // lifted out; a move upwards needs no correction.
    m_heights->move(start, count, row > start ? row - count : row);
    Anchor kept = anchor;
    kept.row = -1; // rows changed places: keep the offset, not a row
    restoreAnchor(kept);
    layoutRows();
}

void LazyListView::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.parent().isValid() || !m_delegate) {
        return;
    }
    for (int row = topLeft.row(); row <= bottomRight.row() && row < rowCount(); ++row) {
        auto it = m_bound.find(row);
        if (it != m_bound.end()) {
            // A widget is reused only for its own type, so a row that changed type gives its
            // widget back and the next layout takes a fitting one.
            if (m_delegate->rowType(indexOf(row)) != it->type) {
                releaseRow(row);
            } else {
                it->dirty = true;
            }
        }
        // Rows without a widget are marked as unmeasured too, so their old height serves as an
        // estimate until they are built.
        m_heights->setHeight(row, m_heights->height(row), false);
    }
    layoutRows();
}

void LazyListView::invalidateRow(int row)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    if (auto it = m_bound.find(row); it != m_bound.end()) {
        it->dirty = true;
    }
    m_heights->setHeight(row, m_heights->height(row), false);
    scheduleLayout();
}

// ---- layout ------------------------------------------------------------------------------------

void LazyListView::scheduleLayout()
{
    if (m_layoutPending) {
        return;
    }
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout, so that a request made while it runs can queue another
            // one.
            m_layoutPending = false;
            layoutRows();
        },
        Qt::QueuedConnection);
}

// Each pass builds the rows around the offset; when a height changed, the content has moved, so
// the offset is corrected and the range, which may now cover other rows, is built again. A pass
// without changes ends the loop.
void LazyListView::layoutRows()
{
    // Binding or measuring a row can lead back here. The nested call is queued, because it would
    // change m_bound and the heights while the outer one is using them.
    if (m_inLayout) {
        scheduleLayout();
        return;
    }
    m_inLayout = true;

    const int width = viewport()->width();
    // Text may wrap differently at another width, so every earlier measurement counts as outdated.
    // Rows are measured again as they come into the built range.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_heights->forgetMeasurements();
    }

    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        if (m_pendingScroll) {
            const auto [row, hint] = *m_pendingScroll;
            if (row >= rowCount()) {
                m_pendingScroll.reset();
                continue;
            }
            // Measure the target first, so its own height is known when it is placed.
            Bound &bound = m_bound[row];
            if (!bound.widget) {
                bound.type = m_delegate ? m_delegate->rowType(indexOf(row)) : 0;
                bound.widget = takeWidget(bound.type);
                bound.dirty = true;
            }
            bindAndMeasure(row, bound);
            setScrollOffset(targetOffset(row, hint));
            const bool changed = buildAround();
            // Done only when no height changed and the row's target equals the offset; a neighbour
            // measured in this pass may have moved the row.
            if (!changed && targetOffset(row, hint) == m_offset) {
                m_pendingScroll.reset();
                break;
            }
            continue;
        }
        const Anchor anchor = captureAnchor();
        const bool changed = buildAround();
        if (!changed) {
            break;
        }
        restoreAnchor(anchor);
    }
    m_pendingScroll.reset();

    positionRows();
    updateScrollBar();
    m_wasAtStart = isAtStart();
    m_inLayout = false;

    const std::pair<int, int> visible = visibleRows();
    // Emitted after m_inLayout is cleared, so a slot can start a layout directly, and after
    // m_lastVisible is stored, so that such a layout doesn't report the same rows again.
    if (visible != m_lastVisible) {
        m_lastVisible = visible;
        Q_EMIT visibleRowsChanged(visible.first, visible.second);
    }
    scheduleIdleWork();
}

std::pair<qint64, qint64> LazyListView::keptRange() const
{
    // With offset 1000, a view of 400, cache 250 and prefetch 600, scrolling towards larger
    // offsets keeps 750 to 2250 while layouts build only 750 to 1650. Rows bound ahead therefore
    // survive the next layout.
    const qint64 from = m_offset - m_cacheExtent;
    const qint64 to = m_offset + viewport()->height() + m_cacheExtent;
    return {from - (m_scrollDirection < 0 ? m_prefetchExtent : 0),
            to + (m_scrollDirection > 0 ? m_prefetchExtent : 0)};
}

bool LazyListView::buildAround()
{
    const auto [keepFrom, keepTo] = keptRange();
    return buildRange(m_offset - m_cacheExtent, m_offset + viewport()->height() + m_cacheExtent, keepFrom,
                      keepTo);
}

std::pair<int, int> LazyListView::rowsBetween(qint64 from, qint64 to) const
{
    from = std::max<qint64>(from, 0);
    to = std::min(to, contentHeight());
    if (rowCount() == 0 || to <= from) {
        // The values work in both uses: a loop from max(first, 0) to last runs zero times, and
        // every row is greater than last, so it counts as outside.
        return {-1, -2};
    }
    if (m_order == Order::TopDown) {
        return {m_heights->rowAt(from), m_heights->rowAt(to - 1)};
    }
    const qint64 bottom = contentHeight();
    // Bottom-up, the lower edge of the range gives the lower row number. For content 200 with
    // padding 50, the range 0 to 200 asks for heights 0 and 149; cutting off the padding keeps the
    // second inside the 150 of the rows.
    return {m_heights->rowAt(bottom - to), m_heights->rowAt(bottom - std::max(from, padding()) - 1)};
}

void LazyListView::scheduleIdleWork()
{
    // One slice waits at a time, and none is needed while no row is built.
    if (m_idlePending || !m_delegate || m_bound.isEmpty()) {
        return;
    }
    m_idlePending = true;
    QTimer::singleShot(0, this, [this] {
        m_idlePending = false;
        runIdleSlice();
    });
}

void LazyListView::runIdleSlice()
{
    if (m_inLayout || !m_delegate || rowCount() == 0 || viewport()->width() <= 0) {
        return;
    }
    QElapsedTimer spent;
    spent.start();
    const auto [visibleFirst, visibleLast] = visibleRows();
    const auto distance = [first = visibleFirst, last = visibleLast](int row) {
        return row < first ? first - row : row - last;
    };
    bool more = false;

    // Rows of the prefetch extent, the nearest first.
    const auto [keepFrom, keepTo] = keptRange();
    const auto [keepFirst, keepLast] = rowsBetween(keepFrom, keepTo);
    std::vector<int> unbound;
    for (int row = std::max(keepFirst, 0); row <= keepLast; ++row) {
        if (!m_bound.contains(row)) {
            unbound.push_back(row);
        }
    }
    std::sort(unbound.begin(), unbound.end(), [&](int a, int b) { return distance(a) < distance(b); });
    if (!unbound.empty()) {
        const Anchor anchor = captureAnchor();
        // Layout requests that come from binding a row are queued until this slice has finished.
        m_inLayout = true;
        bool measured = false;
        for (int row : unbound) {
            if (spent.nsecsElapsed() >= kIdleSliceNs) {
                more = true;
                break;
            }
            Bound &bound = m_bound[row];
            bound.type = m_delegate->rowType(indexOf(row));
            bound.widget = takeWidget(bound.type);
            bound.dirty = true;
            measured = bindAndMeasure(row, bound) || measured;
        }
        if (measured) {
            // Rows above the view may have turned out higher or lower than estimated, so the
            // offset is corrected to leave the visible rows where they were.
            restoreAnchor(anchor);
        }
        positionRows();
        updateScrollBar();
        m_wasAtStart = isAtStart();
        m_inLayout = false;
    }

    // Built rows out of sight, the nearest first.
    std::vector<int> waiting;
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        // Dirty rows are left out: they will be bound again, which clears prepared and would waste
        // the work.
        if (!it->prepared && !it->dirty && (it.key() < visibleFirst || it.key() > visibleLast)) {
            waiting.push_back(it.key());
        }
    }
    std::sort(waiting.begin(), waiting.end(), [&](int a, int b) { return distance(a) < distance(b); });
    for (int row : waiting) {
        if (spent.nsecsElapsed() >= kIdleSliceNs) {
            more = true;
            break;
        }
        Bound &bound = m_bound[row];
        m_delegate->prepareRow(bound.widget);
        bound.prepared = true;
    }
    if (more) {
        scheduleIdleWork();
    }
}

bool LazyListView::buildRange(qint64 from, qint64 to, qint64 keepFrom, qint64 keepTo)
{
    if (!m_delegate || rowCount() == 0 || viewport()->width() <= 0) {
        releaseAll();
        return false;
    }
    const auto [first, last] = rowsBetween(from, to);
    const auto [keepFirst, keepLast] = rowsBetween(keepFrom, keepTo);

    // Widgets that leave the range are kept until the new rows have taken what they need: a jump
    // of a whole page reuses every widget instead of deleting and making them again.
    const int spareLimit = std::exchange(m_maxSparePerType, std::numeric_limits<int>::max());
    // A copy of the keys, since releaseRow() erases from m_bound during the loop.
    const QList<int> builtRows = m_bound.keys();
    for (int row : builtRows) {
        if ((row < first || row > last) && (row < keepFirst || row > keepLast)) {
            releaseRow(row);
        }
    }

    bool changed = false;
    for (int row = std::max(first, 0); row <= last; ++row) {
        Bound &bound = m_bound[row];
        if (!bound.widget) {
            bound.type = m_delegate->rowType(indexOf(row));
            bound.widget = takeWidget(bound.type);
            bound.dirty = true;
        }
        if (bound.dirty || !m_heights->isMeasured(row)) {
            // The call stands before || so that it runs even when changed is already true.
            changed = bindAndMeasure(row, bound) || changed;
        }
    }
    m_maxSparePerType = spareLimit;
    trimSpares();
    return changed;
}

void LazyListView::trimSpares()
{
    for (std::vector<QWidget *> &spares : m_spare) {
        while (int(spares.size()) > m_maxSparePerType) {
            // Later: the widget may be handling the event that removed its row.
            spares.back()->deleteLater();
            spares.pop_back();
        }
    }
}

// Binds only a dirty row but measures on each call, so a row whose size hint alone changed keeps
// its content. The result tells the caller whether heights moved and positions must be worked out
// again.
bool LazyListView::bindAndMeasure(int row, Bound &bound)
{
    if (bound.dirty) {
        m_delegate->bindRow(bound.widget, indexOf(row));
        bound.dirty = false;
        bound.prepared = false;
    }
    QWidget *w = bound.widget;
    const int width = viewport()->width();
    const int hint = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // A row with a fixed height and no layout has no size hint: its own bounds decide.
    const int height = std::clamp(hint, w->minimumHeight(), std::max(w->minimumHeight(), w->maximumHeight()));
    // A plain widget's size hint is -1; with a fixed height of 40 the clamp gives 40. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    return m_heights->setHeight(row, height, true);
}

void LazyListView::positionRows()
{
    const int width = viewport()->width();
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it) {
        QWidget *w = it->widget;
        const QRect target(0, int(contentTop(it.key()) - m_offset), width, m_heights->height(it.key()));
        // Geometry is set before a hidden widget is shown, so a reused one doesn't appear at its
        // former row's place. Unchanged rectangles are skipped.
        if (w->geometry() != target) {
            w->setGeometry(target);
        }
        if (!w->isVisible()) {
            w->show();
        }
    }
}

QWidget *LazyListView::takeWidget(int type)
{
    auto it = m_spare.find(type);
    if (it != m_spare.end() && !it->empty()) {
        QWidget *w = it->back();
        it->pop_back();
        return w;
    }
    QWidget *w = m_delegate->createRow(type, viewport());
    // Whatever parent createRow() gave it, the widget ends up in the viewport, whose coordinates
    // positionRows() uses and which deletes it in the end.
    w->setParent(viewport());
    return w;
}

void LazyListView::releaseRow(int row)
{
    auto it = m_bound.find(row);
    if (it == m_bound.end()) {
        return;
    }
    // Copied, because erasing the entry would leave a reference dangling.
    const Bound bound = *it;
    m_bound.erase(it);
    if (!bound.widget) {
        return;
    }
    if (m_delegate) {
        m_delegate->unbindRow(bound.widget);
    }
    bound.widget->hide();
    std::vector<QWidget *> &spares = m_spare[bound.type];
    if (int(spares.size()) < m_maxSparePerType) {
        spares.push_back(bound.widget);
    } else {
        // Later: the widget may be handling the event that removed its row.
        bound.widget->deleteLater();
    }
}

void LazyListView::releaseAll()
{
    const QList<int> rows = m_bound.keys();
    for (int row : rows) {
        releaseRow(row);
    }
}

std::pair<int, int> LazyListView::builtRows() const
{
    if (m_bound.isEmpty()) {
        return {-1, -1};
    }
    const QList<int> rows = m_bound.keys();
    // The hash has no order, so the lowest and highest keys must be searched for.
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end());
    return {*lo, *hi};
}

std::pair<int, int> LazyListView::visibleRows() const
{
    if (rowCount() == 0 || viewport()->height() <= 0) {
        return {-1, -1};
    }
    const int a = rowAt(QPoint(0, 0));
    const int b = rowAt(QPoint(0, viewport()->height() - 1));
    if (a < 0 && b < 0) {
        return {-1, -1};
    }
    // A point without a row means the list is shorter than the view, so the outermost row on that
    // side stands in. Bottom-up, the top pixel gives the higher row, hence the swap that keeps the
    // pair ascending.
    if (m_order == Order::TopDown) {
        return {a < 0 ? 0 : a, b < 0 ? rowCount() - 1 : b};
    }
    return {b < 0 ? 0 : b, a < 0 ? rowCount() - 1 : a};
}

int LazyListView::rowWidgetCount() const
{
    int count = int(m_bound.size());
    for (const auto &spares : m_spare) {
        count += int(spares.size());
    }
    return count;
}

QWidget *LazyListView::rowWidget(int row) const
{
    const auto it = m_bound.constFind(row);
    return it == m_bound.cend() ? nullptr : it->widget;
}

} // namespace nimbrel
