/*
 * Turns UTF-16 text from logical order into display order in place, following the Unicode
 * bidirectional algorithm with levels. Reorder groups the units into runs of one class, and the
 * resolving steps then work on the run list alone, giving each run a level that ReverseRuns turns
 * into reversals. Run lengths must add up to the unit count throughout, since offsets into the
 * text are found by summing them. The level stack lives in the object, so a call without reset
 * carries on from the embeddings left by the one before. An optional parallel array undergoes the
 * same moves as the units.
 */
#include "foundation/bidi/BidiReorderer.h"

#include "foundation/bidi/ArabicShaping.h"
#include "foundation/core/CodePoint.h"

#include <algorithm>
#include <cstring>

namespace ZandrivelCore {

namespace {

using C = CodePoint;

// Classes are single bits, so one mask tests a whole group. The embedding and override codes count
// as strong here, which lets them decide an automatic paragraph direction just as a letter does.
constexpr uint32_t StrongLeft = C::L | C::LRE | C::LRO;
constexpr uint32_t StrongRight = C::R | C::AL | C::RLE | C::RLO;
constexpr uint32_t Neutral = C::B | C::S | C::WS | C::ON;

uint32_t ClassOf(char16_t unit) noexcept { return CodePoint(unit).BidiType(); }

// Odd levels read right to left: level 1 gives R, level 2 gives L.
uint32_t Direction(int level) noexcept { return (level & 1) ? C::R : C::L; }

// The direction at the boundary of two levels: that of the higher one.
uint32_t BoundaryDirection(int a, int b) noexcept { return Direction(std::max(a, b)); }

// Closes the gap by sliding the tail down; start + length must not exceed count, or the unsigned
// tail length wraps. Both arrays are moved before count changes, because the tail is measured from
// the old count.
void RemoveRange(char16_t* units, int32_t* parallel, size_t& count, size_t start, size_t length) noexcept {
    std::memmove(units + start, units + start + length, (count - start - length) * sizeof(char16_t));
    if (parallel)
        std::memmove(parallel + start, parallel + start + length, (count - start - length) * sizeof(int32_t));
    count -= length;
}

void BuildRuns(const char16_t* units, size_t count, TBidiRunList& runs, bool& hasArabic) {
    hasArabic = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = ClassOf(units[i]);
        // Noted from the raw classes, because ResolveWeakTypes later turns AL into R and the run
        // list can no longer tell Arabic from Hebrew.
        hasArabic = hasArabic || c == C::AL;
        if (runs.Size() > 0) {
            BidiRun& last = runs.Back();
            // Separators are never merged, as one joins two numbers only when it stands alone:
            // "1,2" can become one number, "1,,2" cannot.
            if (c == last.bidiClass && c != C::ES && c != C::CS) {
                ++last.length;
                continue;
            }
            // A mark takes the class of the letter it sits on, so that harakat
            // neither break the joining of Arabic letters nor hide an Arabic
            // letter from the digits after it.
            if (c == C::NSM && (last.bidiClass & (C::L | C::R | C::AL))) {
                ++last.length;
                continue;
            }
            // A single space inside a word group does not split it.
            if (c == C::WS && (last.bidiClass & (C::L | C::R | C::AL)) && i + 1 < count &&
                ClassOf(units[i + 1]) == last.bidiClass) {
                // "ab cd" therefore stays one run of five units, while two spaces in a row fail
                // the look-ahead and give three runs.
                ++last.length;
                continue;
            }
        }
        runs.PushBack({1, c, 0, false});
    }
}

// The nearest higher level of the wanted parity: from 0, odd gives 1; from 1, odd gives 3 and even
// gives 2.
int LeastAbove(int level, bool odd) noexcept {
    const int next = level + 1;
    return ((next & 1) != 0) == odd ? next : next + 1;
}

// Drops the BN runs, which by now include the embedding codes, from both the text and the list. It
// must run while the list is still in text order. Neighbours of a dropped run are not merged, so
// two adjacent runs may share a class afterwards.
void RemoveBoundaryNeutrals(char16_t* units, int32_t* parallel, size_t& count, TBidiRunList& runs) noexcept {
    size_t offset = 0;
    size_t kept = 0;
    for (size_t r = 0; r < runs.Size(); ++r) {
        const BidiRun run = runs[r];
        if (run.bidiClass == C::BN) {
            // The offset stays put, because the following units have just slid down to it.
            RemoveRange(units, parallel, count, offset, size_t(run.length));
            continue;
        }
        offset += size_t(run.length);
        runs[kept++] = run;
    }
    runs.Truncate(kept);
}

// Settles marks, numbers, separators and terminators in one pass from left to right: the run
// before is already resolved, the run after still has its raw class. Numbers after L become L only
// in a second pass, since separators and terminators must first see them as EN.
void ResolveWeakTypes(TBidiRunList& runs, int paragraphLevel) noexcept {
    const size_t n = runs.Size();
    uint32_t lastStrong = C::L;
    for (size_t r = 0; r < n; ++r) {
        BidiRun& run = runs[r];
        const int previousLevel = r == 0 ? paragraphLevel : runs[r - 1].level;
        const bool levelStart = r == 0 || previousLevel != run.level;
        // At a change of level the boundary stands in for the missing neighbour. Going from level
        // 0 to 1, and also back from 1 to 0, the higher level is 1, so the direction is R.
        const uint32_t sor = BoundaryDirection(run.level, previousLevel);
        if (levelStart)
            lastStrong = sor;
        const uint32_t previous = levelStart ? sor : runs[r - 1].bidiClass;
        const bool nextSameLevel = r + 1 < n && runs[r + 1].level == run.level;
        // What the next run becomes under the European-number rule.
        uint32_t next = nextSameLevel ? runs[r + 1].bidiClass : 0;
        // The next run has not been visited, so its change is worked out ahead. In AL EN CS EN the
        // first number is already AN and the last will be, so the separator becomes AN too.
        if (next == C::AL)
            next = C::R;
        else if (next == C::EN && lastStrong == C::AL)
            next = C::AN;

        uint32_t c = run.bidiClass;
        if (c == C::NSM)
            c = previous;
        switch (c) {
            case C::AL:
                // The run becomes R but the memory stays AL, since digits turn into AN after an
                // Arabic letter and remain EN after a Hebrew one.
                lastStrong = C::AL;
                c = C::R;
                break;
            case C::L:
            case C::R:
                lastStrong = c;
                break;
            case C::EN:
                if (lastStrong == C::AL)
                    c = C::AN;
                break;
            case C::ES:
            case C::CS:
                if (run.length == 1 && previous == C::EN && next == C::EN)
                    c = C::EN;
                else if (c == C::CS && run.length == 1 && previous == C::AN && next == C::AN)
                    c = C::AN;
                else
                    c = C::ON;
                break;
            case C::ET:
                if (previous == C::EN) {
                    c = C::EN;
                } else {
                    // A terminator before a number joins it, as in "$5", unless an Arabic letter
                    // came last, when that number becomes AN. The scan is needed because removing
                    // a BN run can leave several ET runs side by side.
                    size_t k = r + 1;
                    while (k < n && runs[k].level == run.level && runs[k].bidiClass == C::ET)
                        ++k;
                    const bool beforeNumber =
                        k < n && runs[k].level == run.level && runs[k].bidiClass == C::EN && lastStrong != C::AL;
                    c = beforeNumber ? C::EN : C::ON;
                }
                break;
            default:
                break;
        }
        run.bidiClass = c;
    }

    // With EN turned into L after a left-to-right letter, the digits of "a1" stay at level 0 with
    // the letter; as EN they would be raised to level 2.
    for (size_t r = 0; r < n; ++r) {
        BidiRun& run = runs[r];
        const int previousLevel = r == 0 ? paragraphLevel : runs[r - 1].level;
        if (r == 0 || previousLevel != run.level)
            lastStrong = BoundaryDirection(run.level, previousLevel);
        if (run.bidiClass == C::L || run.bidiClass == C::R)
            lastStrong = run.bidiClass;
        else if (run.bidiClass == C::EN && lastStrong == C::L)
            run.bidiClass = C::L;
    }
}

// Numbers count as R when they flank neutrals, although their digits keep reading left to right.
uint32_t StrongSide(uint32_t c) noexcept { return (c == C::EN || c == C::AN) ? C::R : c; }

void ResolveNeutrals(TBidiRunList& runs, int paragraphLevel) noexcept {
    const size_t n = runs.Size();
    for (size_t r = 0; r < n;) {
        if (!(runs[r].bidiClass & Neutral)) {
            ++r;
            continue;
        }
        const int level = runs[r].level;
        size_t end = r + 1;
        while (end < n && runs[end].level == level && (runs[end].bidiClass & Neutral))
            ++end;
        const bool startsLevel = r == 0 || runs[r - 1].level != level;
        const bool endsLevel = end == n || runs[end].level != level;
        const uint32_t before = startsLevel ? BoundaryDirection(level, r == 0 ? paragraphLevel : runs[r - 1].level)
                                            : StrongSide(runs[r - 1].bidiClass);
        const uint32_t after = endsLevel ? BoundaryDirection(level, end == n ? paragraphLevel : runs[end].level)
                                         : StrongSide(runs[end].bidiClass);
        // At level 0, a neutral between two R runs becomes R, while one between L and R falls back
        // to the level's own direction, L.
        const uint32_t resolved = before == after ? before : Direction(level);
        for (size_t k = r; k < end; ++k)
            runs[k].bidiClass = resolved;
        r = end;
    }
}

// Raises each run to a level whose parity matches its direction: on level 0, R goes to 1 and
// numbers to 2; on level 1, L and numbers go to 2.
void ResolveImplicitLevels(TBidiRunList& runs, int& highest, int& lowestOdd) noexcept {
    int lowest = BidiReorderer::MaxLevel + 2;
    highest = 0;
    for (size_t r = 0; r < runs.Size(); ++r) {
        BidiRun& run = runs[r];
        const uint32_t c = run.bidiClass;
        if ((run.level & 1) == 0) {
            if (c == C::R)
                run.level += 1;
            else if (c == C::AN || c == C::EN)
                run.level += 2;
        } else if (c == C::L || c == C::EN || c == C::AN) {
            run.level += 1;
        }
        run.rightToLeft = false;
        highest = std::max(highest, run.level);
        lowest = std::min(lowest, run.level);
    }
    // The lowest odd level at or above the lowest one: 0 and 1 give 1, 2 gives 3. If all runs are
    // at level 2, the loop in ReverseRuns does not start and the text stays as it is.
    lowestOdd = lowest | 1;
}

// From the highest level down, reverses every longest stretch of runs at or above that level. With
// letters AB at level 1 and digits 12 at level 2, "AB12" becomes "AB21", then "12BA": the digits
// are turned twice and read forwards again.
void ReverseRuns(char16_t* units, int32_t* parallel, TBidiRunList& runs, int highest, int lowestOdd) noexcept {
    for (int level = highest; level >= lowestOdd; --level) {
        size_t offset = 0;
        for (size_t r = 0; r < runs.Size();) {
            if (runs[r].level < level) {
                offset += size_t(runs[r].length);
                ++r;
                continue;
            }
            const size_t start = offset;
            size_t end = r;
            while (end < runs.Size() && runs[end].level >= level) {
                offset += size_t(runs[end].length);
                // An odd number of turns leaves the flag set, which is what ShapeArabicRuns goes
                // by when it mirrors.
                runs[end].rightToLeft = !runs[end].rightToLeft;
                ++end;
            }
            ReverseUtf16(units + start, offset - start);
            if (parallel)
                ReverseUtf32(parallel + start, offset - start);
            // The list is reversed along with the text, so that summed lengths still give the
            // right offsets at lower levels and in ShapeArabicRuns.
            std::reverse(runs.Data() + r, runs.Data() + end);
            r = end;
        }
    }
}

} // namespace

