/*
 * Checks a list view that builds widgets only for the rows in and around its viewport, in both
 * top-down and bottom-up order. A model hands out ids and heights, a delegate turns them into
 * small recording widgets, and a fixture joins both to a shown list. The tests then scroll the
 * list or change the model and compare the widgets with the model and with the rectangles the list
 * reports. Heights are estimated wrongly on purpose, so a position is right only if the list has
 * measured the rows. Most checks follow an action without running events, which requires the list
 * to update its layout synchronously.
 */
#include "support/test_main.h"

#include <core/widgets/lazy_list_view.h>

#include <QAbstractListModel>
#include <QScrollBar>

using nimbrel::LazyListDelegate;
using nimbrel::LazyListView;
using Order = LazyListView::Order;
using Hint = LazyListView::ScrollHint;

// Lets the enums travel as test data columns through addColumn() and QFETCH. The macro specialises
// a template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(LazyListView::Order)
Q_DECLARE_METATYPE(LazyListView::ScrollHint)

namespace {

// With these numbers kMaxRowWidgets comes to 20 + 25 + 2 + 8 = 55.
constexpr int kViewportHeight = 400;
constexpr int kViewportWidth = 300;
// Far above the limit of 55 widgets, so a list that made a widget per row would fail at once.
constexpr int kRows = 10'000;
// Visible rows (at least 20 px each) plus the margin of 250 px on both sides, plus spares.
constexpr int kMaxRowWidgets = kViewportHeight / 20 + 2 * 250 / 20 + 2 + 2 * 4;

// Rows of varied heights; odd rows are another kind of row.
class RowsModel : public QAbstractListModel {
public:
    // Ids count up from 0, so at first a row's id equals its row number. Inserting or removing
    // rows breaks that match, which is how the tests notice a widget showing the wrong row.
    explicit RowsModel(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_ids.append(m_next++);
        }
    }

    // Gives 20 to 99 px: id 0 has 20, id 1 has 57, id 2 has 94 and id 3, where 111 % 80 is 31, has
    // 51. The minimum of 20 is what kMaxRowWidgets counts on, and the maximum keeps a row smaller
    // than the viewport.
    static int heightOf(int id) { return 20 + (id * 37) % 80; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_ids.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole) {
            return m_ids.at(index.row());
        }
        // A height set through setHeight() wins over the one worked out from the id.
        if (role == Qt::UserRole) {
            return m_heightOverride.value(m_ids.at(index.row()), heightOf(m_ids.at(index.row())));
        }
        return {};
    }

    // The new row gets an unused id, for example 500 in a model made with 500 rows. The list of
    // ids may change only between the begin and end calls, because attached views update from the
    // signals these send.
    void insertAt(int row)
    {
        beginInsertRows({}, row, row);
        m_ids.insert(row, m_next++);
        endInsertRows();
    }
    void removeAt(int row, int count)
    {
        // The last row is inclusive: removing 5 rows from row 0 announces rows 0 to 4.
        beginRemoveRows({}, row, row + count - 1);
        m_ids.remove(row, count);
        endRemoveRows();
    }
    void setHeight(int row, int height)
    {
        // Stored by id and not by row number, so the height stays with its row when others are
        // inserted or removed before it.
        m_heightOverride.insert(m_ids.at(row), height);
        Q_EMIT dataChanged(index(row), index(row));
    }
    int idAt(int row) const { return m_ids.at(row); }

private:
    QList<int> m_ids;
    QHash<int, int> m_heightOverride;
    int m_next = 0;
};

// Stands in for a real row: it records what was bound to it and asks for the wanted height through
// sizeHint(). The type is set once at creation, while id and wanted change with each binding.
class Row : public QWidget {
public:
    Row(int type, QWidget *parent)
        : QWidget(parent)
        , type(type)
    {
    }
    QSize sizeHint() const override { return QSize(100, wanted); }

    int type;
    // Stays -1 until the first bindRow(), so an unbound widget cannot match a model id.
    int id = -1;
    int wanted = 0;
};

