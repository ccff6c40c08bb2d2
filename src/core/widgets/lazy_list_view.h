#pragma once

// A list of rows that are real widgets, for any number of rows: only the rows in sight plus a margin
// have a widget; a row that leaves that range hands its widget back to be bound to another row.
// Rows may have any height (measured when bound, estimated before) and the list may run bottom-up,
// the first row at the bottom, as a conversation does with its newest message.
//
//   class MessageRows : public LazyListDelegate {
//       QWidget *createRow(int type, QWidget *parent) override { return new MessageRow(parent); }
//       void bindRow(QWidget *row, const QModelIndex &index) override
//       {
//           static_cast<MessageRow *>(row)->show(index.data(MessageRole).value<MessageItem>());
//       }
//   };
//
//   auto *list = new LazyListView;
//   list->setDelegate(std::make_unique<MessageRows>());
//   list->setOrder(LazyListView::Order::BottomUp);
//   list->setModel(messages);                      // any list model; column 0 is read
//   list->scrollToRow(firstUnread, LazyListView::ScrollHint::PositionAtCenter);
//
// The list keeps its place when rows are measured, inserted or removed: the row at the top of the
// view stays where it is, unless the view sits at its start (the first row's edge), where it stays.
// A row whose size hint changes (a picture that finished loading) calls updateGeometry() and the
// list measures it again.
//
// While the event loop is idle the list works ahead in short slices: it binds the rows of the
// prefetch extent beyond the cache extent in the direction of the last scroll, and hands the built
// rows out of sight to the delegate's prepareRow() (which may draw them into a cache), so that a
// frame scrolling them into view mostly moves and copies what is ready.

#include <QAbstractScrollArea>
#include <QHash>
#include <QModelIndex>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAbstractItemModel;

namespace nimbrel {

class RowHeights;

// Makes and fills the row widgets of a LazyListView.
class LazyListDelegate {
public:
    virtual ~LazyListDelegate() = default;

    // Rows of different kinds get widgets of their own kind; a widget is only reused for its kind.
    virtual int rowType(const QModelIndex &index) const;
    virtual QWidget *createRow(int type, QWidget *parent) = 0;
    // Shows the row of `index` in `row` (a widget of the row's type, new or used before).
    virtual void bindRow(QWidget *row, const QModelIndex &index) = 0;
    // The widget is leaving its row (to be reused or deleted): drop what it holds of the row.
    virtual void unbindRow(QWidget *row);
    // The height assumed for a row until its widget has been measured.
    virtual int estimatedHeight(const QModelIndex &index, int width) const;
    // A bound row out of sight, made ready to be drawn while the list is idle (for example its
    // content drawn into a cache). Called again after the row is bound anew.
    virtual void prepareRow(QWidget *row);
};

class LazyListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Order {
        TopDown,  // row 0 at the top
        BottomUp, // row 0 at the bottom; few rows sit at the bottom edge
    };
    enum class ScrollHint { EnsureVisible, PositionAtStart, PositionAtCenter, PositionAtEnd };
    Q_ENUM(ScrollHint)

    explicit LazyListView(QWidget *parent = nullptr);
    ~LazyListView() override;

    // The list does not own the model.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    void setDelegate(std::unique_ptr<LazyListDelegate> delegate);
    LazyListDelegate *delegate() const { return m_delegate.get(); }

    void setOrder(Order order);
    Order order() const { return m_order; }
    // How far beyond the visible area rows are built, in pixels, on each side.
    void setCacheExtent(int pixels);
    int cacheExtent() const { return m_cacheExtent; }
    // How far beyond the cache extent, in the direction of the last scroll, rows are bound ahead in
    // idle slices, in pixels (0: none).
    void setPrefetchExtent(int pixels);
    int prefetchExtent() const { return m_prefetchExtent; }
    // Spare widgets kept per row type for reuse; the rest are deleted.
    void setMaxSparePerType(int count) { m_maxSparePerType = count; }

