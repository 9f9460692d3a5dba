#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// A sequence read one value at a time. Iterators are plain objects owned by
// the code that makes them, normally on the stack, so there is no virtual
// destructor.
template <typename T>
class MIter {
public:
    // Delivers the next value: Result::Success with the value, or Result::EndOfData at the end.
    virtual Result Next(T& value) = 0;
    // Undoes the most recent Next, also one that reported the end.
    virtual void Back() = 0;

protected:
    MIter() noexcept = default;
    MIter(const MIter&) noexcept = default;
    MIter& operator=(const MIter&) noexcept = default;
    ~MIter() = default;
};

// Code points decoded from UTF-8 bytes. Nothing is validated: continuation
// bytes are not checked, overlong forms and values above U+10FFFF are delivered
// as decoded, and a sequence cut off by the end is dropped.
class Utf8ToUtf32 final : public MIter<int> {
public:
    // Over byteLength bytes (UntilZero: up to the first zero byte).
    Utf8ToUtf32(const char* utf8, size_t byteLength = UntilZero) noexcept;

    // Decodes one sequence; Result::EndOfData at the end or when the input ends inside it.
    Result Next(int& codePoint) override;
    // Clears the end state, or steps back to the nearest preceding lead byte.
    void Back() override;

    // Byte offset of the reading position from the start.
    size_t Position() const noexcept { return size_t(m_current - m_begin); }

private:
    const unsigned char* m_begin;
    const unsigned char* m_current;
    const unsigned char* m_end;
    bool m_atEnd = false;
};

// Code points of UTF-16 units; a lone surrogate is a code point of its own value.
class Utf16ToUtf32 final : public MIter<int> {
public:
    // Over length units (UntilZero: up to the first zero unit).
    Utf16ToUtf32(const char16_t* units, size_t length = UntilZero) noexcept;
    // Over the units of a string.
    explicit Utf16ToUtf32(const MString& text) noexcept : Utf16ToUtf32(text.Data(), text.Length()) {}

    // Takes one unit, or a high and low surrogate joined.
    Result Next(int& codePoint) override;
    // Clears the end state, or steps back over one unit or one surrogate pair.
    void Back() override;

    // Unit offset of the reading position from the start.
    size_t Position() const noexcept { return size_t(m_current - m_begin); }

private:
    const char16_t* m_begin;
    const char16_t* m_current;
    const char16_t* m_end;
    bool m_atEnd = false;
};

// 32-bit code points as they are.
class Utf32Iter final : public MIter<int> {
public:
    Utf32Iter(const int* codePoints, size_t count) noexcept
        : m_begin(codePoints), m_current(codePoints), m_end(codePoints + count) {}

    // Delivers the next value.
    Result Next(int& codePoint) override;
    // Clears the end state, or steps back one value.
    void Back() override;

    // Offset of the reading position from the start.
    size_t Position() const noexcept { return size_t(m_current - m_begin); }

private:
    const int* m_begin;
    const int* m_current;
    const int* m_end;
    bool m_atEnd = false;
};

} // namespace ZandrivelCore
