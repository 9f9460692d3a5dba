/*
 * Implements the string algorithms once, on the abstract MString, over storage that each kind
 * reaches through Data, WritableData and SetLength. After SetLength the code reads m_length back,
 * because a fixed-capacity string may have granted less than was asked. SetLength can also move
 * the units to another block, so pointers are fetched again after it, and a source inside the
 * string is moved first, kept as an offset or copied. UTF-8 enters through TUtf16Buffer and leaves
 * through ToUtf8.
 */
#include "foundation/core/String.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace ZandrivelCore {

// The header declares these sizes extern, so other sources rely on the code generated here; keep
// both lists the same.
template class TextBuffer<8>;
template class TextBuffer<11>;
template class TextBuffer<16>;
template class TextBuffer<46>;
template class TextBuffer<1024>;

namespace {

// The largest length whose capacity, a power of two, still fits an array of units.
constexpr size_t MaxHeapLength = (std::numeric_limits<size_t>::max() / sizeof(char16_t) >> 1) + 1;

// Tells a mutator that its source is its own text, which SetLength could free or a move overwrite.
// The position just past the last unit does not count as inside.
bool LiesWithin(const char16_t* pointer, const MString& string) noexcept {
    const char16_t* data = string.Data();
    return data && pointer >= data && pointer < data + string.Length();
}

void MoveUnits(char16_t* target, const char16_t* source, size_t count) noexcept {
    // An empty string may have null data, which memmove must not be given even for zero bytes. It
    // is memmove because source and target can overlap when a tail shifts.
    if (count)
        std::memmove(target, source, count * sizeof(char16_t));
}

// Must use the same boundaries as the writing loop in ToUtf8, which fills a string of exactly the
// summed size.
size_t Utf8Size(uint32_t codePoint) noexcept {
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint <= 0xFFFF || codePoint > 0x10FFFF)
        return 3;
    return 4;
}

} // namespace

size_t ZeroTerminatedLength(const char16_t* units) noexcept {
    size_t length = 0;
    while (units[length])
        ++length;
    return length;
}

// ---- String ----

String::String(String&& other) noexcept { MoveAssign(std::move(other)); }

String::~String() {
    if (!IsInline())
        delete[] m_data;
}

void String::MoveAssign(String&& other) noexcept {
    if (&other == this)
        return;
    if (!IsInline())
        delete[] m_data;
    // Inline units live inside the object and have to be copied; a heap block just changes owner.
    if (other.IsInline()) {
        MoveUnits(m_inline, other.m_inline, other.m_length);
        m_data = m_inline;
        m_capacity = InlineCapacity;
    } else {
        m_data = other.m_data;
        m_capacity = other.m_capacity;
    }
    m_length = other.m_length;
    // The source must let go of the block, or both destructors would delete it; it stays usable as
    // an empty string.
    other.m_data = other.m_inline;
    other.m_capacity = InlineCapacity;
    other.m_length = 0;
}

void String::SetLength(size_t length) {
    size_t kept = std::min(m_length, length);
    if (length <= InlineCapacity) {
        if (!IsInline()) {
            MoveUnits(m_inline, m_data, kept);
            delete[] m_data;
            m_data = m_inline;
            m_capacity = InlineCapacity;
        }
    } else {
        // A hostile length (one read from a file, say) has no power of two above it
        // to round to; it is refused the way a failed allocation is.
        if (length > MaxHeapLength)
            throw std::bad_alloc();
        // 40 units get a block of 64, 65 units one of 128. Lengths that round to the same capacity
        // keep the block, while going from 65 down to 64 reallocates.
        size_t capacity = std::bit_ceil(length);
        if (capacity != m_capacity) {
            // Allocated before any member changes, so a throwing new leaves the string as it was.
            auto* block = new char16_t[capacity];
            MoveUnits(block, m_data, kept);
            if (!IsInline())
                delete[] m_data;
            m_data = block;
            m_capacity = capacity;
        }
    }
    m_length = length;
}

// ---- Text ----

Text::Text(const char16_t* units, size_t length) noexcept : m_units(units) {
    // An explicit length is taken as given, so the view may hold zero units; a null pointer with
    // UntilZero gives an empty view.
    m_length = length == UntilZero ? (units ? ZeroTerminatedLength(units) : 0) : length;
}

// ---- TUtf16Buffer ----

