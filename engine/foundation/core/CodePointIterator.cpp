/*
 * Reads code points one at a time from UTF-8, UTF-16 or 32-bit input that the caller keeps alive,
 * since the iterators hold pointers into it. Next advances m_current and sets m_atEnd when the
 * input runs out. Back then clears that flag without moving; otherwise it steps back over the
 * value just read.
 */
#include "foundation/core/CodePointIterator.h"

#include <cstring>

namespace ZandrivelCore {

// ---- Utf8ToUtf32 ----

Utf8ToUtf32::Utf8ToUtf32(const char* utf8, size_t byteLength) noexcept
    : m_begin(reinterpret_cast<const unsigned char*>(utf8)), m_current(m_begin) {
    // A null pointer with UntilZero becomes an empty range, so the first Next reports the end.
    if (byteLength == UntilZero)
        byteLength = utf8 ? std::strlen(utf8) : 0;
    m_end = m_begin + byteLength;
}

Result Utf8ToUtf32::Next(int& codePoint) {
    if (m_current >= m_end) {
        m_atEnd = true;
        return Result::EndOfData;
    }
    uint32_t lead = *m_current++;
    if (lead < 0x80) {
        codePoint = int(lead);
        return Result::Success;
    }
    // These defaults serve leads from 0xFC up, with one value bit and five following bytes: 31
    // bits at most, which fits an int.
    uint32_t mask = 0x01;
    int following = 5;
    if (lead < 0xE0) {
        mask = 0x1F;
        following = 1;
    } else if (lead < 0xF0) {
        mask = 0x0F;
        following = 2;
    } else if (lead < 0xF8) {
        mask = 0x07;
        following = 3;
    } else if (lead < 0xFC) {
        mask = 0x03;
        following = 4;
    }
    // For E2 82 AC the mask leaves 2, then 2 * 64 + 2 = 130 and 130 * 64 + 44 = 8364, which is
    // U+20AC.
    uint32_t value = lead & mask;
    for (; following > 0; --following) {
        if (m_current >= m_end) {
            // The bytes of the cut-off sequence stay consumed and codePoint is left unset.
            m_atEnd = true;
            return Result::EndOfData;
        }
        value = value * 64 + (*m_current++ & 0x3F);
    }
    codePoint = int(value);
    return Result::Success;
}

void Utf8ToUtf32::Back() {
    if (m_atEnd) {
        m_atEnd = false;
        return;
    }
    // Bytes 0x80 to 0xBF are continuations and are passed over; after E2 82 AC this takes three
    // steps to reach E2.
    while (m_current > m_begin) {
        uint32_t byte = *--m_current;
        if (byte < 0x80 || byte >= 0xC0)
            break;
    }
}

// ---- Utf16ToUtf32 ----

Utf16ToUtf32::Utf16ToUtf32(const char16_t* units, size_t length) noexcept : m_begin(units), m_current(units) {
    if (length == UntilZero)
        length = units ? ZeroTerminatedLength(units) : 0;
    m_end = m_begin + length;
}

Result Utf16ToUtf32::Next(int& codePoint) {
    if (m_current >= m_end) {
        m_atEnd = true;
        return Result::EndOfData;
    }
    uint32_t unit = *m_current++;
    // The bound is tested before the second unit is read, so a high surrogate at the end is
    // delivered alone. D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && m_current < m_end && *m_current >= 0xDC00 && *m_current <= 0xDFFF) {
        codePoint = int((unit - 0xD800) * 0x400 + (*m_current++ - 0xDC00) + 0x10000);
        return Result::Success;
    }
    codePoint = int(unit);
    return Result::Success;
}

void Utf16ToUtf32::Back() {
    if (m_atEnd) {
        m_atEnd = false;
        return;
    }
    if (m_current == m_begin)
        return;
    --m_current;
    // Uses the same pairing test as Next, so a lone low surrogate counts as one step; the m_begin
    // test guards the read of the unit before.
    if (*m_current >= 0xDC00 && *m_current <= 0xDFFF && m_current > m_begin && m_current[-1] >= 0xD800 &&
        m_current[-1] <= 0xDBFF)
        --m_current;
}

// ---- Utf32Iter ----

Result Utf32Iter::Next(int& codePoint) {
    if (m_current >= m_end) {
        m_atEnd = true;
        return Result::EndOfData;
    }
    codePoint = *m_current++;
    return Result::Success;
}

void Utf32Iter::Back() {
    if (m_atEnd) {
        m_atEnd = false;
        return;
    }
    if (m_current > m_begin)
        --m_current;
}

} // namespace ZandrivelCore
