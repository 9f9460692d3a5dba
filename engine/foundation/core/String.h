#pragma once

#include "foundation/text/StringMatchFlags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZandrivelCore {

class Text;
class Result;
template <typename T>
class MIter;
enum class LetterCase : int32_t;
struct TitleCaseExceptions;
class AbbreviationDictionary;
enum class AbbreviationMode : int32_t;
enum class BidiMode : int32_t;
class BidiReorderer;

// A length of all bits set means "up to the terminating zero"; searches return
// it for "not found".
inline constexpr size_t UntilZero = size_t(-1);
inline constexpr size_t NotFound = size_t(-1);

// The abstract UTF-16 string. The length is a plain member; the storage is
// reached through the virtual operations so that owning, viewing and
// fixed-capacity strings share every algorithm. Units are not validated: lone
// surrogates and zero units are carried as they are.
//
// Mutators never fail: on a string that is not writable they do nothing, and a
// fixed-capacity string keeps what fits.
class MString {
public:
    virtual ~MString() = default;

    size_t Length() const noexcept { return m_length; }
    bool Empty() const noexcept { return m_length == 0; }

    // Pointer to the first unit; may be null when the length is 0.
    virtual const char16_t* Data() const noexcept = 0;
    // Units the string can hold without reallocating.
    virtual size_t MaxLength() const noexcept = 0;
    // True when the mutators may change the text.
    virtual bool Writable() const noexcept = 0;
    // Writable units, or null when not writable.
    virtual char16_t* WritableData() noexcept = 0;
    // Sets the length as far as the kind allows; the common prefix survives.
    virtual void SetLength(size_t length) = 0;

    char16_t operator[](size_t index) const noexcept { return Data()[index]; }
    std::u16string_view View() const noexcept { return {Data(), m_length}; }
    const char16_t* begin() const noexcept { return Data(); }
    const char16_t* end() const noexcept { return Data() + m_length; }

    // Replaces the whole text; the source may lie inside this string.
    void Set(const char16_t* units, size_t length = UntilZero);
    // Replaces the whole text with the other's; returns this string.
    MString& Set(const MString& other);
    // Replaces the whole text with UTF-8 bytes.
    void Set(const char* utf8, size_t byteLength = UntilZero);
    void Set(std::string_view utf8) { Set(utf8.data(), utf8.size()); }
    // Appends the other's units; the other may be this string or lie inside it.
    void Append(const MString& other);
    // Appends units (the source may lie inside this string).
    void Append(const char16_t* units, size_t length = UntilZero);
    // Appends UTF-8 bytes.
    void Append(std::string_view utf8);
    // Appends one unit when there is room.
    void AppendChar(char16_t unit);
    // Replaces [start, end) by the units; a full fixed-capacity string keeps its tail.
    void Replace(size_t start, size_t end, const char16_t* units, size_t count = UntilZero);
    // SetLength, moving *pointer along when it pointed into this string's units.
    void SetLengthAdjusting(size_t length, char16_t** pointer);
    // Empties a writable string.
    void Clear();

    // Views into this string; they dangle when the string changes.
    Text First(size_t count) const noexcept;
    Text Last(size_t count) const noexcept;
    Text Mid(size_t start, size_t count) const noexcept;
    // Without leading and trailing space, tab, line feed and carriage return.
    Text Trimmed() const noexcept;

    bool Equals(const MString& other) const noexcept;
    // True when each unit equals the corresponding byte read as U+0000-U+00FF.
    bool Equals(const char* latin1) const noexcept;
    // Plain unsigned unit ordering, shorter prefix first.
    bool LessThan(const MString& other) const noexcept;
    std::string ToUtf8() const;

    bool operator==(const MString& other) const noexcept { return Equals(other); }
    bool operator==(const char* latin1) const noexcept { return Equals(latin1); }

    // Operations of the other text services are declared below, grouped by service,
    // and defined in those services' own sources.

    // -- Comparison and matching --
    // (results: 0 equal, -1 this is a proper prefix, 1 the other is, -2/2 smaller/greater)

    // Compares this text (first) with the other under the flags.
    int Compare(const MString& other, StringMatchFlags flags) const;
    // Compares with 8-bit text: bytes as U+0000-U+00FF without flags, an ASCII
    // fast path under FoldCase alone, UTF-8 under any other flags.
    int Compare(const char* text, size_t byteLength, StringMatchFlags flags) const;
    // Compares with 8-bit text under FoldCase, fast while both are ASCII.
    int CompareAsciiNoCase(const char* text, size_t byteLength = UntilZero) const;
    // True when CompareAsciiNoCase with the zero-terminated text gives 0.
    bool EqualsCaseInsensitive(const char* text) const;
    // The index of the first match of the pattern under the flags, or NotFound;
    // the end of the match goes to *matchEnd when asked (NotFound when none).
    size_t Find(const MString& pattern, StringMatchFlags flags = StringMatchFlags::None,
                size_t* matchEnd = nullptr) const;
    // True when the text matches the pattern: "*" any run of units, "?" any unit.
    bool WildMatch(const MString& pattern) const noexcept;
    // Layer-name match: a pattern ending in "/" also matches every layer below it.
    bool LayerMatch(const MString& pattern) const;
    // The same with a UTF-8 pattern (null: empty).
    bool LayerMatch(const char* pattern) const;

