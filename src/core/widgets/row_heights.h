#pragma once

#include <QtGlobal>

#include <vector>

namespace nimbrel {

// The heights of a list's rows with their running sums, so the offset of a row and the row at an
// offset are found in O(log n) among any number of rows. A row's height is an estimate until the
// list has measured its widget.
class RowHeights {
public:
    void reset(int count, int estimate);
    int count() const { return int(m_heights.size()); }

    int height(int row) const { return m_heights[std::size_t(row)]; }
    bool isMeasured(int row) const { return m_measured[std::size_t(row)]; }
    // Returns whether the height changed.
    bool setHeight(int row, int height, bool measured = true);
    // Every row counts as an estimate again (their heights stay as the best guess).
    void forgetMeasurements();

    // The sum of the heights of the rows before `row` (row == count() gives total()).
    qint64 offsetOf(int row) const;
    qint64 total() const { return m_total; }
    // The row that covers `offset`, clamped to the first and last row; -1 when there are none.
    int rowAt(qint64 offset) const;

    void insert(int row, int count, int estimate);
    void remove(int row, int count);
    // Moves `count` rows starting at `from` so that they start at `to` in the result.
    void move(int from, int count, int to);

private:
    void rebuild();
    void add(int row, qint64 delta);

    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<qint64> m_tree; // Fenwick tree over m_heights, 1-based
    qint64 m_total = 0;
};

} // namespace nimbrel
