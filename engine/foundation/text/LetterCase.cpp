#include "foundation/core/CodePoint.h"
#include "foundation/core/CodePointIterator.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/TextConversion.h"

namespace ZandrivelCore {

namespace {

// Latin-1 upper case without the table; stops at the first unit it cannot
// handle (U+00DF, or above U+00FE outside U+2E00-U+A63F) and returns its index.
size_t FastUpper(char16_t* units, size_t length) noexcept {
    for (size_t i = 0; i < length; ++i) {
        const char16_t u = units[i];
        if (u >= 0x2E00 && u <= 0xA63F)
            continue;
        if (u == 0x00DF || u > 0x00FE)
            return i;
        if ((u >= u'a' && u <= u'z') || (u >= 0x00E0 && u != 0x00F7))
            units[i] = char16_t(u - 0x20);
    }
    return length;
}

// Latin-1 lower case without the table; stops at the first unit above U+00FE.
size_t FastLower(char16_t* units, size_t length) noexcept {
    for (size_t i = 0; i < length; ++i) {
        const char16_t u = units[i];
        if (u > 0x00FE)
            return i;
        if ((u >= u'A' && u <= u'Z') || (u >= 0x00C0 && u <= 0x00DE && u != 0x00D7))
            units[i] = char16_t(u + 0x20);
    }
    return length;
}

bool IsApostrophe(char16_t unit) noexcept { return unit == u'\'' || unit == 0x2019; }

// Replaces the unit at index by its mapping and returns how many units the text
// grew by (a mapping to two code points, such as U+00DF to "SS", grows it).
ptrdiff_t ApplyMapping(MString& text, size_t index, const CaseMapping& mapping) {
    if (mapping.count == 1 && mapping.codePoints[0] >= 0 && mapping.codePoints[0] <= 0xFFFF) {
        text.WritableData()[index] = char16_t(mapping.codePoints[0]);
        return 0;
    }
    const size_t before = text.Length();
    Utf32Iter iter(mapping.codePoints, size_t(mapping.count));
    text.ReplaceFromIterator(index, index + 1, iter);
    return ptrdiff_t(text.Length()) - ptrdiff_t(before);
}

CaseMapping MapUnit(char16_t unit, LetterCase letterCase) noexcept {
    const CodePoint c(unit);
    switch (letterCase) {
        case LetterCase::Lower:
            return c.LowerCase();
        case LetterCase::Upper:
            return c.UpperCase();
        default:
            return c.TitleCase();
    }
}

// Maps the units [start, end) and returns the new end.
size_t MapRange(MString& text, size_t start, size_t end, LetterCase letterCase) {
    for (size_t i = start; i < end && i < text.Length();) {
        const ptrdiff_t grown = ApplyMapping(text, i, MapUnit(text[i], letterCase));
        i += size_t(1 + grown);
        end = size_t(ptrdiff_t(end) + grown);
    }
    return end;
}

} // namespace

void MString::SetCase(LetterCase letterCase, const TitleCaseExceptions* exceptions) {
    if (!Writable() || letterCase == LetterCase::None || Empty())
        return;
    size_t i = 0;
    if (letterCase == LetterCase::Upper)
        i = FastUpper(WritableData(), Length());
    else if (letterCase == LetterCase::Lower)
        i = FastLower(WritableData(), Length());

    size_t wordIndex = 0;
    while (i < Length()) {
        if (!IsWordChar((*this)[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < Length() && IsWordChar((*this)[end]))
            ++end;
        if (letterCase != LetterCase::Title) {
            i = MapRange(*this, i, end, letterCase);
            ++wordIndex;
            continue;
        }
        if (exceptions) {
            const auto found = exceptions->words.find(Mid(i, end - i));
            if (found != exceptions->words.end()) {
                if (found->second == TitleCaseExceptions::Unchanged) {
                    i = end;
                    ++wordIndex;
                    continue;
                }
                if (found->second == TitleCaseExceptions::LowerUnlessFirst && wordIndex > 0) {
                    i = MapRange(*this, i, end, LetterCase::Lower);
                    ++wordIndex;
                    continue;
                }
            }
        }
        // Names such as O'Neill get both capitals.
        const size_t titled = end - i >= 3 && IsApostrophe((*this)[i + 1]) ? 3 : 1;
        const size_t restLength = end - i - titled;
        const size_t titleEnd = MapRange(*this, i, i + titled, LetterCase::Title);
        i = MapRange(*this, titleEnd, titleEnd + restLength, LetterCase::Lower);
        ++wordIndex;
    }
}

void MString::CapitalizeFirst() {
    if (!Writable() || Empty())
        return;
    if (CodePoint((*this)[0]).Category() != CodePoint::Ll)
        return;
    const CaseMapping title = CodePoint((*this)[0]).TitleCase();
    if (title.count == 1 && title.codePoints[0] >= 0 && title.codePoints[0] <= 0xFFFF)
        WritableData()[0] = char16_t(title.codePoints[0]);
}

} // namespace ZandrivelCore
