/*
 * Holds words and word endings with their short forms, and rewrites a text with them. Adding an
 * entry also stores its title-case and upper-case variants, so that looking up a word needs no
 * case folding. Abbreviate splits the text into runs of white space, word characters and other
 * characters, asks Find about the words, and builds the result in a separate string that replaces
 * the text at the end. An empty abbreviation runs through all of this as the mark for a word to
 * keep or, when deleting, to drop.
 */
#include "foundation/text/AbbreviationDictionary.h"

#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/TextConversion.h"

namespace ZandrivelCore {

namespace {

constexpr size_t MaxEntryUnits = 65535;

// Title-case letters count as capitals too. Each UTF-16 unit is judged by itself.
bool HasCapitals(const MString& text) noexcept {
    for (char16_t unit : text) {
        const uint32_t category = CodePoint(unit).Category();
        if (category == CodePoint::Lu || category == CodePoint::Lt)
            return true;
    }
    return false;
}

String InCase(const MString& text, LetterCase letterCase) {
    String result(text);
    result.SetCase(letterCase);
    return result;
}

} // namespace

void AbbreviationDictionary::AddEntry(const MString& longForm, const MString& abbreviation,
                                      AbbreviationPosition position) {
    // Suffix pairs are kept in the order added, duplicates included, and Find takes the first that
    // fits. Whole words are keyed by text and position, so a later entry replaces an earlier one,
    // even when the later one is only the mark for an abbreviation.
    if (position == AbbreviationPosition::Suffix) {
        m_suffixes.emplace_back(String(longForm), String(abbreviation));
        if (!abbreviation.Empty())
            m_suffixes.emplace_back(String(abbreviation), String());
    } else {
        m_entries.insert_or_assign(Key{String(longForm), position}, String(abbreviation));
        if (!abbreviation.Empty())
            m_entries.insert_or_assign(Key{String(abbreviation), position}, String());
        m_entryCount = m_entries.size();
    }
    // Both texts are recorded whatever the position, an empty abbreviation included.
    m_words.emplace(longForm);
    m_words.emplace(abbreviation);
}

void AbbreviationDictionary::Add(const MString& longForm, const MString& abbreviation, AbbreviationPosition position) {
    // Checked before anything is stored, so a rejected entry leaves the dictionary unchanged.
    if (longForm.Length() > MaxEntryUnits || abbreviation.Length() > MaxEntryUnits)
        throw Result(Result::InvalidArgument);
    const bool capitals = HasCapitals(abbreviation);
    AddEntry(longForm, abbreviation, position);

    const String title = InCase(longForm, LetterCase::Title);
    // An abbreviation with capitals keeps its form in the variants; others follow the long form.
    // "street" with "st." also gives "Street" with "St." and "STREET" with "ST.", while
    // "california" with "CA" gives "CA" each time.
    if (!title.Equals(longForm))
        AddEntry(title, capitals ? String(abbreviation) : InCase(abbreviation, LetterCase::Title), position);

    const String upper = InCase(longForm, LetterCase::Upper);
    if (!upper.Equals(longForm) && !upper.Equals(title))
        AddEntry(upper, capitals ? String(abbreviation) : InCase(abbreviation, LetterCase::Upper), position);
}

void AbbreviationDictionary::Add(const BuiltInAbbreviations& builtIn) {
    for (size_t i = 0; i < builtIn.entryCount; ++i) {
        const BuiltInAbbreviation& entry = builtIn.entries[i];
        Add(String(entry.longForm), String(entry.abbreviation), entry.position);
    }
}

// The result points into the dictionary, so it must be used before another entry is added.
AbbreviationDictionary::Match AbbreviationDictionary::Find(const MString& word, AbbreviationPosition position) const {
    const auto found = m_entries.find(Probe{word, position});
    if (found != m_entries.end())
        return {&found->second, 0};
    if (word.Empty())
        return {};
    // Most suffixes differ from the word in its last unit already.
    const char16_t end = word[word.Length() - 1];
    // The first pair that fits wins, not the longest: if "ion" was added before "ation", "station"
    // matches "ion" with length 3. Testing n == 0 first keeps an empty suffix from being indexed
    // at -1.
    for (const auto& [suffix, abbreviation] : m_suffixes) {
        const size_t n = suffix.Length();
        if (n < word.Length() && (n == 0 || suffix[n - 1] == end) && word.Last(n).Equals(suffix))
            return {&abbreviation, n};
    }
    return {};
}

namespace {

enum class RunKind {
    Whitespace,
    Word,
    Other
};

RunKind KindOf(char16_t unit) noexcept {
    if (CodePoint(unit).IsWhitespace())
        return RunKind::Whitespace;
    return IsWordChar(unit) ? RunKind::Word : RunKind::Other;
}

} // namespace

// White space is held back until something follows it, so leading and trailing white space
// disappears from the result. The text itself stays untouched until the final Set, because the
// pending range and the words refer to it by position.
void MString::Abbreviate(const AbbreviationDictionary& dictionary, AbbreviationMode mode) {
    if (!Writable() || dictionary.Empty())
        return;
    const bool deleting = mode == AbbreviationMode::Delete;
    const size_t n = Length();
    String output;
    bool written = false;
    bool seenWord = false;
    size_t pendingStart = 0; // white space waiting for something to follow it
    size_t pendingEnd = 0;

    auto write = [&](const char16_t* units, size_t count) {
        if (written && pendingEnd > pendingStart)
            output.Append(Data() + pendingStart, pendingEnd - pendingStart);
        pendingStart = pendingEnd = 0;
        output.Append(units, count);
        written = true;
    };

    for (size_t i = 0; i < n;) {
        const RunKind kind = KindOf((*this)[i]);
        size_t end = i + 1;
        while (end < n && KindOf((*this)[end]) == kind)
            ++end;
        if (kind == RunKind::Whitespace) {
            pendingStart = i;
            pendingEnd = end;
            i = end;
            continue;
        }
        if (kind == RunKind::Other) {
            write(Data() + i, end - i);
            i = end;
            continue;
        }
        // A period right after the word belongs to it, so that entries such as "St." can match.
        if (end < n && (*this)[end] == u'.')
            ++end;
        const Text word = Mid(i, end - i);
        const bool first = !seenWord;
        // Last means that the text ends right here; even a space after the word makes it false. A
        // word that is both first and last is looked up as AnyWord only.
        const bool last = end == n;
        seenWord = true;

        AbbreviationDictionary::Match match;
        if (first && !last)
            match = dictionary.Find(word, AbbreviationPosition::FirstWord);
        else if (last && !first)
            match = dictionary.Find(word, AbbreviationPosition::LastWord);
        // The positional look-ups above also try the suffixes, so for a first or last word a
        // suffix match comes ahead of a whole-word AnyWord entry.
        if (!match.abbreviation)
            match = dictionary.Find(word, AbbreviationPosition::AnyWord);

        if (!match.abbreviation || (match.abbreviation->Empty() && !deleting)) {
            write(word.Data(), word.Length());
        } else if (match.suffixLength > 0) {
            // The stem stays in both modes. With "strasse" shortened to "str.", "Bergstrasse"
            // keeps 11 - 7 = 4 units and becomes "Bergstr.", or "Berg" when deleting.
            const size_t keep = word.Length() - match.suffixLength;
            String shortened(word.Data(), keep);
            if (!deleting)
                shortened.Append(*match.abbreviation);
            write(shortened.Data(), shortened.Length());
        } else if (deleting) {
            // Drops the space before the removed word, while the space after it becomes pending
            // next: deleting "of" from "Bank of America" leaves one space between the other two
            // words.
            pendingStart = pendingEnd = 0;
        } else {
            write(match.abbreviation->Data(), match.abbreviation->Length());
        }
        i = end;
    }
    Set(output);
}

} // namespace ZandrivelCore