    // Brings a row into view: PositionAtStart puts it at the edge where row 0 lies (the top for
    // TopDown, the bottom for BottomUp), PositionAtEnd at the opposite edge.
    void scrollToRow(int row, ScrollHint hint = ScrollHint::EnsureVisible);
    // To the edge of row 0, or of the last row.
    void scrollToStart();
    void scrollToEnd();
    bool isAtStart() const;

    int rowCount() const;
    // The widget showing a row, when it has one.
    QWidget *rowWidget(int row) const;
    // The row under a point of the viewport; -1 when none.
    int rowAt(const QPoint &viewportPos) const;
    // The row's rectangle in viewport coordinates (estimated until the row was measured).
    QRect rowRect(int row) const;
    // Rows with a widget, lowest and highest; (-1, -1) when none.
    std::pair<int, int> builtRows() const;
    // Rows at least partly inside the viewport; (-1, -1) when none.
    std::pair<int, int> visibleRows() const;
    // Row widgets that exist, bound or spare.
    int rowWidgetCount() const;

    // Measures the row again at the next layout (its data changed outside the model's signals).
    void invalidateRow(int row);

Q_SIGNALS:
    void visibleRowsChanged(int first, int last);

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

private:
    struct Bound {
        QWidget *widget = nullptr;
        int type = 0;
        bool dirty = true;     // needs binding and measuring
        bool prepared = false; // handed to prepareRow() since it was bound
    };
    struct Anchor {
        int row = -1;
        qint64 viewportY = 0;
        bool atStart = false;
    };

    void connectModel();
    void disconnectModel();
    enum class KeepPlace { No, Yes };
    void resetRows(KeepPlace keep = KeepPlace::No);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onRowsMoved(const QModelIndex &parent, int start, int end, const QModelIndex &dest, int row);
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QModelIndex indexOf(int row) const;
    int estimateFor(int row) const;
    // Content coordinates: 0 at the top of the content, which is as high as all rows (plus the
    // padding that keeps few bottom-up rows at the bottom).
    qint64 contentTop(int row) const;
    qint64 contentHeight() const;
    qint64 padding() const;
    qint64 scrollOffset() const;
    qint64 maxScroll() const;
    void setScrollOffset(qint64 offset);

    Anchor captureAnchor() const;
    void restoreAnchor(const Anchor &anchor);
    void scheduleLayout();
    void layoutRows();
    // Binds the rows between two content offsets; releases bound rows outside [keepFrom, keepTo].
    bool buildRange(qint64 from, qint64 to, qint64 keepFrom, qint64 keepTo);
    bool buildAround();
    // The rows between two content offsets; (-1, -2) when none.
    std::pair<int, int> rowsBetween(qint64 from, qint64 to) const;
    // The content range kept bound: the cache extent, and the prefetch extent on the scroll's side.
    std::pair<qint64, qint64> keptRange() const;
    void scheduleIdleWork();
    void runIdleSlice();
    bool bindAndMeasure(int row, Bound &bound);
    void positionRows();
    void releaseRow(int row);
    void releaseAll();
    // Deletes the spare widgets beyond the limit per type.
    void trimSpares();
    QWidget *takeWidget(int type);
    void updateScrollBar();
    qint64 targetOffset(int row, ScrollHint hint) const;
    void shiftBound(int from, int delta);

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    std::unique_ptr<LazyListDelegate> m_delegate;
    std::unique_ptr<RowHeights> m_heights;
    Order m_order = Order::TopDown;
    int m_cacheExtent = 250;
    int m_prefetchExtent = 0;
    int m_scrollDirection = 0; // of the last scroll: +1 towards larger offsets, -1 towards smaller
    int m_maxSparePerType = 4;
    int m_measuredWidth = -1;

    QHash<int, Bound> m_bound;
    QHash<int, std::vector<QWidget *>> m_spare;
    qint64 m_offset = 0;
    // Whether the view sat at its start edge after the last layout or scroll.
    bool m_wasAtStart = true;
    bool m_layoutPending = false;
    bool m_inLayout = false;
    bool m_settingScrollBar = false;
    bool m_idlePending = false;
    std::optional<std::pair<int, ScrollHint>> m_pendingScroll;
    std::pair<int, int> m_lastVisible{-1, -1};
};

} // namespace nimbrel