// Runs stay in the inline array until it is full, then all move to the heap, and a non-empty
// m_heap marks that state from then on. After Truncate the vector can be longer than m_size, so
// its old slots are overwritten before it grows.
void TBidiRunList::PushBack(const BidiRun& run) {
    if (m_heap.empty() && m_size == InlineRuns) {
        m_heap.reserve(InlineRuns * 2);
        m_heap.assign(m_inline, m_inline + InlineRuns);
    }
    if (!m_heap.empty()) {
        if (m_size < m_heap.size())
            m_heap[m_size] = run;
        else
            m_heap.push_back(run);
    } else {
        m_inline[m_size] = run;
    }
    ++m_size;
}

void TBidiRunList::Truncate(size_t count) noexcept { m_size = std::min(m_size, count); }

void ReverseUtf16(char16_t* units, size_t count) noexcept {
    if (count >= 2)
        std::reverse(units, units + count);
}

void ReverseUtf32(int32_t* values, size_t count) noexcept {
    if (count >= 2)
        std::reverse(values, values + count);
}

// Walks the runs with the level stack, whose top gives the level and any override for the text
// that follows. RLE at level 0 opens level 1, an LRE inside it level 2, and PDF returns to the
// level before. The codes become BN so that RemoveBoundaryNeutrals takes them out.
void BidiReorderer::ResolveExplicitLevels(TBidiRunList& runs) {
    for (size_t r = 0; r < runs.Size(); ++r) {
        BidiRun& run = runs[r];
        const uint32_t c = run.bidiClass;
        const Entry current = m_stack[m_depth];
        if (c & (C::LRE | C::LRO | C::RLE | C::RLO)) {
            const bool odd = (c & (C::RLE | C::RLO)) != 0;
            const int level = LeastAbove(current.level, odd);
            // If the level would pass MaxLevel or the stack is full, nothing is pushed and the
            // text keeps the enclosing level.
            if (level <= MaxLevel && m_depth + 1 < int32_t(std::size(m_stack))) {
                ++m_depth;
                m_stack[m_depth].level = uint8_t(level);
                m_stack[m_depth].override = c == C::LRO   ? Override::LeftToRight
                                            : c == C::RLO ? Override::RightToLeft
                                                          : Override::None;
            }
            run.bidiClass = C::BN;
        } else if (c == C::PDF) {
            // Entry 0 holds the paragraph level and is never popped, so a stray PDF has no effect.
            if (m_depth > 0)
                --m_depth;
            run.bidiClass = C::BN;
        } else if (c != C::BN && current.override != Override::None) {
            run.bidiClass = current.override == Override::LeftToRight ? C::L : C::R;
        }
        run.level = m_stack[m_depth].level;
    }
}

