/*
 * Finds patterns in text, tells word characters and boundaries, and matches whole strings against
 * wildcard and layer patterns. Find scans units directly when no flag other than Prefix is set;
 * otherwise it reads both sides through folding iterators and tries the pattern wherever its first
 * folded code point turns up. WildMatch walks the pattern in segments between stars, and
 * LayerMatch builds on it.
 */
#include "foundation/core/CodePoint.h"
#include "foundation/text/FoldingIterator.h"
#include "foundation/text/StringCompare.h"

namespace ZandrivelCore {

namespace {

size_t PlainFind(const MString& text, const MString& pattern, size_t* matchEnd) noexcept {
    const size_t n = text.Length();
    const size_t m = pattern.Length();
    if (m > n)
        return NotFound;
    const char16_t* units = text.Data();
    const char16_t* wanted = pattern.Data();
    for (size_t s = 0; s + m <= n; ++s) {
        size_t k = 0;
        while (k < m && units[s + k] == wanted[k])
            ++k;
        if (k == m) {
            if (matchEnd)
                *matchEnd = s + m;
            return s;
        }
    }
    return NotFound;
}

int ReadFolded(FoldingIterator& iter) {
    int codePoint = -1;
    if (iter.Next(codePoint).Code() != Result::Success)
        return -1;
    return codePoint;
}

} // namespace

size_t MString::Find(const MString& pattern, StringMatchFlags flags, size_t* matchEnd) const {
    // Set before any return, so a failed search leaves NotFound here as well as in the result.
    if (matchEnd)
        *matchEnd = NotFound;
    if (pattern.Empty())
        return NotFound;
    // Prefix makes no difference to a search, so it alone still takes the plain scan.
    if ((flags.Bits() & ~uint16_t(StringMatchFlags::Prefix)) == 0)
        return PlainFind(*this, pattern, matchEnd);

    Utf16ToUtf32 patternUnits(pattern);
    FoldingIterator patternFolded(patternUnits, flags);
    const int first = ReadFolded(patternFolded);
    // A pattern can fold away entirely, such as "--" under IgnoreSymbols, and then there is
    // nothing to look for.
    if (first < 0)
        return NotFound;

    Utf16ToUtf32 textUnits(*this);
    FoldingIterator textFolded(textUnits, flags);
    for (;;) {
        // Taken before the read, because afterwards the iterator has already passed the code point
        // that may begin the match.
        const size_t start = textUnits.Position();
        const int c = ReadFolded(textFolded);
        if (c < 0)
            return NotFound;
        if (c != first)
            continue;
        // The trial runs on copies, each folding iterator with its own copied source, so a failed
        // attempt does not move the search. Looking for "aab" in "aaab" fails at 0, resumes after
        // the first 'a' and succeeds at 1.
        Utf16ToUtf32 textCopyUnits(textUnits);
        FoldingIterator textCopy(textFolded, textCopyUnits);
        Utf16ToUtf32 patternCopyUnits(patternUnits);
        FoldingIterator patternCopy(patternFolded, patternCopyUnits);
        for (;;) {
            const int p = ReadFolded(patternCopy);
            const int t = ReadFolded(textCopy);
            if (p < 0) {
                // Step back over the code point read past the match, so that
                // characters skipped just after it belong to the match.
                if (t >= 0)
                    textCopyUnits.Back();
                if (matchEnd)
                    *matchEnd = textCopyUnits.Position();
                return start;
            }
            if (p != t)
                break;
        }
    }
}

bool IsWordChar(int c) noexcept {
    if (c <= 0x017F) {
        // Ranges alone decide up to U+017F, so everything from U+00C0 counts, including the signs
        // U+00D7 and U+00F7.
        return c == '\'' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x00C0;
    }
    if (c == 0x2019)
        return true;
    // Marks count so that a letter followed by a combining accent does not split its word.
    constexpr uint32_t LettersAndMarks = CodePoint::Letter | CodePoint::Mn | CodePoint::Mc | CodePoint::Me;
    return (CodePoint(c).Category() & LettersAndMarks) != 0;
}

bool IsWordBoundary(const MString& text, size_t index) noexcept {
    if (index == 0 || index >= text.Length())
        return true;
    const char16_t x = text[index - 1];
    const char16_t y = text[index];
    const bool xDigit = x >= '0' && x <= '9';
    const bool yDigit = y >= '0' && y <= '9';
    // A digit is separated from everything but another digit: "12a" has a boundary before index 2
    // and none before index 1.
    if (xDigit || yDigit)
        return !(xDigit && yDigit);
    return !(IsWordChar(x) && IsWordChar(y));
}

namespace {

// The caller must make sure that length units can be read at text. A '?' stands for one UTF-16
// unit, so a surrogate pair takes two.
bool SegmentMatchesAt(const char16_t* text, const char16_t* segment, size_t length) noexcept {
    for (size_t k = 0; k < length; ++k)
        if (segment[k] != u'?' && segment[k] != text[k])
            return false;
    return true;
}

} // namespace

bool MString::WildMatch(const MString& pattern) const noexcept {
    const char16_t* text = Data();
    const size_t n = Length();
    const char16_t* p = pattern.Data();
    const size_t m = pattern.Length();
    // Settled first because p[0] is read below; an empty pattern matches only an empty text.
    if (m == 0)
        return n == 0;

    size_t position = 0; // end of the previous match in the text
    size_t i = 0;        // reading position in the pattern
    while (i < m) {
        // False only for the first segment of a pattern that does not begin with a star, since
        // later segments start where the scan stopped at one.
        const bool afterStar = i > 0 || p[0] == u'*';
        while (i < m && p[i] == u'*')
            ++i;
        if (i == m)
            return true;
        const size_t segmentStart = i;
        while (i < m && p[i] != u'*')
            ++i;
        const size_t length = i - segmentStart;
        const bool atEnd = i == m;
        const char16_t* segment = p + segmentStart;
        // The position never exceeds n, so the subtraction cannot wrap. The test also keeps the
        // last segment from overlapping text already matched: "ab*ba" rejects "aba" because 2 > 3
        // - 2.
        if (length > n - position)
            return false;
        if (!afterStar) {
            // Anchored at the start, and at the end too when there is no "*" at all.
            if (atEnd && length != n)
                return false;
            if (!SegmentMatchesAt(text, segment, length))
                return false;
            position = length;
        } else if (atEnd) {
            if (!SegmentMatchesAt(text + n - length, segment, length))
                return false;
            position = n;
        } else {
            // The leftmost place is enough: it leaves the most text for later segments, so no
            // earlier choice has to be revisited.
            size_t s = position;
            while (s + length <= n && !SegmentMatchesAt(text + s, segment, length))
                ++s;
            if (s + length > n)
                return false;
            position = s + length;
        }
    }
    return true;
}

// A trailing slash takes in the layer itself and everything below it: "roads/" accepts "roads" and
// "roads/main" but not "roadside".
bool MString::LayerMatch(const MString& pattern) const {
    const size_t m = pattern.Length();
    if (m == 0 || pattern[m - 1] != u'/')
        return WildMatch(pattern);
    const Text withoutSlash = pattern.First(m - 1);
    if (WildMatch(withoutSlash))
        return true;
    String below(pattern);
    below.AppendChar(u'*');
    return WildMatch(below);
}

bool MString::LayerMatch(const char* pattern) const {
    String converted;
    // A null pattern acts as an empty one and so matches only an empty text.
    if (pattern)
        converted.Set(pattern);
    return LayerMatch(converted);
}

} // namespace ZandrivelCore
