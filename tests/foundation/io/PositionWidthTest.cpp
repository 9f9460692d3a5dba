/*
 * Checks that a stream reads positions as big-endian numbers of four or five bytes, according to a
 * width kept by the stream itself. SetPositionWidth chooses the width, ReadPosition reads that
 * many bytes and moves past them, and Copy hands the width on. The same eight bytes are read in
 * chunks of several sizes and through several kinds of file stream, plain and enciphered.
 * ReadRequiredByte is set against ReadByte, which behaves differently at the end of the data.
 */
#include "foundation/core/Result.h"
#include "foundation/io/FileBufferCache.h"
#include "foundation/io/InputStream.h"
#include "support/EncipherTestSupport.h"
#include "support/FileTestSupport.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;

// The five bytes 01 02 03 04 05 and three more, so that a 4-byte position and a
// 5-byte one read different values and leave the stream at different places.
const Bytes Positions = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(PositionWidth, EachWidthReadsItsOwnBytes) {
    const struct {
        int32_t width;
        int64_t position;
    } cases[] = {{4, 0x01020304}, {5, 0x0102030405}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Where a chunk is smaller than the width, a position is split between chunks and has to
        // be put together to the same value.
        for (size_t chunkSize : Testing::ChunkSizes) {
            SCOPED_TRACE(chunkSize);
            Testing::ChunkedInputStream in(Positions, chunkSize);
            in.SetPositionWidth(c.width);
            EXPECT_EQ(in.ReadPosition(), c.position);
            EXPECT_EQ(in.Position(), c.width);
        }
    }
    // A 40-bit position reaches beyond every 32-bit one.
    const Bytes highest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    MemoryInputStream in(highest.data(), highest.size());
    in.SetPositionWidth(5);
    // Five bytes of FF are 2^40 - 1. The cast to int64_t comes before the shift, as a 32-bit int
    // cannot be shifted by 40.
    EXPECT_EQ(in.ReadPosition(), (int64_t(1) << 40) - 1);
}

TEST(PositionWidth, OnlyFourAndFiveAreWidths) {
    MemoryInputStream in(Positions.data(), Positions.size());
    // A stream has the width 4 until another is set.
    EXPECT_EQ(in.PositionWidth(), 4);
    // Moving away from the default first lets the check below tell a width that was kept from one
    // that fell back to 4.
    in.SetPositionWidth(5);
    for (int32_t width : {0, 3, 6, 8, -4}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(ResultOf([&] { in.SetPositionWidth(width); }), Result::InvalidArgument);
        EXPECT_EQ(in.PositionWidth(), 5);
    }
}

TEST(PositionWidth, APositionCutShortIsTheEndOfTheData) {
    for (int32_t width : {4, 5}) {
        SCOPED_TRACE(width);
        // One byte fewer than the width. With 4 bytes and a width of 5, a stream that still read
        // four would succeed and be found out.
        MemoryInputStream in(Positions.data(), size_t(width - 1));
        in.SetPositionWidth(width);
        EXPECT_EQ(ResultOf([&] { in.ReadPosition(); }), Result::EndOfData);
    }
}

TEST(RequiredByte, FailsAtTheEndWhereReadByteGivesZero) {
    const Bytes one = {7};
    // The single byte fills a chunk of 1 and leaves a chunk of 4 partly empty; the end must be
    // noticed in both.
    for (size_t chunkSize : {size_t(1), size_t(4)}) {
        Testing::ChunkedInputStream in(one, chunkSize);
        EXPECT_EQ(in.ReadRequiredByte(), 7);
        // This 0 looks the same as a stored zero byte, so a caller that has to notice the end
        // needs ReadRequiredByte.
        EXPECT_EQ(in.ReadByte(), 0);
        EXPECT_EQ(ResultOf([&] { in.ReadRequiredByte(); }), Result::EndOfData);
    }
}

class PositionWidthFileTest : public Testing::FileTest {};

// Every reader of a map file reads positions of one width, the clones that
// worker threads read with included.
TEST_F(PositionWidthFileTest, CopiesOfEveryKindKeepTheWidth) {
    const std::string key = "a key of sixteen";
    std::string plain = Put("plain", Positions);
    std::string enciphered = Put("enciphered", Testing::Encipher(Positions, key, Testing::HeaderForm::Short, 3));
    auto cache = std::make_shared<FileBufferCache>();
    const struct {
        const char* name;
        InputStreamKind kind;
        // The path is a reference and the key a pointer, so the strings above have to outlive the
        // table. The plain files go with a null key.
        const std::string& path;
        const std::string* key;
    } cases[] = {
        {"simple", InputStreamKind::Simple, plain, nullptr},
        {"memory-mapped", InputStreamKind::MemoryMapped, plain, nullptr},
        {"buffered, private cache", InputStreamKind::BufferedPrivateCache, plain, nullptr},
        {"buffered, shared cache", InputStreamKind::BufferedSharedCache, plain, nullptr},
        {"enciphered", InputStreamKind::BufferedSharedCache, enciphered, &key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = InputStream::Open(c.kind, cache, String(c.path), c.key);
        stream->SetPositionWidth(5);
        EXPECT_EQ(stream->ReadPosition(), 0x0102030405);
        auto copy = stream->Copy();
        EXPECT_EQ(copy->PositionWidth(), 5);
        // The original has read up to position 5, where only three of the eight bytes are left, so
        // the copy goes back to 0 to read a whole position.
        copy->Seek(0);
        EXPECT_EQ(copy->ReadPosition(), 0x0102030405);
    }
    // This stream is constructed directly and not through Open, so its Copy is checked separately.
    MemoryInputStream memory(Positions.data(), Positions.size());
    memory.SetPositionWidth(5);
    EXPECT_EQ(memory.Copy()->PositionWidth(), 5);
}

} // namespace
} // namespace ZandrivelCore
