/*
 * Encodes text for URLs, cuts file names, extensions and fields out of strings, builds
 * comma-separated lists, reads groups of doubles and finds places to break lines. These jobs stand
 * apart from one another and share little beyond small character tests. For line breaking,
 * IsLineBreak judges a single position, and the two search methods walk it forwards or backwards
 * from an index.
 */
#include "foundation/core/CodePoint.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/text/TextConversion.h"
#include "foundation/text/Tokenizer.h"

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

bool IsPathSeparator(char16_t unit) noexcept { return unit == u'/' || unit == u':' || unit == u'\\'; }

bool StaysUnencoded(unsigned char byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '~';
}

} // namespace

std::string PercentEncode(const MString& text) {
    const std::string utf8 = text.ToUtf8();
    bool allStay = true;
    for (const char unit : utf8)
        allStay = allStay && StaysUnencoded(static_cast<unsigned char>(unit));
    if (allStay)
        return utf8;
    std::string encoded;
    // Three characters for each byte is the most the loop can add, so the string does not grow
    // again.
    encoded.reserve(utf8.size() * 3);
    for (const char unit : utf8) {
        // Without the cast a signed char from 0x80 up would be negative and print wrongly; U+00E9
        // comes out as "%C3%A9".
        const auto byte = static_cast<unsigned char>(unit);
        if (StaysUnencoded(byte))
            encoded += char(byte);
        else
            encoded += fmt::format("%{:02X}", unsigned(byte));
    }
    return encoded;
}

Text MString::FileName() const noexcept {
    // Stays at 0 when there is no separator, which gives the whole string; a trailing separator
    // gives an empty name.
    size_t start = Length();
    while (start > 0 && !IsPathSeparator((*this)[start - 1]))
        --start;
    return Mid(start, Length() - start);
}

Text MString::Extension() const noexcept {
    // Stops before index 0, so ".profile" has no extension, while "a.tar.gz" gives ".gz". A
    // separator ends the search, so a dot in a folder name does not count.
    for (size_t i = Length(); i > 1; --i) {
        const char16_t unit = (*this)[i - 1];
        if (IsPathSeparator(unit))
            break;
        if (unit == u'.')
            return Mid(i - 1, Length() - (i - 1));
    }
    return Text();
}

Text MString::Field(size_t index, const char16_t* separators, const char16_t* singles) const {
    if (index >= Length())
        return Text();
    if (!separators || !separators[0])
        separators = u",";
    Tokenizer tokens(*this, separators, singles, false);
    for (size_t i = 0; i < index; ++i) {
        if (!tokens.More())
            return Text();
        tokens.Next();
    }
    if (!tokens.More())
        return Text();
    return tokens.Next().Trimmed();
}

void AppendCommaSeparated(MString& text, const MString& label, const MString& item, int& count, int maxCount) {
    if (count >= maxCount || item.Empty())
        return;
    // The comma depends on the caller's count, which must start at 0 for a new list and be passed
    // on from call to call.
    if (count > 0)
        text.Append(u", ", 2);
    if (!label.Empty()) {
        text.Append(label);
        text.AppendChar(u'=');
    }
    text.Append(item);
    ++count;
}

FourDoubles ReadFourDoubles(InputStream& stream) {
    FourDoubles result;
    for (double& value : result.values)
        value = stream.ReadDoubleBigEndian();
    return result;
}

// -- Line breaking --

namespace {

bool InRange(char16_t unit, char16_t low, char16_t high) noexcept { return unit >= low && unit <= high; }

bool NeverStartsALine(char16_t unit) noexcept {
    switch (unit) {
        case 0x3001:
        case 0x3002:
        case 0xFE0C:
        case 0xFE0E:
        case 0xFE10:
        case 0xFE11:
        case 0xFE12:
        case 0xFE50:
        case 0xFE52:
        case 0xFE61:
        case 0xFE64:
            return true;
        default:
            return false;
    }
}

// Ideographic and kana text may break between any two characters.
bool BreaksAfter(char16_t unit) noexcept {
    // Units up to 0x2FFF are included so that a line can break where Latin text meets ideographs,
    // as between 'a' and U+4E00.
    return unit <= 0x2FFF || InRange(unit, 0x3040, 0x309F) || InRange(unit, 0x30A2, 0x30FA) ||
           InRange(unit, 0x3400, 0x4DBF) || InRange(unit, 0x4E00, 0x9FFF) || InRange(unit, 0xF900, 0xFAFF);
}

bool IsLineBreak(const MString& text, size_t i) noexcept {
    // Position i lies between units i - 1 and i. The start is no break, so an empty text has none
    // at all.
    if (i == 0 || i > text.Length())
        return false;
    if (i == text.Length())
        return true;
    const char16_t c = text[i];
    const char16_t p = text[i - 1];
    // The break falls before a space but after a hyphen: "a b-c" breaks at 1, at 4 and at its end,
    // 5.
    if (c == u' ')
        return true;
    if (p == u'-' || p == u'\n' || p == 0x2028 || p == 0x2029)
        return true;
    // Text below these limits, such as Latin, breaks only at the places tested above.
    if (p < 0x2E80 && c < 0x3001)
        return false;
    if (NeverStartsALine(c))
        return false;
    // An opening bracket must not end a line, nor a closing one begin it.
    if (CodePoint(p).Category() == CodePoint::Ps || CodePoint(c).Category() == CodePoint::Pe)
        return false;
    return BreaksAfter(p);
}

} // namespace

size_t MString::NextLineBreak(size_t index) const noexcept {
    // The index itself is tested, so a caller stepping from break to break must pass a position
    // after the last one. NotFound comes back for an index beyond the end.
    for (size_t i = index; i <= Length(); ++i)
        if (IsLineBreak(*this, i))
            return i;
    return NotFound;
}

size_t MString::PreviousLineBreak(size_t index) const noexcept {
    // The end counts as a break, so an index at or past it returns the length of a non-empty text.
    if (index > Length())
        index = Length();
    // Ending at 1 loses nothing, as 0 is no break, and keeps the unsigned index from wrapping.
    for (size_t i = index; i >= 1; --i)
        if (IsLineBreak(*this, i))
            return i;
    return NotFound;
}

} // namespace ZandrivelCore
