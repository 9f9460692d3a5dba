/*
 * Checks how lines that are pieces of one feature become a single object. Make builds the objects
 * from short descriptions and Describe writes them back as text, so one comparison covers
 * identifier, label, number of merged pieces and the points of each contour. MergeFoundObjects
 * works in place on the list from a start index: it joins lines that belong together and touch,
 * leaves the result in the slot of the leading piece and closes the gaps. MergeMapObjects does the
 * joining for slots that the caller has chosen, and the last test calls it alone.
 */
#include "mapdata/find/MergeFoundObjects.h"

#include "foundation/core/String.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace std::literals;

namespace {

// A one-way road of type 10 with a 50 km/h limit.
constexpr uint32_t KRoad = 3 | 10 << 6 | FeatureInfo::KOneWay | 50u << 15;
// The same road type driven on the left, without the other fields.
constexpr uint32_t KLeftRoad = 3 | 10 << 6 | FeatureInfo::KDriveOnLeft;
// A road of another type.
constexpr uint32_t KOtherRoad = 3 | 11 << 6;

// What a test builds an object from.
struct TPiece {
    uint64_t identifier = 0;
    // The label, then a zero unit and name=value per attribute.
    std::u16string attributes;
    // One list of points per contour; a line merges only if it has a single contour with points in
    // it.
    std::vector<std::vector<Point>> contours;
    MapObjectType type = MapObjectType::Line;
    uint32_t word = KRoad;
    const char* layer = "roads";
};

MapObjectPointer Make(const TPiece& piece) {
    // The indices are packed from ten times the identifier and the identifier itself, so object 3
    // carries (30, 3) and a test can tell whose key a slot holds after a merge.
    auto object = NewBasicMapObject(std::make_shared<const String>(piece.layer), piece.type, nullptr, piece.identifier,
                                    MapObject::PackIndices(int32_t(piece.identifier * 10), int32_t(piece.identifier)));
    object->SetFeatureInfo(FeatureInfo::FromWord(piece.word));
    object->SetStringAttributes(String(piece.attributes));
    for (const std::vector<Point>& points : piece.contours) {
        Contour& contour = object->AppendContour();
        for (const Point& point : points)
            contour.Points().push_back(OutlinePoint(point));
        // Only polygons are closed, and Make does not repeat the first point at the end.
        contour.SetClosed(piece.type == MapObjectType::Polygon);
    }
    return object;
}

MapObjectList MakeAll(const std::vector<TPiece>& pieces) {
    MapObjectList objects;
    for (const TPiece& piece : pieces)
        objects.push_back(Make(piece));
    return objects;
}

// "identifier label [_merged] (x,y)(x,y) (x,y)..." with one group of points per contour.
std::string Describe(const MapObject& object) {
    // An empty label still leaves the space before it, which is why texts such as "1  merged=2"
    // hold two spaces.
    std::string out = std::to_string(object.Identifier()) + " " + object.Label().ToUtf8();
    const Text merged = object.StringAttribute(Text(u"_merged"));
    if (!merged.Empty())
        out += " merged=" + merged.ToUtf8();
    // The space is written before the points, so a contour without points still shows as a
    // trailing space.
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        out += " ";
        const ContourView contour = object.Contour(c);
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const OutlinePoint point = contour.Point(i);
            out += "(" + std::to_string(point.x) + "," + std::to_string(point.y) + ")";
        }
    }
    return out;
}

// An empty slot is written as null and not read, so a gap left in the list would show in the
// comparison.
std::vector<std::string> DescribeAll(const MapObjectList& objects) {
    std::vector<std::string> out;
    for (const auto& object : objects)
        out.push_back(object ? Describe(*object) : "null");
    return out;
}

TPiece Line(uint64_t identifier, std::u16string attributes, std::vector<Point> points, uint32_t word = KRoad) {
    return TPiece{identifier, std::move(attributes), {std::move(points)}, MapObjectType::Line, word};
}

