#pragma once

#include "foundation/core/CodePointIterator.h"
#include "foundation/text/StringMatchFlags.h"

namespace ZandrivelCore {

// Wraps a code-point iterator and applies matching flags to what it reads:
// skips symbols and white space (IgnoreSymbols, IgnoreWhitespace), folds
// accents (FoldAccents) and then letter case (FoldCase), so a capital with an
// accent reads as the plain small letter. Reading only: Back is not supported.
class FoldingIterator final : public MIter<int> {
public:
    // Reads from the wrapped iterator, which must outlive this one.
    FoldingIterator(MIter<int>& wrapped, StringMatchFlags flags) noexcept;
    // Continues the other's state (flags and pending code points) over another
    // wrapped iterator, normally a copy of the other's.
    FoldingIterator(const FoldingIterator& other, MIter<int>& wrapped) noexcept;

    // The next folded code point; the wrapped iterator's non-zero Result is
    // passed on with the code point -1.
    Result Next(int& codePoint) override;
    // Throws Result::Unimplemented.
    void Back() override;

    StringMatchFlags Flags() const noexcept { return m_flags; }

private:
    MIter<int>* m_wrapped;
    StringMatchFlags m_flags;
    bool m_foldAccents;
    bool m_foldCase;
    int m_pending[2] = {0, 0};
    int m_pendingCount = 0;
    int m_pendingIndex = 0;
};

// True when the code point is skipped under the flags IgnoreSymbols and
// IgnoreWhitespace (the other flags do not count).
bool StringMatchIgnores(StringMatchFlags flags, int codePoint) noexcept;

} // namespace ZandrivelCore