TUtf16Buffer::TUtf16Buffer(const char* utf8, size_t byteLength, size_t extraUnits) {
    if (byteLength == UntilZero)
        byteLength = std::strlen(utf8);
    // One unit per byte is enough: a value needing two units takes at least four bytes.
    m_capacity = byteLength + extraUnits;
    m_units = m_capacity > std::size(m_inline) ? new char16_t[m_capacity] : m_inline;

    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = bytes + byteLength;
    while (bytes < end) {
        uint32_t lead = *bytes++;
        if (lead < 0x80) {
            m_units[m_written++] = char16_t(lead);
            continue;
        }
        // Continuation bytes are not checked for their 10xxxxxx form and overlong
        // forms are accepted: map files were written that way.
        uint32_t mask = 0x01;
        int following = 5;
        if (lead <= 0xDF) {
            mask = 0x1F;
            following = 1;
        } else if (lead <= 0xEF) {
            mask = 0x0F;
            following = 2;
        } else if (lead <= 0xF7) {
            mask = 0x07;
            following = 3;
        } else if (lead <= 0xFB) {
            mask = 0x03;
            following = 4;
        }
        // For the bytes E2 82 AC the lead leaves 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 =
        // 0x20AC.
        uint32_t value = lead & mask;
        for (; following > 0; --following) {
            if (bytes == end) {
                // The input ended inside the sequence; the bits gathered so far still go through
                // the writing step below.
                m_error = 3;
                break;
            }
            value = value * 64 + (*bytes++ & 0x3F);
        }
        if (value <= 0xFFFF) {
            m_units[m_written++] = char16_t(value);
        } else if (value <= 0x10FFFF) {
            // For U+1F600, 0xF600 >> 10 is 0x3D and gives D83D; the low ten bits, 0x200, give
            // DE00. A value above 0x10FFFF writes nothing.
            m_units[m_written++] = char16_t(0xD800 + ((value - 0x10000) >> 10));
            m_units[m_written++] = char16_t(0xDC00 + (value & 0x3FF));
        }
    }
}

TUtf16Buffer::~TUtf16Buffer() {
    if (m_units != m_inline)
        delete[] m_units;
}

// ---- MString mutators ----

void MString::Set(const char16_t* units, size_t length) {
    if (!Writable())
        return;
    if (length == UntilZero)
        length = ZeroTerminatedLength(units);
    if (LiesWithin(units, *this)) {
        // The units move to the front before SetLength, which may free the block they lie in: in
        // "abcdef", three units from index 2 leave "cde".
        char16_t* data = WritableData();
        MoveUnits(data, data + (units - Data()), std::min(length, m_length - size_t(units - Data())));
        SetLength(length);
        return;
    }
    SetLength(length);
    MoveUnits(WritableData(), units, m_length);
}

MString& MString::Set(const MString& other) {
    if (&other != this)
        Set(other.Data(), other.Length());
    return *this;
}

void MString::Set(const char* utf8, size_t byteLength) {
    if (!Writable())
        return;
    TUtf16Buffer buffer(utf8, byteLength);
    SetLength(buffer.Length());
    MoveUnits(WritableData(), buffer.Data(), m_length);
}

void MString::Append(const MString& other) { Append(other.Data(), other.Length()); }

void MString::Append(const char16_t* units, size_t length) {
    if (!Writable())
        return;
    if (length == UntilZero)
        length = ZeroTerminatedLength(units);
    size_t oldLength = m_length;
    if (LiesWithin(units, *this)) {
        size_t offset = size_t(units - Data());
        SetLength(oldLength + length);
        units = Data() + offset;
    } else {
        SetLength(oldLength + length);
    }
    if (m_length > oldLength)
        MoveUnits(WritableData() + oldLength, units, m_length - oldLength);
}

void MString::Append(std::string_view utf8) {
    if (!Writable())
        return;
    TUtf16Buffer buffer(utf8.data(), utf8.size());
    Append(buffer.Data(), buffer.Length());
}

void MString::AppendChar(char16_t unit) {
    if (!Writable())
        return;
    size_t oldLength = m_length;
    SetLength(oldLength + 1);
    if (m_length > oldLength)
        WritableData()[oldLength] = unit;
}

