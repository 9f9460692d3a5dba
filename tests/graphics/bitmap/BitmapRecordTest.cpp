/*
 * Writes bitmaps to their binary record, reads them back, and feeds the reader damaged or extreme
 * records. A record holds type, width, height and row bytes as varints, then the pixel bytes, then
 * a palette count and its entries. Reading reports failure through a code beside the returned
 * bitmap, and writing through its return value, even though the streams themselves throw. Two
 * local streams stand in for the memory streams where a test needs a source of unknown length or a
 * target that fails.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// A failed write is recorded by the expectation but does not stop the caller, which then gets the
// bytes written so far.
std::vector<uint8_t> Serialized(const Bitmap& bitmap) {
    MemoryOutputStream stream;
    EXPECT_EQ(Result::Success, bitmap.Serialize(stream));
    return stream.Bytes();
}

// The stream is built on the caller's bytes and lives only for this call. It can tell its length,
// which lets the reader refuse a count or size larger than the data that remains.
Bitmap ReadBack(const std::vector<uint8_t>& bytes, uint32_t& code) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    return Bitmap::Read(stream, code);
}

// The factor 37 is odd, so 256 successive bytes all differ (11, 48, 85 and so on, wrapping at
// 256). A byte lost or moved in the record therefore shows up in the comparison.
void Fill(Bitmap& bitmap) {
    for (size_t i = 0; i < bitmap.StorageBytes(); ++i)
        bitmap.Pixels()[i] = uint8_t(i * 37 + 11);
}

// A stream that cannot tell its length, handing out its data in small chunks.
class UnknownLengthStream final : public InputStream {
public:
    explicit UnknownLengthStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // Hands out at most 3 bytes at a time, so 7 bytes come as 3, 3 and 1. The pointer leads into
    // the stream's own vector and is good only while the stream lives.
    const uint8_t* ReadChunk(size_t& length) override {
        length = std::min<size_t>(3, m_bytes.size() - m_position);
        // The end is reported by throwing, not by an empty chunk, so a reader that keeps asking
        // for more cannot loop forever.
        if (length == 0)
            throw Result(Result::EndOfData);
        const uint8_t* chunk = m_bytes.data() + m_position;
        m_position += length;
        return chunk;
    }
    bool EndOfData() override { return m_position >= m_bytes.size(); }
    void SeekTo(int64_t position) override { m_position = size_t(position); }
    int64_t StreamPosition() override { return int64_t(m_position); }
    std::unique_ptr<InputStream> Copy() override { return std::make_unique<UnknownLengthStream>(m_bytes); }
    // Throwing here takes the reader down the path where it has no length to check a count
    // against.
    int64_t Length() override { throw Result(Result::Unimplemented); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

class FailingOutputStream final : public OutputStream {
public:
    // Fails on the first write, whatever its size.
    void Write(const void*, size_t) override { throw Result(Result::IoError); }
};

} // namespace

TEST(BitmapRecordTest, RoundTripOfEveryType) {
    struct Case {
        const char* name;
        BitmapType type;
        int32_t width;
        int32_t height;
        // 0 lets the bitmap choose. The other values exceed what the width needs, such as 16 for
        // five 24-bit pixels of 3 bytes, to show that padding survives the trip too.
        uint32_t rowBytes;
        std::vector<Color> palette;
    };
    const Case cases[] = {
        {"mono", BitmapType::Mono1, 11, 3, 0, {}},
        {"alpha 8 with palette", BitmapType::Alpha8, 5, 2, 8, {Color(0), Color(0x80112233)}},
        {"alpha 16", BitmapType::Alpha16, 3, 3, 0, {}},
        {"5-6-5", BitmapType::Color16, 4, 2, 10, {}},
        {"24-bit", BitmapType::Color24, 5, 2, 16, {}},
        {"32-bit", BitmapType::Color32, 3, 4, 0, {}},
        {"palette", BitmapType::Palette8, 7, 2, 0, {Color(0), Color(0xFF0000FF), Color(0x7F102030)}},
        {"zero size", BitmapType::Color32, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.type, c.width, c.height, c.rowBytes, c.palette.empty() ? nullptr : Palette::Create(c.palette));
        Fill(bitmap);
        // Preset so that a Read which never set the code would not pass for a success.
        uint32_t code = 99;
        Bitmap read = ReadBack(Serialized(bitmap), code);
        ASSERT_EQ(Result::Success, code);
        EXPECT_EQ(bitmap.Type(), read.Type());
        EXPECT_EQ(bitmap.Width(), read.Width());
        EXPECT_EQ(bitmap.Height(), read.Height());
        EXPECT_EQ(bitmap.RowBytes(), read.RowBytes());
        // Has to hold before the comparison below, which reads the same number of bytes from both
        // bitmaps.
        ASSERT_EQ(bitmap.StorageBytes(), read.StorageBytes());
        // The zero-size case has no pixels, and memcmp requires valid pointers even for a length
        // of 0.
        if (bitmap.StorageBytes()) {
            EXPECT_EQ(0, std::memcmp(bitmap.Pixels(), read.Pixels(), bitmap.StorageBytes()));
        }
        // The palette follows the record, not the type: the 8-bit alpha case carries one and must
        // get it back.
        if (c.palette.empty()) {
            EXPECT_EQ(nullptr, read.Palette());
        } else {
            EXPECT_EQ(c.palette, read.Palette()->Colors());
        }
    }
}

TEST(BitmapRecordTest, LayoutOfTheRecord) {
    // A width of 130 is above 127, the largest value that fits one varint byte, and with one byte
    // per pixel the row bytes are 130 as well.
    Bitmap bitmap(BitmapType::Palette8, 130, 1, 0, Palette::Create({Color(0x11223344)}));
    bitmap.Pixels()[0] = 7;
    std::vector<uint8_t> bytes = Serialized(bitmap);
    // Varints type 136 and width 130 take two bytes each; the palette entry is big-endian.
    std::vector<uint8_t> head{0x88, 0x01, 0x82, 0x01, 0x01, 0x82, 0x01, 7};
    // Seven header bytes and the first pixel make up the head of 8. The other 129 pixels follow,
    // then one byte for the palette count and four for its entry: 142 in all.
    ASSERT_EQ(head.size() + 129 + 5, bytes.size());
    EXPECT_EQ(head, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    EXPECT_EQ((std::vector<uint8_t>{1, 0x11, 0x22, 0x33, 0x44}), std::vector<uint8_t>(bytes.end() - 5, bytes.end()));
}

// An empty palette is written as a count of 0, which the reader takes to mean no palette.
TEST(BitmapRecordTest, EmptyPaletteReadsBackAsNone) {
    Bitmap bitmap(BitmapType::Palette8, 2, 2, 0, Palette::Create());
    uint32_t code = 99;
    Bitmap read = ReadBack(Serialized(bitmap), code);
    EXPECT_EQ(Result::Success, code);
    EXPECT_EQ(nullptr, read.Palette());
}

// Values that contradict each other or the remaining data give Corrupt, while data that stops
// within the header gives EndOfData. For instance, four 32-bit pixels need 16 row bytes and 15 are
// given, and nine mono pixels need 2 and get 1. The negative width is the varint for 2^32 - 1,
// which is -1 as a signed 32-bit number.
TEST(BitmapRecordTest, HostileRecordsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t code;
    };
    // Type 136 is the two-byte varint 0x88 0x01.
    const Case cases[] = {
        {"unknown type", {7, 1, 1, 1, 0, 0}, Result::Corrupt},
        {"type with colour bit but unknown depth", {0x41, 1, 1, 1, 0, 0}, Result::Corrupt},
        {"too few row bytes", {96, 4, 1, 15}, Result::Corrupt},
        {"too few mono row bytes", {1, 9, 1, 1, 0, 0}, Result::Corrupt},
        // 2^16 row bytes times 2^13 rows: 2^29 bytes, beyond the 2^28 limit.
        {"more than 2^28 pixel bytes", {8, 1, 0x80, 0x40, 0x80, 0x80, 0x04}, Result::Corrupt},
        // Row bytes times height wraps to 0 in 32 bits: 2^16 x 2^16.
        {"size wrapping in 32 bits", {8, 1, 0x80, 0x80, 0x04, 0x80, 0x80, 0x04, 0}, Result::Corrupt},
        {"negative width", {8, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0}, Result::Corrupt},
        {"truncated pixels", {96, 2, 2, 8, 1, 2, 3}, Result::Corrupt},
        {"palette count beyond the data",
         {0x88, 0x01, 1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0},
         Result::Corrupt},
        {"truncated palette entry", {0x88, 0x01, 1, 1, 1, 0, 1, 0xFF, 0xFF}, Result::Corrupt},
        {"varint running past ten bytes", std::vector<uint8_t>(12, 0x80), Result::Corrupt},
        {"no data", {}, Result::EndOfData},
        {"ends after the width", {96, 2}, Result::EndOfData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = 0;
        Bitmap read = ReadBack(c.bytes, code);
        EXPECT_EQ(c.code, code);
        // A refused record yields an empty 8-bit alpha bitmap without palette, even where its
        // header named another type such as 96. Nothing read before the failure may show through.
        EXPECT_EQ(0u, read.StorageBytes());
        EXPECT_EQ(BitmapType::Alpha8, read.Type());
        EXPECT_EQ(nullptr, read.Palette());
    }
}

// A record without pixels is read as it is (a bitmap can be made so), but it may
// give up to 2^31 - 1 rows; operations on it walked every row, so each reproducer
// stays a row here. The results are checked, never the time taken.
TEST(BitmapRecordTest, RecordsWithoutPixelsGiveEmptyResults) {
    enum class Operation {
        Quantize,
        BoxBlur,
        ExpandPalette,
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Operation operation;
        BitmapType resultType;
    };
    const Case cases[] = {
        // Quantizing ran for seconds.
        {"24-bit colour, width 0, 2^31 - 1 rows",
         {0x58, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00},
         Operation::Quantize,
         BitmapType::Palette8},
        // The blur grew it to 2 x (2^28 + 2) and allocated 537 MB.
        {"alpha, width 0, 2^28 rows",
         {0x08, 0x00, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00, 0x00},
         Operation::BoxBlur,
         BitmapType::Alpha8},
        // The blur copied each of its missing rows from a null pointer.
        {"alpha, width 0, 7 rows", {0x08, 0x00, 0x07, 0x00, 0x00}, Operation::BoxBlur, BitmapType::Alpha8},
        {"palette indices, width 0, 2^31 - 1 rows",
         {0x88, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x01, 0xFF, 0x00, 0x00, 0xFF},
         Operation::ExpandPalette,
         BitmapType::Color32},
        {"32-bit colour, width 5, no rows", {0x60, 0x05, 0x00, 0x14, 0x00}, Operation::Quantize, BitmapType::Palette8},
        {"alpha, width 3, no rows", {0x08, 0x03, 0x00, 0x03, 0x00}, Operation::BoxBlur, BitmapType::Alpha8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = 99;
        const Bitmap read = ReadBack(c.bytes, code);
        ASSERT_EQ(uint32_t(Result::Success), code);
        // One side of 0 is enough to be empty, whatever the other side says, so a height of 2^31 -
        // 1 changes nothing.
        ASSERT_TRUE(read.Empty());
        Bitmap result;
        switch (c.operation) {
            case Operation::Quantize:
                result = read.Quantize();
                break;
            case Operation::BoxBlur:
                // A blur of this size normally adds a pixel on each side. An empty source must not
                // grow that way: width 3 with no rows would otherwise become 5 x 2.
                result = read.Blur(BlurKernel::Box, 1.0);
                break;
            case Operation::ExpandPalette:
                result = read.ExpandPaletteToRgba();
                break;
        }
        EXPECT_EQ(c.resultType, result.Type());
        EXPECT_EQ(0, result.Width());
        EXPECT_EQ(0, result.Height());
        EXPECT_EQ(0u, result.StorageBytes());
        // A quantized bitmap has a palette even without pixels. The null check is an ASSERT
        // because the next line goes through the pointer.
        if (c.operation == Operation::Quantize) {
            ASSERT_NE(nullptr, result.Palette());
            EXPECT_EQ(std::vector<Color>{Color(0)}, result.Palette()->Colors()) << "the transparent entry alone";
        }
    }
}

// The first record claims 2^32 - 1 palette entries but holds one, the bytes 1 to 4. The reader
// takes that entry, asks for the next and meets the end, so the code is EndOfData, where a stream
// of known length gives Corrupt.
TEST(BitmapRecordTest, PaletteCountOnAStreamOfUnknownLength) {
    // Without a length to check against, the entries are read as they come and
    // the data ends long before four billion of them are allocated.
    UnknownLengthStream stream({0x88, 0x01, 1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3, 4});
    uint32_t code = 0;
    Bitmap read = Bitmap::Read(stream, code);
    EXPECT_EQ(uint32_t(Result::EndOfData), code);
    EXPECT_EQ(0u, read.StorageBytes());

    Bitmap bitmap(BitmapType::Color24, 3, 2);
    Fill(bitmap);
    // The header takes 4 bytes and chunks hold 3, so the 18 pixel bytes start inside the second
    // chunk and have to be gathered from several.
    UnknownLengthStream whole(Serialized(bitmap));
    Bitmap roundTrip = Bitmap::Read(whole, code);
    // The code still held EndOfData from the read above, so a success here was set by the second
    // read.
    EXPECT_EQ(Result::Success, code);
    EXPECT_EQ(0, std::memcmp(bitmap.Pixels(), roundTrip.Pixels(), bitmap.StorageBytes()));
}

TEST(BitmapRecordTest, SerializeReportsTheStreamFailure) {
    FailingOutputStream stream;
    Bitmap bitmap(BitmapType::Alpha8, 2, 2);
    // The stream throws its Result from inside Write, and Serialize has to catch it and return the
    // same code.
    EXPECT_EQ(uint32_t(Result::IoError), bitmap.Serialize(stream));
}
