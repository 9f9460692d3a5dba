/*
 * Checks the operations that are built on top of a writable data base's basic insert and delete. A
 * recording data base stands in for a real one: it notes the arguments of each basic call and
 * returns simple, predictable results. The tests call a convenience operation and then examine the
 * recorded ranges or geometries, together with the count or identifier handed back to the caller.
 */
#include "mapdata/db/WritableMapDataBase.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeParam.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// Records what the convenience operations ask of a writable data base.
class TRecordingDataBase final : public MWritableMapDataBase {
public:
    // The geometry is kept as an Outline of its own, so a test can examine it after the call has
    // returned. The identifier is the one passed in, before InsertOrReplace changes it.
    struct TInsertion {
        MapObjectType type;
        std::string layer;
        Outline geometry;
        uint64_t identifier;
        ExistingObject existing;
    };

    void InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry, const MString&, FeatureInfo,
                         uint64_t& identifier, ExistingObject existing) override {
        insertions.push_back({type, layer.ToUtf8(), Outline(geometry), identifier, existing});
        // An identifier of 0 asks for a new one, and 99 is the recognisable answer. One that is
        // already set is left alone.
        if (identifier == 0)
            identifier = 99;
    }
    // Sets the count rather than adding to it, so a caller that deletes several ranges has to sum
    // the counts itself. It steps through every identifier, which keeps it suited to short ranges
    // only.
    void DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override {
        ranges.emplace_back(first, last);
        conditions.push_back(condition.ToUtf8());
        // One object lives at every even identifier.
        count = 0;
        // A reversed range counts nothing, because the loop does not start.
        for (uint64_t id = first; id <= last && id >= first; ++id) {
            count += id % 2 == 0 ? 1u : 0u;
            // Leaves before the increment would wrap to 0, which with a first identifier of 0
            // would make the loop endless.
            if (id == std::numeric_limits<uint64_t>::max())
                break;
        }
    }
    void InsertObjects(const MapObjectList&, ExistingObject) override {}
    void ReadSerialized(InputStream&, MapFileType) override { throw Result(Result::Unimplemented); }
    uint64_t ContentVersion() const noexcept override { return 0; }

    std::vector<TInsertion> insertions;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    std::vector<std::string> conditions;
};

