/*
 * Compares two code-point sequences while allowing a limited number of edits, and tells equal,
 * prefix, smaller and greater apart. Run fills a window, computes its distance cells and then
 * finishes, gives up or shifts the window and goes round again. The iterators are read forward
 * once and are used up as far as the comparison went, so a caller needs fresh ones for another
 * comparison.
 */
#include "foundation/text/StringCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ZandrivelCore {

namespace {

// Optimal-string-alignment distance over a window of nine code points of each
// sequence. The window moves on by four once its last row or column still holds
// a cell within the limit, so the cost stays linear and nothing is allocated.
class FuzzyWindow {
public:
    static constexpr int Size = 9;
    static constexpr int Shift = 4;
    // Larger than any index in the window, so a sequence still running compares as longer than one
    // that has ended.
    static constexpr int NoEnd = 1000;
    static constexpr uint8_t Far = 255;

    FuzzyWindow(MIter<int>& a, MIter<int>& b, int maxEdits) noexcept : m_a(a), m_b(b), m_limit(maxEdits) {
        for (int i = 0; i < Size; ++i) {
            m_cells[i][0] = uint8_t(i);
            m_cells[0][i] = uint8_t(i);
        }
    }

    int Run() {
        for (;;) {
            Fill();
            const int rows = std::min(m_endA, Size - 1);
            const int columns = std::min(m_endB, Size - 1);
            ComputeCells(rows, columns);
            if (m_endA != NoEnd && m_endB != NoEnd)
                return Finish();
            if (!WindowStillMatches(rows, columns))
                return Mismatch();
            ShiftWindow();
        }
    }

private:
    static void ReadInto(MIter<int>& iter, int& value, int k, int& end) {
        value = -1;
        if (end != NoEnd)
            return;
        // Any result but Success counts as the end, at index k, and the iterator is not read
        // again. The value -1 lies below every code point, so a sequence that stops early sorts as
        // the smaller one.
        if (iter.Next(value).Code() != Result::Success) {
            value = -1;
            end = k;
        }
    }

    void Fill() {
        // The cells use only the first eight codes. The ninth is read ahead to show whether a
        // sequence of exactly eight ends here.
        for (; m_filled < Size; ++m_filled) {
            ReadInto(m_a, m_codesA[m_filled], m_filled, m_endA);
            ReadInto(m_b, m_codesB[m_filled], m_filled, m_endB);
            if (m_firstDifference == 0)
                m_firstDifference = int64_t(m_codesA[m_filled]) - m_codesB[m_filled];
        }
    }

    void ComputeCells(int rows, int columns) noexcept {
        for (int i = 1; i <= rows; ++i) {
            for (int j = 1; j <= columns; ++j) {
                // Cell (i, j) needs at least |i - j| insertions or deletions, so cells further
                // from the diagonal than the limit cannot count.
                if (std::abs(i - j) > m_limit) {
                    m_cells[i][j] = Far;
                    continue;
                }
                const int cost = m_codesA[i - 1] == m_codesB[j - 1] ? 0 : 1;
                int best = std::min({m_cells[i - 1][j - 1] + cost, m_cells[i - 1][j] + 1, m_cells[i][j - 1] + 1});
                // Two neighbours swapped cost one edit. For "ab" against "ba" the three steps
                // above give 2 in cell (2, 2), while the swap gives cell (0, 0) + 1 = 1.
                if (i > 1 && j > 1 && m_codesA[i - 1] == m_codesB[j - 2] && m_codesB[j - 1] == m_codesA[i - 2])
                    best = std::min(best, m_cells[i - 2][j - 2] + cost);
                m_cells[i][j] = uint8_t(std::min(best, int(Far)));
            }
        }
    }

    bool Within(int i, int j) const noexcept { return m_cells[i][j] <= m_limit; }

    int Unequal() const noexcept { return m_firstDifference < 0 ? CompareSmaller : CompareGreater; }

    int Finish() const noexcept {
        if (Within(m_endA, m_endB))
            return CompareEqual;
        // The whole of the shorter sequence is tried against ever longer beginnings of the other.
        // With "abc", "abcdef" and limit 1, cell (3, 6) is Far, but cell (3, 3) is 0, so the first
        // is a prefix.
        if (m_endA < m_endB) {
            for (int j = m_endA; j < m_endB; ++j)
                if (Within(m_endA, j))
                    return CompareFirstIsPrefix;
        } else if (m_endA > m_endB) {
            for (int i = m_endB; i < m_endA; ++i)
                if (Within(i, m_endB))
                    return CompareSecondIsPrefix;
        }
        return Unequal();
    }

    bool WindowStillMatches(int rows, int columns) const noexcept {
        for (int i = 0; i <= rows; ++i)
            if (Within(i, columns))
                return true;
        for (int j = 0; j < columns; ++j)
            if (Within(rows, j))
                return true;
        return false;
    }

    int Mismatch() const noexcept {
        if (m_endA < m_endB)
            return CompareFirstIsPrefix;
        if (m_endA > m_endB)
            return CompareSecondIsPrefix;
        return Unequal();
    }

    // Old row 4 and column 4 become the new row 0 and column 0, and codes 4 to 8 move to 0 to 4.
    // Fill then reads on from index 5.
    void ShiftWindow() noexcept {
        for (int i = 0; i <= Shift; ++i)
            m_cells[i][0] = m_cells[Shift + i][Shift];
        for (int j = 1; j <= Shift; ++j)
            m_cells[0][j] = m_cells[Shift][Shift + j];
        for (int k = 0; k <= Shift; ++k) {
            m_codesA[k] = m_codesA[Shift + k];
            m_codesB[k] = m_codesB[Shift + k];
        }
        if (m_endA != NoEnd)
            m_endA = std::max(m_endA - Shift, 0);
        if (m_endB != NoEnd)
            m_endB = std::max(m_endB - Shift, 0);
        m_filled = Shift + 1;
    }

    MIter<int>& m_a;
    MIter<int>& m_b;
    const int m_limit;
    int m_codesA[Size + 1] = {};
    int m_codesB[Size + 1] = {};
    uint8_t m_cells[Size][Size] = {};
    int m_endA = NoEnd;
    int m_endB = NoEnd;
    int m_filled = 0;
    // Wide enough for the difference of any two decoded values.
    int64_t m_firstDifference = 0;
};

} // namespace

int FuzzyCompare(MIter<int>& first, MIter<int>& second, int maxEdits) {
    // With no edits allowed an exact comparison is enough. It gets no flags, so any folding has to
    // be done by the iterators passed in.
    if (maxEdits < 1)
        return CompareCodePoints(first, second, StringMatchFlags::None);
    return FuzzyWindow(first, second, maxEdits).Run();
}

bool FuzzyMatch(MIter<int>& first, MIter<int>& second, int maxEdits) {
    return FuzzyCompare(first, second, maxEdits) == CompareEqual;
}

} // namespace ZandrivelCore
