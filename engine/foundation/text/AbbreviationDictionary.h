#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringLessThan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ZandrivelCore {

// Where an abbreviation applies.
enum class AbbreviationPosition : int32_t {
    AnyWord = 0,
    FirstWord = 1,
    LastWord = 2,
    Suffix = 3,
};

// What MString::Abbreviate does with the words it finds.
enum class AbbreviationMode : int32_t {
    Abbreviate = 0,
    Delete = 1,
};

// One built-in entry: long form and abbreviation as zero-terminated UTF-8.
struct BuiltInAbbreviation {
    const char* longForm;
    const char* abbreviation;
    AbbreviationPosition position;
};

// The built-in abbreviations of one language, with its title-case exceptions.
struct BuiltInAbbreviations {
    const char* languageCode;
    const BuiltInAbbreviation* entries;
    size_t entryCount;
    const char* const* titleCaseLowerWords;
    size_t titleCaseLowerWordCount;
    const char* const* titleCaseUnchangedWords;
    size_t titleCaseUnchangedWordCount;
};

// The built-in record for a two-letter language code ("en", "ca", "da", "de",
// "es", "fr", "se"), or null for a null, short or unknown code.
const BuiltInAbbreviations* FindBuiltInAbbreviations(const char* languageCode) noexcept;

// Words and word endings with their abbreviations. An empty abbreviation marks a
// word that is already short or a small word: kept when abbreviating, removed
// when deleting.
class AbbreviationDictionary {
public:
    // What Find gives: the abbreviation (null for none) and the length of the
    // matched suffix (0 for a whole word).
    struct Match {
        const String* abbreviation = nullptr;
        size_t suffixLength = 0;
    };

    // Adds the entry with its title-case and upper-case variants; throws
    // Result::InvalidArgument when either text is longer than 65,535 units.
    void Add(const MString& longForm, const MString& abbreviation, AbbreviationPosition position);
    // Adds every entry of a built-in record.
    void Add(const BuiltInAbbreviations& builtIn);
    // Adds one entry as it is and marks its abbreviation as already abbreviated.
    void AddEntry(const MString& longForm, const MString& abbreviation, AbbreviationPosition position);
    // The whole-word entry for the word at the position, else the first suffix
    // pair that is a proper ending of the word.
    Match Find(const MString& word, AbbreviationPosition position) const;

    // True when there is nothing to apply.
    bool Empty() const noexcept { return m_entryCount == 0 && m_suffixes.empty(); }
    size_t EntryCount() const noexcept { return m_entryCount; }
    // Every long form and abbreviation added, for users of the dictionary.
    const std::set<String, StringLessThan>& Words() const noexcept { return m_words; }

private:
    struct Key {
        String word;
        AbbreviationPosition position;
    };
    // A word looked up where it stands, without a copy of its own.
    struct Probe {
        const MString& word;
        AbbreviationPosition position;
    };
    struct KeyLess {
        using is_transparent = void;
        static bool Less(AbbreviationPosition aPosition, const MString& a, AbbreviationPosition bPosition,
                         const MString& b) noexcept {
            if (aPosition != bPosition)
                return aPosition < bPosition;
            return a.LessThan(b);
        }
        bool operator()(const Key& a, const Key& b) const noexcept {
            return Less(a.position, a.word, b.position, b.word);
        }
        bool operator()(const Key& a, const Probe& b) const noexcept {
            return Less(a.position, a.word, b.position, b.word);
        }
        bool operator()(const Probe& a, const Key& b) const noexcept {
            return Less(a.position, a.word, b.position, b.word);
        }
    };
    std::map<Key, String, KeyLess> m_entries;
    size_t m_entryCount = 0;
    std::vector<std::pair<String, String>> m_suffixes;
    std::set<String, StringLessThan> m_words;
};

} // namespace ZandrivelCore
