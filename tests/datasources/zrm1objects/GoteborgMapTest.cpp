// A map file of about 1 km2 of central Goteborg: the ways of an OpenStreetMap
// extract with their names, tags and points, whose map units PROJ's cs2cs
// gave (tests/datasources/data/README.md). The map reads back every way, its
// projection takes the map units back to the extract's degrees, and its text
// index finds what the find of every map data base finds.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/text/TextConversion.h"
#include "geometry/projection/Projection.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Half a map unit (1/64 m) in degrees of latitude, and of longitude at 57.7 N,
// is below this: map units rounded from cs2cs's metres give back the degrees
// within it.
constexpr double KDegreeTolerance = 3e-7;

using TWay = Testing::GoteborgFixtureWay;

std::vector<TWay> LoadWays() {
    std::vector<TWay> ways = Testing::GoteborgFixtureWays();
    // The tool and the map agree on the layer of each highway class.
    for (const TWay& way : ways)
        EXPECT_EQ(Testing::KZrm1RoadLayers.at(*Testing::Zrm1RoadLayer(Testing::Zrm1TagValue(way.road.tags, "highway"))),
                  way.layer);
    return ways;
}

class GoteborgMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ways = new std::vector<TWay>(LoadWays());
        std::vector<Testing::Zrm1RoadWay> roads;
        for (const TWay& way : *s_ways)
            roads.push_back(way.road);
        Testing::Zrm1RoadMapOptions options;
        options.delta = Testing::Zrm1DeltaCoding::EveryOtherWay;
        s_map = new Testing::Zrm1RoadMap(Testing::BuildZrm1RoadMap(roads, options));
        s_file = new Testing::Zrm1File(Testing::WriteZrm1(s_map->spec));
    }
    static void TearDownTestSuite() {
        delete s_ways;
        delete s_map;
        delete s_file;
    }

    // The identifier of a way's record.
    static uint64_t RecordOf(size_t way) { return s_file->RecordPosition(s_map->layers[way], s_map->recordTags[way]); }

    static std::vector<TWay>* s_ways;
    static Testing::Zrm1RoadMap* s_map;
    static Testing::Zrm1File* s_file;
};

std::vector<TWay>* GoteborgMap::s_ways = nullptr;
Testing::Zrm1RoadMap* GoteborgMap::s_map = nullptr;
Testing::Zrm1File* GoteborgMap::s_file = nullptr;

TEST_F(GoteborgMap, ReadsBackEveryWay) {
    ASSERT_EQ(s_ways->size(), 834u);
    auto db = Testing::OpenZrm1(s_file->bytes);
    std::map<uint64_t, MapObjectPointer> read;
    std::vector<TLayerRequest> requests(1);
    requests[0].layerName = String("*");
    db->LoadObjects(
        [&](MapObjectPointer object) {
            read[object->Identifier()] = std::move(object);
            return true;
        },
        requests, nullptr, nullptr);
    ASSERT_EQ(read.size(), s_ways->size());
    const Projection& projection = *db->GetProjection();
    for (size_t w = 0; w < s_ways->size(); ++w) {
        const TWay& way = (*s_ways)[w];
        const Testing::Zrm1RoadWay& road = way.road;
        SCOPED_TRACE(road.name + " (way " + std::to_string(w) + ")");
        const MapObject& object = *read.at(RecordOf(w));
        EXPECT_EQ(*object.LayerName(), String(Testing::KZrm1RoadLayers[s_map->layers[w]]));
        EXPECT_EQ(object.Label().ToUtf8(), road.name);
        EXPECT_EQ(object.StringAttributes().ToUtf8(), Testing::Zrm1RoadAttributes(road));
        EXPECT_EQ(object.GetFeatureInfo().Word(), Testing::Zrm1RoadFeatureInfo(road.tags));
        ASSERT_EQ(object.ContourCount(), 1u);
        const ContourView contour = object.Contour(0);
        ASSERT_EQ(contour.PointCount(), road.points.size());
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const Point point = contour.At(i);
            ASSERT_EQ(point.x, road.points[i].x);
            ASSERT_EQ(point.y, road.points[i].y);
            const Point2<double> degrees = projection.MapUnitsToDegrees({double(point.x), double(point.y)});
            EXPECT_NEAR(degrees.x, way.degrees[i].x, KDegreeTolerance);
            EXPECT_NEAR(degrees.y, way.degrees[i].y, KDegreeTolerance);
        }
        EXPECT_EQ(db->LoadObjectById(RecordOf(w))->Label().ToUtf8(), road.name);
    }
}

