#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::Testing {

using Bytes = std::vector<uint8_t>;

// A stream that hands out its bytes in chunks of a fixed size, so readers meet
// chunk ends wherever a test wants them. An empty chunk marks the end, as file
// streams do.
class ChunkedInputStream final : public InputStream {
public:
    ChunkedInputStream(Bytes bytes, size_t chunkSize) : m_bytes(std::move(bytes)), m_chunkSize(chunkSize) {}

    const uint8_t* ReadChunk(size_t& length) override {
        length = std::min(m_chunkSize, m_bytes.size() - size_t(m_position));
        const uint8_t* chunk = m_bytes.data() + m_position;
        m_position += int64_t(length);
        return chunk;
    }
    bool EndOfData() override { return size_t(m_position) >= m_bytes.size(); }
    void SeekTo(int64_t position) override {
        if (position < 0 || size_t(position) > m_bytes.size())
            throw Result(Result::InvalidArgument);
        m_position = position;
    }
    int64_t StreamPosition() override { return m_position; }
    std::unique_ptr<InputStream> Copy() override { return std::make_unique<ChunkedInputStream>(m_bytes, m_chunkSize); }
    int64_t Length() override { return int64_t(m_bytes.size()); }

private:
    Bytes m_bytes;
    size_t m_chunkSize;
    int64_t m_position = 0;
};

// Every chunk size a reader must survive: single bytes, odd splits, one chunk.
inline constexpr size_t ChunkSizes[] = {1, 2, 3, 5, 7, 1 << 20};

inline Bytes ReadAll(InputStream& stream) {
    Bytes all;
    // Bytes remain while the current chunk is not used up or the source has more.
    while (stream.Position() < stream.StreamPosition() || !stream.EndOfData()) {
        const uint8_t* data;
        size_t length;
        stream.Read(data, length);
        if (length == 0)
            break;
        all.insert(all.end(), data, data + length);
    }
    return all;
}

} // namespace ZandrivelCore::Testing