TEST(DeleteObjectsByIdList, CutsTheListIntoRunsOfConsecutiveIdentifiers) {
    constexpr uint64_t Largest = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<uint64_t> identifiers;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        uint64_t total;
    };
    // The totals follow from the even identifiers: 5 to 7 holds only 6, and 9 to 10 holds only 10,
    // so two objects. The repeated 4 is counted once for each of its runs. The largest identifier
    // is odd, so the last case counts Largest - 1 and 0.
    const Case cases[] = {
        {"two runs", {5, 6, 7, 9, 10}, {{5, 7}, {9, 10}}, 2},
        {"unsorted lists only make more runs", {7, 5, 6, 10, 9}, {{7, 7}, {5, 6}, {10, 10}, {9, 9}}, 2},
        {"a repeated identifier starts a new run", {4, 4}, {{4, 4}, {4, 4}}, 2},
        {"no identifiers", {}, {}, 0},
        // Fixed fault: 0 after the largest identifier continued the run, giving
        // the reversed range (largest, 0), which deletes nothing.
        {"the largest identifier ends its run", {Largest - 1, Largest, 0, 1}, {{Largest - 1, Largest}, {0, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingDataBase dataBase;
        // A starting value that no case expects shows that the total is overwritten and not added
        // to, also for the empty list.
        uint64_t total = 12345;
        DeleteObjectsByIdList(dataBase, c.identifiers, total, String("@type = 0"));
        EXPECT_EQ(dataBase.ranges, c.ranges);
        EXPECT_EQ(total, c.total);
        // The condition has to go along with every run, not just the first.
        for (const std::string& condition : dataBase.conditions)
            EXPECT_EQ(condition, "@type = 0");
    }
}

TEST(InsertEnvelope, OfASinglePointIsACircleOfTheDistance) {
    TRecordingDataBase dataBase;
    uint64_t identifier = 0;
    const Contour point = MakeContour({{1000, 2000}});
    // Butt ends are asked for, yet a lone point must still give the full circle.
    dataBase.InsertEnvelope(String("pins"), point, 100, String(), FeatureInfo(), identifier, ExistingObject::Replace,
                            LineCap::Butt);
    ASSERT_EQ(dataBase.insertions.size(), 1u);
    const TRecordingDataBase::TInsertion& circle = dataBase.insertions[0];
    EXPECT_EQ(circle.type, MapObjectType::Polygon);
    EXPECT_EQ(circle.layer, "pins");
    EXPECT_EQ(circle.existing, ExistingObject::Replace);
    // The identifier went in as 0, so the one the data base assigned must reach the caller.
    EXPECT_EQ(identifier, 99u);
    ASSERT_EQ(circle.geometry.ContourCount(), 1u);
    EXPECT_TRUE(circle.geometry.Contour(0).IsClosed());
    // Every point of the flattened curve lies 100 units from the centre.
    for (const Point2<double>& p : Testing::Flatten(circle.geometry.Contour(0)))
        EXPECT_NEAR(std::hypot(p.x - 1000, p.y - 2000), 100, 0.5);
}

TEST(InsertEnvelope, OfALineIsItsOffsetOutlineWithTheEndsAsked) {
    const Contour line = MakeContour({{0, 0}, {1000, 0}});
    struct Case {
        const char* name;
        LineCap ends;
        Rect box;
    };
    const Case cases[] = {
        // Butt ends stop at the line's ends; round and square ends reach past them.
        {"butt ends", LineCap::Butt, Rect(0, -100, 1000, 100)},
        {"round ends", LineCap::Round, Rect(-100, -100, 1100, 100)},
        {"square ends", LineCap::Square, Rect(-100, -100, 1100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingDataBase dataBase;
        // Not 0, so the data base keeps it and it must come back unchanged.
        uint64_t identifier = 5;
        dataBase.InsertEnvelope(String("found"), line, 100, String(), FeatureInfo(), identifier, ExistingObject::Keep,
                                c.ends);
        ASSERT_EQ(dataBase.insertions.size(), 1u);
        const Outline& envelope = dataBase.insertions[0].geometry;
        EXPECT_EQ(dataBase.insertions[0].type, MapObjectType::Polygon);
        EXPECT_EQ(identifier, 5u);
        // Both sides and both ends of the line form one contour.
        ASSERT_EQ(envelope.ContourCount(), 1u);
        const Rect box = envelope.BoundingBox();
        EXPECT_NEAR(box.minX, c.box.minX, 1);
        EXPECT_NEAR(box.minY, c.box.minY, 1);
        EXPECT_NEAR(box.maxX, c.box.maxX, 1);
        EXPECT_NEAR(box.maxY, c.box.maxY, 1);
        // The band is the line's length by twice the distance, less what round ends leave out.
        const double area = std::fabs(envelope.SignedArea());
        // Only a lower bound, as the ends add to it: butt ends give 200000, and square ones add 2
        // * 100 * 200 = 40000. The sign of the area depends on the direction of the contour and is
        // dropped first.
        EXPECT_GT(area, 1000.0 * 200 * 0.99);
    }
}

TEST(InsertConvenience, PointsAndEllipsesBecomeTheirShapes) {
    TRecordingDataBase dataBase;
    uint64_t identifier = 0;
    dataBase.InsertPoint(String("pins"), Point(7, 8), String(), FeatureInfo(), identifier, ExistingObject::Keep);
    // The 200 and 100 are half axes, so the full extents are 400 and 200. The identifier goes in
    // as the 99 left by the point above.
    dataBase.InsertEllipse(String("areas"), {500, 500}, 200, 100, 90, String(), FeatureInfo(), identifier,
                           ExistingObject::Keep);
    ASSERT_EQ(dataBase.insertions.size(), 2u);
    EXPECT_EQ(dataBase.insertions[0].type, MapObjectType::Point);
    EXPECT_EQ(dataBase.insertions[0].geometry.PointCount(), 1u);
    // A point has a box without extent.
    EXPECT_EQ(dataBase.insertions[0].geometry.BoundingBox(), Rect(7, 8, 7, 8));
    EXPECT_EQ(dataBase.insertions[1].type, MapObjectType::Polygon);
    // Turned by 90 degrees the long axis runs along y.
    const Rect box = dataBase.insertions[1].geometry.Flattened(0.1).BoundingBox();
    EXPECT_NEAR(box.maxX - box.minX, 200, 2);
    EXPECT_NEAR(box.maxY - box.minY, 400, 2);
}

} // namespace
