#pragma once

#include "foundation/core/CodePointIterator.h"
#include "foundation/text/StringLessThan.h"
#include "foundation/text/StringMatchFlags.h"

namespace ZandrivelCore {

// Comparisons give five values, first operand against second: 0 equal, -1 the
// first is a proper prefix of the second, 1 the second is a proper prefix of
// the first, -2 or 2 the first is smaller or greater at the first difference.
// Callers test the sign for ordering and 0 for equality.
enum CompareResult : int {
    CompareSmaller = -2,
    CompareFirstIsPrefix = -1,
    CompareEqual = 0,
    CompareSecondIsPrefix = 1,
    CompareGreater = 2,
};

// How well a text matches a search text, from worst to best.
enum MatchType : int {
    NoMatch = 0,
    MatchInside = 1,    // the search text occurs inside the text
    MatchWithEdits = 2, // the whole text matches within a few edits
    MatchWords = 3,     // the search text occurs as whole words, or names a house number
    MatchWhole = 4,     // the whole text matches
};

// Compares two code-point sequences under the flags. The common prefix is read
// plainly; from the first difference on, both are reread through folding
// iterators, and with AllowEdits the rest is compared with up to two edits.
int CompareCodePoints(MIter<int>& first, MIter<int>& second, StringMatchFlags flags);

// Plain comparison by unsigned units with the five-valued result.
int CompareText(const MString& first, const MString& second) noexcept;

// Compares allowing up to maxEdits insertions, deletions, substitutions and
// transpositions of adjacent code points, in a sliding window of nine code points.
int FuzzyCompare(MIter<int>& first, MIter<int>& second, int maxEdits);

// True when FuzzyCompare gives 0.
bool FuzzyMatch(MIter<int>& first, MIter<int>& second, int maxEdits);

// True for letters of names: apostrophe, colon, A-Z, a-z, U+00C0-U+017F, U+2019,
// and above U+017F letters and marks. Digits are not word characters.
bool IsWordChar(int codePoint) noexcept;

// True when a word boundary lies before unit index of the text.
bool IsWordBoundary(const MString& text, size_t index) noexcept;

// Grades how well the text matches the search text (see MatchType), with the
// house-number rule for search texts holding a number.
MatchType GetMatchType(const MString& text, const MString& search);

} // namespace ZandrivelCore