class Rows : public LazyListDelegate {
public:
    // The type follows the id's parity, so a row keeps its type when its row number shifts. A
    // widget reused for the wrong type shows up in verifyBuiltRows().
    int rowType(const QModelIndex &index) const override { return index.data().toInt() % 2; }
    QWidget *createRow(int type, QWidget *parent) override
    {
        ++created;
        return new Row(type, parent);
    }
    void bindRow(QWidget *w, const QModelIndex &index) override
    {
        // The cast holds because createRow() makes nothing but Row widgets.
        auto *row = static_cast<Row *>(w);
        row->id = index.data().toInt();
        row->wanted = index.data(Qt::UserRole).toInt();
    }
    // Deliberately wrong, so positions only come out right when rows are measured.
    int estimatedHeight(const QModelIndex &, int) const override { return 50; }
    // Appends without removing duplicates, so counting an id tells how often its row was prepared.
    void prepareRow(QWidget *w) override { prepared.append(static_cast<Row *>(w)->id); }

    int created = 0;
    QList<int> prepared; // ids handed to prepareRow
};

struct LazyListFixture {
    explicit LazyListFixture(int count, Order order)
        : model(count)
    {
        auto delegate = std::make_unique<Rows>();
        // The raw pointer is taken before ownership moves into the list. It gives access to the
        // counters and is valid only while the list keeps this delegate.
        rows = delegate.get();
        list.setDelegate(std::move(delegate));
        list.setOrder(order);
        list.setModel(&model);
        // The size is set before the list is shown, and events are run afterwards, so the first
        // rows are built for the final viewport when a test starts.
        list.resize(kViewportWidth, kViewportHeight);
        list.show();
        QCoreApplication::processEvents();
    }

    Row *rowWidget(int row) const { return static_cast<Row *>(list.rowWidget(row)); }

    // Every built row shows its own data, with its measured height, and the rows touch each other.
    void verifyBuiltRows() const
    {
        const auto [first, last] = list.builtRows();
        // An empty list reports (-1, -1) and fails here, so this check is only for lists with
        // rows. A failure returns from this helper alone, and the calling test goes on.
        QVERIFY(first >= 0);
        for (int r = first; r <= last; ++r) {
            Row *w = rowWidget(r);
            QVERIFY2(w, qPrintable(QStringLiteral("row %1 has no widget").arg(r)));
            QCOMPARE(w->id, model.idAt(r));
            QCOMPARE(w->type, model.idAt(r) % 2);
            QCOMPARE(w->geometry(), list.rowRect(r));
            // The expected height comes from the model. A list that kept the delegate's estimate
            // of 50 px would fail for nearly any id.
            QCOMPARE(w->height(), model.data(model.index(r), Qt::UserRole).toInt());
            // QRect::bottom() is the last pixel inside, hence the + 1: a row at 0 with 20 px ends
            // at 19 and its neighbour starts at 20. Bottom-up, higher row numbers lie further up,
            // so the comparison is mirrored.
            if (r > first) {
                const QRect previous = list.rowRect(r - 1);
                if (list.order() == Order::TopDown) {
                    QCOMPARE(w->geometry().top(), previous.bottom() + 1);
                } else {
                    QCOMPARE(w->geometry().bottom() + 1, previous.top());
                }
            }
        }
    }

    // Declared before the list, so the list is destroyed first and does not outlive its model.
    RowsModel model;
    LazyListView list;
    Rows *rows = nullptr;
};

} // namespace

class TestLazyList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsWidgetCountBoundedWhileScrolling_data();
    void keepsWidgetCountBoundedWhileScrolling();
    void scrollsToRow_data();
    void scrollsToRow();
    void bottomUpRowsSitAtTheBottom();
    void newestRowStaysInSightOnlyAtTheStart_data();
    void newestRowStaysInSightOnlyAtTheStart();
    void removedRowsGiveTheirWidgetsBack();
    void changedRowIsMeasuredAgain();
    void buildsAheadOfTheScrollWhileIdle_data();
    void buildsAheadOfTheScrollWhileIdle();
};

void TestLazyList::keepsWidgetCountBoundedWhileScrolling_data()
{
    QTest::addColumn<Order>("order");
    QTest::newRow("top down") << Order::TopDown;
    QTest::newRow("bottom up") << Order::BottomUp;
}

