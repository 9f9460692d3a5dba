/*
 * Grades how well a search text matches a name, from the whole text down to a match with edits.
 * GetMatchType looks for the search as it stands, then turns to house numbers if the search holds
 * a number, and otherwise to the fuzzy comparison. Grades are compared with <, so the order of the
 * MatchType values matters here.
 */
#include "foundation/text/FoldingIterator.h"
#include "foundation/text/HouseNumber.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/Tokenizer.h"

#include <cstdint>
#include <optional>

namespace ZandrivelCore {

namespace {

bool IsAsciiDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

// The first run of ASCII digits (zero when there is none).
THouseNumber FirstNumber(const MString& text) noexcept {
    size_t i = 0;
    const size_t n = text.Length();
    while (i < n && !IsAsciiDigit(text[i]))
        ++i;
    THouseNumber number;
    for (; i < n && IsAsciiDigit(text[i]); ++i)
        number.AppendDigit(text[i] - u'0');
    return number;
}

// True when a match edge falls between two digits. Searching "12" in "123" ends at position 2,
// between 2 and 3, so it does not count as a match inside the text.
bool SplitsNumber(const MString& text, size_t position) noexcept {
    return position > 0 && position < text.Length() && IsAsciiDigit(text[position - 1]) && IsAsciiDigit(text[position]);
}

// House numbers as maps write them: "12-20" (a range), "5к2" (building 2),
// "5с1" (structure 1), several separated by "," or ";". A run of digits too
// long for a house number matches no number.
bool MatchesHouseNumber(const MString& text, int32_t wanted) {
    static const char16_t separators[] = u" ':";
    static const char16_t singles[] = u"-,;\u043A\u0441";
    Tokenizer tokens(text, separators, singles, true);
    THouseNumber main;
    THouseNumber rangeEnd;
    THouseNumber building;
    THouseNumber structure;
    THouseNumber* target = &main;
    for (;;) {
        const Text token = tokens.Next();
        const bool endOfItem = token.Empty() || token.Equals(",") || token.Equals(";");
        if (endOfItem) {
            const std::optional<int32_t> first = main.Value();
            const std::optional<int32_t> last = rangeEnd.Value();
            // For "12-20", 16 matches because 12 < 16 and 16 <= 20; odd and even numbers are not
            // told apart. A building counts only when no main number was read, and a structure
            // only when there is no building number either: "5к2" matches 5 but not 2.
            if (first == wanted || (first && last && *first < wanted && wanted <= *last) ||
                (main.IsZero() && rangeEnd.IsZero() &&
                 (building.Value() == wanted || (building.IsZero() && structure.Value() == wanted))))
                return true;
            main = rangeEnd = building = structure = THouseNumber();
            target = &main;
            // An empty token closes the item but ends the search only when no tokens are left.
            if (token.Empty() && !tokens.More())
                return false;
            continue;
        }
        // A dash opens a range only after a main number. A leading dash adds no digits, and the
        // number after it becomes the main one.
        if (token.Equals("-") && !main.IsZero()) {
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
        // Reading stops at the first other character, so a token "12a" gives 12.
        for (; i < token.Length() && IsAsciiDigit(token[i]); ++i)
            target->AppendDigit(token[i] - u'0');
    }
}

} // namespace

MatchType GetMatchType(const MString& text, const MString& search) {
    if (search.Empty())
        return NoMatch;
    static const StringMatchFlags flags(StringMatchFlags::Loose);
    // A search of 11 units may differ by one edit, one of 12 by two.
    const int maxEdits = search.Length() < 12 ? 1 : 2;
    const THouseNumber number = FirstNumber(search);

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

    // Digits too long for a house number name no house, but they are a number
    // all the same and keep the search from matching with edits.
    if (!number.IsZero()) {
        const std::optional<int32_t> wanted = number.Value();
        if (grade < MatchWords && wanted && MatchesHouseNumber(text, *wanted))
            grade = MatchWords;
        return grade;
    }
    // Reached only if the search has no digits or its first run is all zeros, so "Route 66" never
    // matches "Route 65" by an edit. The whole texts are compared, under the same flags as Find; a
    // mere prefix is not enough.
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
