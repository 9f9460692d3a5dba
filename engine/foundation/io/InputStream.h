#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ZandrivelCore {

class FileBufferCache;

// Which name forms an opening call accepts. Names that come from documents and
// settings are plain paths (with optional sections); a name that selects an
// open descriptor (":N") or standard input ("-") is accepted only when the
// caller asks for it.
enum class FileNameForms {
    PathsOnly,
    WithDescriptors
};

// The stream kinds of InputStream::Open.
enum class InputStreamKind : int {
    BufferedPrivateCache = 1,
    BufferedSharedCache = 2,
    MemoryMapped = 3,
    Simple = 4,
};

// A chunked byte source. A kind hands out its data in chunks; the base keeps the
// chunk being consumed so that reads, seeks and the value readers stay inside it
// without a virtual call. Chunk memory belongs to the kind and stays valid until
// the next ReadChunk or SeekTo. At the end of the data every kind looks the same
// to the readers below: Read hands out an empty chunk, ReadBytes a short count,
// ReadByte 0, and the value readers fail with Result::EndOfData.
class InputStream {
public:
    virtual ~InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Returns the next chunk and its length, and advances the source past it.
    virtual const uint8_t* ReadChunk(size_t& length) = 0;
    // True when no byte is left after the current chunk.
    virtual bool EndOfData() = 0;
    // Moves the source so that the next chunk starts at the position; a refused
    // position throws before anything changes.
    virtual void SeekTo(int64_t position) = 0;
    // The position at which the next chunk will start.
    virtual int64_t StreamPosition() = 0;
    // A new, independent stream over the same data.
    virtual std::unique_ptr<InputStream> Copy() = 0;
    // The length of the data in bytes.
    virtual int64_t Length() = 0;
    // The name the stream was opened with; empty for streams not over files.
    virtual std::string FileName() const { return {}; }

    // Opens a file as a stream of the kind asked for (a key always gives a
    // buffered, deciphering stream). The cache may be null.
    static std::unique_ptr<InputStream> Open(InputStreamKind kind, std::shared_ptr<FileBufferCache> cache,
                                             const MString& name, const std::string* key,
                                             FileNameForms forms = FileNameForms::PathsOnly);

    // Hands out the unconsumed rest of the current chunk (fetching the next one
    // when it is used up) and marks it consumed; length 0 at the end of the data.
    void Read(const uint8_t*& data, size_t& length);
    // Moves to a position, inside the current chunk when it lies there. Strong
    // exception guarantee: a refused position (Result::InvalidArgument,
    // Result::EndOfData) leaves the position, the chunk and the data as they were.
    void Seek(int64_t position);
    // Moves by count bytes; a negative count always goes through SeekTo. Strong
    // exception guarantee, as Seek.
    void Skip(int64_t count);
    // Copies up to count bytes across chunks; returns the number copied, fewer
    // than count only when the data has ended.
    size_t ReadBytes(void* destination, size_t count);
    // The position of the next byte to be consumed.
    int64_t Position() const noexcept {
        return m_chunkStart ? m_chunkPosition + (m_pointer - m_chunkStart) : m_chunkPosition;
    }
    // True when no byte is left: the current chunk is used up and the source
    // has nothing after it (EndOfData alone looks past the current chunk).
    bool AtEnd() { return Position() >= StreamPosition() && EndOfData(); }
    // Bytes left from the position to the end, or nothing when the length is unknown.
    std::optional<uint64_t> BytesLeft();

    // -- Binary encodings --