    // -- Conversions and utilities --

    // Replaces [start, end) by 8-bit text: UTF-8 for code page 0, else a byte
    // table of code page 1251, 1252 or 1256; nothing changes for another code page.
    void ReplaceWithChars(size_t start, size_t end, const char* text, size_t byteLength = UntilZero,
                          uint32_t codePage = 0);
    // Replaces [start, end) by up to maxCount code points of the iterator; passes
    // on an error of the iterator (what was written before it stays).
    Result ReplaceFromIterator(size_t start, size_t end, MIter<int>& codePoints, size_t maxCount = UntilZero);
    // Changes letter case in place, by words for title case.
    void SetCase(LetterCase letterCase, const TitleCaseExceptions* exceptions = nullptr);
    // Makes a lower-case first letter title case.
    void CapitalizeFirst();
    // Parses an integer in the base (digits 0-9, A-F, a-f), wrapping on
    // overflow; *unitsUsed receives the units read, a "-" included.
    int32_t ToInt32(size_t* unitsUsed = nullptr, int base = 10) const noexcept;
    int64_t ToInt64(size_t* unitsUsed = nullptr, int base = 10) const noexcept;
    uint32_t ToUint32(size_t* unitsUsed = nullptr, int base = 10) const noexcept;
    // Parses a decimal number; *unitsUsed receives the units read.
    double ToDouble(size_t* unitsUsed = nullptr) const noexcept;
    // Parses a distance of numbers with units ("1 km 200 m") into metres.
    double ToDistance(size_t* unitsUsed = nullptr) const noexcept;
    // The text after the last "/", ":" or "\".
    Text FileName() const noexcept;
    // The last "." and what follows it in the file name, or empty.
    Text Extension() const noexcept;
    // The trimmed field of the index in a separated list (separators null or
    // empty: ","), empty when there is none.
    Text Field(size_t index, const char16_t* separators = nullptr, const char16_t* singles = nullptr) const;
    // The first permitted line break at or after the index, NotFound when none.
    size_t NextLineBreak(size_t index) const noexcept;
    // The last permitted line break at or before the index (from 1), NotFound when none.
    size_t PreviousLineBreak(size_t index) const noexcept;

    // -- Abbreviation --

    // Replaces the words of the text by their abbreviations, or in the deleting
    // mode removes the words the dictionary knows; trims white space at both ends.
    void Abbreviate(const AbbreviationDictionary& dictionary, AbbreviationMode mode);

    // -- Bidirectional reordering --

    // What ReorderBidi is told about the text.
    enum ReorderFlags : uint32_t {
        // The text starts a paragraph: the reorderer's state is reset.
        ReorderNewParagraph = 1,
        // Style markers U+F000-U+F3FF in the text are kept with their units.
        ReorderKeepMarkers = 2,
    };
    // Turns the text from logical into display order and shapes Arabic, when it
    // holds a right-to-left character. Throws Result::UnmodifiableText when the string is not
    // writable, 5 when it cannot take the length needed. Without a reorderer a
    // fresh one is used.
    void ReorderBidi(BidiMode mode, BidiReorderer* reorderer, uint32_t flags);

    // -- Tokenizing --

    // -- Attribute strings --
    // Layout: the label up to the first zero unit, then parts each introduced by a
    // zero unit: key, "=", value (a part without "=" has an empty value). Keys are
    // compared unit by unit; the empty key names the label; look-ups find the
    // first part with the key.

    // Unit positions of one part; all equal to the length when there is none.
    struct AttributePlace {
        size_t keyStart;
        size_t valueStart;
        size_t partEnd;
    };
    // Where the first part with the key lies.
    AttributePlace FindAttribute(const MString& key) const noexcept;
    // The value of the key (the label for the empty key); empty when absent.
    Text Attribute(const MString& key) const noexcept;
    // The same as Attribute.
    Text GetAttribute(const MString& key) const noexcept;
    // Sets or replaces the value; an empty value removes the part.
    void SetAttribute(const MString& key, const MString& value);
    // The part at position and the position of the next; false at or past the end.
    bool NextAttribute(size_t& position, Text& key, Text& value) const noexcept;

protected:
    MString() noexcept = default;
    MString(const MString&) noexcept = default;
    MString& operator=(const MString&) noexcept = default;

