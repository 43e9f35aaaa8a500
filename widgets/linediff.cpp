/*
 * Aligns two line lists in three stages: equal lines at the start, the middle, equal lines at the
 * end. The middle is matched through a longest common subsequence table, or simply paired off when
 * that table would be too large. Rows come out in line order, and each line of either side appears
 * in exactly one row.
 */
#include "linediff.h"

#include <vector>

namespace {

void pairOff(QVector<LineDiff::Row> &rows, int left, int leftEnd, int right, int rightEnd)
{
    while (left < leftEnd || right < rightEnd) {
        LineDiff::Row row;
        row.left = left < leftEnd ? left++ : -1;
        row.right = right < rightEnd ? right++ : -1;
        row.differs = true;
        rows << row;
    }
}

} // namespace

QVector<LineDiff::Row> LineDiff::align(const QStringList &left, const QStringList &right,
                                       bool *bounded)
{
    QVector<Row> rows;
    if (bounded)
        *bounded = false;
    int head = 0;
    while (head < left.size() && head < right.size() && left.at(head) == right.at(head))
        ++head;
    int tail = 0;
    // Both limits subtract head, so no line is matched twice: for A, A against A, head is 1 and
    // tail must stay 0, or the right middle would have length -1.
    while (tail < left.size() - head && tail < right.size() - head
           && left.at(left.size() - 1 - tail) == right.at(right.size() - 1 - tail))
        ++tail;
    for (int i = 0; i < head; ++i)
        rows << Row {i, i, false};

    const int n = left.size() - head - tail;
    const int m = right.size() - head - tail;
    // Widened before multiplying, as the product can exceed int. Middles of 1999 lines each give
    // exactly 4000000 cells and are still matched; 2000 each are not.
    if (qint64(n + 1) * (m + 1) > MaxCells) {
        if (bounded)
            *bounded = true;
        pairOff(rows, head, head + n, head, head + m);
    } else if (n > 0 || m > 0) {
        // common[i][j]: the subsequence's length for the middles from i and j on.
        std::vector<int> common(size_t(n + 1) * (m + 1), 0);
        const auto at = [&common, m](int i, int j) -> int & {
            return common[size_t(i) * (m + 1) + j];
        };
        // Filled from the end, since a cell needs its neighbours below and to the right; the extra
        // row and column stay 0.
        for (int i = n - 1; i >= 0; --i) {
            for (int j = m - 1; j >= 0; --j)
                at(i, j) = left.at(head + i) == right.at(head + j)
                    ? at(i + 1, j + 1) + 1
                    : qMax(at(i + 1, j), at(i, j + 1));
        }
        int i = 0;
        int j = 0;
        int hunkLeft = 0;
        int hunkRight = 0;
        // For A, B, C against A, X, C, D the head takes A. B and X are stepped over, C matches, so
        // B is paired with X before C's row, and the last pairOff() puts D against a gap.
        while (i < n || j < m) {
            if (i < n && j < m && left.at(head + i) == right.at(head + j)) {
                pairOff(rows, head + hunkLeft, head + i, head + hunkRight, head + j);
                rows << Row {head + i, head + j, false};
                hunkLeft = ++i;
                hunkRight = ++j;
            } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
                ++i;
            } else {
                ++j;
            }
        }
        pairOff(rows, head + hunkLeft, head + n, head + hunkRight, head + m);
    }
    for (int k = tail; k > 0; --k)
        rows << Row {int(left.size()) - k, int(right.size()) - k, false};
    return rows;
}