// Without reset, the mode is ignored and the paragraph level comes from entry 0 of the stack.
// resultCount and parallel may be null; a parallel array needs count elements.
void BidiReorderer::Reorder(char16_t* units, size_t count, size_t* resultCount, BidiMode mode, bool reset,
                            int32_t* parallel) {
    if (resultCount)
        *resultCount = count;
    if (reset) {
        m_depth = 0;
        m_stack[0] = Entry{};
    }
    TBidiRunList runs;
    bool hasArabic = false;
    BuildRuns(units, count, runs, hasArabic);
    if (runs.Size() == 0)
        return;

    // A single strong run with no embedding open needs no levels: it is left alone or reversed
    // whole. A lone run of digits or neutrals takes the full path.
    if (runs.Size() == 1 && m_depth == 0 && m_stack[0].override == Override::None) {
        const uint32_t c = runs[0].bidiClass;
        if (c & StrongLeft)
            return;
        if (c & StrongRight) {
            ReverseUtf16(units, count);
            if (parallel)
                ReverseUtf32(parallel, count);
            // A later call without reset reads its paragraph level from here.
            if (reset)
                m_stack[0].level = 1;
            // ReverseRuns is skipped on this path, so the flag that brings about mirroring is set
            // by hand.
            runs[0].rightToLeft = true;
            ShapeArabicRuns(units, &count, hasArabic, parallel, runs);
            if (resultCount)
                *resultCount = count;
            return;
        }
    }

    if (reset) {
        int level = mode == BidiMode::RightToLeft || mode == BidiMode::AutoRightToLeft ? 1 : 0;
        if (mode == BidiMode::AutoLeftToRight || mode == BidiMode::AutoRightToLeft) {
            // The first strong run decides, and the level set above stands if there is none. This
            // has to precede ResolveExplicitLevels, which turns the embedding codes into BN.
            for (size_t r = 0; r < runs.Size(); ++r) {
                if (runs[r].bidiClass & (StrongLeft | StrongRight)) {
                    level = (runs[r].bidiClass & StrongRight) ? 1 : 0;
                    break;
                }
            }
        }
        m_stack[0].level = uint8_t(level);
    }
    const int paragraphLevel = m_stack[0].level;

    ResolveExplicitLevels(runs);
    RemoveBoundaryNeutrals(units, parallel, count, runs);
    if (resultCount)
        *resultCount = count;
    if (runs.Size() == 0)
        return;
    // Weak types go first because leftover separators and terminators become ON, which
    // ResolveNeutrals then settles; the implicit levels expect only L, R and numbers.
    ResolveWeakTypes(runs, paragraphLevel);
    ResolveNeutrals(runs, paragraphLevel);
    int highest = 0;
    int lowestOdd = 1;
    ResolveImplicitLevels(runs, highest, lowestOdd);
    ReverseRuns(units, parallel, runs, highest, lowestOdd);
    // Shaping follows the reversal because ShapeArabic expects its run in display order.
    ShapeArabicRuns(units, &count, hasArabic, parallel, runs);
    if (resultCount)
        *resultCount = count;
}

