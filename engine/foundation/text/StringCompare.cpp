/*
 * Orders two texts and reports which of the five results applies, so a caller learns about
 * prefixes as well as order. For char text without flags there is a plain byte loop, for case
 * folding alone an ASCII loop, and everything else goes through decoding iterators. Those paths
 * meet in CompareCodePoints, which reads plainly up to the first difference and only then sets up
 * folding or the edit-tolerant comparison. Iterators are consumed as they are read, so each stage
 * starts where the one before it stopped.
 */
#include "foundation/text/StringCompare.h"

#include "foundation/text/FoldingIterator.h"

#include <cstring>

namespace ZandrivelCore {

namespace {

// Below every code point, so a text that ends sorts before one that goes on.
constexpr int EndOfSequence = -1;

// A failed read counts as the end too, so a decoding error compares as if the text stopped there.
int ReadOrEnd(MIter<int>& iter) {
    int codePoint = EndOfSequence;
    if (iter.Next(codePoint).Code() != Result::Success)
        return EndOfSequence;
    return codePoint;
}

// The result for the last values read from both sequences.
int ResultAt(int f, int g, StringMatchFlags flags) noexcept {
    if (f == g)
        return CompareEqual;
    // An ended first sequence lands here because the end is -1: -1 against 'a' gives
    // CompareFirstIsPrefix, 'a' against 'b' gives CompareSmaller.
    if (f < g)
        return f == EndOfSequence ? CompareFirstIsPrefix : CompareSmaller;
    // Prefix forgives only a longer first text: "abc" against "ab" becomes equal, "ab" against
    // "abc" stays CompareFirstIsPrefix.
    if (g == EndOfSequence)
        return flags.TestAny(StringMatchFlags::Prefix) ? CompareEqual : CompareSecondIsPrefix;
    return CompareGreater;
}

// Prefix is left out because it changes how an ended second sequence is judged, not how code
// points are read.
constexpr uint16_t FoldingFlags = StringMatchFlags::IgnoreSymbols | StringMatchFlags::FoldAccents |
                                  StringMatchFlags::AllowEdits | StringMatchFlags::FoldCase |
                                  StringMatchFlags::IgnoreWhitespace;

int FoldUpper(int c) noexcept { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

} // namespace

int CompareCodePoints(MIter<int>& first, MIter<int>& second, StringMatchFlags flags) {
    int f = 0;
    int g = 0;
    for (;;) {
        f = ReadOrEnd(first);
        g = ReadOrEnd(second);
        if (f != g)
            break;
        if (f == EndOfSequence)
            return CompareEqual;
    }
    if (!flags.TestAny(FoldingFlags))
        return ResultAt(f, g, flags);

    // Reread the differing code points through the folding iterators.
    first.Back();
    second.Back();
    FoldingIterator foldedFirst(first, flags);
    FoldingIterator foldedSecond(second, flags);
    if (flags.TestAny(StringMatchFlags::AllowEdits)) {
        const int result = FuzzyCompare(foldedFirst, foldedSecond, 2);
        // FuzzyCompare is not given the flags, so the Prefix rule of ResultAt is applied to its
        // result here.
        if (result == CompareSecondIsPrefix && flags.TestAny(StringMatchFlags::Prefix))
            return CompareEqual;
        return result;
    }
    // The folded sequences may agree again after the plain difference: with FoldCase, "Ab" and
    // "ab" differ at once but run on to equality here.
    for (;;) {
        f = ReadOrEnd(foldedFirst);
        g = ReadOrEnd(foldedSecond);
        if (f != g)
            return ResultAt(f, g, flags);
        if (f == EndOfSequence)
            return CompareEqual;
    }
}

// Surrogates compare by their own unit values, so a code point above U+FFFF sorts before U+E000
// here but after it in CompareCodePoints.
int CompareText(const MString& first, const MString& second) noexcept {
    const size_t n = first.Length();
    const size_t m = second.Length();
    for (size_t i = 0; i < n; ++i) {
        if (i >= m)
            return CompareSecondIsPrefix;
        if (first[i] < second[i])
            return CompareSmaller;
        if (first[i] > second[i])
            return CompareGreater;
    }
    return n < m ? CompareFirstIsPrefix : CompareEqual;
}

int MString::Compare(const MString& other, StringMatchFlags flags) const {
    Utf16ToUtf32 a(*this);
    Utf16ToUtf32 b(other);
    return CompareCodePoints(a, b, flags);
}

int MString::Compare(const char* text, size_t byteLength, StringMatchFlags flags) const {
    if (byteLength == UntilZero)
        byteLength = text ? std::strlen(text) : 0;
    if (flags.Empty()) {
        // Read as unsigned, so bytes from 0x80 up compare as 128 to 255 and not as negative
        // values.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        const size_t n = Length();
        for (size_t i = 0;; ++i) {
            const bool stringEnded = i >= n;
            const bool bytesEnded = i >= byteLength;
            if (stringEnded || bytesEnded) {
                if (stringEnded && bytesEnded)
                    return CompareEqual;
                return stringEnded ? CompareFirstIsPrefix : CompareSecondIsPrefix;
            }
            const char16_t unit = (*this)[i];
            if (unit != bytes[i])
                return unit < bytes[i] ? CompareSmaller : CompareGreater;
        }
    }
    if (flags == StringMatchFlags(StringMatchFlags::FoldCase))
        return CompareAsciiNoCase(text, byteLength);
    Utf16ToUtf32 a(*this);
    Utf8ToUtf32 b(text, byteLength);
    return CompareCodePoints(a, b, flags);
}

int MString::CompareAsciiNoCase(const char* text, size_t byteLength) const {
    if (byteLength == UntilZero)
        byteLength = text ? std::strlen(text) : 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t n = Length();
    size_t i = 0;
    // The index serves both texts because each unit passed so far matched exactly one byte. The
    // first unit above 126 ends this and leaves the rest to the decoding iterators.
    for (; i < n && i < byteLength && (*this)[i] <= 126; ++i) {
        int unit = (*this)[i];
        int byte = bytes[i];
        if (unit == byte)
            continue;
        unit = FoldUpper(unit);
        byte = FoldUpper(byte);
        if (unit != byte)
            return unit < byte ? CompareSmaller : CompareGreater;
    }
    const bool stringEnded = i >= n;
    const bool bytesEnded = i >= byteLength;
    if (stringEnded && bytesEnded)
        return CompareEqual;
    if (stringEnded)
        return CompareFirstIsPrefix;
    if (bytesEnded)
        return CompareSecondIsPrefix;
    // Everything before i matched, so the result for the remainders is the result for the whole
    // texts.
    Utf16ToUtf32 a(Data() + i, n - i);
    Utf8ToUtf32 b(text + i, byteLength - i);
    return CompareCodePoints(a, b, StringMatchFlags::FoldCase);
}

bool MString::EqualsCaseInsensitive(const char* text) const { return CompareAsciiNoCase(text) == CompareEqual; }

} // namespace ZandrivelCore
