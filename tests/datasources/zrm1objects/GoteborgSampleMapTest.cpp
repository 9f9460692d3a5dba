// The sample map the build makes of the Göteborg road network
// (data/goteborg/README.md), opened from its file as the program opens it: its
// name and credit, its layers and extent, what its roads carry for routing,
// its text index, and its points against those PROJ's cs2cs gave the fixture
// of the same ways. The counts were taken from the GeoJSON with Python's json
// module. The tool that makes it refuses every source but the committed one.
// Its router tables hold the graph of its roads.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "routers/astar/RoadGraph.h"
#include "support/FindTestSupport.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <zlib.h>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The map's ways came through the engine's PROJ, the fixture's through cs2cs
// printed to micrometres; both round to map units, so a half-unit case may
// land on either side.
constexpr int32_t KMapUnitTolerance = 1;

std::unique_ptr<CType1MapDataBase> OpenSampleMap() {
    return std::make_unique<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
}

class GoteborgSampleMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_db = OpenSampleMap().release();
        s_objects = new std::vector<MapObjectPointer>;
        std::vector<TLayerRequest> requests(1);
        requests[0].layerName = String("*");
        s_db->LoadObjects(
            [](MapObjectPointer object) {
                s_objects->push_back(std::move(object));
                return true;
            },
            requests, nullptr, nullptr);
    }
    static void TearDownTestSuite() {
        delete s_objects;
        delete s_db;
    }

    static CType1MapDataBase* s_db;
    static std::vector<MapObjectPointer>* s_objects;
};

CType1MapDataBase* GoteborgSampleMap::s_db = nullptr;
std::vector<MapObjectPointer>* GoteborgSampleMap::s_objects = nullptr;

TEST_F(GoteborgSampleMap, NamesItsDataAndCreditsOpenStreetMap) {
    EXPECT_EQ(s_db->DataSetName().ToUtf8(), "Göteborg");
    EXPECT_EQ(s_db->Copyright().ToUtf8(), "© OpenStreetMap contributors, ODbL");
    EXPECT_EQ(Testing::MetaDataOf(*s_db)->layerNames,
              (std::vector<std::string>{"road/major", "road/mid", "road/minor", "path"}));
    ASSERT_TRUE(s_db->TextIndex());
}

TEST_F(GoteborgSampleMap, HoldsEveryLineWayOnTheLayerOfItsClass) {
    std::map<std::string, size_t> counts;
    for (const auto& object : *s_objects) {
        EXPECT_EQ(object->ObjectType(), MapObjectType::Line);
        ++counts[object->LayerName()->ToUtf8()];
    }
    EXPECT_EQ(counts, (std::map<std::string, size_t>{
                          {"road/major", 852}, {"road/mid", 1454}, {"road/minor", 8015}, {"path", 9799}}));
}

TEST_F(GoteborgSampleMap, LiesInGoteborg) {
    // The line ways reach from 11.859572 to 12.0935316 E and from 57.6481787
    // to 57.7619744 N; the extent is widened to whole units of 2^-21 degree.
    const RectFP degrees = s_db->ExtentInDegrees();
    const double unit = 1.0 / 2097152;
    EXPECT_NEAR(degrees.minX, 11.859572 - unit / 2, unit / 2);
    EXPECT_NEAR(degrees.maxX, 12.0935316 + unit / 2, unit / 2);
    EXPECT_NEAR(degrees.minY, 57.6481787 - unit / 2, unit / 2);
    EXPECT_NEAR(degrees.maxY, 57.7619744 + unit / 2, unit / 2);
    // Brunnsparken, in the middle of the town, is inside the map-unit extent too.
    const Point2<double> centre = s_db->GetProjection()->DegreesToMapUnits({11.9690, 57.7072});
    const Rect extent = s_db->Extent();
    EXPECT_LT(extent.minX, centre.x);
    EXPECT_LT(centre.x, extent.maxX);
    EXPECT_LT(extent.minY, centre.y);
    EXPECT_LT(centre.y, extent.maxY);
}