// Shapes each run by itself, so letters do not join across runs, and a run of one unit keeps its
// plain letter. Units marked for removal stay in place until the last run is done, as the offsets
// rely on the old lengths. The run lengths are not lowered afterwards, so the list no longer fits
// the text once a ligature was made.
void ShapeArabicRuns(char16_t* units, size_t* count, bool hasArabic, int32_t* parallel, TBidiRunList& runs) {
    size_t removed = 0;
    size_t offset = 0;
    for (size_t r = 0; r < runs.Size(); ++r) {
        const BidiRun& run = runs[r];
        char16_t* runUnits = units + offset;
        const size_t length = size_t(run.length);
        if (hasArabic && length > 1)
            removed += ShapeArabic(runUnits, length);
        if (run.rightToLeft)
            for (size_t i = 0; i < length; ++i)
                if (runUnits[i] != ArabicRemovedUnit)
                    runUnits[i] = char16_t(CodePoint(runUnits[i]).Mirror());
        offset += length;
    }
    if (removed == 0)
        return;
    // Closes up the text over the marked units. A lam-alef pair shrinks from two units to one,
    // which keeps the parallel value of the lam, since ShapeArabic puts the ligature there and
    // marks the alef.
    size_t kept = 0;
    for (size_t i = 0; i < *count; ++i) {
        if (units[i] == ArabicRemovedUnit)
            continue;
        units[kept] = units[i];
        if (parallel)
            parallel[kept] = parallel[i];
        ++kept;
    }
    *count = kept;
}

} // namespace ZandrivelCore
