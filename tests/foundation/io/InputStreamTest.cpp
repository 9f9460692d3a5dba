/*
 * Checks how a stream moves its read position: seeks and skips inside and beyond the current
 * chunk, refused moves, and the end of the data. The data comes from Counting(n), where the byte
 * at position p has the value p, so a value read also tells where the stream stood. Small chunk
 * sizes force the moves across chunk borders. ResultOf runs a call and yields the code it failed
 * with, which is compared with the Result constants.
 */
#include "foundation/io/InputStream.h"

#include "foundation/core/Result.h"
#include "support/StreamTestSupport.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::ChunkedInputStream;
using Testing::Counting;

TEST(InputStream, SeekToTheEndOfTheChunkStaysInsideIt) {
    ChunkedInputStream in(Counting(10), 4);
    EXPECT_EQ(in.ReadByte(), 0);
    in.Seek(4); // end of the chunk [0, 4)
    const uint8_t* data;
    size_t length;
    // Position 4 leaves nothing in the first chunk, so Read has to fetch the next one and hand out
    // all four bytes of [4, 8).
    in.Read(data, length);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(data[0], 4);
    in.Seek(1); // outside the chunk [4, 8): goes through SeekTo
    EXPECT_EQ(in.ReadByte(), 1);
    EXPECT_EQ(in.Position(), 2);
}

TEST(InputStream, SkipBackwardsAndForwards) {
    ChunkedInputStream in(Counting(10), 4);
    in.Skip(2);
    EXPECT_EQ(in.ReadByte(), 2);
    // Position 3 goes back to 2, still inside the chunk [0, 4), so the same byte is read again.
    in.Skip(-1);
    EXPECT_EQ(in.ReadByte(), 2);
    in.Skip(5); // beyond the chunk
    // 3 + 5 = 8, the start of the last and shorter chunk [8, 10).
    EXPECT_EQ(in.Position(), 8);
    EXPECT_EQ(in.ReadByte(), 8);
}

// A skip count read from a damaged file may lie beyond every position.
TEST(InputStream, SkipByAHostileCountFailsLikeASeekOutside) {
    const struct {
        int64_t count;
        uint32_t code;
    } cases[] = {{INT64_MAX, Result::EndOfData}, {INT64_MIN, Result::InvalidArgument}};
    Bytes bytes = Counting(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MemoryInputStream in(bytes.data(), bytes.size());
        // With the position at 1, adding INT64_MAX would overflow a signed 64-bit sum.
        in.ReadByte();
        EXPECT_EQ(ResultOf([&] { in.Skip(c.count); }), c.code);
    }
}

TEST(InputStream, RefusedMovesLeaveTheStreamAsItWas) {
    const Bytes bytes = Counting(10);
    // Each source is a function and not a stream, so that the helper can open fresh streams for
    // itself.
    const struct {
        const char* name;
        std::function<std::unique_ptr<InputStream>()> open;
    } sources[] = {
        {"memory",
         [&]() -> std::unique_ptr<InputStream> {
             return std::make_unique<MemoryInputStream>(bytes.data(), bytes.size());
         }},
        {"chunks of 4",
         [&]() -> std::unique_ptr<InputStream> { return std::make_unique<ChunkedInputStream>(bytes, 4); }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        Testing::ExpectRefusedMovesLeaveTheStream(source.open);
    }
}

TEST(InputStream, ReadBytesStopsAtTheEnd) {
    ChunkedInputStream in(Counting(10), 3);
    uint8_t buffer[16] = {};
    // Chunks of 3 split the ten bytes into 3, 3, 3 and 1, so one call has to join four chunks. It
    // returns the count it found, not the 16 asked for.
    EXPECT_EQ(in.ReadBytes(buffer, 16), 10u);
    EXPECT_EQ(buffer[9], 9);
    EXPECT_TRUE(in.EndOfData());
}

TEST(MemoryInputStream, ChunksSeeksAndEnd) {
    Bytes bytes = Counting(6);
    MemoryInputStream in(bytes.data(), bytes.size());
    EXPECT_EQ(in.Length(), 6);
    EXPECT_EQ(Testing::ReadAll(in), bytes);
    EXPECT_TRUE(in.EndOfData());
    EXPECT_EQ(in.ReadByte(), 0) << "the data has ended";
    EXPECT_EQ(ResultOf([&] { in.Seek(-1); }), Result::InvalidArgument);
    EXPECT_EQ(ResultOf([&] { in.Seek(7); }), Result::EndOfData);
    // The length itself is a valid target; only positions beyond it, such as 7, are refused.
    in.Seek(6);
    EXPECT_TRUE(in.EndOfData());

    MemoryInputStream empty(nullptr, 0);
    EXPECT_TRUE(empty.EndOfData());
    size_t length;
    // ReadByte gives 0 at the end, but asking for a chunk where none is left is an error.
    EXPECT_EQ(ResultOf([&] { empty.ReadChunk(length); }), Result::EndOfData);
}

TEST(MemoryInputStream, CopyContinuesWhereTheOriginalIs) {
    Bytes bytes = Counting(6);
    MemoryInputStream in(bytes.data(), bytes.size());
    in.Skip(2);
    EXPECT_EQ(in.ReadByte(), 2);
    auto copy = in.Copy();
    EXPECT_EQ(copy->ReadByte(), 3);
    EXPECT_EQ(in.ReadByte(), 3) << "copies are independent";
    // The copy began at 3 and read one byte; the read from the original did not move it.
    EXPECT_EQ(copy->Position(), 4);
}

} // namespace
} // namespace ZandrivelCore
