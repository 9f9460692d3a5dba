/*
 * Decodes bytes, numbers and strings from a source that delivers its data in chunks of varying
 * size. Readers consume the current chunk through a pointer and a count of bytes left, and ask the
 * source for another when it runs out; a value split between chunks is assembled in a small side
 * buffer. Seeks stay inside the current chunk when they can and otherwise move the source and drop
 * the chunk. The source's own position therefore usually runs ahead of the reader's, and copying a
 * stream has to carry both consistently.
 */
#include "foundation/io/InputStream.h"

#include "foundation/core/Result.h"
#include "foundation/io/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace ZandrivelCore {

namespace {

// Strings whose length is not known in advance grow by at most this much per
// step, so a hostile length costs memory only as far as data really arrives.
constexpr size_t GrowthStep = 65536;

uint64_t BigEndian(const uint8_t* p, size_t width) noexcept {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | p[i];
    return value;
}

// Maps 0, 1, 2, 3 to 0, -1, 1, -2. Negating before subtracting 1 lets the largest input reach
// INT64_MIN without overflow.
int64_t ZigzagDecode(uint64_t value) noexcept { return (value & 1) ? -int64_t(value >> 1) - 1 : int64_t(value >> 1); }

// Seven bits a byte, low first; a varint may take as many bytes as its width needs
// (5 or 10), and bits beyond the width are dropped. A longer one is corrupt.
template <typename Unsigned, typename ReadByte>
Unsigned DecodeVarUint(ReadByte&& readByte) {
    // Rounds the width up to a multiple of 7: 35 for 32 bits, which allows five bytes, and 70 for
    // 64 bits, which allows ten.
    constexpr int maxShift = (int(sizeof(Unsigned)) * 8 + 6) / 7 * 7;
    Unsigned value = 0;
    for (int shift = 0; shift < maxShift; shift += 7) {
        const uint8_t byte = readByte();
        // The bytes AC 02 give 44 + (2 << 7) = 300. The largest shifts are 28 and 63, both below
        // the width of the type.
        value |= Unsigned(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    throw Result(Result::Corrupt);
}

} // namespace

bool InputStream::NextChunk() {
    // Taken before ReadChunk, which moves the source on to the end of the chunk.
    m_chunkPosition = StreamPosition();
    size_t length = 0;
    // Cleared before the source is asked, so that if ReadChunk throws, no pointer to the former
    // chunk is left behind.
    m_chunkStart = m_pointer = nullptr;
    m_left = 0;
    // Kinds differ at the end (the memory kinds refuse to read, the file kinds
    // hand out an empty chunk); readers see an empty chunk from every kind.
    if (EndOfData())
        return false;
    const uint8_t* chunk = ReadChunk(length);
    m_chunkStart = m_pointer = chunk;
    m_left = length;
    return length != 0;
}

void InputStream::DropChunk() noexcept {
    m_left = 0;
    m_pointer = m_chunkStart = nullptr;
}

// The pointers are copied, not the bytes, so both streams must read the same memory and it must
// outlive them both.
void InputStream::CopyChunkState(const InputStream& other) noexcept {
    std::memcpy(m_straddle, other.m_straddle, sizeof m_straddle);
    m_pointer = other.m_pointer;
    m_left = other.m_left;
    m_chunkPosition = other.m_chunkPosition;
    m_chunkStart = other.m_chunkStart;
    m_mode = other.m_mode;
}

int64_t InputStream::KeepChunkIfAtStart(const InputStream& other) noexcept {
    if (!other.m_chunkStart || other.m_chunkPosition != 0)
        return -1;
    m_chunkStart = m_pointer = other.m_chunkStart;
    // Bytes already consumed plus bytes left give the whole chunk: 100 read and 65436 left make
    // 65536. The caller must keep the chunk's memory alive and place its source at the returned
    // end.
    m_left = uint64_t(other.m_pointer - other.m_chunkStart) + other.m_left;
    m_chunkPosition = 0;
    return int64_t(m_left);
}

// Hands over the rest of the current chunk without copying, fetching a new one only when nothing
// is left. A length of 0 means the end of the data.
void InputStream::Read(const uint8_t*& data, size_t& length) {
    if (m_left == 0)
        NextChunk();
    data = m_pointer;
    length = m_left;
    m_pointer += m_left;
    m_left = 0;
}

void InputStream::Seek(int64_t position) {
    if (m_chunkStart) {
        // Consumed bytes still count as part of the chunk, so short seeks backwards need no source
        // access. With a chunk at 65536 ending at 131072, a seek to 65600 puts the pointer 64
        // bytes in and leaves 65472.
        int64_t end = m_chunkPosition + (m_pointer - m_chunkStart) + int64_t(m_left);
        if (position >= m_chunkPosition && position <= end) {
            m_pointer = m_chunkStart + (position - m_chunkPosition);
            m_left = uint64_t(end - position);
            return;
        }
    }
    MoveSourceTo(position);
}

void InputStream::Skip(int64_t count) {
    // Only forward skips take this path; the sign is tested first because a negative count would
    // become huge as unsigned. Skips backwards go through the source.
    if (count >= 0 && uint64_t(count) <= m_left) {
        m_pointer += count;
        m_left -= uint64_t(count);
        return;
    }
    // A count read from a damaged file can reach past any position; it then
    // fails in SeekTo like every other target outside the data.
    int64_t target;
    if (__builtin_add_overflow(Position(), count, &target))
        target = count < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    MoveSourceTo(target);
}

void InputStream::MoveSourceTo(int64_t position) {
    // The source refuses a target before it changes anything, so the chunk is
    // given up only once the move has succeeded: a caller that catches the
    // refusal reads on from where it stood.
    SeekTo(position);
    DropChunk();
    m_chunkPosition = position;
}

// Reaching the end of the data is not an error here: the result is then smaller than count, and
// callers must compare the two.
size_t InputStream::ReadBytes(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    size_t copied = 0;
    while (copied < count) {
        if (m_left == 0 && !NextChunk())
            break;
        size_t n = size_t(std::min<uint64_t>(m_left, count - copied));
        std::memcpy(out + copied, m_pointer, n);
        m_pointer += n;
        m_left -= n;
        copied += n;
    }
    return copied;
}

std::optional<uint64_t> InputStream::BytesLeft() {
    int64_t length;
    try {
        length = Length();
    } catch (const Result& result) {
        if (result.Code() == Result::Unimplemented)
            return std::nullopt;
        throw;
    }
    int64_t position = Position();
    // A position at or past the length gives 0 instead of a wrapped difference.
    return position < length ? uint64_t(length - position) : 0;
}

// Returns n contiguous bytes. If the current chunk is used up and the next holds all n, the
// pointer goes straight into that chunk; otherwise the pieces are gathered in m_straddle, say 3
// bytes from one chunk and 5 from the next. The gathered bytes last only until the next straddling
// read, and n must fit the buffer. When the data ends partway, the pieces already taken stay
// consumed.
const uint8_t* InputStream::ReadStraddling(size_t n) {
    if (m_left == 0) {
        NextChunk();
        if (m_left >= n)
            return Take(n);
    }
    size_t have = 0;
    while (have < n) {
        if (m_left == 0 && !NextChunk())
            throw Result(Result::EndOfData);
        size_t part = size_t(std::min<uint64_t>(m_left, n - have));
        std::memcpy(m_straddle + have, m_pointer, part);
        m_pointer += part;
        m_left -= part;
        have += part;
    }
    return m_straddle;
}

// Gives 0 at the end of the data, which looks the same as a zero byte;
// ReadRequiredByteFromNextChunk throws instead.
uint8_t InputStream::ReadByteFromNextChunk() {
    if (!NextChunk())
        return 0;
    --m_left;
    return *m_pointer++;
}

uint8_t InputStream::ReadRequiredByteFromNextChunk() {
    if (!NextChunk())
        throw Result(Result::EndOfData);
    --m_left;
    return *m_pointer++;
}

uint16_t InputStream::ReadUint16BigEndian() {
    const uint8_t* p = Take(2);
    return uint16_t(p[0] << 8 | p[1]);
}

uint16_t InputStream::ReadUint16LittleEndian() {
    const uint8_t* p = Take(2);
    return uint16_t(p[1] << 8 | p[0]);
}

uint32_t InputStream::ReadUint32BigEndian() { return BigEndian32(Take(4)); }
uint32_t InputStream::ReadUint32LittleEndian() { return LittleEndian32(Take(4)); }
uint64_t InputStream::ReadUint40BigEndian() { return BigEndian(Take(5), 5); }
uint64_t InputStream::ReadUint48BigEndian() { return BigEndian(Take(6), 6); }
uint64_t InputStream::ReadUint56BigEndian() { return BigEndian(Take(7), 7); }

uint32_t InputStream::ReadUintBigEndian(int width) {
    switch (width) {
        case 1:
            return Take(1)[0];
        case 2:
            return ReadUint16BigEndian();
        case 4:
            return ReadUint32BigEndian();
        default:
            // Refused before anything is consumed, so the stream stays where it was.
            throw Result(Result::Unimplemented);
    }
}

// Reinterprets the bits without converting the number: 3F 80 00 00 is 1.0.
float InputStream::ReadFloatBigEndian() { return std::bit_cast<float>(ReadUint32BigEndian()); }
float InputStream::ReadFloatLittleEndian() { return std::bit_cast<float>(ReadUint32LittleEndian()); }

double InputStream::ReadDoubleBigEndian() {
    const uint8_t* p = Take(8);
    // Held in 64 bits because shifting a 32-bit value by 32 is undefined.
    uint64_t high = BigEndian32(p);
    return std::bit_cast<double>(high << 32 | BigEndian32(p + 4));
}

double InputStream::ReadDoubleLittleEndian() {
    const uint8_t* p = Take(8);
    uint64_t low = LittleEndian32(p);
    return std::bit_cast<double>(uint64_t(LittleEndian32(p + 4)) << 32 | low);
}

uint32_t InputStream::ReadVarUint32() {
    return DecodeVarUint<uint32_t>([this] { return ReadRequiredByte(); });
}

uint64_t InputStream::ReadVarUint64() {
    return DecodeVarUint<uint64_t>([this] { return ReadRequiredByte(); });
}

int64_t InputStream::ReadVarInt64() { return ZigzagDecode(ReadVarUint64()); }

int32_t InputStream::ReadVarInt32() {
    // Decoded at 64 bits and then range-checked, so a number too large for 32 bits is reported as
    // corrupt, not silently cut.
    int64_t value = ReadVarInt64();
    if (value < INT32_MIN || value > INT32_MAX)
        throw Result(Result::Corrupt);
    return int32_t(value);
}

String InputStream::ReadZeroTerminatedString() {
    std::string bytes;
    for (;;) {
        if (m_left == 0 && !NextChunk())
            throw Result(Result::EndOfData);
        const void* zero = std::memchr(m_pointer, 0, size_t(m_left));
        // Without a zero in this chunk the whole remainder is appended and the search goes on in
        // the next one. The terminator is consumed but not returned.
        size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - m_pointer) : size_t(m_left);
        bytes.append(reinterpret_cast<const char*>(m_pointer), n);
        m_pointer += n;
        m_left -= n;
        if (zero) {
            ++m_pointer;
            --m_left;
            return String(bytes);
        }
    }
}

std::string InputStream::ReadUpTo(uint64_t count) {
    std::string bytes;
    std::optional<uint64_t> left = BytesLeft();
    // With a known length the allocation is bounded by what is really left: a count of 4 billion
    // with 100 bytes remaining reserves 100.
    uint64_t expected = left ? std::min(count, *left) : std::min<uint64_t>(count, GrowthStep);
    bytes.resize(size_t(expected));
    size_t have = ReadBytes(bytes.data(), bytes.size());
    // With an unknown length grow only as the data arrives.
    while (!left && have == bytes.size() && have < count) {
        size_t step = size_t(std::min<uint64_t>(count - have, GrowthStep));
        bytes.resize(have + step);
        size_t got = ReadBytes(bytes.data() + have, step);
        have += got;
        // A short step means the data has ended; the resize below trims the unused part.
        if (got < step)
            break;
    }
    bytes.resize(have);
    return bytes;
}

// One byte holds lengths up to 254, and 255 announces a four-byte length: C8 is 200 with prefix 1,
// FF 00 00 01 2C is 300 with prefix 5. A long form below 255 is refused, so each length has a
// single encoding.
uint32_t InputStream::ReadShortLength(size_t& prefixBytes) {
    uint32_t length = ReadRequiredByte();
    prefixBytes = 1;
    if (length == 255) {
        length = ReadUint32BigEndian();
        prefixBytes = 5;
        if (length < 255)
            throw Result(Result::Corrupt);
    }
    return length;
}

String InputStream::ReadShortUtf8String(size_t* consumed) {
    size_t prefixBytes;
    uint32_t length = ReadShortLength(prefixBytes);
    // Set before the text is read, so it counts the full declared size even if the read then
    // throws.
    if (consumed)
        *consumed = prefixBytes + length;
    // Text lying wholly in the chunk is built directly from it, without an intermediate
    // std::string.
    if (length <= m_left) {
        String text(reinterpret_cast<const char*>(m_pointer), length);
        m_pointer += length;
        m_left -= length;
        return text;
    }
    std::string bytes = ReadUpTo(length);
    if (bytes.size() != length)
        throw Result(Result::EndOfData);
    return String(bytes);
}

// Data that ends early gives a shorter string here, where ReadShortUtf8String throws.
std::string InputStream::ReadShortStdString() {
    size_t prefixBytes;
    uint32_t length = ReadShortLength(prefixBytes);
    return ReadUpTo(length);
}

String InputStream::ReadVarLengthUtf8String() {
    uint64_t length = ReadVarUint64();
    if (length == 0)
        return String();
    if (length <= m_left) {
        String text(reinterpret_cast<const char*>(m_pointer), size_t(length));
        m_pointer += length;
        m_left -= length;
        return text;
    }
    std::string bytes = ReadUpTo(length);
    if (bytes.size() != length)
        throw Result(Result::EndOfData);
    return String(bytes);
}

std::string InputStream::ReadVarLengthStdString() { return ReadUpTo(ReadVarUint64()); }

void InputStream::SetPositionWidth(int32_t width) {
    if (width != 4 && width != 5)
        throw Result(Result::InvalidArgument);
    m_mode = width;
}

// Only a mode of 5 selects five bytes; with other values four are read.
int64_t InputStream::ReadPosition() {
    return m_mode == 5 ? int64_t(ReadUint40BigEndian()) : int64_t(ReadUint32BigEndian());
}

const uint8_t* MemoryInputStream::ReadChunk(size_t& length) {
    // NextChunk tests EndOfData first, so this is met only by calling ReadChunk directly at the
    // end.
    if (m_position >= m_length)
        throw Result(Result::EndOfData);
    const uint8_t* chunk = m_data + m_position;
    length = size_t(m_length - m_position);
    m_position = m_length;
    return chunk;
}

void MemoryInputStream::SeekTo(int64_t position) {
    if (position < 0)
        throw Result(Result::InvalidArgument);
    if (position > m_length)
        throw Result(Result::EndOfData);
    m_position = position;
}

std::unique_ptr<InputStream> MemoryInputStream::Copy() {
    if (m_mode != 4 && m_mode != 5)
        throw Result(Result::InvalidArgument);
    auto copy = std::make_unique<MemoryInputStream>(m_data, size_t(m_length));
    // Unlike a buffered stream's copy, this one continues from the same place. The source position
    // is already past the current chunk, so it must be copied together with the chunk state or the
    // copy would lose or repeat bytes.
    copy->m_position = m_position;
    copy->CopyChunkState(*this);
    return copy;
}

} // namespace ZandrivelCore