TEST(MergeFoundObjects, PiecesOfOneFeatureJoin) {
    // Lines join when they touch and have the same layer, feature type and label. If the labels
    // are empty, the pieces need the same ref, and two pieces that both lack one stay apart, since
    // nothing shows that they belong together.
    const struct {
        const char* name;
        // The link decides what counts as touching. If (10, 0) is the middle point of one line and
        // the start of another, AnyPoint makes one object with two contours, while EndsOnly leaves
        // two objects.
        LineLinks links;
        std::vector<TPiece> pieces;
        std::vector<std::string> expected;
    } KCases[] = {
        {"two pieces end to end",
         LineLinks::EndsOnly,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}})},
         {"1 Elm merged=2 (0,0)(10,0)(20,0)"}},
        {"two pieces end to end, linked anywhere",
         LineLinks::AnyPoint,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}})},
         {"1 Elm merged=2 (0,0)(10,0)(20,0)"}},
        {"a shared inner vertex merges, the contours stay apart",
         LineLinks::AnyPoint,
         {Line(1, u"Elm", {{0, 0}, {10, 0}, {20, 0}}), Line(2, u"Elm", {{10, 0}, {10, 10}})},
         {"1 Elm merged=2 (0,0)(10,0)(20,0) (10,0)(10,10)"}},
        {"a shared inner vertex does not link ends",
         LineLinks::EndsOnly,
         {Line(1, u"Elm", {{0, 0}, {10, 0}, {20, 0}}), Line(2, u"Elm", {{10, 0}, {10, 10}})},
         {"1 Elm (0,0)(10,0)(20,0)", "2 Elm (10,0)(10,10)"}},
        {"appended after the chain's last point and prepended before its first",
         LineLinks::EndsOnly,
         {Line(1, u"Elm", {{10, 0}, {20, 0}}), Line(2, u"Elm", {{20, 0}, {30, 0}}), Line(3, u"Elm", {{0, 0}, {10, 0}})},
         // The prepended piece leads the chain: the object is built in its slot with its identifier.
         {"3 Elm merged=3 (0,0)(10,0)(20,0)(30,0)"}},
        // The chain starts with the first piece, which the third cannot continue.
        {"a piece touching the chain in its middle stays apart",
         LineLinks::EndsOnly,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}}),
          Line(3, u"Elm", {{10, 10}, {10, 0}})},
         {"1 Elm merged=2 (0,0)(10,0)(20,0)", "3 Elm (10,10)(10,0)"}},
        {"unlabelled pieces with one ref",
         LineLinks::EndsOnly,
         {Line(1, u"\0ref=E6"s, {{0, 0}, {10, 0}}), Line(2, u"\0ref=E6"s, {{10, 0}, {20, 0}})},
         {"1  merged=2 (0,0)(10,0)(20,0)"}},
        {"unlabelled pieces without refs",
         LineLinks::EndsOnly,
         {Line(1, u"", {{0, 0}, {10, 0}}), Line(2, u"", {{10, 0}, {20, 0}})},
         {"1  (0,0)(10,0)", "2  (10,0)(20,0)"}},
        {"unlabelled pieces with different refs",
         LineLinks::EndsOnly,
         {Line(1, u"\0ref=E6"s, {{0, 0}, {10, 0}}), Line(2, u"\0ref=E20"s, {{10, 0}, {20, 0}})},
         {"1  (0,0)(10,0)", "2  (10,0)(20,0)"}},
        {"different labels",
         LineLinks::AnyPoint,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Oak", {{10, 0}, {20, 0}})},
         {"1 Elm (0,0)(10,0)", "2 Oak (10,0)(20,0)"}},
        {"different feature types",
         LineLinks::AnyPoint,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}}, KOtherRoad)},
         {"1 Elm (0,0)(10,0)", "2 Elm (10,0)(20,0)"}},
        {"different layers",
         LineLinks::AnyPoint,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}),
          TPiece{2, u"Elm", {{{10, 0}, {20, 0}}}, MapObjectType::Line, KRoad, "paths"}},
         {"1 Elm (0,0)(10,0)", "2 Elm (10,0)(20,0)"}},
        {"polygons never merge",
         LineLinks::AnyPoint,
         {TPiece{1, u"Park", {{{0, 0}, {10, 0}, {10, 10}}}, MapObjectType::Polygon, 0},
          TPiece{2, u"Park", {{{10, 0}, {20, 0}, {20, 10}}}, MapObjectType::Polygon, 0}},
         {"1 Park (0,0)(10,0)(10,10)", "2 Park (10,0)(20,0)(20,10)"}},
        {"points never merge",
         LineLinks::AnyPoint,
         {TPiece{1, u"Stop", {{{5, 5}}}, MapObjectType::Point, 0},
          TPiece{2, u"Stop", {{{5, 5}}}, MapObjectType::Point, 0}},
         {"1 Stop (5,5)", "2 Stop (5,5)"}},
        {"a line of two contours never merges",
         LineLinks::AnyPoint,
         {TPiece{1, u"Elm", {{{0, 0}, {10, 0}}, {{30, 0}, {40, 0}}}}, Line(2, u"Elm", {{10, 0}, {20, 0}})},
         {"1 Elm (0,0)(10,0) (30,0)(40,0)", "2 Elm (10,0)(20,0)"}},
        {"a line without points stays",
         LineLinks::AnyPoint,
         {TPiece{1, u"Elm", {{}}}, Line(2, u"Elm", {{10, 0}, {20, 0}})},
         {"1 Elm ", "2 Elm (10,0)(20,0)"}},
        {"gaps close and the order stays",
         LineLinks::EndsOnly,
         {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Oak", {{50, 0}, {60, 0}}), Line(3, u"Elm", {{10, 0}, {20, 0}}),
          Line(4, u"Ash", {{70, 0}, {80, 0}})},
         {"1 Elm merged=2 (0,0)(10,0)(20,0)", "2 Oak (50,0)(60,0)", "4 Ash (70,0)(80,0)"}},
    };
    for (const auto& row : KCases) {
        SCOPED_TRACE(row.name);
        // The merge changes the list in place, so each case builds its own.
        MapObjectList objects = MakeAll(row.pieces);
        MergeFoundObjects(objects, 0, row.links);
        EXPECT_EQ(DescribeAll(objects), row.expected);
    }
}

