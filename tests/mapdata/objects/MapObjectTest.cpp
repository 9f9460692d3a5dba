/*
 * Checks the map object classes through their public calls: construction, attribute text, copying,
 * and editing of contours in place. Most tests build a small object by hand, run one operation and
 * read the result back through the const accessors, so a write must be visible in the object
 * itself and not just in the view or pointer that made it. Attribute tests rest on one text block
 * per object: the label comes first, and name=value parts follow, each after a zero unit.
 * Table-driven tests name the case with SCOPED_TRACE, so a failing row can be found from the
 * output.
 */
#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/text/Font.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"
#include "support/TextTestSupport.h"

#include <climits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace std::literals;
using ZandrivelCore::Testing::MakeContour;

namespace {

// Each call makes a new String. Tests that compare LayerName() with a layer compare shared
// pointers, so they must keep and pass the one pointer made here; a second call with the same text
// would not be equal.
std::shared_ptr<const String> Layer(const char* name) { return std::make_shared<const String>(name); }

// The points of a contour of any object.
std::vector<OutlinePoint> PointsOf(const MapObject& object, size_t index = 0) {
    // Reading goes through the ContourView, so the same helper serves objects that store plain
    // points and objects that store typed ones.
    const ContourView view = object.Contour(index);
    std::vector<OutlinePoint> points;
    for (size_t i = 0; i < view.PointCount(); ++i)
        points.push_back(view.At(i));
    return points;
}

// Comparing views compares whole lengths, so zero units inside a block count as text and do not
// end the comparison.
std::u16string_view ViewOf(const MString& text) { return text.View(); }

// An object whose attribute block is the text.
std::unique_ptr<CBasicMapObject> WithAttributes(std::u16string_view block) {
    // No projection is needed, because attribute lookups work on the text alone.
    auto object = NewBasicMapObject(Layer("poi"), MapObjectType::Point, nullptr, 1, -1);
    // The view carries its length, so a block with zero units inside arrives whole.
    object->SetStringAttributes(String(block));
    return object;
}

TEST(MapObjectTest, ConstructorsSetTheFields) {
    const auto layer = Layer("roads");
    const std::shared_ptr<const Projection> projection = MakeMercatorProjection(0);
    const auto object = NewBasicMapObject(layer, MapObjectType::Line, projection, 77, MapObject::PackIndices(5, 7));
    EXPECT_EQ(object->LayerName(), layer);
    EXPECT_EQ(object->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(object->SharedComponent(), projection);
    EXPECT_EQ(object->Identifier(), 77u);
    // The feature word of a new object is 2048, not zero, until SetFeatureInfo replaces it.
    EXPECT_EQ(object->GetFeatureInfo().Word(), 2048u);
    EXPECT_EQ(object->ConditionIndex(), 5);
    EXPECT_EQ(object->RequestIndex(), 7);
    // The request index fills the high 32 bits and the condition index the low 32: for 5 and 7 the
    // packed value is 7 * 2^32 + 5 = 30064771077.
    EXPECT_EQ(object->Indices(), (int64_t(7) << 32) | 5);
    EXPECT_EQ(object->ContourCount(), 0u);
    EXPECT_TRUE(object->StringAttributes().Empty());
    EXPECT_EQ(object->ArrayData(), nullptr);
    EXPECT_EQ(object->ArrayTransform(), nullptr);

    // The data bases pass -1 for both indices.
    EXPECT_EQ(MapObject::PackIndices(-1, -1), -1);
    // A packed -1 has all 64 bits set, so each half reads back as -1. Setting the condition index
    // to 3 must replace the low half alone and leave the request index at -1.
    auto minusOne = NewBasicMapObject(layer, MapObjectType::Point, nullptr, 0, -1);
    EXPECT_EQ(minusOne->ConditionIndex(), -1);
    EXPECT_EQ(minusOne->RequestIndex(), -1);
    minusOne->SetConditionIndex(3);
    EXPECT_EQ(minusOne->ConditionIndex(), 3);
    EXPECT_EQ(minusOne->RequestIndex(), -1);

    // An array object owns empty array data and an identity transform from the start, while the
    // line above returns null for both. Callers can therefore use the two pointers to tell the
    // kinds apart.
    const auto array = NewArrayMapObject(layer, projection, 9, -1);
    EXPECT_EQ(array->ObjectType(), MapObjectType::Array);
    ASSERT_NE(array->ArrayData(), nullptr);
    EXPECT_TRUE(array->ArrayData()->Empty());
    ASSERT_NE(array->ArrayTransform(), nullptr);
    EXPECT_TRUE(array->ArrayTransform()->IsIdentity());
}

TEST(MapObjectTest, PointConstructorMakesAPointOrACircle) {
    // The last two arguments are the radius and the identifier. With radius 0 the object stays a
    // point, and its indices start at 0 instead of the -1 that the factory calls here pass.
    const CBasicMapObject point(Point(100, 200), Layer("pins"), nullptr, 0, 5);
    EXPECT_EQ(point.ObjectType(), MapObjectType::Point);
    EXPECT_EQ(point.Indices(), 0);
    ASSERT_EQ(point.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(point), (std::vector<OutlinePoint>{{100, 200}}));
    // A negative radius counts as no radius, so the result is a point and not an inverted circle.
    EXPECT_EQ(CBasicMapObject(Point(1, 2), Layer("pins"), nullptr, -5, 5).ObjectType(), MapObjectType::Point);

    const CBasicMapObject circle(Point(100, 200), Layer("pins"), nullptr, 10, 5);
    EXPECT_EQ(circle.ObjectType(), MapObjectType::Polygon);
    ASSERT_EQ(circle.ContourCount(), 1u);
    EXPECT_TRUE(circle.Contour(0).IsClosed());
    EXPECT_TRUE(circle.HasCurves());
    // The box is the centre plus and minus the radius: 100 ± 10 across and 200 ± 10 down, with
    // nothing added by the curve's control points.
    const Rect box = circle.BoundingBox();
    EXPECT_EQ(box, Rect(90, 190, 110, 210));
}

TEST(MapObjectTest, AttributeBlocks) {
    struct Case {
        const char* name;
        std::u16string_view block;
        std::u16string_view attribute;
        std::u16string_view value;
        std::u16string_view expected;
    };
    // The sv suffix keeps the zero units; a plain literal passed as a pointer would end at the
    // first one. An octal escape takes up to three octal digits, so a name that begins with a
    // digit from 0 to 7 must not directly follow \0 in these literals.
    const Case cases[] = {
        {"a part with only its name gets the value", u"L\0ref"sv, u"ref", u"A1", u"L\0ref=A1"sv},
        {"a part with name and = gets the value", u"L\0ref=\0x=1"sv, u"ref", u"A1", u"L\0ref=A1\0x=1"sv},
        {"a new part is appended", u"L\0x=1"sv, u"ref", u"A1", u"L\0x=1\0ref=A1"sv},
        {"the first of two parts is replaced", u"\0ref=1\0ref=2"sv, u"ref", u"3", u"\0ref=3\0ref=2"sv},
        {"an empty value removes the part and its zero unit", u"L\0ref=A1\0x=1"sv, u"ref", u"", u"L\0x=1"sv},
        {"removing an absent part changes nothing", u"L\0x=1"sv, u"ref", u"", u"L\0x=1"sv},
        {"a label is inserted before a leading zero unit", u"\0ref=1"sv, u"", u"Main", u"Main\0ref=1"sv},
        {"a label is replaced", u"Old\0ref=1"sv, u"", u"New", u"New\0ref=1"sv},
        {"removing the label keeps the zero unit after it", u"Main\0ref=1"sv, u"", u"", u"\0ref=1"sv},
        {"a label on an empty block", u"", u"", u"Main", u"Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = WithAttributes(c.block);
        object->SetStringAttribute(String(c.attribute), String(c.value));
        EXPECT_EQ(ViewOf(object->StringAttributes()), c.expected);
        // Reading back finds the same part that was written, which is the first when a name occurs
        // twice. A removed or absent part reads as empty text.
        EXPECT_EQ(ViewOf(object->StringAttribute(String(c.attribute))), c.value);
        // The label is everything before the first zero unit. Without one, find gives npos and
        // substr takes the whole block, as in the last case.
        const size_t zero = c.expected.find(u'\0');
        EXPECT_EQ(ViewOf(object->Label()), c.expected.substr(0, zero));
    }
}

TEST(MapObjectTest, NextStringAttributeWalksTheBlock) {
    struct Case {
        const char* name;
        std::u16string_view block;
        std::vector<std::pair<std::u16string_view, std::u16string_view>> parts;
    };
    // An equals sign splits name from value only after the first zero unit; in the label it is
    // ordinary text. "b" and "c=" both give an empty value. A block that starts with a zero unit
    // still yields an empty label as its first part, whereas an empty block yields no part.
    const Case cases[] = {
        {"a block without a zero unit is all label", u"Main Street=1", {{u"", u"Main Street=1"}}},
        {"empty values", u"L\0a=1\0b\0c="sv, {{u"", u"L"}, {u"a", u"1"}, {u"b", u""}, {u"c", u""}}},
        {"an empty label", u"\0a=1"sv, {{u"", u""}, {u"a", u"1"}}},
        {"an empty block", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = WithAttributes(c.block);
        std::vector<std::pair<std::u16string_view, std::u16string_view>> parts;
        // The position is the walk's only state: it starts at 0, and each call moves it past the
        // part returned. The name and value are overwritten each time, so they are copied out as
        // views before the next call.
        size_t position = 0;
        Text name, value;
        while (object->NextStringAttribute(position, name, value))
            parts.emplace_back(name.View(), value.View());
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(MapObjectTest, LabelFollowsWritesThroughTheReference) {
    auto object = WithAttributes(u"Old\0x=1"sv);
    // Writing through this pointer bypasses SetStringAttribute, so the label has to be worked out
    // from the current block. A remembered length of 3 from "Old", or a remembered address of the
    // text, would be wrong after Set.
    String* block = object->StringAttributesRef();
    ASSERT_NE(block, nullptr);
    const std::u16string_view longer = u"A much longer label than the inline storage holds\0x=1"sv;
    block->Set(longer.data(), longer.size());
    EXPECT_EQ(ViewOf(object->Label()), u"A much longer label than the inline storage holds");
}

TEST(MapObjectTest, NumericAttributesAreDistancesInMetres) {
    // A bare number is taken as metres and units are converted: 10 ft is 10 * 0.3048 = 3.048, and
    // 1 km 200 m adds up to 1200. TopHeight reads _t and BottomHeight reads _b.
    const auto object = WithAttributes(u"\0_t=12.5\0_b=10 ft\0width=1 km 200 m\0bad=x"sv);
    EXPECT_DOUBLE_EQ(object->TopHeight(), 12.5);
    EXPECT_DOUBLE_EQ(object->BottomHeight(), 3.048);
    EXPECT_DOUBLE_EQ(object->NumericAttribute(String("width")), 1200);
    // Text that is no number and a missing attribute both give 0, so a caller cannot tell either
    // from a real zero by the value.
    EXPECT_DOUBLE_EQ(object->NumericAttribute(String("bad")), 0);
    EXPECT_DOUBLE_EQ(object->NumericAttribute(String("absent")), 0);
}

TEST(MapObjectTest, StringAttributeForLanguage) {
    struct Case {
        const char* name;
        std::u16string_view block;
        const char16_t* attribute;
        const char* language;
        std::u16string_view expected;
    };
    // The search goes from the full language tag to its first two letters, then to the attribute
    // without a language. For "fr-CA" and the empty name it tries name:fr-CA, name:fr and then the
    // label, skipping plain name. A named attribute never falls back to the label: asking for name
    // in "de" with only name:d present gives empty text.
    const Case cases[] = {
        {"name:en", u"Label\0name=Name\0name:en=English"sv, u"name", "en", u"English"},
        {"name:en missing falls back to name", u"Label\0name=Name"sv, u"name", "en", u"Name"},
        {"the empty name builds name:fr-CA", u"Label\0name:fr-CA=Quebec"sv, u"", "fr-CA", u"Quebec"},
        {"then name:fr", u"Label\0name:fr=Francais"sv, u"", "fr-CA", u"Francais"},
        {"then the label, not name", u"Label\0name=Name"sv, u"", "fr-CA", u"Label"},
        {"deu falls back to de", u"L\0name:de=Deutsch"sv, u"name", "deu", u"Deutsch"},
        {"a two-letter language does not shorten", u"L\0name:d=D"sv, u"name", "de", u""},
        {"other names take the language too", u"L\0alt_name:de=Alt"sv, u"alt_name", "de-AT", u"Alt"},
        {"no language", u"L\0name=N\0name:en=E"sv, u"name", nullptr, u"N"},
        {"an empty language", u"L\0name:en=E"sv, u"", "", u"L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = WithAttributes(c.block);
        EXPECT_EQ(ViewOf(object->StringAttributeForLanguage(String(c.attribute), c.language)), c.expected);
    }
}

TEST(MapObjectTest, StringAttributeFromList) {
    struct Case {
        const char* name;
        std::u16string_view block;
        const char16_t* list;
        std::u16string_view expected;
    };
    // Items are tried from left to right, and an empty item stops the search and stands for the
    // default name, then the label. So "a;;b" returns the label L although b has a value. A list
    // of non-empty items that all fail returns empty text, without trying the default or the
    // label.
    const Case cases[] = {
        {"the first non-empty item", u"L\0pcol=B\0pcor=C"sv, u"pco;addr:postcode;pcol;pcor", u"B"},
        {"nothing found", u"L\0x=1"sv, u"pco;addr:postcode", u""},
        {"an empty list takes the default name", u"L\0name=N"sv, u"", u"N"},
        {"then the label", u"L\0x=1"sv, u"", u"L"},
        {"two semicolons in a row", u"L\0b=B"sv, u"a;;b", u"L"},
        {"a list ending with a semicolon", u"\0x=1\0name=N"sv, u"a;", u"N"},
        {"an empty item without default or label", u"\0x=1"sv, u";b", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto object = WithAttributes(c.block);
        EXPECT_EQ(ViewOf(object->StringAttributeFromList(String(c.list), String("name"), nullptr)), c.expected);
    }
}

TEST(MapObjectTest, StringAttributeFromListSkipsValuesTheFontCannotDraw) {
    // DejaVu Sans is the engine's only font here and has no glyphs for the Japanese name, so no
    // other font can supply them and make the first item acceptable.
    Font font(TextTest::EngineWith({TextTest::KDejaVuSans}), TextTest::SpecOf("DejaVu Sans", 12));
    const auto object = WithAttributes(u"\0name:ja=\u6771\u4eac\0name:en=Tokyo"sv);
    const String list(u"name:ja;name:en");
    // A null font turns the drawing check off, and the first non-empty value wins.
    EXPECT_EQ(ViewOf(object->StringAttributeFromList(list, String(), nullptr)), u"\u6771\u4eac");
    EXPECT_EQ(ViewOf(object->StringAttributeFromList(list, String(), &font)), u"Tokyo");
    // A default-made Font is not the same as a null pointer: it is an error, reported as NullFont.
    Font none;
    EXPECT_EQ(ResultOf([&] { object->StringAttributeFromList(list, String(), &none); }), Result::NullFont);
}

TEST(MapObjectTest, CopyToBasicObjectKeepsEverything) {
    const auto layer = Layer("roads");
    const std::shared_ptr<const Projection> projection = MakeMercatorProjection(0);
    COnCurveMapObject line(layer, MapObjectType::Line, projection, 12, MapObject::PackIndices(2, 3));
    line.SetFeatureInfo(FeatureInfo(4));
    line.SetStringAttributes(String(u"High Street\0ref=A1"sv));
    line.AppendContour().Points() = {{0, 0}, {10, 0}, {10, 10}};
    // The reference is used up before any further AppendContour call, so the test does not depend
    // on references staying valid while the object gains contours.
    OnCurveContour& closed = line.AppendContour();
    closed.Points() = {{5, 5}, {6, 6}, {5, 7}};
    closed.SetClosed(true);

    // 99 is a marker that shows the call itself writes Success.
    uint32_t error = 99;
    const MapObjectPointer copy = line.CopyToBasicObject(error);
    EXPECT_EQ(error, Result::Success);
    // The cast checks the class as well as the contents: a source without control points is copied
    // into the on-curve class, which stores plain points.
    ASSERT_NE(dynamic_cast<const COnCurveMapObject*>(copy.get()), nullptr);
    EXPECT_EQ(copy->LayerName(), layer);
    EXPECT_EQ(copy->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(copy->SharedComponent(), projection);
    EXPECT_EQ(copy->Identifier(), 12u);
    EXPECT_EQ(copy->Indices(), line.Indices());
    EXPECT_EQ(copy->GetFeatureInfo(), FeatureInfo(4));
    EXPECT_EQ(ViewOf(copy->StringAttributes()), u"High Street\0ref=A1"sv);
    ASSERT_EQ(copy->ContourCount(), 2u);
    EXPECT_EQ(PointsOf(*copy, 0), PointsOf(line, 0));
    EXPECT_EQ(PointsOf(*copy, 1), PointsOf(line, 1));
    EXPECT_FALSE(copy->Contour(0).IsClosed());
    EXPECT_TRUE(copy->Contour(1).IsClosed());

    // Control points need a CBasicMapObject.
    const CBasicMapObject circle(Point(0, 0), layer, nullptr, 10, 1);
    const MapObjectPointer curved = circle.CopyToBasicObject(error);
    ASSERT_NE(dynamic_cast<const CBasicMapObject*>(curved.get()), nullptr);
    EXPECT_EQ(PointsOf(*curved), PointsOf(circle));

    const auto array = NewArrayMapObject(layer, projection, 1, -1);
    // Arrays cannot be copied this way; the caller gets a null pointer together with the error
    // code and must test for it before use.
    EXPECT_EQ(array->CopyToBasicObject(error), nullptr);
    EXPECT_EQ(error, Result::Unimplemented);
}

TEST(MapObjectTest, CopyWithARadius) {
    const auto layer = Layer("pins");
    CBasicMapObject point(Point(100, 50), layer, nullptr, 0, 8);
    // The source gets -1 so that the copy's 0 below proves the indices are reset and not carried
    // over.
    point.SetIndices(-1);
    point.SetFeatureInfo(FeatureInfo(1059));
    point.SetStringAttribute(String(), String("Pin"));

    // A positive radius turns a point into a circle around it, here 100 ± 5 by 50 ± 5. An
    // identifier of 0 means keep the source's, so the copy still has 8.
    const CBasicMapObject circle(point, 5, 0);
    EXPECT_EQ(circle.ObjectType(), MapObjectType::Polygon);
    EXPECT_EQ(circle.Identifier(), 8u);
    EXPECT_EQ(circle.Indices(), 0);
    EXPECT_EQ(circle.GetFeatureInfo(), FeatureInfo(1059));
    EXPECT_EQ(ViewOf(circle.Label()), u"Pin");
    EXPECT_EQ(circle.BoundingBox(), Rect(95, 45, 105, 55));

    // Radius 0 leaves the shape alone, and an identifier other than 0 replaces the source's.
    const CBasicMapObject same(point, 0, 30);
    EXPECT_EQ(same.ObjectType(), MapObjectType::Point);
    EXPECT_EQ(same.Identifier(), 30u);
    EXPECT_EQ(PointsOf(same), PointsOf(point));

    COnCurveMapObject line(layer, MapObjectType::Line, nullptr, 4, -1);
    line.AppendContour().Points() = {{0, 0}, {10, 0}};
    OnCurveContour& second = line.AppendContour();
    second.Points() = {{20, 0}, {30, 0}, {30, 10}};
    second.SetClosed(true);
    // The radius applies to points only. A line keeps its type, and all its contours are copied
    // with their closed flags, even from the on-curve class.
    const CBasicMapObject lineCopy(line, 5, 0);
    EXPECT_EQ(lineCopy.ObjectType(), MapObjectType::Line);
    ASSERT_EQ(lineCopy.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(lineCopy, 1), PointsOf(line, 1));
    EXPECT_TRUE(lineCopy.Contour(1).IsClosed());

    // A point object without contours has no centre for a circle, so the radius is ignored and the
    // copy stays an empty point.
    const auto empty = NewBasicMapObject(layer, MapObjectType::Point, nullptr, 3, -1);
    const CBasicMapObject emptyCopy(*empty, 5, 0);
    EXPECT_EQ(emptyCopy.ObjectType(), MapObjectType::Point);
    EXPECT_EQ(emptyCopy.ContourCount(), 0u);
}

TEST(MapObjectTest, RemoveDegenerateContoursByObjectType) {
    struct Case {
        const char* name;
        MapObjectType type;
        std::vector<size_t> pointCounts;
        std::vector<size_t> kept;
    };
    const Case cases[] = {
        {"polygons need three points", MapObjectType::Polygon, {2, 4, 1}, {4}},
        {"lines need two", MapObjectType::Line, {1, 2, 0, 3}, {2, 3}},
        {"points need one", MapObjectType::Point, {0, 1, 2}, {1, 2}},
        {"arrays are left alone", MapObjectType::Array, {0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = NewBasicMapObject(Layer("x"), c.type, nullptr, 1, -1);
        // All points of one contour lie on a single horizontal line, so the polygon of four points
        // encloses no area and is still kept: the count alone decides. The count also identifies
        // the surviving contours and shows that their order holds.
        for (const size_t count : c.pointCounts) {
            Contour& contour = object->AppendContour();
            for (size_t i = 0; i < count; ++i)
                contour.Points().push_back(OutlinePoint(int32_t(i), int32_t(count)));
        }
        object->RemoveDegenerateContours();
        std::vector<size_t> kept;
        for (size_t i = 0; i < object->ContourCount(); ++i)
            kept.push_back(object->Contour(i).PointCount());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(MapObjectTest, SimplifyDropsSmallAreasAndEmptiedContours) {
    COnCurveMapObject object(Layer("x"), MapObjectType::Polygon, nullptr, 1, -1);
    // The middle point adds an area of 100 square units.
    object.AppendContour().Points() = {{0, 0}, {100, 1}, {200, 0}};
    OnCurveContour& small = object.AppendContour();
    // This triangle has an area of 2 * 2 / 2 = 2 square units, small enough to vanish at 40 but
    // not at 1.
    small.Points() = {{0, 0}, {2, 0}, {0, 2}};
    small.SetClosed(true);
    OnCurveContour& large = object.AppendContour();
    large.Points() = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    large.SetClosed(true);

    object.Simplify(1);
    EXPECT_EQ(object.ContourCount(), 3u);
    // The argument is not itself an area limit: 40 removes the middle point although its triangle
    // measures 100. The end points of the open contour stay, and the small closed contour goes
    // altogether, so the large square moves from index 2 to index 1.
    object.Simplify(40);
    ASSERT_EQ(object.ContourCount(), 2u);
    EXPECT_EQ(PointsOf(object, 0), (std::vector<OutlinePoint>{{0, 0}, {200, 0}}));
    EXPECT_EQ(object.Contour(1).PointCount(), 4u);

    // Arrays are exempt: a triangle of half a square unit survives even a tolerance of 1000.
    const auto array = NewArrayMapObject(Layer("x"), nullptr, 1, -1);
    array->AppendContour().Points() = {{0, 0}, {1, 0}, {0, 1}};
    array->Simplify(1000);
    EXPECT_EQ(array->ContourCount(), 1u);
}

TEST(MapObjectTest, WritableContoursEditTheObject) {
    COnCurveMapObject plain(Layer("x"), MapObjectType::Line, nullptr, 1, -1);
    plain.AppendContour().Points() = {{1, 2}, {3, 4}};
    WritableContourView view = plain.WritableContour(0);
    EXPECT_EQ(view.ContourCount(), 1u);
    // Which pointer is set tells how the object stores its points: PointData for plain points,
    // OutlinePointData for typed ones. Code that uses the raw data must check for null first.
    EXPECT_NE(view.PointData(), nullptr);
    EXPECT_EQ(view.OutlinePointData(), nullptr);
    view.SetPoint(1, OutlinePoint(7, 8));
    view.SetClosed(true);
    EXPECT_EQ(PointsOf(plain), (std::vector<OutlinePoint>{{1, 2}, {7, 8}}));
    EXPECT_TRUE(plain.Contour(0).IsClosed());

    CBasicMapObject typed(Layer("x"), MapObjectType::Line, nullptr, 1, -1);
    typed.AppendContour(
        MakeContour({{0, 0}, {5, 5, OutlinePoint::CubicControl}, {6, 6, OutlinePoint::CubicControl}, {9, 9}}));
    WritableContourView typedView = typed.WritableContour(0);
    ASSERT_NE(typedView.OutlinePointData(), nullptr);
    // The view resizes the object's own contour, so both the shortening and the later append show
    // up in typed without any write-back.
    typedView.ReduceSize(2);
    EXPECT_EQ(typed.Contour(0).PointCount(), 2u);
    typedView.AppendPoint(OutlinePoint(20, 20));
    EXPECT_EQ(typed.Contour(0).PointCount(), 3u);
}

TEST(MapObjectTest, TheSinglePointFormWritesIntoThePoint) {
    // In this form the view refers to a caller's Point, which must outlive it. The count is fixed
    // at one, so appending does nothing, and SetPoint stores the coordinates but drops the point
    // type, which a Point cannot hold.
    Point point(3, 4);
    WritableContourView view(point);
    EXPECT_EQ(view.PointCount(), 1u);
    EXPECT_FALSE(view.IsClosed());
    EXPECT_FALSE(view.MayHaveCurves());
    EXPECT_EQ(view.PointData(), &point);
    view.SetPoint(0, OutlinePoint(10, 20, OutlinePoint::CubicControl));
    EXPECT_EQ(point, Point(10, 20));
    view.AppendPoint(OutlinePoint(1, 1));
    EXPECT_EQ(view.PointCount(), 1u);

    // A copy of the view edits the same point, not the copied-from view's data.
    const WritableContourView copy = [&] {
        // The local view is gone before the copy is used. A copy that kept a pointer into the
        // local view, instead of to the point, would be left dangling.
        WritableContourView local(point);
        return WritableContourView(local);
    }();
    WritableContourView editable(copy);
    editable.SetPoint(0, OutlinePoint(-1, -2));
    EXPECT_EQ(point, Point(-1, -2));
    EXPECT_EQ(editable.Contour(0).At(0), OutlinePoint(-1, -2));
}

TEST(MapObjectTest, ScaleCoordinatesBy32) {
    COnCurveMapObject plain(Layer("x"), MapObjectType::Line, nullptr, 1, -1);
    // 2^27 times 32 is beyond 32 bits and wraps instead of overflowing.
    plain.AppendContour().Points() = {{1, -2}, {1 << 26, 1 << 27}};
    // 2^26 * 32 is 2^31, one more than the largest 32-bit value, and wraps to INT32_MIN; 2^27 * 32
    // is 2^32 and wraps to 0.
    plain.ScaleCoordinatesBy32();
    EXPECT_EQ(PointsOf(plain), (std::vector<OutlinePoint>{{32, -64}, {INT32_MIN, 0}}));

    CBasicMapObject typed(Layer("x"), MapObjectType::Line, nullptr, 1, -1);
    // Scaling changes the coordinates only; the control point must keep its type or the curve
    // would become a corner.
    typed.AppendContour(MakeContour({{1, 2}, {3, 4, OutlinePoint::QuadraticControl}, {5, 6}}));
    typed.ScaleCoordinatesBy32();
    EXPECT_EQ(PointsOf(typed),
              (std::vector<OutlinePoint>{{32, 64}, {96, 128, OutlinePoint::QuadraticControl}, {160, 192}}));
}

TEST(MapObjectTest, TransformToDisplay) {
    ViewTransform view;
    // The transform doubles, flips the y axis and then shifts: x becomes 2x + 100 and y becomes
    // 1000 - 2y. So (10, 20) lands on (120, 960) and (-5, 5) on (90, 990).
    view.SetForward(AffineTransform(2, 0, 0, -2, 100, 1000));
    COnCurveMapObject object(Layer("x"), MapObjectType::Line, nullptr, 1, -1);
    object.AppendContour().Points() = {{0, 0}, {10, 20}};
    object.AppendContour().Points() = {{-5, 5}};
    // The points are replaced in place in every contour, so a second call would transform them
    // again.
    object.TransformToDisplay(view);
    EXPECT_EQ(PointsOf(object, 0), (std::vector<OutlinePoint>{{100, 1000}, {120, 960}}));
    EXPECT_EQ(PointsOf(object, 1), (std::vector<OutlinePoint>{{90, 990}}));
}

} // namespace
