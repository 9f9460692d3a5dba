/*
 * Pins the grammar and arithmetic of three parsers for SVG attribute text: plain number lists,
 * point lists and transform lists. Tables pair a text with either the expected value or
 * Result::Corrupt, and the parsers differ in where they allow a comma. Each parser writes into an
 * object the caller passes; number lists and transforms add to what that object already holds.
 * Transform results are checked by mapping points, which shows the order of application as well as
 * the numbers.
 */
#include "graphics/svg/SvgValueLists.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// A comma may follow a number, with white space around it, and one at the very end is accepted. A
// leading or doubled comma is an error, and so is a number that runs into other characters: "1-2"
// is not read as 1 and -2.
TEST(SvgNumberList, NumbersWithOptionalCommas) {
    const struct Case {
        const char* name;
        const char16_t* text;
        std::vector<double> expected;
        uint32_t code;
    } cases[] = {
        {"spaces", u"1 2 3", {1, 2, 3}, 0},
        {"commas", u"1,2,3", {1, 2, 3}, 0},
        {"commas with spaces", u"1 , 2 ,3", {1, 2, 3}, 0},
        {"tabs and line breaks", u"0\t0\r\n10 \n10", {0, 0, 10, 10}, 0},
        {"trailing comma", u"1 2,", {1, 2}, 0},
        {"empty", u"", {}, 0},
        {"leading comma", u",1", {}, Result::Corrupt},
        {"two commas in a row", u"1,,2", {}, Result::Corrupt},
        {"a word", u"1 a", {}, Result::Corrupt},
        {"a unit", u"1px", {}, Result::Corrupt},
        {"packed numbers are not split", u"1-2", {}, Result::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> list;
        EXPECT_EQ(ResultOf([&] { ParseNumberList(Text(c.text), list); }), c.code);
        // After a failure only the code is checked; what the list then holds is left open.
        if (c.code == 0) {
            EXPECT_EQ(list, c.expected);
        }
    }
}

TEST(SvgNumberList, AppendsToWhatIsThere) {
    // Braces make a list with the single element 7; parentheses would make seven zeros.
    std::vector<double> list{7};
    ParseNumberList(Text(u"8 9"), list);
    EXPECT_EQ(list, (std::vector<double>{7, 8, 9}));
}

// Coordinates are stored as whole sixty-fourths: 10 becomes 640, and 0.3 becomes 19.2, stored as
// 19. A comma may stand inside a pair but not between pairs, so "0,0,10,0" fails although a plain
// number list would accept it. An odd count fails because the last x has no y.
TEST(SvgPoints, PairsInSixtyFourths) {
    const struct Case {
        const char* name;
        const char16_t* text;
        std::vector<OutlinePoint> expected;
        uint32_t code;
    } cases[] = {
        {"pairs joined by commas", u"0,0 10,0 10,10", {{0, 0}, {640, 0}, {640, 640}}, 0},
        {"pairs by spaces", u"1 2 3 4", {{64, 128}, {192, 256}}, 0},
        {"comma after the space", u"1 ,2", {{64, 128}}, 0},
        {"rounded half away from zero", u"0.5 -0.5 0.3 0", {{32, -32}, {19, 0}}, 0},
        {"comma between pairs", u"0,0,10,0", {}, Result::Corrupt},
        {"odd count", u"0 0 10", {}, Result::Corrupt},
        {"leading comma", u",0 0", {}, Result::Corrupt},
        {"word", u"0 zero", {}, Result::Corrupt},
        {"empty", u"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contour contour;
        EXPECT_EQ(ResultOf([&] { ParseSvgPoints(contour, Text(c.text)); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(contour.Points(), c.expected);
        }
    }
}

// Transform changes its argument in place, so the mapping is done on a local copy and returned.
Point2<double> Mapped(const AffineTransform& transform, double x, double y) {
    Point2<double> point(x, y);
    transform.Transform(point);
    return point;
}

// In "translate(1, 2) scale(3)" the point (1, 1) is first scaled to (3, 3) and then moved to (4,
// 5); the other order would give (6, 9). For the matrix row, x is 1*1 + 3*1 + 5 = 9 and y is 2*1 +
// 4*1 + 6 = 12.
TEST(SvgTransform, ListsApplyFromTheLast) {
    const struct Case {
        const char* name;
        const char16_t* text;
        Point2<double> from;
        Point2<double> to;
    } cases[] = {
        {"translate with one number", u"translate(10)", {1, 1}, {11, 1}},
        {"translate with two numbers", u"translate(10 -3)", {1, 1}, {11, -2}},
        {"scale with one number scales both axes", u"scale(2)", {3, 4}, {6, 8}},
        {"scale with two numbers", u"scale(2, 3)", {3, 4}, {6, 12}},
        {"rotate turns x towards y", u"rotate(90)", {1, 0}, {0, 1}},
        {"rotate about a point keeps it", u"rotate(90 5 5)", {5, 5}, {5, 5}},
        {"rotate about a point", u"rotate(90 5 5)", {6, 5}, {5, 6}},
        {"skewX", u"skewX(45)", {0, 1}, {1, 1}},
        {"skewY", u"skewY(45)", {1, 0}, {1, 1}},
        {"matrix", u"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"the last transform acts first", u"translate(1, 2) scale(3)", {1, 1}, {4, 5}},
        {"separated by line breaks", u"translate(1,2)\n\tscale(3)", {1, 1}, {4, 5}},
        {"spaces inside", u" rotate ( 180 , 1 , 1 ) ", {2, 1}, {0, 1}},
        {"empty", u"", {3, 4}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AffineTransform transform;
        // The default centre is the origin here, so "rotate(90)" takes (1, 0) to (0, 1) without
        // any shift.
        ParseSvgTransform(transform, Text(c.text), 0, 0);
        const Point2<double> to = Mapped(transform, c.from.x, c.from.y);
        // Rotations and skews go through sines, cosines and tangents, which are inexact, hence a
        // tolerance instead of equality.
        EXPECT_NEAR(to.x, c.to.x, 1e-12);
        EXPECT_NEAR(to.y, c.to.y, 1e-12);
    }
}

TEST(SvgTransform, OneNumberRotationTurnsAboutTheDefaultCentre) {
    AffineTransform transform;
    // Only a rotation without its own centre uses the last two arguments. The point (11, 20) is
    // one to the right of (10, 20) and ends one below it in y-down terms, at (10, 21).
    ParseSvgTransform(transform, Text(u"rotate(90)"), 10, 20);
    const Point2<double> centre = Mapped(transform, 10, 20);
    EXPECT_NEAR(centre.x, 10, 1e-12);
    EXPECT_NEAR(centre.y, 20, 1e-12);
    const Point2<double> right = Mapped(transform, 11, 20);
    EXPECT_NEAR(right.x, 10, 1e-12);
    EXPECT_NEAR(right.y, 21, 1e-12);
}

TEST(SvgTransform, BuildsBeforeWhatIsThere) {
    AffineTransform transform(1, 0, 0, 1, 100, 0);
    // The parsed scale acts on the point before the shift already present: (1, 1) becomes (2, 2),
    // then (102, 2). Applied after the shift, it would give x = 202.
    ParseSvgTransform(transform, Text(u"scale(2)"), 0, 0);
    const Point2<double> to = Mapped(transform, 1, 1);
    EXPECT_EQ(to.x, 102);
    EXPECT_EQ(to.y, 2);
}

// Transforms are separated by white space alone, and each name takes only certain counts of
// numbers: rotate one or three, matrix six, skewX one. Unlike a plain number list, the numbers in
// parentheses may not end with a comma.
TEST(SvgTransform, MalformedListsFail) {
    const struct Case {
        const char* name;
        const char16_t* text;
    } cases[] = {
        {"comma between transforms", u"translate(1),scale(2)"},
        {"comma and space between transforms", u"translate(1), scale(2)"},
        {"missing opening parenthesis", u"translate 1"},
        {"missing closing parenthesis", u"translate(1"},
        {"name alone", u"scale"},
        {"unknown name", u"shear(1)"},
        {"names are case-sensitive", u"Scale(2)"},
        {"rotate with two numbers", u"rotate(1 2)"},
        {"matrix with five numbers", u"matrix(1 2 3 4 5)"},
        {"seventh number", u"matrix(1 2 3 4 5 6 7)"},
        {"skewX with two numbers", u"skewX(1 2)"},
        {"translate without numbers", u"translate()"},
        {"two commas", u"translate(1,,2)"},
        {"comma before the parenthesis", u"translate(1,)"},
        {"word as number", u"scale(two)"},
        {"unit", u"translate(1px)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AffineTransform transform;
        EXPECT_EQ(ResultOf([&] { ParseSvgTransform(transform, Text(c.text), 0, 0); }), Result::Corrupt);
    }
}

} // namespace
