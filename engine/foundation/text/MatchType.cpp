#include "foundation/text/FoldingIterator.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/Tokenizer.h"

#include <cstdint>

namespace ZandrivelCore {

namespace {

bool IsAsciiDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

// The value of the first run of ASCII digits, 0 when there is none. Long runs
// wrap instead of overflowing.
uint64_t FirstNumber(const MString& text) noexcept {
    size_t i = 0;
    const size_t n = text.Length();
    while (i < n && !IsAsciiDigit(text[i]))
        ++i;
    uint64_t value = 0;
    for (; i < n && IsAsciiDigit(text[i]); ++i)
        value = value * 10 + (text[i] - u'0');
    return value;
}

bool SplitsNumber(const MString& text, size_t position) noexcept {
    return position > 0 && position < text.Length() && IsAsciiDigit(text[position - 1]) && IsAsciiDigit(text[position]);
}

// House numbers as maps write them: "12-20" (a range), "5к2" (building 2),
// "5с1" (structure 1), several separated by "," or ";".
bool MatchesHouseNumber(const MString& text, uint64_t wanted) {
    static const char16_t separators[] = u" ':";
    static const char16_t singles[] = u"-,;\u043A\u0441";
    Tokenizer tokens(text, separators, singles, true);
    uint64_t main = 0;
    uint64_t rangeEnd = 0;
    uint64_t building = 0;
    uint64_t structure = 0;
    uint64_t* target = &main;
    for (;;) {
        const Text token = tokens.Next();
        const bool endOfItem = token.Empty() || token.Equals(",") || token.Equals(";");
        if (endOfItem) {
            if (wanted == main || (main < wanted && wanted <= rangeEnd) ||
                (main == 0 && rangeEnd == 0 && (wanted == building || (building == 0 && wanted == structure))))
                return true;
            main = rangeEnd = building = structure = 0;
            target = &main;
            if (token.Empty() && !tokens.More())
                return false;
            continue;
        }
        if (token.Equals("-") && main > 0) {
            target = &rangeEnd;
            continue;
        }
        if (token.Length() == 1 && token[0] == u'\u043A') {
            target = &building;
            continue;
        }
        if (token.Length() == 1 && token[0] == u'\u0441') {
            target = &structure;
            continue;
        }
        size_t i = 0;
        while (i < token.Length() && token[i] == u' ')
            ++i;
        for (; i < token.Length() && IsAsciiDigit(token[i]); ++i)
            *target = *target * 10 + (token[i] - u'0');
    }
}

} // namespace

MatchType GetMatchType(const MString& text, const MString& search) {
    if (search.Empty())
        return NoMatch;
    static const StringMatchFlags flags(StringMatchFlags::Loose);
    const int maxEdits = search.Length() < 12 ? 1 : 2;
    const uint64_t number = FirstNumber(search);

    size_t end = NotFound;
    const size_t start = text.Find(search, flags, &end);
    MatchType grade = NoMatch;
    if (start == 0 && end == text.Length())
        return MatchWhole;
    if (start < text.Length()) {
        if (IsWordBoundary(text, start) && IsWordBoundary(text, end))
            grade = MatchWords;
        else if (!SplitsNumber(text, start) && !SplitsNumber(text, end))
            grade = MatchInside;
    }

    if (number != 0) {
        if (grade < MatchWords && MatchesHouseNumber(text, number))
            grade = MatchWords;
        return grade;
    }
    if (grade < MatchWithEdits) {
        Utf16ToUtf32 searchUnits(search);
        Utf16ToUtf32 textUnits(text);
        FoldingIterator searchFolded(searchUnits, flags);
        FoldingIterator textFolded(textUnits, flags);
        if (FuzzyCompare(searchFolded, textFolded, maxEdits) == CompareEqual)
            return MatchWithEdits;
    }
    return grade;
}

} // namespace ZandrivelCore