// Ways picked by their name and one attribute, with what routing will read of them.
TEST_F(GoteborgSampleMap, RoadsCarryWhatRoutingReads) {
    struct TCase {
        const char* name;
        const char* label;
        const char* key;
        const char* value;
        uint16_t routeType;
        uint32_t set;
        uint32_t clear;
        // -1 where the ways picked differ in their speed limits.
        int64_t speed;
    };
    const TCase cases[] = {
        {"a roundabout without oneway is one-way, foot=no bars pedestrians", "Kortedalavägen", "junction", "roundabout",
         FeatureType::SecondaryRoad, FeatureInfo::KRoundabout | FeatureInfo::KOneWay | FeatureInfo::KNoPedestrians,
         FeatureInfo::KOneWayBackward | FeatureInfo::KNoMotorVehicles, -1},
        {"motor_vehicle=no bars motor vehicles alone", "Drakblommegatan", "motor_vehicle", "no",
         FeatureType::ResidentialRoad, FeatureInfo::KNoMotorVehicles,
         FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KOneWay, 0},
        {"access=private with foot and bicycle yes", "Hackspettsgatan", "access", "private",
         FeatureType::ResidentialRoad, FeatureInfo::KNoMotorVehicles,
         FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles, 0},
        {"the destination as _d, its list joined by commas", "Munkebäcksmotet", "_d", "Munkebäckstorget, Sävenäs",
         FeatureType::MotorwayLink, FeatureInfo::KOneWay, FeatureInfo::KRoundabout | FeatureInfo::KNoMotorVehicles, 0},
        {"oneway=yes and maxspeed=50", "Kungsportsavenyen", "maxspeed", "50", FeatureType::ResidentialRoad,
         FeatureInfo::KOneWay, FeatureInfo::KOneWayBackward | FeatureInfo::KNoMotorVehicles, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t matched = 0;
        for (const auto& object : *s_objects) {
            if (object->Label().ToUtf8() != c.label || object->StringAttribute(String(c.key)).ToUtf8() != c.value)
                continue;
            ++matched;
            const FeatureInfo info = object->GetFeatureInfo();
            EXPECT_TRUE(info.IsRoute());
            EXPECT_EQ(info.GetFeatureType(), c.routeType);
            EXPECT_EQ(info.Word() & c.set, c.set);
            EXPECT_EQ(info.Word() & c.clear, 0u);
            if (c.speed >= 0) {
                EXPECT_EQ(info.SpeedLimit(), uint32_t(c.speed));
            }
        }
        EXPECT_GT(matched, 0u);
    }
}

TEST_F(GoteborgSampleMap, CarriesReferences) {
    size_t withRef = 0, e6 = 0, e6e20 = 0, lists = 0;
    for (const auto& object : *s_objects) {
        const std::string ref = object->StringAttribute(String("ref")).ToUtf8();
        withRef += !ref.empty();
        e6 += ref == "E 6";
        e6e20 += ref == "E 6 / E 20";
        lists += ref.find(';') != std::string::npos;
    }
    // 1053 line ways have a ref, 57 of them "E 6"; 29 carry "E 6;E 20",
    // which the map shows as the label it becomes.
    EXPECT_EQ(withRef, 1053u);
    EXPECT_EQ(e6, 57u);
    EXPECT_EQ(e6e20, 29u);
    EXPECT_EQ(lists, 0u);
}

// Of the 257 ways tagged tunnel=yes, 154 say layer -1, 6 layer -2 (Götatunneln)
// and one layer 0; the 96 without a layer lie below the ground too.
TEST_F(GoteborgSampleMap, TunnelsLieAtTheirLayer) {
    std::map<int32_t, size_t> levels;
    for (const auto& object : *s_objects)
        if (object->GetFeatureInfo().GetRouteStatus() == RouteStatus::Tunnel)
            ++levels[object->GetFeatureInfo().Level()];
    EXPECT_EQ(levels, (std::map<int32_t, size_t>{{-2, 6}, {-1, 250}, {0, 1}}));
}

TEST_F(GoteborgSampleMap, FindsAStreetThroughItsTextIndex) {
    const uint16_t folded = StringMatchFlags::FoldCase;
    const uint16_t prefix = StringMatchFlags::Prefix | StringMatchFlags::FoldCase;
    const struct {
        const char* name;
        const char* text;
        uint16_t flags;
        // How many ways of each name are found.
        std::map<std::string, size_t> labels;
    } cases[] = {
        {"the whole name", "kungsportsavenyen", folded, {{"Kungsportsavenyen", 17}}},
        {"a prefix of its two spellings",
         "Kungsportsaveny",
         prefix,
         {{"Kungsportsavenyen", 17}, {"Kungsportsavenyn", 4}}},
        {"no such street", "kungsportsavenyx", prefix, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, size_t> labels;
        s_db->Find(
            [&](MapObjectPointer object) {
                ++labels[object->Label().ToUtf8()];
                return true;
            },
            FindRequestFor(c.text, c.flags), std::nullopt);
        EXPECT_EQ(labels, c.labels);
    }
}

// The graph of the sample map, read from its tables or built from its roads.
std::unique_ptr<AStar::CGraph> SampleMapGraph(AStar::StoredGraph stored) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(OpenSampleMap());
    auto graph = std::make_unique<AStar::CGraph>();
    AStar::BuildRoadGraph(*graph, mapData, stored, AStar::GraphUse::AStar, std::nullopt, nullptr);
    return graph;
}

TEST_F(GoteborgSampleMap, CarriesTheGraphOfItsRoadsInItsRouterTables) {
    EXPECT_TRUE(s_db->TableRange(Zrm1TableId::AStarRouter).Present());
    EXPECT_TRUE(s_db->TableRange(Zrm1TableId::RouterData).Present());
    const auto read = SampleMapGraph(AStar::StoredGraph::Use);
    // Only a graph built from roads has an area: this one came from the tables.
    EXPECT_EQ(read->Area, Rect());
    // 20,120 ways meet at many more junctions than the fixture's 834 have.
    EXPECT_GT(read->Nodes.size(), 10000u);
    EXPECT_GT(read->Arcs.size(), read->Nodes.size());
    for (const AStar::CArc& arc : read->Arcs) {
        ASSERT_TRUE(arc.Start >= read->Nodes.data() && arc.Start < read->Nodes.data() + read->Nodes.size());
        ASSERT_TRUE(arc.End >= read->Nodes.data() && arc.End < read->Nodes.data() + read->Nodes.size());
    }
    const auto built = SampleMapGraph(AStar::StoredGraph::Ignore);
    EXPECT_NE(built->Area, Rect());
    EXPECT_EQ(read->Nodes.size(), built->Nodes.size());
    EXPECT_EQ(read->Arcs.size(), built->Arcs.size());
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The fixture's ways are whole ways of the same source, with their points in
// map units from cs2cs: each is in the map with its name, layer and points.
TEST_F(GoteborgSampleMap, HoldsTheFixtureWaysWhereCs2csPutThem) {
    std::multimap<std::pair<int32_t, int32_t>, const MapObject*> byFirstPoint;
    for (const auto& object : *s_objects) {
        const Point first = object->Contour(0).At(0);
        byFirstPoint.insert({{first.x / 64, first.y / 64}, object.get()});
    }
    std::ifstream in(ZC_SOURCE_DIR "/tests/datasources/data/goteborg-ways.tsv");
    std::string line;
    size_t ways = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        SCOPED_TRACE(fields.at(1) + " (way " + std::to_string(ways) + ")");
        ++ways;
        std::vector<Point> points;
        for (const std::string& point : Split(fields.at(3), ',')) {
            std::istringstream values(point);
            double lon = 0, lat = 0;
            Point mapUnits;
            values >> lon >> lat >> mapUnits.x >> mapUnits.y;
            points.push_back(mapUnits);
        }
        auto near = [](const Point& a, const Point& b) {
            return std::abs(a.x - b.x) <= KMapUnitTolerance && std::abs(a.y - b.y) <= KMapUnitTolerance;
        };
        size_t found = 0;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                auto [begin, end] = byFirstPoint.equal_range({points[0].x / 64 + dx, points[0].y / 64 + dy});
                for (auto it = begin; it != end; ++it) {
                    const MapObject& object = *it->second;
                    const ContourView contour = object.Contour(0);
                    if (object.Label().ToUtf8() != fields.at(1) || object.LayerName()->ToUtf8() != fields.at(0) ||
                        contour.PointCount() != points.size())
                        continue;
                    bool same = true;
                    for (size_t i = 0; i < points.size() && same; ++i)
                        same = near(contour.At(i), points[i]);
                    found += same;
                }
            }
        }
        EXPECT_GE(found, 1u);
    }
    EXPECT_EQ(ways, 834u);
}

