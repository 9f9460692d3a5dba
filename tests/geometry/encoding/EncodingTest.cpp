/*
 * Pins down the byte forms of points and affine transforms. Expected bytes are compared with what
 * Write gives, and reading them back must give the same value. Damaged input goes through
 * ReadFailure, which turns a failing read into its result code.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/shapes/Point.h"
#include "geometry/transform/AffineTransform.h"

#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

uint32_t ReadFailure(const std::vector<uint8_t>& bytes, void (*read)(InputStream&)) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    return ResultOf([&] { read(stream); });
}

// Zigzag maps n to 2n and a negative n to -2n - 1, so -64 becomes 127 and fits one byte, while 64
// becomes 128 and needs two, 0x80 0x01.
TEST(PointEncoding, ZigzagVarints) {
    struct Case {
        Point point;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{1, -1}, {0x02, 0x01}},
        {{-64, 64}, {0x7F, 0x80, 0x01}},
        {{2147483647, -2147483647 - 1}, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        MemoryOutputStream out;
        c.point.Write(out);
        EXPECT_EQ(out.Bytes(), c.bytes);
        MemoryInputStream in(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Point::Read(in), c.point);
    }
}

TEST(PointEncoding, BadInputGivesResults) {
    MemoryOutputStream tooLarge;
    tooLarge.WriteVarInt(0);
    // 2^31 is one beyond the largest 32-bit coordinate. The varint itself is well formed, so the
    // range of y causes the failure.
    tooLarge.WriteVarInt(int64_t(1) << 31);
    auto readPoint = [](InputStream& s) { Point::Read(s); };
    EXPECT_EQ(ReadFailure(tooLarge.Bytes(), readPoint), Result::Corrupt);
    EXPECT_EQ(ReadFailure({0x02}, readPoint), Result::EndOfData);
    // 0x80 announces a further byte that never comes.
    EXPECT_EQ(ReadFailure({0x02, 0x80}, readPoint), Result::EndOfData);
}

TEST(AffineTransformEncoding, BigEndianDoubles) {
    const AffineTransform t(1, -2, 0.5, 3, 1e6, -0.25);
    MemoryOutputStream out;
    t.Write(out);
    ASSERT_EQ(out.Bytes().size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 16),
              (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0, 0, 0, 0, 0, 0}));
    MemoryInputStream in(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(AffineTransform::Read(in), t);

    // One byte short cuts into the last of the six doubles.
    std::vector<uint8_t> truncated(out.Bytes().begin(), out.Bytes().end() - 1);
    EXPECT_EQ(ReadFailure(truncated, [](InputStream& s) { AffineTransform::Read(s); }), Result::EndOfData);
}

} // namespace
} // namespace ZandrivelCore