void TestLazyList::keepsWidgetCountBoundedWhileScrolling()
{
    QFETCH(Order, order);
    LazyListFixture f(kRows, order);
    QVERIFY(f.list.rowWidgetCount() <= kMaxRowWidgets);
    f.verifyBuiltRows();

    QScrollBar *bar = f.list.verticalScrollBar();
    int peak = 0;
    int steps = 0;
    // Through the whole list, a page at a time, as far as the (growing) range goes.
    for (int value = 0; value <= bar->maximum(); value += kViewportHeight - 10, ++steps) {
        // The loop reads the maximum afresh at each step, since it moves as measured heights
        // replace estimates: 10,000 rows are 500,000 px by estimate but 595,000 px when measured.
        // The step of 390 px leaves 10 px of overlap between pages.
        bar->setValue(value);
        peak = std::max(peak, f.list.rowWidgetCount());
        if (steps % 97 == 0) {
            f.verifyBuiltRows();
        }
    }
    // The loop can stop short of the end. With a maximum of 1000 it would visit 0, 390 and 780
    // only.
    bar->setValue(bar->maximum());
    f.verifyBuiltRows();
    QVERIFY2(peak <= kMaxRowWidgets, qPrintable(QStringLiteral("peak %1 widgets").arg(peak)));
    // Widgets are reused, not made per row.
    QVERIFY2(f.rows->created < 3 * kMaxRowWidgets,
             qPrintable(QStringLiteral("%1 created").arg(f.rows->created)));
    // At the bar's maximum a top-down list shows its last row, while a bottom-up list shows row 0.
    // The scroll value therefore grows towards the bottom of the screen in both orders.
    const auto [first, last] = f.list.visibleRows();
    QCOMPARE(order == Order::TopDown ? last : first, order == Order::TopDown ? kRows - 1 : 0);
}

void TestLazyList::scrollsToRow_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<int>("row");
    QTest::addColumn<Hint>("hint");

    for (const Order order : {Order::TopDown, Order::BottomUp}) {
        const char *name = order == Order::TopDown ? "top down" : "bottom up";
        // Two rows at each end cover the cases where the list's limits decide the position. Row
        // 4321 is far from both, so it is reached across thousands of rows that were not measured.
        for (const int row : {0, 1, 4321, kRows - 2, kRows - 1}) {
            QTest::addRow("%s, row %d at start", name, row) << order << row << Hint::PositionAtStart;
            QTest::addRow("%s, row %d at centre", name, row) << order << row << Hint::PositionAtCenter;
            QTest::addRow("%s, row %d at end", name, row) << order << row << Hint::PositionAtEnd;
            QTest::addRow("%s, row %d visible", name, row) << order << row << Hint::EnsureVisible;
        }
    }
}

void TestLazyList::scrollsToRow()
{
    QFETCH(Order, order);
    QFETCH(int, row);
    QFETCH(Hint, hint);
    LazyListFixture f(kRows, order);

    // No events run between this call and the checks, so the row has to be built and placed when
    // scrollToRow() returns.
    f.list.scrollToRow(row, hint);

    Row *w = f.rowWidget(row);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->id, f.model.idAt(row));
    const QRect rect = f.list.rowRect(row);
    QCOMPARE(w->geometry(), rect);
    const QRect view = f.list.viewport()->rect();
    QVERIFY2(view.contains(rect),
             qPrintable(QStringLiteral("row at %1..%2").arg(rect.top()).arg(rect.bottom())));

    // Where a row can be placed exactly (not pinned by the list's ends), it is.
    const bool nearStart = row < 2;
    // With 10,000 rows these are rows 9998 and 9999, as rows 0 and 1 are the ones near the start.
    const bool nearEnd = row > kRows - 3;
    const bool topDown = order == Order::TopDown;
    // The start is the top edge top-down and the bottom edge bottom-up. Comparing the two booleans
    // covers the four cases: PositionAtEnd in a bottom-up list gives false == false, so the top
    // edge.
    const bool atTopEdge = (hint == Hint::PositionAtStart) == topDown;
    if (hint == Hint::PositionAtStart || hint == Hint::PositionAtEnd) {
        // A row reaches the top edge only if enough rows lie below it to fill the viewport, and
        // the bottom edge only if enough lie above. Top-down, row 9999 has nothing below it and
        // cannot reach the top; bottom-up, the same is true of row 0.
        const bool pinned = atTopEdge ? (topDown ? nearEnd : nearStart) : (topDown ? nearStart : nearEnd);
        if (!pinned) {
            if (atTopEdge) {
                QCOMPARE(rect.top(), 0);
            } else {
                QCOMPARE(rect.bottom(), view.bottom());
            }
        }
    } else if (hint == Hint::PositionAtCenter && !nearStart && !nearEnd) {
        // One pixel of slack, as the centre of a rectangle is rounded to whole pixels.
        QVERIFY(qAbs(rect.center().y() - view.center().y()) <= 1);
    }
    f.verifyBuiltRows();
}

