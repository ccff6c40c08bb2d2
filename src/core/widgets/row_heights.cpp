/*
 * Keeps row heights in a plain vector and their running sums in a Fenwick tree, so that one
 * changed height or one lookup costs O(log n). Changing a height updates the tree in place through
 * add(), while inserting, removing or moving rows shifts positions and rebuilds it in linear time.
 * The heights, the measured flags, the tree and the total must therefore change together.
 */
#include "core/widgets/row_heights.h"

#include <algorithm>

namespace nimbrel {

void RowHeights::reset(int count, int estimate)
{
    m_heights.assign(std::size_t(std::max(0, count)), estimate);
    m_measured.assign(m_heights.size(), false);
    rebuild();
}

bool RowHeights::setHeight(int row, int height, bool measured)
{
    // Stored before the early return, so an estimate that turns out to be right still counts as
    // measured. The row must exist; it is not clamped here.
    m_measured[std::size_t(row)] = measured;
    const int old = m_heights[std::size_t(row)];
    if (old == height) {
        return false;
    }
    m_heights[std::size_t(row)] = height;
    add(row, qint64(height) - old);
    return true;
}

void RowHeights::forgetMeasurements()
{
    std::fill(m_measured.begin(), m_measured.end(), false);
}

qint64 RowHeights::offsetOf(int row) const
{
    qint64 sum = 0;
    // Clearing the lowest set bit steps to the block before: for row 6, m_tree[6] covers rows 4
    // and 5, and m_tree[4] covers rows 0 to 3.
    for (int i = std::clamp(row, 0, count()); i > 0; i -= i & -i) {
        sum += m_tree[std::size_t(i)];
    }
    return sum;
}

int RowHeights::rowAt(qint64 offset) const
{
    if (m_heights.empty()) {
        return -1;
    }
    if (offset < 0) {
        return 0;
    }
    // The largest position whose running sum stays at or below offset.
    int pos = 0;
    qint64 rest = offset;
    int step = 1;
    while (step * 2 <= count()) {
        step *= 2;
    }
    for (; step > 0; step /= 2) {
        const int next = pos + step;
        // Heights 10, 20, 30 and offset 10 give row 1, since a row starts at its own offset. The
        // comparison also passes over rows of height zero. The descent relies on heights not being
        // negative.
        if (next <= count() && m_tree[std::size_t(next)] <= rest) {
            pos = next;
            rest -= m_tree[std::size_t(next)];
        }
    }
    return std::min(pos, count() - 1);
}

void RowHeights::insert(int row, int count, int estimate)
{
    if (count <= 0) {
        return;
    }
    row = std::clamp(row, 0, this->count());
    m_heights.insert(m_heights.begin() + row, std::size_t(count), estimate);
    m_measured.insert(m_measured.begin() + row, std::size_t(count), false);
    rebuild();
}

void RowHeights::remove(int row, int count)
{
    row = std::clamp(row, 0, this->count());
    count = std::clamp(count, 0, this->count() - row);
    if (count == 0) {
        return;
    }
    m_heights.erase(m_heights.begin() + row, m_heights.begin() + row + count);
    m_measured.erase(m_measured.begin() + row, m_measured.begin() + row + count);
    rebuild();
}

// The target counts positions after the rows are taken out: moving two rows from 0 to 2 turns A B
// C D into C D A B. The source range must lie within the list, as only the target is clamped.
void RowHeights::move(int from, int count, int to)
{
    if (count <= 0 || from == to) {
        return;
    }
    const std::vector<int> heights(m_heights.begin() + from, m_heights.begin() + from + count);
    const std::vector<bool> measured(m_measured.begin() + from, m_measured.begin() + from + count);
    m_heights.erase(m_heights.begin() + from, m_heights.begin() + from + count);
    m_measured.erase(m_measured.begin() + from, m_measured.begin() + from + count);
    to = std::clamp(to, 0, this->count());
    m_heights.insert(m_heights.begin() + to, heights.begin(), heights.end());
    m_measured.insert(m_measured.begin() + to, measured.begin(), measured.end());
    rebuild();
}

void RowHeights::rebuild()
{
    const std::size_t n = m_heights.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        m_total += m_heights[i - 1];
        // Adding the lowest set bit gives the next block that contains this one, such as 8 for 6.
        // This block's sum is complete by now, so one pass is enough.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n) {
            m_tree[parent] += m_tree[i];
        }
    }
}

void RowHeights::add(int row, qint64 delta)
{
    m_total += delta;
    for (int i = row + 1; i <= count(); i += i & -i) {
        m_tree[std::size_t(i)] += delta;
    }
}

} // namespace nimbrel
