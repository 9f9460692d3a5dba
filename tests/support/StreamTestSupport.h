#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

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
    std::unique_ptr<InputStream> Copy() override {
        auto copy = std::make_unique<ChunkedInputStream>(m_bytes, m_chunkSize);
        copy->SetPositionWidth(PositionWidth());
        return copy;
    }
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

// The bytes 0, 1, ..., n - 1: every byte tells where it stands.
inline Bytes Counting(size_t n) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

enum class Move {
    Seek,
    Skip
};

// A move that a stream over Counting(10), standing at position 2, must refuse.
struct RefusedMove {
    const char* name;
    Move move;
    int64_t amount;
};

inline constexpr RefusedMove RefusedMoves[] = {
    {"seek before the start", Move::Seek, -10},
    {"seek past the end", Move::Seek, 11},
    {"skip back past the start", Move::Skip, -3},
    {"skip by the lowest count", Move::Skip, std::numeric_limits<int64_t>::min()},
    {"skip by the highest count", Move::Skip, std::numeric_limits<int64_t>::max()},
};

// A refused move must leave the stream as it was, so a reader that catches the
// refusal (the font stream callback does) goes on reading the right bytes.
// open gives a new stream over Counting(10).
inline void ExpectRefusedMovesLeaveTheStream(const std::function<std::unique_ptr<InputStream>()>& open) {
    const Bytes bytes = Counting(10);
    for (const RefusedMove& row : RefusedMoves) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<InputStream> stream = open();
        uint8_t first[2];
        ASSERT_EQ(stream->ReadBytes(first, 2), 2u);
        uint32_t code = ResultOf([&] {
            if (row.move == Move::Seek)
                stream->Seek(row.amount);
            else
                stream->Skip(row.amount);
        });
        EXPECT_TRUE(code == Result::InvalidArgument || code == Result::EndOfData) << ErrorMessage(code);
        EXPECT_EQ(stream->Position(), 2);
        if (stream->Position() != 2)
            continue; // the bytes left would be computed from a position outside the data
        EXPECT_EQ(stream->BytesLeft(), 8u);
        uint8_t next = 99;
        Bytes rest(7);
        EXPECT_EQ(ResultOf([&] {
                      next = stream->ReadByte();
                      rest.resize(stream->ReadBytes(rest.data(), rest.size()));
                  }),
                  Result::Success);
        EXPECT_EQ(next, 2);
        EXPECT_EQ(rest, Bytes(bytes.begin() + 3, bytes.end()));
    }
}

// Runs fail (which throws) at the first write past a number of bytes.
class FailingOutputStream final : public OutputStream {
public:
    FailingOutputStream(size_t allowed, void (*fail)()) : m_allowed(allowed), m_fail(fail) {}
    void Write(const void*, size_t count) override {
        if (count > m_allowed)
            m_fail();
        m_allowed -= count;
    }

private:
    size_t m_allowed;
    void (*m_fail)();
};

} // namespace ZandrivelCore::Testing
