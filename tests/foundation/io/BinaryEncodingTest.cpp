/*
 * Pins the byte format that the input and output streams share: varints, zigzag integers,
 * fixed-width numbers and length-prefixed UTF-8 strings. Most cases are tables of exact bytes,
 * read through a stream that hands out its data in chunks of various sizes, so values get split
 * between chunks. Failures are compared as result codes through ResultOf, which keeps data that
 * ends early apart from data that is malformed. The last tests give readers lengths far beyond the
 * data and a stream that can't tell its own length.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "support/StreamTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::ChunkedInputStream;
using Testing::ChunkSizes;

// The value and its only accepted encoding; the same bytes serve for writing and for reading back.
struct VarintCase {
    const char* name;
    uint64_t value;
    Bytes bytes;
};

// Seven bits go in each byte, lowest first, and the top bit says that more follow. 300 is 2 * 128
// + 44, so it becomes 0x2C with the top bit set, 0xAC, and then 0x02. The largest 64-bit value
// takes ten bytes, the last of which holds a single bit.
const VarintCase UnsignedVarints[] = {
    {"zero", 0, {0x00}},
    {"one byte max", 127, {0x7F}},
    {"two bytes min", 128, {0x80, 0x01}},
    {"300", 300, {0xAC, 0x02}},
    {"32-bit max", 0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    {"64-bit max", UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
};

TEST(Varint, UnsignedEncodingIsExactAndReadsBackAcrossChunks) {
    for (const VarintCase& c : UnsignedVarints) {
        SCOPED_TRACE(c.name);
        MemoryOutputStream out;
        out.WriteVarUint(c.value);
        EXPECT_EQ(out.Bytes(), c.bytes);
        for (size_t chunk : ChunkSizes) {
            ChunkedInputStream in(c.bytes, chunk);
            EXPECT_EQ(in.ReadVarUint64(), c.value) << "chunk " << chunk;
            // The position shows that the reader stopped exactly after the last byte of the
            // varint, even when that byte began a new chunk.
            EXPECT_EQ(in.Position(), int64_t(c.bytes.size()));
        }
    }
}

struct SignedCase {
    const char* name;
    int64_t value;
    Bytes bytes;
};

// Zigzag maps n to 2n when it is not negative and to -2n - 1 otherwise, so small magnitudes stay
// short: -64 becomes 127 and fits one byte, while 64 becomes 128 and needs two.
const SignedCase SignedVarints[] = {
    {"zero", 0, {0x00}},
    {"minus one", -1, {0x01}},
    {"one", 1, {0x02}},
    {"minus 64", -64, {0x7F}},
    {"64", 64, {0x80, 0x01}},
    {"int32 min", INT32_MIN, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    {"int64 min", INT64_MIN, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    {"int64 max", INT64_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
};

TEST(Varint, SignedEncodingIsZigzag) {
    for (const SignedCase& c : SignedVarints) {
        SCOPED_TRACE(c.name);
        MemoryOutputStream out;
        out.WriteVarInt(c.value);
        EXPECT_EQ(out.Bytes(), c.bytes);
        for (size_t chunk : ChunkSizes) {
            ChunkedInputStream in(c.bytes, chunk);
            EXPECT_EQ(in.ReadVarInt64(), c.value);
        }
        // Values in the 32-bit range must read the same through the narrower reader; the others
        // would be refused there.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            MemoryInputStream in(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(in.ReadVarInt32(), c.value);
        }
    }
}

TEST(Varint, MalformedAndOutOfRange) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(InputStream&)> read;
        uint32_t code;
    };
    // A varint is corrupt once its fifth byte (32-bit) or tenth byte (64-bit) still announces
    // another, even if that byte is there. In the zigzag case 0x10 << 28 is 2^32, which decodes to
    // 2^31, one above the largest int32. Input that merely stops gives EndOfData instead.
    const Case cases[] = {
        {"32-bit needs a sixth byte",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         [](InputStream& s) { s.ReadVarUint32(); },
         Result::Corrupt},
        {"64-bit needs an eleventh byte",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         [](InputStream& s) { s.ReadVarUint64(); },
         Result::Corrupt},
        {"zigzag 2^32 is above int32",
         {0x80, 0x80, 0x80, 0x80, 0x10},
         [](InputStream& s) { s.ReadVarInt32(); },
         Result::Corrupt},
        {"truncated varint", {0x80, 0x80}, [](InputStream& s) { s.ReadVarUint64(); }, Result::EndOfData},
        {"truncated 32-bit value",
         {0x01, 0x02, 0x03},
         [](InputStream& s) { s.ReadUint32BigEndian(); },
         Result::EndOfData},
        {"unterminated string", {'a', 'b'}, [](InputStream& s) { s.ReadZeroTerminatedString(); }, Result::EndOfData},
        {"unsupported width",
         {0x01, 0x02, 0x03},
         [](InputStream& s) { s.ReadUintBigEndian(3); },
         Result::Unimplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : ChunkSizes) {
            // The failed read may have consumed bytes, so each chunk size starts on a new stream.
            ChunkedInputStream in(c.bytes, chunk);
            EXPECT_EQ(ResultOf([&] { c.read(in); }), c.code) << "chunk " << chunk;
        }
    }
    // Bits above 32 in the fifth byte are dropped.
    Bytes high = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    MemoryInputStream in(high.data(), high.size());
    // The fifth byte supplies bits 28 to 31 from its low four bits; the other three bits of 0x7F
    // have no place in the result. The signed reader differs: it refuses a value above 32 bits, as
    // the zigzag case shows.
    EXPECT_EQ(in.ReadVarUint32(), 0xFFFFFFFFu);
    // Zigzag 2^32 - 1 is the smallest int32.
    Bytes smallest = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    MemoryInputStream in2(smallest.data(), smallest.size());
    EXPECT_EQ(in2.ReadVarInt32(), INT32_MIN);
}

TEST(FixedWidth, EveryReaderAcrossChunkEnds) {
    // The first eight bytes are the big-endian double 1.0 and the last four the little-endian
    // float 1.0. Other offsets and widths reuse them: read as a big-endian float, 0x3FF00000 is
    // 1.875, and the eight bytes from offset 4 are the little-endian 0x3F80000000000000, which is
    // 2^-7 = 0.0078125.
    const Bytes bytes = {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
    struct Case {
        const char* name;
        size_t offset;
        // Results pass through double, which is exact here: even the 56-bit value has only a few
        // significant bits at its top.
        std::function<double(InputStream&)> read;
        double expected;
    };
    const Case cases[] = {
        {"uint16 big-endian", 0, [](InputStream& s) { return s.ReadUint16BigEndian(); }, 0x3FF0},
        {"uint16 little-endian", 0, [](InputStream& s) { return s.ReadUint16LittleEndian(); }, 0xF03F},
        {"uint32 big-endian", 0, [](InputStream& s) { return s.ReadUint32BigEndian(); }, 0x3FF00000},
        {"uint32 little-endian", 8, [](InputStream& s) { return s.ReadUint32LittleEndian(); }, 0x3F800000},
        {"uint40", 0, [](InputStream& s) { return double(s.ReadUint40BigEndian()); }, double(0x3FF0000000)},
        {"uint48", 0, [](InputStream& s) { return double(s.ReadUint48BigEndian()); }, double(0x3FF000000000)},
        {"uint56", 0, [](InputStream& s) { return double(s.ReadUint56BigEndian()); }, double(0x3FF00000000000)},
        {"width 1", 0, [](InputStream& s) { return s.ReadUintBigEndian(1); }, 0x3F},
        {"width 2", 0, [](InputStream& s) { return s.ReadUintBigEndian(2); }, 0x3FF0},
        {"width 4", 0, [](InputStream& s) { return s.ReadUintBigEndian(4); }, 0x3FF00000},
        {"float big-endian", 0, [](InputStream& s) { return s.ReadFloatBigEndian(); }, 1.875},
        {"float little-endian", 8, [](InputStream& s) { return s.ReadFloatLittleEndian(); }, 1.0},
        {"double big-endian", 0, [](InputStream& s) { return s.ReadDoubleBigEndian(); }, 1.0},
        {"double little-endian", 4, [](InputStream& s) { return s.ReadDoubleLittleEndian(); }, 0.0078125},
        {"byte", 1, [](InputStream& s) { return s.ReadByte(); }, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : ChunkSizes) {
            for (size_t lead = 0; lead < 3; ++lead) {
                // Shift the value so that it straddles chunk ends at every place.
                Bytes shifted(lead, 0xEE);
                // The bytes after the value stay in place, so a reader that takes too many would
                // not fail for lack of data but return a wrong number.
                shifted.insert(shifted.end(), bytes.begin() + ptrdiff_t(c.offset), bytes.end());
                ChunkedInputStream in(shifted, chunk);
                in.Skip(int64_t(lead));
                double value = c.read(in);
                EXPECT_EQ(value, c.expected) << "chunk " << chunk << " lead " << lead;
                // Needed beside the comparison above because 0.0 and -0.0 compare equal.
                EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
            }
        }
    }
}

TEST(FixedWidth, WritersAreTheReadersInverse) {
    MemoryOutputStream out;
    out.WriteDoubleBigEndian(1.0);
    out.WriteUint32BigEndian(0x01020304);
    const Bytes expected = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(out.Bytes(), expected);
    for (double value : {1.0, -0.0, 3.141592653589793, std::numeric_limits<double>::denorm_min(),
                         std::numeric_limits<double>::infinity()}) {
        MemoryOutputStream o;
        o.WriteDoubleBigEndian(value);
        MemoryInputStream in(o.Bytes().data(), o.Bytes().size());
        double back = in.ReadDoubleBigEndian();
        // The bits are compared, not the values, so that -0.0 coming back as 0.0 would be noticed.
        EXPECT_EQ(std::memcmp(&back, &value, 8), 0) << value;
    }
}

// At the end a single-byte read gives 0 instead of failing, so a caller can't tell it from a
// stored zero byte by the value alone. The multi-byte readers throw EndOfData.
TEST(ByteReader, ReturnsZeroAtTheEnd) {
    ChunkedInputStream in({0x42}, 1);
    EXPECT_EQ(in.ReadByte(), 0x42);
    EXPECT_EQ(in.ReadByte(), 0);
    EXPECT_EQ(in.ReadByteFromNextChunk(), 0);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Strings, ReadersAcrossChunks) {
    // Seven bytes that decode to four UTF-16 units, the last two being a surrogate pair. The
    // length prefixes below count bytes, hence 7.
    const Bytes utf8 = {'h', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}; // "h", e acute, U+1F600
    const std::u16string text = u"h\u00E9\U0001F600";
    const Bytes long255(255, 'x');
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<std::u16string(InputStream&)> read;
        std::u16string expected;
    };
    // The 'z' after the terminating zero must not reach the result. A short string has a one-byte
    // length, where 255 is an escape: the real length follows in four big-endian bytes.
    const Case cases[] = {
        {"zero-terminated", Concat({utf8, {0, 'z'}}),
         [](InputStream& s) { return std::u16string(s.ReadZeroTerminatedString().View()); }, text},
        {"short", Concat({{7}, utf8}), [](InputStream& s) { return std::u16string(s.ReadShortUtf8String().View()); },
         text},
        {"varint length", Concat({{7}, utf8}),
         [](InputStream& s) { return std::u16string(s.ReadVarLengthUtf8String().View()); }, text},
        {"varint length empty",
         {0},
         [](InputStream& s) { return std::u16string(s.ReadVarLengthUtf8String().View()); },
         u""},
        {"short escaped 255", Concat({{255, 0, 0, 0, 255}, long255}),
         [](InputStream& s) {
             size_t consumed = 0;
             String result = s.ReadShortUtf8String(&consumed);
             // One escape byte, four length bytes and 255 bytes of text: the count includes the
             // prefix.
             EXPECT_EQ(consumed, 260u);
             return std::u16string(result.View());
         },
         std::u16string(255, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : ChunkSizes) {
            ChunkedInputStream in(c.bytes, chunk);
            EXPECT_EQ(c.read(in), c.expected) << "chunk " << chunk;
        }
    }
}

// The length says 5 but three bytes follow. The byte-string readers return those three without an
// error, whereas the UTF-8 readers answer the same shortage with EndOfData, so a caller that needs
// the full length has to compare sizes itself.
TEST(Strings, StdStringReadersReturnWhatIsThere) {
    Bytes shortBytes = {5, 'a', 'b', 'c'};
    Bytes varBytes = {5, 'a', 'b', 'c'};
    for (size_t chunk : ChunkSizes) {
        ChunkedInputStream a(shortBytes, chunk);
        EXPECT_EQ(a.ReadShortStdString(), "abc");
        ChunkedInputStream b(varBytes, chunk);
        EXPECT_EQ(b.ReadVarLengthStdString(), "abc");
    }
}

TEST(Strings, BadLengths) {
    Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 'a', 'b'}; // 2^62 - 1 bytes said
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(InputStream&)> read;
        uint32_t code;
    };
    // An escaped length must be at least 255, since a smaller one fits the single byte; 254 in the
    // long form is therefore corrupt. A length that is well formed but larger than the data is
    // EndOfData, however large it is.
    const Case cases[] = {
        {"escaped length below 255",
         {255, 0, 0, 0, 254},
         [](InputStream& s) { s.ReadShortUtf8String(); },
         Result::Corrupt},
        {"escaped length below 255, bytes",
         {255, 0, 0, 0, 254},
         [](InputStream& s) { s.ReadShortStdString(); },
         Result::Corrupt},
        {"short string cut off", {5, 'a', 'b'}, [](InputStream& s) { s.ReadShortUtf8String(); }, Result::EndOfData},
        {"varint string cut off",
         {5, 'a', 'b'},
         [](InputStream& s) { s.ReadVarLengthUtf8String(); },
         Result::EndOfData},
        {"hostile varint length", huge, [](InputStream& s) { s.ReadVarLengthUtf8String(); }, Result::EndOfData},
        {"hostile short length",
         {255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         [](InputStream& s) { s.ReadShortUtf8String(); },
         Result::EndOfData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte at a time, and a chunk large enough to hold the whole input at once.
        for (size_t chunk : {size_t(1), size_t(1) << 20}) {
            ChunkedInputStream in(c.bytes, chunk);
            EXPECT_EQ(ResultOf([&] { c.read(in); }), c.code);
        }
    }
    // A hostile length of a byte-string reader allocates no more than the data holds.
    ChunkedInputStream in(huge, 4);
    EXPECT_EQ(in.ReadVarLengthStdString(), "ab");
}

// A stream of unknown length, as standard input is.
class UnknownLengthStream final : public InputStream {
public:
    explicit UnknownLengthStream(Bytes bytes) : m_inner(std::move(bytes), 3) {}
    const uint8_t* ReadChunk(size_t& length) override { return m_inner.ReadChunk(length); }
    bool EndOfData() override { return m_inner.EndOfData(); }
    void SeekTo(int64_t position) override { m_inner.SeekTo(position); }
    int64_t StreamPosition() override { return m_inner.StreamPosition(); }
    // Copying is not offered, so a reader tested on this stream must get by with its chunks.
    std::unique_ptr<InputStream> Copy() override { throw Result(Result::Unimplemented); }
    // A reader that asks for the length to check a prefix gets this exception and must take it as
    // "unknown": the test below expects EndOfData, not Unimplemented.
    int64_t Length() override { throw Result(Result::Unimplemented); }

private:
    ChunkedInputStream m_inner;
};

TEST(Strings, HostileLengthWithUnknownStreamLengthGrowsOnlyWithData) {
    UnknownLengthStream in({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 'a', 'b', 'c', 'd'});
    // The prefix claims 2^62 - 1 bytes and four follow. With no stream length to compare against,
    // the shortage shows only when the data runs out.
    EXPECT_EQ(ResultOf([&] { in.ReadVarLengthUtf8String(); }), Result::EndOfData);
    // Chunks of three bytes put the length, 'a' and 'b' in the first and 'c' in the second, so the
    // text is joined from two chunks, and 'd' must stay out of it.
    UnknownLengthStream in2({0x03, 'a', 'b', 'c', 'd'});
    EXPECT_EQ(in2.ReadVarLengthStdString(), "abc");
}

TEST(Strings, WritersRoundTrip) {
    MemoryOutputStream empty;
    empty.WriteVarLengthUtf8String(String());
    // An empty string is still written as its length, a single zero byte.
    EXPECT_EQ(empty.Bytes(), Bytes{0x00});

    String text(u"a\u00E9\U0001F600");
    MemoryOutputStream out;
    out.WriteVarLengthUtf8String(text);
    out.WriteUtf8(text);
    // The text has four units but 1 + 2 + 4 = 7 bytes, and the prefix states the bytes. The second
    // copy comes from WriteUtf8, which writes no length, so a reader has to know by other means
    // where it ends.
    const Bytes expected = {7, 'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
    EXPECT_EQ(out.Bytes(), expected);
    MemoryInputStream in(out.Bytes().data(), out.Bytes().size());
    // Reads only the first eight of the 15 bytes; the prefix keeps the second copy out.
    EXPECT_EQ(in.ReadVarLengthUtf8String(), text);
}

} // namespace
} // namespace ZandrivelCore