    // One byte, Result::EndOfData when the data has ended: for fields where a truncated
    // file must fail rather than read as 0.
    uint8_t ReadRequiredByte() {
        if (m_left) {
            --m_left;
            return *m_pointer++;
        }
        return ReadRequiredByteFromNextChunk();
    }
    // Fetches the next chunk and returns its first byte; Result::EndOfData when it is empty.
    uint8_t ReadRequiredByteFromNextChunk();
    // One byte; 0 when the data has ended.
    uint8_t ReadByte() {
        if (m_left) {
            --m_left;
            return *m_pointer++;
        }
        return ReadByteFromNextChunk();
    }
    // Fetches the next chunk and returns its first byte; 0 when it is empty.
    uint8_t ReadByteFromNextChunk();
    uint16_t ReadUint16BigEndian();
    uint16_t ReadUint16LittleEndian();
    uint32_t ReadUint32BigEndian();
    uint32_t ReadUint32LittleEndian();
    uint64_t ReadUint40BigEndian();
    uint64_t ReadUint48BigEndian();
    uint64_t ReadUint56BigEndian();
    // A big-endian value of 1, 2 or 4 bytes; Result::Unimplemented for another width.
    uint32_t ReadUintBigEndian(int width);
    float ReadFloatBigEndian();
    float ReadFloatLittleEndian();
    double ReadDoubleBigEndian();
    double ReadDoubleLittleEndian();
    // Unsigned varint of at most 5 bytes; Result::Corrupt when a 6th would be needed.
    uint32_t ReadVarUint32();
    // Unsigned varint of at most 10 bytes; Result::Corrupt when an 11th would be needed.
    uint64_t ReadVarUint64();
    // Zigzag varint of at most 10 bytes.
    int64_t ReadVarInt64();
    // Zigzag varint; Result::Corrupt outside the signed 32-bit range.
    int32_t ReadVarInt32();
    // UTF-8 bytes up to a zero byte, which is consumed; Result::EndOfData when the data ends first.
    String ReadZeroTerminatedString();
    // A length byte (255: a big-endian 32-bit length of at least 255 follows) and
    // UTF-8 bytes; the count receives the bytes consumed. Result::EndOfData when the data
    // ends inside the string.
    String ReadShortUtf8String(size_t* consumed = nullptr);
    // The bytes of a short string, as many as the data holds.
    std::string ReadShortStdString();
    // A varint byte count and UTF-8 bytes; Result::EndOfData when fewer bytes follow.
    String ReadVarLengthUtf8String();
    // The bytes of a varint-length string, as many as the data holds.
    std::string ReadVarLengthStdString();

    // -- Stored file positions --

    // Bytes per stored file position, 4 or 5; 4 for a new stream, kept by copies.
    int32_t PositionWidth() const noexcept { return m_mode; }
    // Sets the bytes per stored position; Result::InvalidArgument for a width other than 4 or 5,
    // leaving the width as it was.
    void SetPositionWidth(int32_t width);
    // One stored position of the stream's width: big-endian 32 or 40 bits.
    int64_t ReadPosition();

protected:
    InputStream() = default;

    // Takes the chunk state of another stream (memory copies continue where their
    // original stands).
    void CopyChunkState(const InputStream& other) noexcept;
    // Keeps the other's current chunk only when it begins at position 0, for
    // copies that start at the beginning; returns the position just after that
    // chunk, where the copy's source must continue, or -1 when nothing was kept.
    int64_t KeepChunkIfAtStart(const InputStream& other) noexcept;

    // The position width.
    int32_t m_mode = 4;

private:
    // Records the source position and fetches the next chunk; false when it is
    // empty, as it is at the end of the data.
    bool NextChunk();
    void DropChunk() noexcept;
    // Moves the source to the position and only then gives up the chunk.
    void MoveSourceTo(int64_t position);
    // n bytes (n <= 8) from the chunk, or assembled across chunks; Result::EndOfData when
    // the data ends first.
    const uint8_t* Take(size_t n) {
        if (m_left >= n) {
            const uint8_t* p = m_pointer;
            m_pointer += n;
            m_left -= n;
            return p;
        }
        return ReadStraddling(n);
    }
    const uint8_t* ReadStraddling(size_t n);
    // Up to count bytes, allocating only as far as the data can supply them.
    std::string ReadUpTo(uint64_t count);
    uint32_t ReadShortLength(size_t& prefixBytes);

    uint8_t m_straddle[8] = {};
    const uint8_t* m_pointer = nullptr;
    uint64_t m_left = 0;
    int64_t m_chunkPosition = 0;
    const uint8_t* m_chunkStart = nullptr;
};

// A stream over a block of memory it does not own.
class MemoryInputStream final : public InputStream {
public:
    MemoryInputStream(const void* data, size_t length) noexcept
        : m_data(static_cast<const uint8_t*>(data)), m_length(int64_t(length)) {}

    // The rest of the block; Result::EndOfData at or beyond the end.
    const uint8_t* ReadChunk(size_t& length) override;
    bool EndOfData() override { return m_position >= m_length; }
    // Result::InvalidArgument below 0, Result::EndOfData beyond the length.
    void SeekTo(int64_t position) override;
    int64_t StreamPosition() override { return m_position; }
    // A copy at the same position with the same chunk state.
    std::unique_ptr<InputStream> Copy() override;
    int64_t Length() override { return m_length; }

private:
    const uint8_t* m_data;
    int64_t m_length;
    int64_t m_position = 0;
};

} // namespace ZandrivelCore
