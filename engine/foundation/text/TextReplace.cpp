/*
 * Replaces a range of a string with bytes in a code page or with a sequence of code points. Text
 * with a code page table is converted in one go, while UTF-8 is copied as an ASCII run first and
 * then decoded in batches. After each piece the range becomes an empty one just behind the
 * inserted units, so the old text is removed once and later pieces follow in order.
 */
#include "foundation/core/CodePointIterator.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/TextConversion.h"

#include <cstring>
#include <vector>

namespace ZandrivelCore {

namespace {

constexpr size_t BatchUnits = 128;
constexpr size_t AsciiRunLimit = 128;

// Replaces [start, end) as MString::Replace does and returns the position just
// after the units that were actually inserted (a full fixed-capacity string
// keeps only some of them).
size_t ReplaceAndGetEnd(MString& text, size_t start, size_t end, const char16_t* units, size_t count) {
    const size_t before = text.Length();
    const size_t from = start < before ? start : before;
    const size_t to = end < from ? from : (end < before ? end : before);
    text.Replace(from, to, units, count);
    // The growth over the units kept is what was inserted. With length 10, range 2 to 5 and 4
    // units, the new length 11 gives 2 + (11 - 7) = 6.
    return from + (text.Length() - (before - (to - from)));
}

} // namespace

void MString::ReplaceWithChars(size_t start, size_t end, const char* text, size_t byteLength, uint32_t codePage) {
    if (!Writable())
        return;
    // An unknown code page leaves the string alone even when the text is empty.
    const char16_t* table = CodePageTable(codePage);
    if (codePage != CodePageUtf8 && !table)
        return;
    if (byteLength == UntilZero)
        byteLength = text ? std::strlen(text) : 0;
    // An empty text still removes the range.
    if (byteLength == 0) {
        Replace(start, end, u"", 0);
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (table) {
        std::vector<char16_t> units(byteLength);
        for (size_t i = 0; i < byteLength; ++i)
            units[i] = table[bytes[i]];
        Replace(start, end, units.data(), units.size());
        return;
    }

    // The common all-ASCII start is copied without decoding.
    char16_t ascii[AsciiRunLimit];
    size_t run = 0;
    while (run < byteLength && run < AsciiRunLimit && bytes[run] < 0x80) {
        ascii[run] = bytes[run];
        ++run;
    }
    // Without an ASCII start the range is still in place, and the first flush of
    // ReplaceFromIterator removes it.
    if (run > 0) {
        start = ReplaceAndGetEnd(*this, start, end, ascii, run);
        end = start;
    }
    if (run < byteLength) {
        Utf8ToUtf32 rest(text + run, byteLength - run);
        ReplaceFromIterator(start, end, rest);
    }
}

Result MString::ReplaceFromIterator(size_t start, size_t end, MIter<int>& codePoints, size_t maxCount) {
    if (!Writable())
        return Result::Success;
    char16_t batch[BatchUnits];
    size_t count = 0;
    size_t taken = 0;
    auto flush = [&]() {
        start = ReplaceAndGetEnd(*this, start, end, batch, count);
        end = start;
        count = 0;
    };
    for (;;) {
        // Tested before reading, so the iterator is not moved past the last code point wanted. The
        // limit counts code points, not units.
        if (taken == maxCount) {
            flush();
            return Result::Success;
        }
        int codePoint = 0;
        const Result result = codePoints.Next(codePoint);
        if (result.Code() == Result::EndOfData) {
            // Needed even with an empty batch, since this may be the flush that removes the old
            // range.
            flush();
            return Result::Success;
        }
        // Units still in the batch are dropped on an error, while batches flushed earlier stay in
        // the string.
        if (result.Code() != Result::Success)
            return result;
        ++taken;
        if (codePoint >= 0 && codePoint <= 0xFFFF) {
            batch[count++] = char16_t(codePoint);
        } else if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
            // U+1F600 becomes 0xD83D 0xDE00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200.
            batch[count++] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
            batch[count++] = char16_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            batch[count++] = 0xFFFF;
        }
        // At 127 units only one place is left, too few for a surrogate pair.
        if (count >= BatchUnits - 1)
            flush();
    }
}

} // namespace ZandrivelCore
