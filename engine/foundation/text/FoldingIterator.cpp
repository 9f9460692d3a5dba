/*
 * Reads code points through a wrapped iterator, drops the ignored ones and folds the rest, so that
 * texts can be compared loosely. Next first hands out what an earlier letter left pending and only
 * then reads on.
 */
#include "foundation/text/FoldingIterator.h"

#include "foundation/core/CodePoint.h"

namespace ZandrivelCore {

bool StringMatchIgnores(StringMatchFlags flags, int codePoint) noexcept {
    bool symbols = flags.TestAny(StringMatchFlags::IgnoreSymbols);
    bool whitespace = flags.TestAny(StringMatchFlags::IgnoreWhitespace);
    if (!symbols && !whitespace)
        return false;
    CodePoint c(codePoint);
    // A symbol is whatever is neither white space nor alphanumeric, so with both flags set only
    // letters and digits remain.
    if (symbols && whitespace)
        return !c.IsAlphanumeric();
    if (whitespace)
        return c.IsWhitespace();
    return !c.IsWhitespace() && !c.IsAlphanumeric();
}

FoldingIterator::FoldingIterator(MIter<int>& wrapped, StringMatchFlags flags) noexcept
    : m_wrapped(&wrapped), m_flags(flags), m_foldAccents(flags.TestAny(StringMatchFlags::FoldAccents)),
      m_foldCase(flags.TestAny(StringMatchFlags::FoldCase)) {}

FoldingIterator::FoldingIterator(const FoldingIterator& other, MIter<int>& wrapped) noexcept
    : MIter<int>(other), m_wrapped(&wrapped), m_flags(other.m_flags), m_foldAccents(other.m_foldAccents),
      m_foldCase(other.m_foldCase), m_pending{other.m_pending[0], other.m_pending[1]},
      m_pendingCount(other.m_pendingCount), m_pendingIndex(other.m_pendingIndex) {}

Result FoldingIterator::Next(int& codePoint) {
    if (m_pendingIndex < m_pendingCount) {
        codePoint = m_pending[m_pendingIndex++];
        return Result::Success;
    }
    int c = 0;
    for (;;) {
        Result result = m_wrapped->Next(c);
        if (result.Code() != Result::Success) {
            codePoint = -1;
            return result;
        }
        if (!StringMatchIgnores(m_flags, c))
            break;
    }
    // Skipping comes before folding, so the flags judge the code point as it was read.
    if (m_foldAccents)
        c = CodePoint(c).FoldAccent();
    // Lower case may give two code points. The first goes out now; index 1 leaves the second for
    // the next call, or nothing when the count is 1.
    if (m_foldCase) {
        CaseMapping lower = CodePoint(c).LowerCase();
        m_pending[0] = lower.codePoints[0];
        m_pending[1] = lower.codePoints[1];
        m_pendingCount = lower.count;
        m_pendingIndex = 1;
        c = m_pending[0];
    }
    codePoint = c;
    return Result::Success;
}

void FoldingIterator::Back() { throw Result(Result::Unimplemented); }

} // namespace ZandrivelCore