// Three rows of 20, 57 and 94 px fill 171 px of a 400 px viewport. The free space has to stay
// above them, with row 0 ending on the last pixel line.
void TestLazyList::bottomUpRowsSitAtTheBottom()
{
    LazyListFixture f(3, Order::BottomUp);
    const QRect view = f.list.viewport()->rect();
    QCOMPARE(f.list.rowRect(0).bottom(), view.bottom());
    QCOMPARE(f.list.rowRect(1).bottom() + 1, f.list.rowRect(0).top());
    QCOMPARE(f.list.rowRect(2).bottom() + 1, f.list.rowRect(1).top());
    QCOMPARE(f.list.visibleRows(), std::make_pair(0, 2));
    f.verifyBuiltRows();
}

void TestLazyList::newestRowStaysInSightOnlyAtTheStart_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("bottom up, at the newest") << Order::BottomUp << true;
    QTest::newRow("bottom up, reading older rows") << Order::BottomUp << false;
    QTest::newRow("top down, at the top") << Order::TopDown << true;
    QTest::newRow("top down, scrolled down") << Order::TopDown << false;
}

void TestLazyList::newestRowStaysInSightOnlyAtTheStart()
{
    QFETCH(Order, order);
    QFETCH(bool, atStart);
    LazyListFixture f(500, order);
    if (!atStart) {
        f.list.scrollToRow(200, Hint::PositionAtCenter);
    }
    QCOMPARE(f.list.isAtStart(), atStart);
    // Inserting at 0 moves the watched row one further down the numbering, so it is looked up as
    // watchedRow + 1 afterwards, while its id stays the same.
    const int watchedRow = atStart ? 0 : 200;
    const QRect before = f.list.rowRect(watchedRow);
    const int watchedId = f.model.idAt(watchedRow);

    f.model.insertAt(0);

    QCOMPARE(f.list.rowCount(), 501);
    QCOMPARE(f.model.idAt(watchedRow + 1), watchedId);
    if (atStart) {
        // The new row takes the start edge, in sight.
        QVERIFY(f.list.isAtStart());
        QVERIFY(f.list.viewport()->rect().contains(f.list.rowRect(0)));
        QVERIFY(f.rowWidget(0));
    } else {
        // What the user reads does not move.
        QCOMPARE(f.list.rowRect(watchedRow + 1), before);
    }
    f.verifyBuiltRows();
}

void TestLazyList::removedRowsGiveTheirWidgetsBack()
{
    LazyListFixture f(1000, Order::TopDown);
    // Row 5 becomes row 0 once the five rows before it are gone, so this id is expected at the
    // start.
    const int secondId = f.model.idAt(5);
    f.model.removeAt(0, 5);

    QCOMPARE(f.list.rowCount(), 995);
    QCOMPARE(f.rowWidget(0)->id, secondId);
    QCOMPARE(f.list.rowRect(0).top(), 0);
    QVERIFY(f.list.rowWidgetCount() <= kMaxRowWidgets);
    f.verifyBuiltRows();

    f.model.removeAt(0, 995);
    QCOMPARE(f.list.rowCount(), 0);
    // An empty list answers -1 for both ends, from builtRows() as well as visibleRows().
    QCOMPARE(f.list.builtRows(), std::make_pair(-1, -1));
    QCOMPARE(f.list.visibleRows(), std::make_pair(-1, -1));
}

void TestLazyList::changedRowIsMeasuredAgain()
{
    LazyListFixture f(100, Order::TopDown);
    const int below = f.list.rowRect(3).top();
    const int oldHeight = f.list.rowRect(2).height();

    f.model.setHeight(2, oldHeight + 30);

    // Row 2 starts at 94 px and grows to 124, so the top of row 3 moves from 171 to 201.
    QCOMPARE(f.list.rowRect(2).height(), oldHeight + 30);
    QCOMPARE(f.list.rowRect(3).top(), below + 30);
    QCOMPARE(f.rowWidget(3)->geometry(), f.list.rowRect(3));

    // A row that grows by itself (a picture that finished loading) is measured at the next layout.
    Row *w = f.rowWidget(4);
    w->wanted += 10;
    w->updateGeometry();
    // updateGeometry() only posts a layout request, so the new height needs the event loop and a
    // retrying check. The model still holds the old height, which is why verifyBuiltRows() would
    // not fit here.
    QTRY_COMPARE(f.list.rowRect(4).height(), w->wanted);
    QCOMPARE(f.rowWidget(5)->geometry().top(), f.list.rowRect(4).bottom() + 1);
}

