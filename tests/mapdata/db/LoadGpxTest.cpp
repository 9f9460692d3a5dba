/*
 * Loads small GPX texts into a memory data base and checks what arrives: the layer of each kind,
 * the object types, labels, coordinates and identifiers. The fixture turns thrown results into
 * codes, so that a test can state success and failure in the same way, and it reads the objects
 * back through a find over the whole plane. Two tests cover refusal: a data base that cannot be
 * written must leave the stream where it stands, and a text that fails partway must leave the data
 * base unchanged.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The projection is required, since GPX gives degrees and the objects are stored in map units.
MapDataBaseSpec GpxSpec() {
    MapDataBaseSpec spec;
    spec.projection = MakeUtmProjection({32, true, 0});
    spec.dataSetName = String("added");
    return spec;
}

// A data base without a writable face.
class TReadOnlyDataBase final : public CMapDataBase {
public:
    // Writable is not overridden, so the base class answers null and loading must be refused. That
    // happens before a context is needed, so none is made here.
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
};

// A new fixture is made for each test, so each one starts with an empty data base and a fresh
// error location.
class LoadGpxTest : public ::testing::Test {
protected:
    // The result code of loading the text.
    uint32_t Load(const std::string& text, CMapDataBase& dataBase) {
        // The stream reads from the text's own buffer, so the text has to outlive the call. Just
        // Result is caught; any other exception goes through and fails the test.
        MemoryInputStream stream(text.data(), text.size());
        try {
            dataBase.LoadGpx(stream, m_location);
            return Result::Success;
        } catch (const Result& result) {
            return result.Code();
        }
    }
    // Loads into the fixture's own data base; the longer form exists so that another one can be
    // passed.
    uint32_t Load(const std::string& text) { return Load(text, m_db); }

    // The region covers the whole plane, so nothing is lost by position. It is also called for
    // layers a failed load should not have filled, where the list has to come back empty.
    std::vector<MapObjectPointer> Objects(const char* layer) {
        std::vector<MapObjectPointer> objects;
        m_db.FindInLayerWithFunction(String(layer), ClipRegion(Rect::Unbounded()), objects, nullptr);
        return objects;
    }

    // Takes longitude first, the other way round from the lat and lon order in the GPX texts. The
    // result is rounded to whole units as stored points are, which lets the tests compare for
    // equality.
    Point MapUnits(double longitude, double latitude) const {
        const Point2<double> units = m_db.GetProjection()->DegreesToMapUnits({longitude, latitude});
        return {RoundHalfAway(units.x), RoundHalfAway(units.y)};
    }

    // Declared with its spec in place, so the projection is set before the first load.
    CMemoryMapDataBase m_db{GpxSpec()};
    XmlErrorLocation m_location;
};

const char* const KOneWaypoint = "<gpx><wpt lat='57.7' lon='11.97'><name>Brunnsparken</name></wpt></gpx>";

} // namespace

TEST_F(LoadGpxTest, AWaypointIsAPointWithItsNameAsLabel) {
    ASSERT_EQ(Load(KOneWaypoint), Result::Success);
    // The second load of the same text must add to the layer and not replace or merge: two
    // waypoints are expected, alike in all but their identifiers.
    ASSERT_EQ(Load(KOneWaypoint), Result::Success);
    const std::vector<MapObjectPointer> objects = Objects("gpx/wpt");
    ASSERT_EQ(objects.size(), 2u);
    for (const MapObjectPointer& object : objects) {
        EXPECT_EQ(object->ObjectType(), MapObjectType::Point);
        EXPECT_EQ(object->Label().ToUtf8(), "Brunnsparken");
        EXPECT_EQ(object->GetFeatureInfo().Word(), 0x178510u);
        EXPECT_EQ(object->GetFeatureInfo().Level(), 4);
        ASSERT_EQ(object->ContourCount(), 1u);
        // Both counts are asserted before the point is read, so a missing contour stops the test
        // here instead of being read out of bounds.
        ASSERT_EQ(object->Contour(0).PointCount(), 1u);
        EXPECT_EQ(Point(object->Contour(0).Point(0)), MapUnits(11.97, 57.7));
    }
    EXPECT_NE(objects[0]->Identifier(), objects[1]->Identifier());
    // After a successful load the error location holds -1, meaning no position.
    EXPECT_EQ(m_location.byteIndex, -1);
}

TEST_F(LoadGpxTest, ARouteAloneMakesOnlyItsLayer) {
    // The last two route points are equal. The count below is checked as at least two, so it holds
    // whether or not the repeated point is kept.
    ASSERT_EQ(Load("<gpx><rte><name>r</name><rtept lat='57.7' lon='11.9'/><rtept lat='57.71' lon='11.91'/>"
                   "<rtept lat='57.71' lon='11.91'/></rte></gpx>"),
              Result::Success);
    const std::vector<MapObjectPointer> routes = Objects("gpx/rte");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0]->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(routes[0]->GetFeatureInfo().Word(), 0x12AD10u);
    EXPECT_EQ(routes[0]->Label().ToUtf8(), "r");
    ASSERT_EQ(routes[0]->ContourCount(), 1u);
    // A route stays an open line, even though its contour ends with a repeated point.
    EXPECT_FALSE(routes[0]->Contour(0).IsClosed());
    ASSERT_GE(routes[0]->Contour(0).PointCount(), 2u);
    EXPECT_EQ(Point(routes[0]->Contour(0).Point(0)), MapUnits(11.9, 57.7));
    // LayerIndex gives -1 for a layer that does not exist, so a kind absent from the text must not
    // leave an empty layer behind.
    EXPECT_EQ(m_db.LayerIndex(String("gpx/wpt")), -1);
    EXPECT_EQ(m_db.LayerIndex(String("gpx/trk")), -1);
    EXPECT_GE(m_db.LayerIndex(String("gpx/rte")), 0);
}

TEST_F(LoadGpxTest, ItemsGetIdentifiersWaypointsFirstThenTracksThenRoutes) {
    // In the file the routes come first and the kinds are mixed.
    ASSERT_EQ(Load("<gpx><rte><rtept lat='57.7' lon='11.9'/><rtept lat='57.8' lon='11.9'/></rte>"
                   "<trk><name>t1</name><trkseg><trkpt lat='57.7' lon='11.9'/><trkpt lat='57.71' lon='11.9'/>"
                   "</trkseg></trk><wpt lat='57.7' lon='11.9'/><rte><rtept lat='57.7' lon='11.8'/>"
                   "<rtept lat='57.7' lon='11.7'/></rte><wpt lat='57.6' lon='11.9'/>"
                   "<trk><trkseg><trkpt lat='57.6' lon='11.9'/><trkpt lat='57.61' lon='11.9'/></trkseg></trk></gpx>"),
              Result::Success);
    // Collects the identifiers of one layer in the order the find returns them; the checks below
    // do not depend on that order.
    const auto identifiers = [&](const char* layer) {
        std::vector<uint64_t> ids;
        for (const MapObjectPointer& object : Objects(layer))
            ids.push_back(object->Identifier());
        return ids;
    };
    const std::vector<uint64_t> waypoints = identifiers("gpx/wpt");
    const std::vector<uint64_t> tracks = identifiers("gpx/trk");
    const std::vector<uint64_t> routes = identifiers("gpx/rte");
    // The sizes come first, because the smallest and largest element of an empty list could not be
    // dereferenced.
    ASSERT_EQ(waypoints.size(), 2u);
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(routes.size(), 2u);
    // The largest identifier of one kind must lie below the smallest of the next, which orders the
    // groups completely without assuming that the numbers are consecutive.
    EXPECT_LT(*std::max_element(waypoints.begin(), waypoints.end()), *std::min_element(tracks.begin(), tracks.end()));
    EXPECT_LT(*std::max_element(tracks.begin(), tracks.end()), *std::min_element(routes.begin(), routes.end()));
    for (const MapObjectPointer& track : Objects("gpx/trk"))
        EXPECT_EQ(track->GetFeatureInfo().Word(), 0x149410u);
}

TEST_F(LoadGpxTest, AReadOnlyDataBaseRefusesBeforeReading) {
    TReadOnlyDataBase readOnly;
    // The refusal must not depend on the content, so an empty text is tried as well as a valid
    // one.
    for (const std::string& text : {std::string(), std::string(KOneWaypoint)}) {
        SCOPED_TRACE(text);
        MemoryInputStream stream(text.data(), text.size());
        // Starting in the middle makes both reading and rewinding visible, since either would move
        // the position. For the empty text the middle is 0.
        stream.Seek(int64_t(text.size() / 2));
        try {
            readOnly.LoadGpx(stream, m_location);
            // Reached if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::ReadOnlyMap);
        }
        EXPECT_EQ(stream.Position(), int64_t(text.size() / 2)) << "the stream was read";
    }
}

TEST_F(LoadGpxTest, AFileThatFailsToReadInsertsNothing) {
    // Taken before the failing loads and compared at the end, so an insertion that was later
    // undone would still show up as a changed counter.
    const int32_t before = m_db.ChangeCounter();
    // A good waypoint and track, then malformed XML.
    EXPECT_EQ(Load("<gpx><wpt lat='57.7' lon='11.9'/><trk><trkseg><trkpt lat='57.7' lon='11.9'/></trkseg></trk>"
                   "<wpt lat='57.7' lon=11.9/></gpx>"),
              Result::Corrupt);
    // Counted from 0, byte 111 is the first character of the value 11.9 that lacks its quote: 91
    // bytes up to the end of the track, then 20 for the second waypoint up to and including
    // "lon=".
    EXPECT_EQ(m_location.byteIndex, 111);
    // This text is well-formed XML, but a latitude of nan is no usable coordinate. The valid
    // waypoint before it must not be kept either.
    EXPECT_EQ(Load("<gpx><wpt lat='57.7' lon='11.9'/><wpt lat='nan' lon='11.9'/></gpx>"), Result::Corrupt);
    // An empty text has its own code, apart from the one for damaged content.
    EXPECT_EQ(Load(""), Result::InvalidArgument);
    EXPECT_TRUE(Objects("gpx/wpt").empty());
    EXPECT_TRUE(Objects("gpx/trk").empty());
    EXPECT_EQ(m_db.ChangeCounter(), before);
}