TEST(MergeFoundObjects, FewerThanTwoFromStartChangeNothing) {
    const std::vector<TPiece> pieces = {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}})};
    // In a list of two, a start of 1 leaves one object and a start of 2 leaves none. The two
    // largest values guard against overflow: UINT64_MAX - 1 plus 2 wraps to 0, so a test of start
    // + 2 against the size would let them through.
    for (const uint64_t start : {uint64_t(1), uint64_t(2), UINT64_MAX - 1, UINT64_MAX}) {
        SCOPED_TRACE(start);
        MapObjectList objects = MakeAll(pieces);
        // The address is compared later, because an object rebuilt with the same content would
        // look the same in every other way.
        const MapObject* first = objects[0].get();
        MergeFoundObjects(objects, start, LineLinks::AnyPoint);
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].get(), first);
        EXPECT_EQ(objects[0]->Indices(), MapObject::PackIndices(10, 1));
        EXPECT_EQ(objects[1]->Indices(), MapObject::PackIndices(20, 2));
    }
}

TEST(MergeFoundObjects, ObjectsBeforeStartStayOutside) {
    MapObjectList objects = MakeAll(
        {Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}}), Line(3, u"Elm", {{20, 0}, {30, 0}})});
    const MapObject* first = objects[0].get();
    // Object 1 ends at (10, 0), where object 2 starts, and would join from a start of 0. From 1 it
    // is neither used nor replaced.
    MergeFoundObjects(objects, 1, LineLinks::EndsOnly);
    EXPECT_EQ(objects[0].get(), first);
    EXPECT_EQ(DescribeAll(objects),
              (std::vector<std::string>{"1 Elm (0,0)(10,0)", "2 Elm merged=2 (10,0)(20,0)(30,0)"}));
}

TEST(MergeFoundObjects, SurvivorsKeepTheirSlotsKeys) {
    MapObjectList objects = MakeAll(
        {Line(1, u"Oak", {{50, 0}, {60, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}}), Line(3, u"Elm", {{0, 0}, {10, 0}})});
    // Piece 3 ends where piece 2 starts, so the chain is 3, 2 and the result goes into slot 2.
    // Slot 1 is emptied, and closing that gap moves the merged object to index 1.
    MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->Indices(), MapObject::PackIndices(10, 1));
    // The chain starts with the piece of slot 2, which the merged object takes with its key.
    EXPECT_EQ(objects[1]->Identifier(), 3u);
    EXPECT_EQ(objects[1]->Indices(), MapObject::PackIndices(30, 3));
}