std::vector<uint64_t> FoundIdentifiers(CMapDataBase& db, const TFindRequest& request) {
    std::vector<uint64_t> found;
    db.Find(
        [&](MapObjectPointer object) {
            found.push_back(object->Identifier());
            return true;
        },
        request, std::nullopt);
    std::sort(found.begin(), found.end());
    return found;
}

// Folding as a reader who types without accents: the base letters of U+00C0-U+017F.
std::string WithoutAccents(const std::string& text) {
    String folded(text);
    for (size_t i = 0; i < folded.Length(); ++i)
        folded.WritableData()[i] = char16_t(CodePoint(folded[i]).FoldAccent());
    return folded.ToUtf8();
}

TEST_F(GoteborgMap, PrefixFindsThroughTheIndexFindWhatEveryDataBaseFinds) {
    auto db = Testing::OpenZrm1(s_file->bytes);
    ASSERT_TRUE(db->TextIndex());
    // A copy without text index finds by reading every object.
    const std::unique_ptr<CMapDataBase> reading = db->Clone(CloneMode::Share);
    const std::unique_ptr<CMapDataBase> ownIndex = db->Clone(CloneMode::RereadIndexes);
    std::set<std::string> names;
    for (const TWay& way : *s_ways)
        if (!way.road.name.empty())
            names.insert(way.road.name);
    ASSERT_GT(names.size(), 100u);
    size_t asked = 0, found = 0;
    const uint16_t caseFolded = StringMatchFlags::Prefix | StringMatchFlags::FoldCase;
    const uint16_t accentFolded = caseFolded | StringMatchFlags::FoldAccents;
    size_t n = 0;
    for (const std::string& name : names) {
        if (n++ % 3)
            continue;
        const String whole(name);
        const std::string start = String(Text(whole.Data(), std::min<size_t>(whole.Length(), 4))).ToUtf8();
        const struct {
            std::string text;
            uint16_t flags;
        } queries[] = {
            {start, caseFolded},
            {name, caseFolded},
            {WithoutAccents(start), accentFolded},
            {WithoutAccents(name), caseFolded},
        };
        for (const auto& q : queries) {
            SCOPED_TRACE(q.text + " with flags " + std::to_string(q.flags));
            TFindRequest request;
            request.text = String(q.text);
            request.flags = StringMatchFlags(q.flags);
            // The index holds the names alone: the find that reads every
            // object is asked about the labels alone too.
            request.attributes = {String()};
            const std::vector<uint64_t> expected = FoundIdentifiers(*reading, request);
            EXPECT_EQ(FoundIdentifiers(*db, request), expected);
            EXPECT_EQ(FoundIdentifiers(*ownIndex, request), expected);
            ++asked;
            found += !expected.empty();
        }
    }
    EXPECT_GT(found, asked / 2);

    // By design the index holds names only: a tag value is found by reading
    // every attribute of every object, never through the index.
    TFindRequest tag;
    tag.text = String("residential");
    tag.flags = StringMatchFlags(caseFolded);
    EXPECT_FALSE(FoundIdentifiers(*reading, tag).empty());
    EXPECT_TRUE(FoundIdentifiers(*db, tag).empty());
}

} // namespace
} // namespace ZandrivelCore
