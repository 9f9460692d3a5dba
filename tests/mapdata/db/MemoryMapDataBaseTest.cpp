/*
 * Drives an in-memory map database through its insert, delete, query and clone calls and checks
 * the state each one leaves behind. The fixture gives a test its own empty database; short helpers
 * insert objects, collect query results in the order handed out, and reduce them to identifiers.
 * Most checks rest on a few rules: identifier 0 asks for a new identifier, the extent is built
 * from boxes grown to at least one unit, and errors arrive as thrown result codes. Conditions
 * decide object by object what a deletion takes. The last test works outside the fixture and lets
 * clones that share one set of objects insert and query on several threads.
 */
#include "mapdata/db/MemoryMapDataBase.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"

#include <atomic>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// Serves both as the highest identifier an object can have and as the upper end of a range that
// covers all identifiers.
constexpr uint64_t KLargest = std::numeric_limits<uint64_t>::max();

MapDataBaseSpec Spec() {
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    spec.dataSetName = String("added");
    spec.copyright = String("mine");
    return spec;
}

// The corners run around the box and the contour is closed, so the bounding box is exactly
// Rect(x0, y0, x1, y1) when x0 < x1 and y0 < y1.
Contour Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MakeContour({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// Selects point objects only, with the result index given.
class TPointsOnly final : public MObjectCondition {
public:
    explicit TPointsOnly(int32_t resultIndex = 0) : m_resultIndex(resultIndex) {}
    // An empty optional rejects the object; any value selects it, the value 0 included.
    std::optional<int32_t> Match(const MapObject& object) const override {
        if (object.ObjectType() != MapObjectType::Point)
            return std::nullopt;
        return m_resultIndex;
    }

private:
    int32_t m_resultIndex;
};

// GoogleTest builds a new fixture object for each test, so m_db starts empty and its identifier
// counter starts afresh.
class MemoryMapDataBaseTest : public ::testing::Test {
protected:
    // The database call takes the identifier by reference and writes the one it chose into it. The
    // by-value parameter serves as that variable, so passing 0 returns the new identifier.
    uint64_t InsertPoint(int32_t x, int32_t y, uint64_t identifier = 0, const char* layer = "pins",
                         ExistingObject existing = ExistingObject::Keep) {
        m_db.InsertPoint(String(layer), Point(x, y), String(), FeatureInfo(), identifier, existing);
        return identifier;
    }
    // Works like InsertPoint but files into "areas" by default, so a test that uses both helpers
    // without naming layers gets two layers.
    uint64_t InsertShape(MapObjectType type, const MPath& shape, uint64_t identifier = 0, const char* layer = "areas",
                         ExistingObject existing = ExistingObject::Keep) {
        m_db.InsertOrReplace(type, String(layer), shape, String(), FeatureInfo(), identifier, existing);
        return identifier;
    }
    // Objects of one layer through the base class's loop, in the order handed out.
    std::vector<MapObjectPointer> Load(const char* layer, const Rect& rect = Rect(), ClipMode mode = ClipMode::Whole) {
        TLayerRequest request;
        request.layerName = String(layer);
        // The default Rect puts no spatial limit on the query: tests that pass only a layer name
        // expect every object of that layer.
        request.region = ClipRegion(rect);
        request.clipMode = mode;
        std::vector<MapObjectPointer> objects;
        m_db.LoadObjects(
            [&](MapObjectPointer object) {
                objects.push_back(std::move(object));
                return true;
            },
            {request}, nullptr, nullptr);
        return objects;
    }
    // Keeps order and duplicates, so comparing the result with a vector checks the order of a
    // query as well as its content.
    static std::vector<uint64_t> Identifiers(const std::vector<MapObjectPointer>& objects) {
        std::vector<uint64_t> identifiers;
        for (const auto& object : objects)
            identifiers.push_back(object->Identifier());
        return identifiers;
    }
    size_t ObjectCount() { return m_db.SharedData().ObjectCount(); }

    CMemoryMapDataBase m_db{Spec()};
};

// -- Identifiers --

TEST_F(MemoryMapDataBaseTest, NewIdentifiersStartAtTwoToTheThirtySecond) {
    // 4294967296 is 2^32, one above the largest 32-bit value. The helper passes 0 here, which
    // requests a new identifier.
    EXPECT_EQ(InsertPoint(0, 0), 4294967296u);
    EXPECT_EQ(InsertPoint(5, 5), 4294967297u);
}

TEST_F(MemoryMapDataBaseTest, ExplicitIdentifiersAreKeptAndCollisionsResolved) {
    EXPECT_EQ(InsertPoint(0, 0, 7), 7u);
    EXPECT_EQ(InsertPoint(0, 0, 4294967296), 4294967296u);
    // The counter's value is taken: the largest in use plus one.
    EXPECT_EQ(InsertPoint(1, 1), 4294967297u);
    // The counter moved on to 4294967297, which is in use now too.
    EXPECT_EQ(InsertPoint(2, 2), 4294967298u);
}

// With the counter's value 2^32 taken, the next try would be the largest in use plus one, but that
// sum wraps to 0, the value that means "no identifier yet". The search then runs up from 1: 1 and
// 2 are taken, so 3 is the answer. All four fillers share one position and must all stay, so plain
// insertion does not merge near points.
TEST_F(MemoryMapDataBaseTest, WithTheLargestIdentifierInUseTheSmallestFreeOneIsTaken) {
    InsertPoint(0, 0, KLargest);
    InsertPoint(0, 0, 4294967296);
    InsertPoint(0, 0, 1);
    InsertPoint(0, 0, 2);
    EXPECT_EQ(InsertPoint(9, 9), 3u);
}

TEST_F(MemoryMapDataBaseTest, TheReplaceFlagDecidesWhichObjectStays) {
    InsertShape(MapObjectType::Polygon, Square(0, 0, 10, 10), 7);
    // Keep makes the second insertion under identifier 7 a no-op: neither the object nor the
    // extent may move to (100, 100, 200, 200).
    InsertShape(MapObjectType::Polygon, Square(100, 100, 200, 200), 7, "areas", ExistingObject::Keep);
    EXPECT_EQ(m_db.Extent(), Rect(0, 0, 10, 10));
    EXPECT_EQ(m_db.LoadObjectById(7)->BoundingBox(), Rect(0, 0, 10, 10));

    InsertShape(MapObjectType::Polygon, Square(100, 100, 200, 200), 7, "areas", ExistingObject::Replace);
    EXPECT_EQ(m_db.LoadObjectById(7)->BoundingBox(), Rect(100, 100, 200, 200));
    // The old object touched the extent, so the extent follows the new geometry.
    EXPECT_EQ(m_db.Extent(), Rect(100, 100, 200, 200));
    // Replacing swaps the object under its identifier instead of adding a second one.
    EXPECT_EQ(ObjectCount(), 1u);
}

// -- Refusals --

TEST_F(MemoryMapDataBaseTest, ArraysAndEmptyGeometriesAreRefusedWithoutChange) {
    struct Case {
        const char* name;
        MapObjectType type;
        Outline geometry;
        uint32_t code;
    };
    // One closed contour without points is a different input from an outline with no contour at
    // all; the table covers both.
    Outline emptyPolygon;
    emptyPolygon.AppendContour().SetClosed(true);
    // This geometry is valid, so in the rows that use it only the object type can cause the
    // refusal.
    Outline point;
    point.AppendContour().Points().push_back(OutlinePoint(1, 1));
    const Case cases[] = {
        {"an array", MapObjectType::Array, point, Result::Unimplemented},
        {"a type beyond the arrays", MapObjectType(9), point, Result::Unimplemented},
        {"a polygon without points", MapObjectType::Polygon, emptyPolygon, Result::InvalidArgument},
        {"no contours at all", MapObjectType::Line, Outline(), Result::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must still be 0 afterwards: a refused insertion may not hand out an identifier. It may
        // not create the layer "x" either, so the checks have to come before both steps. The cases
        // share one database, so a change left by one row would also fail the following rows.
        uint64_t identifier = 0;
        EXPECT_EQ(ResultOf([&] {
                      m_db.InsertOrReplace(c.type, String("x"), c.geometry, String(), FeatureInfo(), identifier,
                                           ExistingObject::Replace);
                  }),
                  c.code);
        EXPECT_EQ(identifier, 0u);
        EXPECT_EQ(m_db.LayerCount(), 0u);
        EXPECT_TRUE(m_db.IsEmpty());
    }
}

// -- Extent --

TEST_F(MemoryMapDataBaseTest, APointIsFiledAsAOneByOneBox) {
    InsertPoint(10, 20);
    EXPECT_EQ(m_db.Extent(), Rect(10, 20, 11, 21));
    // A horizontal line has no height: it gains one unit on both axes.
    InsertShape(MapObjectType::Line, MakeContour({{-5, 30}, {40, 30}}));
    // The line's bare box (-5, 30, 40, 30) becomes (-5, 30, 41, 31). Joined with the point's (10,
    // 20, 11, 21) it gives left -5, top 20, right 41, bottom 31.
    EXPECT_EQ(m_db.Extent(), Rect(-5, 20, 41, 31));
}

TEST_F(MemoryMapDataBaseTest, RemovingAnObjectAtTheExtentsGrownEdgeShrinksTheExtent) {
    // Fixed fault: the removal compared the point's bare box (10, 10, 10, 10)
    // with the extent (0, 0, 11, 11), found no side touching and left the
    // extent covering a point that was gone.
    InsertPoint(0, 0, 1);
    InsertPoint(10, 10, 2);
    EXPECT_EQ(m_db.Extent(), Rect(0, 0, 11, 11));
    uint64_t count = 0;
    // Both ends of the range belong to it, so 2 to 2 names exactly one object. The empty text sets
    // no condition.
    m_db.DeleteObjects(2, 2, count, String());
    EXPECT_EQ(count, 1u);
    // Only the point at (0, 0) is left, with its grown box.
    EXPECT_EQ(m_db.Extent(), Rect(0, 0, 1, 1));
}

TEST_F(MemoryMapDataBaseTest, APointAtTheTopOfTheCoordinateRangeGrowsDownward) {
    // Fixed fault: adding 1 to a maximum of 2147483647 overflowed.
    InsertPoint(2147483647, 2147483647, 1);
    // There is no room above the maximum, so the unit is taken off the lower side: 2147483647 - 1
    // = 2147483646.
    EXPECT_EQ(m_db.Extent(), Rect(2147483646, 2147483646, 2147483647, 2147483647));
    // The region ends exactly at the top of the range, and the point on that edge must still be
    // found.
    EXPECT_EQ(Identifiers(Load("pins", Rect(2147483000, 2147483000, 2147483647, 2147483647))),
              (std::vector<uint64_t>{1}));
    uint64_t count = 0;
    m_db.DeleteObjects(1, 1, count, String());
    EXPECT_EQ(count, 1u);
    // Removal must work out the same downward-grown box as insertion did, or the extent would not
    // return to empty.
    EXPECT_EQ(m_db.Extent(), Rect());
}

// -- Merging insertion --

TEST_F(MemoryMapDataBaseTest, MergingInsertionReplacesNearObjectsOfTheSameKind) {
    struct Case {
        const char* name;
        // Measured along x from the first point at x = 1000; y stays the same, so this is the full
        // distance between the two points.
        int32_t distance;
        const char* secondLabel;
        const char* secondLayer;
        uint32_t secondFeatureInfo;
        size_t kept;
    };
    // The feature word of a default FeatureInfo, the one the first object has. Rows carrying it
    // differ from the first object only in distance, label or layer.
    const uint32_t plain = FeatureInfo().Word();
    const Case cases[] = {
        {"50 units apart: one", 50, "Inn", "pins", plain, 1},
        {"64 units apart: one", 64, "Inn", "pins", plain, 1},
        {"65 units apart: both", 65, "Inn", "pins", plain, 2},
        {"another label: both", 50, "Pub", "pins", plain, 2},
        {"another layer: both", 50, "Inn", "other", plain, 2},
        {"another feature type: both", 50, "Inn", "pins", FeatureInfo(100).Word(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own database, because objects left by an earlier row could be merged
        // with the new ones.
        CMemoryMapDataBase db(Spec());
        // AddObject is the merging insertion and returns the identifier it assigned. A near object
        // counts as the same only if layer, label and feature type agree too, and the limit of 64
        // units is inclusive.
        const uint64_t first = db.AddObject(MapObjectType::Point, String("pins"), MakeContour({{1000, 1000}}),
                                            String("Inn"), FeatureInfo());
        const uint64_t second =
            db.AddObject(MapObjectType::Point, String(c.secondLayer), MakeContour({{1000 + c.distance, 1000}}),
                         String(c.secondLabel), FeatureInfo::FromWord(c.secondFeatureInfo));
        const CMemoryMapDataBase::CData& objects = db.SharedData();
        EXPECT_EQ(objects.ObjectCount(), c.kept);
        // The later object is the one kept.
        EXPECT_TRUE(objects.HasObject(second));
        EXPECT_EQ(objects.HasObject(first), c.kept == 2);
        if (c.kept == 1) {
            // The replaced object must leave the extent as well. For distance 50 the box is (1050,
            // 1000, 1051, 1001), with nothing left of it at x = 1000.
            EXPECT_EQ(db.SharedData().Extent(), Rect(1000 + c.distance, 1000, 1001 + c.distance, 1001));
        }
    }
}

// -- Deletion --

TEST_F(MemoryMapDataBaseTest, DeletingEverythingFreesTheIndexButKeepsTheLayers) {
    // Fifty points and one polygon are enough to give the spatial index more than one level.
    for (int32_t i = 0; i < 50; ++i)
        InsertPoint(i * 10, i * 10);
    InsertShape(MapObjectType::Polygon, Square(0, 0, 5, 5));
    // A precondition of the test: with a root at level 0 the deletion would not have to take down
    // a tree of several levels.
    ASSERT_GT(m_db.SharedData().Index().rootLevel, 0);
    uint64_t count = 0;
    m_db.DeleteObjects(0, KLargest, count, String());
    EXPECT_EQ(count, 51u);
    EXPECT_TRUE(m_db.IsEmpty());
    EXPECT_EQ(m_db.Extent(), Rect());
    // The layers "pins" and "areas" outlive their objects, so layer indexes stay valid after
    // everything is deleted.
    EXPECT_EQ(m_db.LayerCount(), 2u);
    EXPECT_FALSE(m_db.SharedData().Index().hasRoot);
    EXPECT_EQ(m_db.SharedData().Index().spareNodes, 32);
    // The next insertion starts a new root.
    InsertPoint(3, 4);
    EXPECT_EQ(m_db.SharedData().Index().rootLevel, 0);
    EXPECT_EQ(m_db.Extent(), Rect(3, 4, 4, 5));
}

TEST_F(MemoryMapDataBaseTest, DeletingARangeWithAConditionTakesOnlyWhatItSelects) {
    // Even identifiers become points and odd ones polygons, from 8 to 22. The range deleted below,
    // 10 to 20, leaves objects of both kinds outside it.
    for (uint64_t id = 8; id <= 22; ++id) {
        if (id % 2 == 0)
            InsertPoint(int32_t(id) * 100, 0, id);
        else
            InsertShape(MapObjectType::Polygon, Square(int32_t(id) * 100, 0, int32_t(id) * 100 + 50, 50), id);
    }
    uint64_t count = 0;
    const TPointsOnly points;
    m_db.DeleteMatchingObjects(10, 20, count, &points);
    // The points 10, 12, ..., 20.
    EXPECT_EQ(count, 6u);
    std::set<uint64_t> left;
    for (const uint64_t identifier : m_db.SharedData().Identifiers())
        left.insert(identifier);
    // Identifiers 8 and 22 are points but lie outside the range; the odd ones from 11 to 19 lie
    // inside it but fail the condition.
    EXPECT_EQ(left, (std::set<uint64_t>{8, 9, 11, 13, 15, 17, 19, 21, 22}));
    // Point 22 still marks the extent's right edge; removing it moves the edge.
    m_db.DeleteObjects(22, 22, count, String());
    // The left edge 800 comes from point 8. The right edge is now that of polygon 21, 2100 + 50 =
    // 2150, and the polygons' height gives the bottom edge 50.
    EXPECT_EQ(m_db.Extent(), Rect(800, 0, 2150, 50));
}

TEST_F(MemoryMapDataBaseTest, AConditionFailingHalfWayLeavesASoundExtent) {
    // Selects everything, but fails at the third object it is asked about.
    class TFailingThird final : public MObjectCondition {
    public:
        std::optional<int32_t> Match(const MapObject&) const override {
            // Match is const, so the counter is mutable. The exception leaves the deletion loop
            // while two objects are already gone.
            if (++m_asked == 3)
                throw Result(Result::DivideByZero);
            // Zero is a result index, not a refusal, so the object is selected and deleted.
            return 0;
        }

    private:
        mutable int m_asked = 0;
    };
    InsertPoint(1000, 1000, 1);
    InsertPoint(2000, 2000, 2);
    InsertPoint(0, 0, 3);
    InsertPoint(500, 500, 4);
    uint64_t count = 0;
    const TFailingThird condition;
    EXPECT_EQ(ResultOf([&] { m_db.DeleteMatchingObjects(0, 10, count, &condition); }), Result::DivideByZero);
    // Objects 1 and 2 went before the failure, and with them the extent's upper edge.
    EXPECT_EQ(ObjectCount(), 2u);
    // Objects 3 and 4 remain, with the boxes (0, 0, 1, 1) and (500, 500, 501, 501). The extent
    // must be brought up to date even when the deletion ends by an exception; otherwise it would
    // still reach to 2001.
    EXPECT_EQ(m_db.Extent(), Rect(0, 0, 501, 501));
}

TEST_F(MemoryMapDataBaseTest, DeletionByRangeTakesOnlyWhatTheConditionTextSelects) {
    InsertPoint(0, 0, 10);
    InsertShape(MapObjectType::Line, MakeContour({{600, 600}, {700, 700}}), 11, "tracks");
    InsertPoint(50, 50, 12);
    // Starts at a wrong value to show that the call sets the count instead of adding to it.
    uint64_t count = 99;
    m_db.DeleteObjects(0, 100, count, String("@type = 0"));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ObjectCount(), 1u);
    // A text that does not compile deletes nothing.
    EXPECT_EQ(ResultOf([&] { m_db.DeleteObjects(0, 100, count, String("@type = = 1")); }), Result::Corrupt);
    EXPECT_EQ(ObjectCount(), 1u);
}

TEST_F(MemoryMapDataBaseTest, AReversedRangeDeletesNothing) {
    InsertPoint(0, 0, 10);
    uint64_t count = 99;
    // A range whose first identifier is above its last is empty, not an error: the call returns
    // normally and sets the count to 0.
    m_db.DeleteObjects(20, 10, count, String());
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(m_db.IsEmpty());
}

// -- Layers, clones and the cached members --

TEST_F(MemoryMapDataBaseTest, ClonesShareTheObjectsAndRefreshTheirOwnCaches) {
    InsertPoint(0, 0, 1, "pins");
    std::unique_ptr<CMapDataBase> clone = m_db.Clone(CloneMode::Share);
    EXPECT_EQ(clone->DataSetName().ToUtf8(), "added");
    EXPECT_EQ(clone->GetProjection(), m_db.GetProjection());
    // Stops the test here if the clone is not writable, since the pointer is dereferenced next.
    ASSERT_NE(clone->Writable(), nullptr);

    uint64_t identifier = 0;
    clone->Writable()->InsertPoint(String("tracks"), Point(500, 600), String(), FeatureInfo(), identifier,
                                   ExistingObject::Keep);
    // The original sees the clone's layer and object once it asks.
    EXPECT_EQ(m_db.LayerCount(), 2u);
    // Layer indexes count from 0 in the order the layers were created: "pins" is 0 and "tracks" is
    // 1.
    EXPECT_EQ(m_db.LayerIndex(String("tracks")), 1);
    // The union of the filed boxes (0, 0, 1, 1) and (500, 600, 501, 601).
    EXPECT_EQ(m_db.Extent(), Rect(0, 0, 501, 601));
    // The object itself keeps its bare box without width or height; only the box it is filed under
    // is grown.
    EXPECT_EQ(m_db.LoadObjectById(identifier)->BoundingBox(), Rect(500, 600, 500, 600));
    // The layer names are shared, not copied.
    EXPECT_EQ(clone->LayerCount(), 2u);
    EXPECT_EQ(clone->Layers()[1], m_db.Layers()[1]);
}

TEST_F(MemoryMapDataBaseTest, LoadObjectByIdCopiesAndMissingIdentifiersAreNotFound) {
    InsertShape(MapObjectType::Polygon, Square(0, 0, 10, 10), 42);
    MapObjectPointer copy = m_db.LoadObjectById(42);
    EXPECT_EQ(copy->Identifier(), 42u);
    EXPECT_EQ(copy->ObjectType(), MapObjectType::Polygon);
    // The loaded object carries the database's own projection.
    EXPECT_EQ(copy->SharedComponent(), m_db.GetProjection());
    EXPECT_EQ(ResultOf([&] { m_db.LoadObjectById(43); }), Result::NotFound);
}

// A kind without a points-only read gives the loaded object's first contour,
// control points and closed flag kept.
TEST_F(MemoryMapDataBaseTest, FirstContourThroughTheWholeObject) {
    const Contour curved = MakeContour({{0, 0}, {5, 9, OutlinePoint::QuadraticControl}, {10, 0}}, true);
    InsertShape(MapObjectType::Polygon, curved, 42);
    Contour contour;
    // The stray point shows that the call replaces what the contour held: appending would leave
    // four points instead of three.
    contour.Points().push_back(OutlinePoint(1, 1));
    ASSERT_TRUE(m_db.LoadFirstContourById(42, contour));
    EXPECT_EQ(contour.Points(), curved.Points());
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_EQ(ResultOf([&] { m_db.LoadFirstContourById(43, contour); }), Result::NotFound);
}

TEST_F(MemoryMapDataBaseTest, InsertObjectsGivesEveryObjectANewIdentifier) {
    // Occupies the first automatic identifier, so the copies have to start one higher.
    InsertPoint(0, 0, 4294967296);
    MapObjectList objects;
    // One identifier is already in use and the other is free. Neither may be carried over, so the
    // copies get 4294967297 and 4294967298.
    for (uint64_t id : {uint64_t(4294967296), uint64_t(7)}) {
        auto object = NewBasicMapObject(std::make_shared<const String>("copied"), MapObjectType::Line, nullptr, id, 0);
        object->AppendContour(MakeContour({{0, 0}, {10, 10}}));
        // The explicit length 9 (5 + 1 + 3) is needed because the text contains a null character,
        // at which a terminated string would end.
        object->SetStringAttributes(String(u"Label\0k=v", 9));
        objects.push_back(std::move(object));
    }
    m_db.InsertObjects(objects, ExistingObject::Keep);
    const auto loaded = Load("copied");
    EXPECT_EQ(Identifiers(loaded), (std::vector<uint64_t>{4294967297, 4294967298}));
    EXPECT_EQ(loaded[0]->StringAttributes().View(), std::u16string_view(u"Label\0k=v", 9));
}

// -- Queries --

TEST_F(MemoryMapDataBaseTest, QueriesComeOutInIdentifierOrder) {
    // The remainders scatter the points, so position, insertion and identifier give different
    // orders: 900 lies at (270, 100), left of 50 at (500, 500). They also keep the coordinates of
    // 4294967300 small enough for int32_t.
    for (uint64_t id : std::vector<uint64_t>{50, 3, 900, 12, 7, 4294967300, 1})
        InsertPoint(int32_t(id % 97) * 10, int32_t(id % 89) * 10, id);
    EXPECT_EQ(Identifiers(Load("pins")), (std::vector<uint64_t>{1, 3, 7, 12, 50, 900, 4294967300}));
}

TEST_F(MemoryMapDataBaseTest, ClippedQueriesGiveWhatLiesInsideTheRegion) {
    InsertShape(MapObjectType::Polygon, Square(0, 0, 100, 100), 1);
    InsertShape(MapObjectType::Polygon, Square(10, 10, 20, 20), 2);
    InsertShape(MapObjectType::Polygon, Square(500, 500, 600, 600), 3);
    // The region starts at x = 50. It cuts polygon 1 to (50, 0, 100, 100) and misses polygon 2,
    // which ends at x = 20, and polygon 3, which starts at 500.
    const auto clipped = Load("areas", Rect(50, -10, 200, 200), ClipMode::Clip);
    ASSERT_EQ(Identifiers(clipped), (std::vector<uint64_t>{1}));
    EXPECT_EQ(clipped[0]->BoundingBox(), Rect(50, 0, 100, 100));

    // This region contains polygons 1 and 2 completely, so clipping must leave their boxes
    // unchanged, even where polygon 1 lies on the region's edge.
    const auto inside = Load("areas", Rect(0, 0, 200, 200), ClipMode::Clip);
    ASSERT_EQ(Identifiers(inside), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(inside[0]->BoundingBox(), Rect(0, 0, 100, 100));
    EXPECT_EQ(inside[1]->BoundingBox(), Rect(10, 10, 20, 20));

    // In Whole mode the region only selects; the geometry comes back uncut and may reach outside
    // the region.
    const auto whole = Load("areas", Rect(50, -10, 200, 200), ClipMode::Whole);
    ASSERT_EQ(Identifiers(whole), (std::vector<uint64_t>{1}));
    EXPECT_EQ(whole[0]->BoundingBox(), Rect(0, 0, 100, 100));
}

TEST_F(MemoryMapDataBaseTest, ALineLeavingAndReenteringTheRegionFollowsTheClipMode) {
    // The line runs right along y = 0, up at x = 100 and back along y = 100, so it crosses the
    // region's right edge at x = 50 twice.
    InsertShape(MapObjectType::Line, MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), 1);
    const Rect region(-10, -10, 50, 110);
    const auto oneObject = Load("areas", region, ClipMode::Clip);
    ASSERT_EQ(oneObject.size(), 1u);
    // The pieces from (0, 0) to (50, 0) and from (50, 100) to (0, 100) become two contours of one
    // object, not two objects.
    EXPECT_EQ(oneObject[0]->ContourCount(), 2u);
    // In this mode a line that clipping would break into pieces is returned uncut, including the
    // part up to x = 100 outside the region.
    const auto keptWhole = Load("areas", region, ClipMode::ClipKeepingSplitLines);
    ASSERT_EQ(keptWhole.size(), 1u);
    EXPECT_EQ(keptWhole[0]->ContourCount(), 1u);
    EXPECT_EQ(keptWhole[0]->BoundingBox(), Rect(0, 0, 100, 100));
}

TEST_F(MemoryMapDataBaseTest, AContextTakesOnlyExactLayerNames) {
    InsertPoint(0, 0, 1, "road");
    InsertPoint(0, 0, 2, "road/major");
    struct Case {
        const char* name;
        const char* layer;
        std::vector<uint64_t> found;
    };
    const Case cases[] = {
        {"exact name", "road", {1}},
        {"a pattern is no layer name", "road/", {}},
        {"case matters", "Road", {}},
        {"no name", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLayerRequest request;
        request.layerName = String(c.layer);
        std::unique_ptr<CMapDataContext> context = m_db.CreateContext();
        std::vector<uint64_t> found;
        // If Start refuses the layer name, nothing is read and the found list stays empty, as the
        // last three rows expect. Otherwise Next hands out objects until it returns a null
        // pointer.
        if (context->Start(request))
            while (auto object = context->Next())
                found.push_back(object->Identifier());
        EXPECT_EQ(found, c.found);
    }
    // LoadObjects resolves the pattern to both layers.
    EXPECT_EQ(Load("road/").size(), 2u);
}

TEST_F(MemoryMapDataBaseTest, LoadObjectsInAllLayersTakesEveryLayerInTheRegion) {
    InsertPoint(0, 0, 1, "pins");
    InsertPoint(500, 500, 2, "pins");
    InsertShape(MapObjectType::Polygon, Square(0, 0, 100, 100), 3, "areas");
    InsertShape(MapObjectType::Line, MakeContour({{600, 600}, {700, 700}}), 4, "tracks");
    std::vector<uint64_t> found;
    // Point 2 at (500, 500) and the line from (600, 600) lie outside the region, which leaves one
    // object each from "pins" and "areas".
    m_db.LoadObjectsInAllLayers(
        ClipRegion(Rect(-10, -10, 200, 200)),
        [&](MapObjectPointer object) {
            found.push_back(object->Identifier());
            return true;
        },
        nullptr);
    // Layer by layer in layer order, each in identifier order.
    EXPECT_EQ(found, (std::vector<uint64_t>{1, 3}));
    // A condition text selects among them.
    const String condition("@type = 2");
    found.clear();
    m_db.LoadObjectsInAllLayers(
        ClipRegion(Rect(-10, -10, 200, 200)),
        [&](MapObjectPointer object) {
            found.push_back(object->Identifier());
            return true;
        },
        &condition);
    // Type 2 is the polygon type, so point 1 drops out although it lies in the region.
    EXPECT_EQ(found, (std::vector<uint64_t>{3}));
}

TEST_F(MemoryMapDataBaseTest, AnEmptyDataBaseAnswersEveryQueryWithNothing) {
    EXPECT_TRUE(m_db.IsEmpty());
    EXPECT_TRUE(Load("pins").empty());
    EXPECT_EQ(m_db.Extent(), Rect());
    const uint8_t bytes[] = {'Z', 'R', 'M', 'S'};
    MemoryInputStream stream(bytes, sizeof bytes);
    // For this file type the stream's first bytes are checked, and a mismatch is reported as
    // Corrupt.
    EXPECT_EQ(ResultOf([&] { m_db.ReadSerialized(stream, MapFileType::Zrms); }), Result::Corrupt) << "not the magic";
    // These types cannot be read from a stream, so they are refused as Unimplemented, whatever the
    // bytes are.
    for (MapFileType type : {MapFileType::Zrm1, MapFileType::Sqlite, MapFileType::Unknown}) {
        // Each attempt gets a new stream, so it does not depend on how far an earlier read got.
        MemoryInputStream again(bytes, sizeof bytes);
        EXPECT_EQ(ResultOf([&] { m_db.ReadSerialized(again, type); }), Result::Unimplemented);
    }
    EXPECT_TRUE(m_db.IsEmpty());
}

// -- Threads --

// Clones on several threads insert and query at once; every object inserted
// must be there at the end, with distinct identifiers, and each thread's
// queries must see its own objects as soon as they are in. Run by hand under
// ThreadSanitizer too (scripts/test --tsan).
TEST(MemoryMapDataBaseThreads, ClonesInsertAndQueryAtOnce) {
    CMemoryMapDataBase original(Spec());
    constexpr int KThreads = 4;
    constexpr int KObjects = 300;
    std::vector<std::unique_ptr<CMapDataBase>> clones;
    // One clone per thread, all made before the first thread starts: the objects are shared, but
    // each clone has its own cached members.
    for (int t = 0; t < KThreads; ++t)
        clones.push_back(original.Clone(CloneMode::Share));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Sized in advance, so the outer vector never reallocates while threads run. Each thread
    // appends only to its own inner list, which therefore needs no lock.
    std::vector<std::vector<uint64_t>> identifiers(KThreads);
    for (int t = 0; t < KThreads; ++t) {
        // The thread number is captured by value because the loop variable changes and ends before
        // the threads do. The other captures are references and stay valid because the threads are
        // joined in this function.
        threads.emplace_back([&, t] {
            CMapDataBase& db = *clones[size_t(t)];
            const String layer("layer" + std::to_string(t));
            for (int i = 0; i < KObjects; ++i) {
                uint64_t identifier = 0;
                db.Writable()->InsertPoint(layer, Point(i * 7, t * 1000), String(), FeatureInfo(), identifier,
                                           ExistingObject::Keep);
                identifiers[size_t(t)].push_back(identifier);
                // Queries run after every 25th insertion, at i = 24, 49, ..., 299, which makes 12
                // rounds per thread.
                if (i % 25 != 24)
                    continue;
                TLayerRequest request;
                request.layerName = layer;
                size_t seen = 0;
                db.LoadObjects(
                    [&](MapObjectPointer) {
                        ++seen;
                        return true;
                    },
                    {request}, nullptr, nullptr);
                // Only this thread writes to its layer, so the count must be exact, whatever the
                // other threads insert meanwhile. Neighbours are just 7 units apart, and plain
                // insertion must keep them all.
                if (seen != size_t(i + 1))
                    ++failures;
                if (db.Extent().IsEmpty() || db.LayerIndex(layer) < 0)
                    ++failures;
            }
        });
    }
    // All threads must have ended before the identifier lists and the original database are read
    // below.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<uint64_t> all;
    for (const auto& list : identifiers)
        all.insert(list.begin(), list.end());
    // The set drops duplicates, so any identifier handed out twice would make it smaller than 4 *
    // 300 = 1200.
    EXPECT_EQ(all.size(), size_t(KThreads * KObjects));
    EXPECT_EQ(original.LayerCount(), size_t(KThreads));
    // The last points lie at x = 299 * 7 = 2093 and y = 3 * 1000 = 3000; the grown box adds one to
    // each, giving (0, 0, 2094, 3001).
    EXPECT_EQ(original.Extent(), Rect(0, 0, (KObjects - 1) * 7 + 1, (KThreads - 1) * 1000 + 1));
    EXPECT_EQ(original.SharedData().ObjectCount(), size_t(KThreads * KObjects));
}

} // namespace