    size_t m_length = 0;
};

// The owning string: 32 units inline, then a heap block whose capacity is a
// power of two following the length up and down.
class String final : public MString {
public:
    static constexpr size_t InlineCapacity = 32;

    String() noexcept = default;
    String(const String& other) : String() { MString::Set(other); }
    String(const MString& other) : String() { MString::Set(other); }
    String(const char16_t* units, size_t length = UntilZero) : String() { MString::Set(units, length); }
    String(std::u16string_view units) : String() { MString::Set(units.data(), units.size()); }
    String(const char* utf8, size_t byteLength = UntilZero) : String() { MString::Set(utf8, byteLength); }
    String(const std::string& utf8) : String() { MString::Set(utf8.data(), utf8.size()); }
    String(String&& other) noexcept;
    ~String() override;

    String& operator=(const String& other) {
        MString::Set(other);
        return *this;
    }
    String& operator=(const MString& other) {
        MString::Set(other);
        return *this;
    }
    String& operator=(String&& other) noexcept {
        MoveAssign(std::move(other));
        return *this;
    }
    // Takes over the other's storage; nothing happens on self-assignment.
    void MoveAssign(String&& other) noexcept;

    const char16_t* Data() const noexcept override { return m_data; }
    size_t MaxLength() const noexcept override { return m_capacity; }
    bool Writable() const noexcept override { return true; }
    char16_t* WritableData() noexcept override { return m_data; }
    void SetLength(size_t length) override;

private:
    bool IsInline() const noexcept { return m_data == m_inline; }

    char16_t m_inline[InlineCapacity] = {};
    char16_t* m_data = m_inline;
    size_t m_capacity = InlineCapacity;
};

// A read-only view of units owned elsewhere.
class Text final : public MString {
public:
    Text() noexcept = default;
    Text(const char16_t* units, size_t length = UntilZero) noexcept;
    constexpr Text(std::u16string_view units) noexcept : m_units(units.data()) { m_length = units.size(); }
    Text(const MString& other) noexcept : m_units(other.Data()) { m_length = other.Length(); }
    Text(const Text& other) noexcept = default;
    Text& operator=(const Text& other) noexcept = default;

    const char16_t* Data() const noexcept override { return m_units; }
    size_t MaxLength() const noexcept override { return 0; }
    bool Writable() const noexcept override { return false; }
    char16_t* WritableData() noexcept override { return nullptr; }
    void SetLength(size_t) override {}

private:
    const char16_t* m_units = nullptr;
};

// A writable string with a fixed inline capacity of N units.
template <size_t N>
class TextBuffer final : public MString {
public:
    TextBuffer() noexcept = default;
    TextBuffer(const MString& other) noexcept { MString::Set(other); }
    TextBuffer(const TextBuffer& other) noexcept : MString() { MString::Set(other); }
    TextBuffer& operator=(const TextBuffer& other) noexcept {
        MString::Set(other);
        return *this;
    }

    const char16_t* Data() const noexcept override { return m_units; }
    size_t MaxLength() const noexcept override { return N; }
    bool Writable() const noexcept override { return true; }
    char16_t* WritableData() noexcept override { return m_units; }
    void SetLength(size_t length) noexcept override { m_length = length < N ? length : N; }

private:
    char16_t m_units[N] = {};
};

extern template class TextBuffer<8>;
extern template class TextBuffer<11>;
extern template class TextBuffer<16>;
extern template class TextBuffer<46>;
extern template class TextBuffer<1024>;

// Scratch converter from UTF-8: up to 128 units inline, a heap block beyond.
class TUtf16Buffer {
public:
    // Converts byteLength bytes (UntilZero: up to the first zero byte), with room
    // for extraUnits more units after the converted text.
    TUtf16Buffer(const char* utf8, size_t byteLength = UntilZero, size_t extraUnits = 0);
    ~TUtf16Buffer();
    TUtf16Buffer(const TUtf16Buffer&) = delete;
    TUtf16Buffer& operator=(const TUtf16Buffer&) = delete;

    char16_t* Data() noexcept { return m_units; }
    size_t Length() const noexcept { return m_written; }
    size_t Capacity() const noexcept { return m_capacity; }
    // Result::Success, or Result::EndOfData when the input ended inside a multi-byte sequence.
    uint32_t Error() const noexcept { return m_error; }

private:
    size_t m_capacity;
    char16_t* m_units;
    char16_t m_inline[128];
    size_t m_written = 0;
    uint32_t m_error = 0;
};

// Length of a zero-terminated UTF-16 text.
size_t ZeroTerminatedLength(const char16_t* units) noexcept;

} // namespace ZandrivelCore