TEST(MergeFoundObjects, MergedObjectKeepsOnlyTheFeatureType) {
    {
        SCOPED_TRACE("one-way pieces with a speed limit");
        MapObjectList objects = MakeAll({Line(1, u"Elm", {{0, 0}, {10, 0}}), Line(2, u"Elm", {{10, 0}, {20, 0}})});
        MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
        ASSERT_EQ(objects.size(), 1u);
        const FeatureInfo info = objects[0]->GetFeatureInfo();
        // Both pieces are one-way with a limit of 50, yet neither value is carried over: agreement
        // between the pieces is not enough for these fields.
        EXPECT_EQ(info.Word(), FeatureInfo(10).Word());
        EXPECT_EQ(info.Word() & 3, uint32_t(RouteStatus::Route));
        EXPECT_EQ(info.SpeedLimit(), 0u);
        EXPECT_FALSE(info.HasRouteFlags(FeatureInfo::KOneWay));
    }
    {
        SCOPED_TRACE("every piece driven on the left");
        MapObjectList objects =
            MakeAll({Line(1, u"Elm", {{0, 0}, {10, 0}}, KLeftRoad), Line(2, u"Elm", {{10, 0}, {20, 0}}, KLeftRoad)});
        // Driving on the left is the exception that survives, but only if every piece has it; the
        // next block shows that one piece without it is enough to lose it.
        MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->GetFeatureInfo().Word(), FeatureInfo(10).Word() | FeatureInfo::KDriveOnLeft);
    }
    {
        SCOPED_TRACE("one piece driven on the right");
        MapObjectList objects =
            MakeAll({Line(1, u"Elm", {{0, 0}, {10, 0}}, KLeftRoad), Line(2, u"Elm", {{10, 0}, {20, 0}}, KRoad)});
        MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->GetFeatureInfo().Word(), FeatureInfo(10).Word());
    }
}

TEST(MergeFoundObjects, AttributesThePiecesDisagreeOnAreDropped) {
    MapObjectList objects = MakeAll({
        Line(1, u"Elm\0maxspeed=50\0surface=asphalt"s, {{0, 0}, {10, 0}}),
        Line(2, u"Elm\0maxspeed=30\0lit=yes"s, {{10, 0}, {20, 0}}),
        Line(3, u"Elm\0surface=asphalt"s, {{20, 0}, {30, 0}}),
    });
    // A missing value is no disagreement. Pieces 1 and 2 give maxspeed as 50 and 30, so it goes;
    // surface is equal in 1 and 3 and absent from 2, so it stays; lit comes from piece 2 alone and
    // stays too.
    MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
    ASSERT_EQ(objects.size(), 1u);
    const MapObject& merged = *objects[0];
    EXPECT_EQ(merged.Label().ToUtf8(), "Elm");
    EXPECT_EQ(merged.StringAttribute(Text(u"maxspeed")).ToUtf8(), "");
    EXPECT_EQ(merged.StringAttribute(Text(u"surface")).ToUtf8(), "asphalt");
    EXPECT_EQ(merged.StringAttribute(Text(u"lit")).ToUtf8(), "yes");
    EXPECT_EQ(merged.StringAttribute(Text(u"_merged")).ToUtf8(), "3");

    // A third piece with a value sets a dropped one again.
    objects = MakeAll({
        Line(1, u"Elm\0maxspeed=50"s, {{0, 0}, {10, 0}}),
        Line(2, u"Elm\0maxspeed=30"s, {{10, 0}, {20, 0}}),
        Line(3, u"Elm\0maxspeed=70"s, {{20, 0}, {30, 0}}),
    });
    // The pieces are taken in chain order: 50 meets 30 and the value is dropped, then 70 meets no
    // value and is set. The result therefore depends on the order of the pieces.
    MergeFoundObjects(objects, 0, LineLinks::EndsOnly);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->StringAttribute(Text(u"maxspeed")).ToUtf8(), "70");
}

TEST(MergeMapObjects, ContoursContinueOnlyAtTheSamePointOfTheSameType) {
    auto a = Make(Line(1, u"Elm", {{0, 0}, {10, 0}}));
    auto b = Make(Line(2, u"Elm", {{10, 0}, {20, 0}}));
    // Starts where the second piece ends, but with a control point.
    auto c = Make(Line(3, u"Elm", {{20, 0}, {30, 0}}));
    // Only the type of the point changes, not its place, so the third piece still begins at (20,
    // 0) but no longer with an equal point. The cast relies on Make building its objects with
    // NewBasicMapObject.
    static_cast<CBasicMapObject&>(*c).Contours()[0].Points()[0].type = OutlinePoint::QuadraticControl;
    // The slots point at the three variables themselves, so the merge can put the result into the
    // first and empty the others.
    FoundObjectSlots slots{&a, &b, &c};
    MergeMapObjects(slots);
    ASSERT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    // The shared point (10, 0) is written once where a and b continue each other. The point (20,
    // 0) appears twice, because the third contour is added as it is; its piece still counts
    // towards the 3.
    EXPECT_EQ(Describe(*a), "1 Elm merged=3 (0,0)(10,0)(20,0) (20,0)(30,0)");
}

} // namespace