void TestLazyList::buildsAheadOfTheScrollWhileIdle_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<int>("direction"); // of the scroll bar's value
    QTest::newRow("top down, down the list") << Order::TopDown << 1;
    QTest::newRow("top down, back up") << Order::TopDown << -1;
    QTest::newRow("bottom up, towards older rows") << Order::BottomUp << -1;
    QTest::newRow("bottom up, back to the newest") << Order::BottomUp << 1;
}

// Rows beyond the cache extent are bound in idle slices on the side the list is scrolling to, and
// rows built out of sight are handed to prepareRow(); the visible ones never are, and the rows
// bound ahead are given back when the scroll turns.
void TestLazyList::buildsAheadOfTheScrollWhileIdle()
{
    QFETCH(Order, order);
    QFETCH(int, direction);
    constexpr int kPrefetch = 600;
    LazyListFixture f(kRows, order);
    f.list.setPrefetchExtent(kPrefetch);
    QScrollBar *bar = f.list.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The small second step sets the scroll direction; the jump to the middle leaves unbuilt rows
    // on both sides.
    bar->setValue(bar->value() + direction * 120);
    // Read before any events run, so it holds only what scrolling itself built. Whatever is added
    // later was built while idle.
    const auto beforeIdle = f.list.builtRows();
    f.rows->prepared.clear();

    // Idle work comes in slices, so one pass through the events need not finish it.
    const auto settle = [&] {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
        }
    };
    settle();
    f.verifyBuiltRows();
    const auto [first, last] = f.list.builtRows();
    const auto [visibleFirst, visibleLast] = f.list.visibleRows();
    // Which way the rows run on screen: towards larger values rows come after the last one shown
    // top-down, and before the first one shown bottom-up.
    const bool aheadAfter = (order == Order::TopDown) == (direction > 0);
    const QRect view = f.list.viewport()->rect();
    if (aheadAfter) {
        QVERIFY2(last > beforeIdle.second, "nothing was bound ahead");
        QCOMPARE(first, beforeIdle.first);
    } else {
        QVERIFY2(first < beforeIdle.first, "nothing was bound ahead");
        QCOMPARE(last, beforeIdle.second);
    }
    // As far ahead as the cache and prefetch extents reach, no further.
    const QRect farthest = f.list.rowRect(aheadAfter ? last : first);
    // Measures from the viewport's edge to the near edge of the farthest row. The condition is
    // true when the rows ahead lie below the view, which is when direction is positive.
    const int reach = aheadAfter == (order == Order::TopDown) ? farthest.top() - view.bottom()
                                                              : view.top() - farthest.bottom();
    QVERIFY2(reach <= f.list.cacheExtent() + kPrefetch, qPrintable(QString::number(reach)));
    QVERIFY2(reach > f.list.cacheExtent(), qPrintable(QString::number(reach)));

    // Every built row out of sight was prepared once; none in sight.
    for (int row = first; row <= last; ++row) {
        const int id = f.model.idAt(row);
        const bool inSight = row >= visibleFirst && row <= visibleLast;
        QCOMPARE(f.rows->prepared.count(id), inSight ? 0 : 1);
    }

    // The scroll turns: what was bound ahead on the other side goes.
    bar->setValue(bar->value() - direction * 120);
    // Read without running events, so rows on the abandoned side have to be given back during the
    // scroll itself.
    const auto turned = f.list.builtRows();
    if (aheadAfter) {
        QVERIFY(turned.second < last);
    } else {
        QVERIFY(turned.first > first);
    }
    settle();
    f.verifyBuiltRows();
    // The prefetch of 600 px adds at most 30 rows of 20 px, which makes the limit 85.
    QVERIFY(f.list.rowWidgetCount() <= kMaxRowWidgets + kPrefetch / 20);
}

NIMBREL_TEST_MAIN(TestLazyList)
#include "tst_lazy_list.moc"