// The tool, run on sources that are not the committed one, fails and leaves no map.
class SampleMapSource : public ::testing::Test {
protected:
    static std::string Unpacked() {
        gzFile file = gzopen(ZC_SOURCE_DIR "/data/goteborg/large-network.json.gz", "rb");
        EXPECT_NE(file, nullptr);
        std::string text;
        char buffer[65536];
        int read = 0;
        while ((read = gzread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(read));
        gzclose(file);
        return text;
    }
    static void WriteGzip(const std::string& path, const std::string& text) {
        gzFile file = gzopen(path.c_str(), "wb9");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gzwrite(file, text.data(), unsigned(text.size())), int(text.size()));
        gzclose(file);
    }
    // The tool's exit status on the source file.
    static int Run(const std::string& source, const std::string& map) {
        const std::string command = std::string(ZC_SAMPLE_MAP_TOOL) + " " + source + " " + map + " 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SampleMapSource, AnythingButTheCommittedNetworkIsRefused) {
    const std::filesystem::path folder = std::filesystem::path(ZC_BINARY_DIR) / "sample-map-sources";
    std::filesystem::create_directories(folder);
    const std::string original = Unpacked();
    ASSERT_EQ(original.size(), 15944604u);
    std::string oneDigit = original;
    const size_t digit = oneDigit.find("57.7");
    ASSERT_NE(digit, std::string::npos);
    oneDigit[digit + 3] = oneDigit[digit + 3] == '7' ? '8' : '7';
    std::string packed;
    {
        std::ifstream in(ZC_SOURCE_DIR "/data/goteborg/large-network.json.gz", std::ios::binary);
        packed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const struct {
        const char* name;
        std::string bytes;
        bool pack;
    } cases[] = {
        {"one digit of a coordinate changed, the length kept", oneDigit, true},
        {"a line feed more", original + "\n", true},
        {"the last byte missing", original.substr(0, original.size() - 1), true},
        {"the packed file cut short", packed.substr(0, packed.size() / 2), false},
        {"bytes after the packed file", packed + "x", false},
        {"not packed", original, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = (folder / "source.gz").string();
        const std::string map = (folder / "map.zrm1").string();
        std::filesystem::remove(map);
        if (c.pack) {
            WriteGzip(source, c.bytes);
        } else {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        EXPECT_EQ(Run(source, map), 1);
        EXPECT_FALSE(std::filesystem::exists(map));
        EXPECT_FALSE(std::filesystem::exists(map + ".partial"));
    }
    // The committed file itself gives the map the build made, byte for byte.
    const std::string source = ZC_SOURCE_DIR "/data/goteborg/large-network.json.gz";
    const std::string map = (folder / "map.zrm1").string();
    ASSERT_EQ(Run(source, map), 0);
    std::ifstream made(map, std::ios::binary), built(ZC_SAMPLE_MAP, std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(made), std::istreambuf_iterator<char>(),
                           std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>()));
}

} // namespace
} // namespace ZandrivelCore