void MString::Replace(size_t start, size_t end, const char16_t* units, size_t count) {
    if (!Writable())
        return;
    if (count == UntilZero)
        count = ZeroTerminatedLength(units);
    // Moving the tail could overwrite a source inside this string, and growing could free it, so
    // it is copied first.
    std::vector<char16_t> copy;
    if (LiesWithin(units, *this)) {
        copy.assign(units, units + count);
        units = copy.data();
    }
    size_t length = m_length;
    // Positions past the end are clamped to the length, and an end before start turns the call
    // into a pure insertion.
    start = std::min(start, length);
    end = end < start ? start : std::min(end, length);
    ptrdiff_t delta = ptrdiff_t(count) - ptrdiff_t(end - start);
    // Shrinking moves the tail left before the length is cut; growing lengthens first to make room
    // for it.
    if (delta < 0) {
        MoveUnits(WritableData() + start + count, Data() + end, length - end);
        SetLength(length - size_t(-delta));
    } else if (delta > 0) {
        SetLength(length + size_t(delta));
        if (m_length < length + size_t(delta)) {
            // A fixed-capacity string: the tail survives whole, the insertion is cut.
            delta = ptrdiff_t(m_length) - ptrdiff_t(length);
            // A TextBuffer<8> holding "abcdef" with [2, 4) replaced by five units wants 9 and gets
            // 8: delta becomes 2, count 4, and "ef" moves to index 6.
            count = size_t(delta) + (end - start);
        }
        MoveUnits(WritableData() + start + count, Data() + end, length - end);
    }
    MoveUnits(WritableData() + start, units, count);
}

void MString::SetLengthAdjusting(size_t length, char16_t** pointer) {
    bool inside = pointer && *pointer && LiesWithin(*pointer, *this);
    // Kept as an offset because SetLength may free the block; a pointer to units elsewhere is left
    // alone.
    size_t offset = inside ? size_t(*pointer - Data()) : 0;
    SetLength(length);
    if (inside)
        *pointer = WritableData() + offset;
}

void MString::Clear() {
    if (Writable())
        SetLength(0);
}

// ---- Views and queries ----

Text MString::First(size_t count) const noexcept {
    count = std::min(count, m_length);
    return count ? Text(Data(), count) : Text();
}

Text MString::Last(size_t count) const noexcept {
    count = std::min(count, m_length);
    return count ? Text(Data() + m_length - count, count) : Text();
}

Text MString::Mid(size_t start, size_t count) const noexcept {
    start = std::min(start, m_length);
    // Comparing with the remaining length avoids a wrap in start + count when count is UntilZero:
    // from 6 in a text of 9 units the end is 9.
    size_t end = count > m_length - start ? m_length : start + count;
    return end > start ? Text(Data() + start, end - start) : Text();
}

Text MString::Trimmed() const noexcept {
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    size_t start = 0;
    size_t end = m_length;
    const char16_t* data = Data();
    while (start < end && isSpace(data[start]))
        ++start;
    while (end > start && isSpace(data[end - 1]))
        --end;
    return end > start ? Text(data + start, end - start) : Text();
}

bool MString::Equals(const MString& other) const noexcept {
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(Data(), other.Data(), m_length * sizeof(char16_t)) == 0);
}

bool MString::Equals(const char* latin1) const noexcept {
    const char16_t* data = Data();
    size_t i = 0;
    for (; latin1[i]; ++i) {
        // Without unsigned char, byte 0xE9 would become 0xFFE9 where char is signed.
        if (i >= m_length || data[i] != char16_t(static_cast<unsigned char>(latin1[i])))
            return false;
    }
    return i == m_length;
}

// Units are compared, not code points: U+10000, stored as D800 DC00, sorts before U+FFFD.
bool MString::LessThan(const MString& other) const noexcept { return View() < other.View(); }

std::string MString::ToUtf8() const {
    const char16_t* data = Data();
    // Joins a surrogate pair and steps i past both units: D83D DE00 gives 0x10000 + 0xF400 + 0x200
    // = 0x1F600. A lone surrogate comes back as itself and is written as three bytes, which
    // TUtf16Buffer turns into the same unit again.
    auto codePointAt = [&](size_t& i) -> uint32_t {
        uint32_t unit = data[i++];
        if (unit >= 0xD800 && unit <= 0xDBFF && i < m_length && data[i] >= 0xDC00 && data[i] <= 0xDFFF)
            return 0x10000 + ((unit - 0xD800) << 10) + (data[i++] - 0xDC00);
        return unit;
    };
    size_t size = 0;
    for (size_t i = 0; i < m_length;)
        size += Utf8Size(codePointAt(i));

    std::string result(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    for (size_t i = 0; i < m_length;) {
        uint32_t c = codePointAt(i);
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | c >> 6);
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c <= 0xFFFF || c > 0x10FFFF) {
            if (c > 0x10FFFF)
                c = 0xFFFF;
            *out++ = static_cast<unsigned char>(0xE0 | c >> 12);
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xF0 | c >> 18);
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

} // namespace ZandrivelCore
