/*
 * Checks the binary and XML forms of outlines against exact bytes and text, then reads them back.
 * ShapeOf builds the expected outline, Binary and Xml write it, FromBinary and FromXml read it,
 * and ExpectSame compares contours, points, point types and closed flags. Both forms store the
 * points of a contour as differences from the point before. The later tests cover the limits of
 * those differences, loosely written XML, and the result codes of malformed input.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/encoding/OutlineHandler.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The closed flag applies to all contours of the shape; a test that needs a mixture changes a
// contour afterwards. A third number in a point is its type.
Outline ShapeOf(std::initializer_list<std::initializer_list<OutlinePoint>> contours, bool closed) {
    Outline outline;
    for (const auto& points : contours) {
        Contour& contour = outline.AppendContour();
        contour.Points().assign(points.begin(), points.end());
        contour.SetClosed(closed);
    }
    return outline;
}

std::vector<uint8_t> Binary(const MPath& path) {
    MemoryOutputStream stream;
    path.Serialize(stream);
    return stream.Bytes();
}

std::string Xml(const MPath& path) {
    MemoryOutputStream stream;
    OutlineHandler::WriteXml(stream, path);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

Outline FromBinary(const std::vector<uint8_t>& bytes) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    return Outline::ReadBinary(stream);
}

Outline FromXml(const std::string& text) {
    MemoryInputStream stream(text.data(), text.size());
    return Outline::ReadXml(stream);
}

void ExpectSame(const Outline& actual, const Outline& expected) {
    // A different count must end the comparison here, since the loop indexes both lists by the
    // count of the first.
    ASSERT_EQ(actual.ContourCount(), expected.ContourCount());
    for (size_t i = 0; i < actual.ContourCount(); ++i) {
        EXPECT_EQ(actual.Contours()[i].Points(), expected.Contours()[i].Points());
        EXPECT_EQ(actual.Contours()[i].IsClosed(), expected.Contours()[i].IsClosed());
    }
}

TEST(PathEncodingTest, ClosedTriangle) {
    const Outline triangle = ShapeOf({{{0, 0}, {100, 0}, {0, 100}}}, true);
    // The bytes are one contour, three points, flag 1 for closed, then the differences: 100 is
    // zigzag 200, written 0xC8 0x01, and -100 is 199, written 0xC7 0x01. The third point (0, 100)
    // is thus stored as -100, 100.
    const std::vector<uint8_t> bytes = Binary(triangle);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x03, 0x01, 0x00, 0x00, 0xC8, 0x01, 0x00, 0xC7, 0x01, 0xC8, 0x01}));
    ExpectSame(FromBinary(bytes), triangle);
    const std::string xml = Xml(triangle);
    EXPECT_EQ(xml, "<ZandrivelPath><contour closed='yes'> 0,0 100,0 -100,100 </contour></ZandrivelPath>");
    ExpectSame(FromXml(xml), triangle);
}

TEST(PathEncodingTest, TypedAndEmptyContours) {
    Outline shape = ShapeOf({{{0, 0}, {50, 50, 1}, {100, 0}}, {}}, true);
    // Flag 3 adds the typed bit to the closed bit, and each point then starts with its type: 0x01
    // 0x64 0x64 is type 1 at 50, 50. The final 0x00 is the point count of the empty contour, which
    // has no flag byte after it.
    const std::vector<uint8_t> bytes = Binary(shape);
    EXPECT_EQ(bytes,
              (std::vector<uint8_t>{0x02, 0x03, 0x03, 0x00, 0x00, 0x00, 0x01, 0x64, 0x64, 0x00, 0x64, 0x63, 0x00}));
    // With no flag byte stored, an empty contour comes back open even though it was written
    // closed.
    shape.Contours()[1].SetClosed(false);
    ExpectSame(FromBinary(bytes), shape);
    const std::string xml = Xml(shape);
    EXPECT_EQ(xml, "<ZandrivelPath><contour closed='yes'> 0,0 50,50,1 50,-50 </contour></ZandrivelPath>");
    // The XML form leaves the empty contour out, so one contour is read back where two were
    // written.
    ExpectSame(FromXml(xml), ShapeOf({{{0, 0}, {50, 50, 1}, {100, 0}}}, true));
}

TEST(PathEncodingTest, ExtremeCoordinatesRoundTrip) {
    const Outline shape = ShapeOf({{{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, 2}, {-1, 1}}}, false);
    // The step in x here is 2^32 - 1, which the XML form brings back correctly though the binary
    // form refuses it.
    ExpectSame(FromXml(Xml(shape)), shape);
    // A step of 2000000000 stays below 2147483647, so the binary form takes it.
    const Outline near = ShapeOf({{{-1000000000, 5}, {1000000000, -5}}}, false);
    ExpectSame(FromBinary(Binary(near)), near);

    // The reader takes differences of 32 bits only, so the writer refuses a
    // wider one before it writes a byte: it used to write the path and report
    // success for a record that could not be read back.
    struct TCase {
        const char* name;
        Outline shape;
        bool fits;
    };
    // The limits are those of a signed 32-bit difference: from -1 to INT32_MAX is 2^31, one too
    // many, and from 1 to INT32_MIN is -2^31 - 1, one too few.
    const TCase cases[] = {
        {"the extreme coordinates", shape, false},
        {"the largest difference", ShapeOf({{{0, 0}, {INT32_MAX, 0}}}, false), true},
        {"the smallest difference", ShapeOf({{{0, 0}, {0, INT32_MIN}}}, false), true},
        {"one beyond the largest", ShapeOf({{{-1, 0}, {INT32_MAX, 0}}}, false), false},
        {"one beyond the smallest", ShapeOf({{{0, 1}, {0, INT32_MIN}}}, false), false},
        {"in a later contour", ShapeOf({{{0, 0}, {1, 1}}, {{0, INT32_MAX}, {0, -2}}}, true), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOutputStream stream;
        const uint32_t code = ResultOf([&] { c.shape.Serialize(stream); });
        if (c.fits) {
            EXPECT_EQ(code, Result::Success);
            ExpectSame(FromBinary(stream.Bytes()), c.shape);
        } else {
            EXPECT_EQ(code, Result::Corrupt);
            // In the row with a later contour the first contour would fit, so an empty stream
            // shows that the whole shape is checked before output starts.
            EXPECT_TRUE(stream.Bytes().empty());
        }
    }
}

TEST(PathEncodingTest, ReadsRelativePointText) {
    ExpectSame(FromXml("<ZandrivelPath>\n <contour closed='no'>5,5 -5,-5</contour>\n</ZandrivelPath>"),
               ShapeOf({{{5, 5}, {0, 0}}}, false));
    // A minus sign starts a new point without a space, so the text gives 1,2 and then -1,-2 with
    // type 2, which lands on 0,0. The lone comma is a point whose two differences are zero, hence
    // the second 0,0.
    ExpectSame(FromXml("<ZandrivelPath><contour closed=\"yes\">1,2-1,-2,2 ,</contour></ZandrivelPath>"),
               ShapeOf({{{1, 2}, {0, 0, 2}, {0, 0}}}, true));
    // A foreign root element is not an error; it yields an outline without contours.
    EXPECT_EQ(FromXml("<OtherRoot><point>1,1</point></OtherRoot>").ContourCount(), 0u);
}

TEST(PathEncodingTest, OnlyTextInsideAContourIsPointData) {
    // The second contour's 2,2 is expected as 2,2 and not as 3,3, so differences start afresh with
    // each contour. Inside a contour, text of an unknown element is skipped without breaking the
    // chain: 1,1 followed by 3,3 would give 4,4.
    struct Case {
        const char* name;
        std::string xml;
        Outline expected;
    } cases[] = {
        {"text before the first contour", "<ZandrivelPath>5,5<contour>1,1</contour></ZandrivelPath>",
         ShapeOf({{{1, 1}}}, false)},
        {"text between contours", "<ZandrivelPath><contour>1,1</contour>7,7<contour>2,2</contour></ZandrivelPath>",
         ShapeOf({{{1, 1}}, {{2, 2}}}, false)},
        {"text after the last contour", "<ZandrivelPath><contour>1,1</contour>9,9</ZandrivelPath>",
         ShapeOf({{{1, 1}}}, false)},
        {"malformed text outside a contour", "<ZandrivelPath>1;2<contour>3,4</contour></ZandrivelPath>",
         ShapeOf({{{3, 4}}}, false)},
        {"text in an unknown element inside a contour",
         "<ZandrivelPath><contour>1,1 <extra>2,2</extra> 3,3</contour></ZandrivelPath>",
         ShapeOf({{{1, 1}, {3, 3}, {6, 6}}}, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSame(FromXml(c.xml), c.expected);
    }
}

TEST(PathEncodingTest, MalformedInputFails) {
    // Semantic errors carry the position of the element being handled: the end
    // tag for a bad point text, the start tag for a misplaced contour.
    struct Case {
        const char* name;
        std::string xml;
        const char* at;
    } cases[] = {
        {"type 3", "<ZandrivelPath><contour>1,2,3</contour></ZandrivelPath>", "</contour>"},
        {"semicolon", "<ZandrivelPath><contour>1;2</contour></ZandrivelPath>", "</contour>"},
        {"type missing", "<ZandrivelPath><contour>1,2,</contour></ZandrivelPath>", "</contour>"},
        {"contour as root", "<contour>1,2</contour>", "<contour>"},
        {"nested contour", "<ZandrivelPath><contour><contour/></contour></ZandrivelPath>", "<contour/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are single lines, so the offset of the tag is its column counted from zero.
        // For type 3 that is 15 + 9 + 5 = 29.
        const uint32_t column = uint32_t(c.xml.find(c.at));
        EXPECT_EQ(ResultOf([&] { FromXml(c.xml); }), Result::Xml(0, 1, column).Code());
    }
    // Here the document itself is incomplete, so the test asks for some XML error and leaves its
    // position open.
    EXPECT_GE(ResultOf([] { FromXml("<ZandrivelPath><contour>"); }), uint32_t(Result::XmlErrorBase));

    // The two hostile counts are 2^32 - 1 with a few bytes behind them. They must end as
    // EndOfData, so the count may not be used to claim memory before the data is seen. The
    // coordinate 0xFF 0xFF 0xFF 0xFF 0x7F decodes to -2^34, which is complete but out of range,
    // hence Corrupt.
    struct BinaryCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t code;
    } binary[] = {
        {"empty", {}, Result::EndOfData},
        {"truncated triangle", {0x01, 0x03, 0x01, 0x00, 0x00, 0xC8, 0x01, 0x00}, Result::EndOfData},
        {"hostile point count", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00, 0x00}, Result::EndOfData},
        {"hostile contour count", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}, Result::EndOfData},
        {"coordinate beyond 32 bits", {0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, Result::Corrupt},
    };
    for (const BinaryCase& c : binary) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf([&] { FromBinary(c.bytes); }), c.code);
    }
}

} // namespace
} // namespace ZandrivelCore
