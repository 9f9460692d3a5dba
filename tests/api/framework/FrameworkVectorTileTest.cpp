// A framework opened on a loopback vector-tile service that serves the
// committed Göteborg tiles (GDAL's ogr2ogr made them from the fixture's
// ways), an empty opening tile and a canned reverse geocoding reply.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "datasources/http/HttpTestSupport.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/CoordType.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "support/GoldenImage.h"
#include "support/HttpTestServer.h"
#include "support/VectorTileFixture.h"

#include <cmath>
#include <map>
#include <numbers>
#include <thread>

namespace ZandrivelCore {
namespace {

namespace TileHttp = ZandrivelCore::Test;

// The tile routes are set up with this key and Open passes it as the default map key, so the
// geocoding test can find it again at the end of a request line.
constexpr const char* KTileKey = "k3y";
// The fixture's box, 11.962-11.979 E, 57.700-57.709 N, in web-Mercator map units.
constexpr Rect KTileFixtureBox(42611320, 252945894, 42671878, 253005899);

// The engine layer the built-in rules give each highway class of the
// fixture, through the tile schema the fixture tool maps the ways to.
const std::map<std::string, std::string> KTileLayerOfHighway = {
    {"trunk", "road/major"},
    {"secondary", "road/mid"},
    {"tertiary", "road/mid"},
    {"residential", "road/minor"},
    {"unclassified", "road/minor"},
    {"living_street", "road/minor"},
    {"pedestrian", "road/minor"},
    {"service", "road/minor"},
    {"track", "road/minor"},
    {"footway", "path"},
    {"cycleway", "path"},
    {"path", "path"},
    {"steps", "path"},
    {"platform", "path"},
};

// Takes the first pixel as the background and counts the pixels that differ from it in one of the
// four channels. The loop starts at byte 4 because pixel 0 is the reference: a 400 by 300 image
// has 480000 bytes and gives 119999 comparisons. An image without pixels gives 0.
int64_t TilePixelsUnlikeTheFirst(const Bitmap& bitmap) {
    const Testing::TRgbaImage image = Testing::ToRgba(bitmap);
    int64_t unlike = 0;
    for (size_t i = 4; i + 4 <= image.rgba.size(); i += 4)
        unlike += !std::equal(image.rgba.begin() + std::ptrdiff_t(i), image.rgba.begin() + std::ptrdiff_t(i + 4),
                              image.rgba.begin());
    return unlike;
}

// The server is a member and the frameworks are locals of the tests, so the server outlives each
// framework that loads tiles from it.
class FrameworkVectorTiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Tiles beyond the fixture's are empty.
        m_server.Route("*", R"({"status": 200})");
        Testing::ServeGoteborgVectorTiles(m_server, KTileKey);
    }
    // Opens the service's URL as the map file, with the style sheet from the source tree. A
    // failure shows both as a null pointer and in code. The pixel thresholds of the tests are
    // derived from the 400 by 300 view set here.
    std::unique_ptr<Framework> Open(uint32_t& code, const std::string& key = KTileKey) {
        FrameworkParam param;
        param.mapFileName = String(m_server.Url("/tiles"));
        param.mapKey = key;
        param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
        param.viewWidth = 400;
        param.viewHeight = 300;
        return Framework::New(param, code);
    }
    // Returns void because the ASSERT macros need that. They leave only this function, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void ShowDistrict(Framework& framework, const Point2<double>& centre) {
        ASSERT_EQ(framework.SetDrawThreads(1), Result::Success);
        ASSERT_EQ(framework.SetViewCentre(centre, CoordType::Degrees), Result::Success);
        ASSERT_EQ(framework.SetScaleDenominator(25000), Result::Success);
    }

    TileHttp::THttpTestServer m_server;
};

// Checks the loaded objects against the fixture's ways first, by identifier, position and layer,
// and only then the drawn picture, so a loading error shows apart from a drawing error.
TEST_F(FrameworkVectorTiles, TheFixtureWaysComeOnTheirLayersAndDraw) {
    // Starts as an error, so a call that forgets to write the code cannot pass for a success.
    uint32_t code = Result::General;
    const std::unique_ptr<Framework> framework = Open(code);
    ASSERT_EQ(code, Result::Success);
    const std::shared_ptr<CMapDataBase> main = framework->MapDataSet()->MainMap();
    ASSERT_EQ(main->FormatKind(), MapFileType::VectorTiles);

    const std::vector<Testing::TVectorTileFixtureWay> ways = Testing::ReadVectorTileFixtureWays();
    ASSERT_EQ(ways.size(), 834u);
    TLayerRequest request;
    request.layerName = String("*");
    request.region = ClipRegion(KTileFixtureBox);
    request.scaleDenominator = 25000;
    // Keyed by identifier, which is the way's index in the fixture plus one. If an identifier
    // arrives more than once, the last layer seen stands.
    std::map<uint64_t, std::string> layerById;
    size_t checkedPoints = 0;
    // Zoom 13: half a tile unit's diagonal from quantising, on the ground, and a map unit.
    const double groundUnit = 40075016.68557844 / 8192 / 4096 * std::cos(57.7 * std::numbers::pi / 180);
    main->LoadObjects(
        [&](MapObjectPointer object) {
            // Outline objects have no way of the fixture behind them, so they must not reach the
            // identifier check.
            if (object->LayerName()->Equals(String("outline")))
                return true;
            const uint64_t id = object->Identifier();
            EXPECT_TRUE(id >= 1 && id <= ways.size()) << id;
            // EXPECT_TRUE does not leave the handler, so the range is tested again to keep ways[id
            // - 1] within the vector.
            if (id < 1 || id > ways.size())
                return true;
            layerById[id] = object->LayerName()->ToUtf8();
            for (size_t c = 0; c < object->ContourCount(); ++c) {
                const ContourView contour = object->Contour(c);
                for (size_t p = 0; p < contour.PointCount(); ++p) {
                    const Point2<double> degrees = main->MapUnitsToDegrees(Point2<double>(contour.Point(p)));
                    // One tile unit is 40075016.69 / 8192 / 4096 = 1.194 m at the equator and
                    // about 0.638 m at 57.7 N. Half its diagonal is 0.707 units, rounded up to
                    // 0.71, so the limit is about 0.453 + 0.031 = 0.484 m.
                    EXPECT_LE(Testing::GroundDistanceMetres(degrees, ways[id - 1].degrees),
                              0.71 * groundUnit + 1.0 / 32)
                        << id;
                    ++checkedPoints;
                }
            }
            return true;
        },
        {request}, nullptr, nullptr);
    // Without this a load that hands out no objects would pass the distance check, which runs only
    // for points that arrive.
    EXPECT_GT(checkedPoints, 4000u);
    size_t committed = 0;
    for (size_t i = 0; i < ways.size(); ++i) {
        // The layer table has no entry for this class, so the lookup below would throw.
        if (ways[i].highway == "construction")
            continue;
        ++committed;
        SCOPED_TRACE(std::to_string(i + 1) + " " + ways[i].highway);
        // Must come before the lookup with [], which would add an empty entry for a missing way
        // instead of reporting it.
        ASSERT_TRUE(layerById.contains(i + 1)) << "a way of the fixture is missing";
        EXPECT_EQ(layerById[i + 1], KTileLayerOfHighway.at(ways[i].highway));
    }
    EXPECT_GT(committed, 800u);

    ASSERT_NO_FATAL_FAILURE(ShowDistrict(*framework, {11.9705, 57.7045}));
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_TRUE(bitmap);
    // A twentieth of the view: more than 6000 of its 120000 pixels must differ from the corner.
    EXPECT_GT(TilePixelsUnlikeTheFirst(*bitmap), 400 * 300 / 20) << "the streets are drawn";

    // The settings, and with them the permanent flag of geocoding, reach the
    // main map and its clones only, not a map added later.
    ASSERT_EQ(framework->LoadMap(String(m_server.Url("/more")), KTileKey, InputStreamKind::BufferedSharedCache),
              Result::Success);
    const auto maps = framework->MapDataSet()->MapDataBaseArray();
    // Searched by the end of its name, so the test does not depend on where in the array a new map
    // is put.
    const auto added = std::find_if(maps->begin(), maps->end(), [](const std::shared_ptr<CMapDataBase>& map) {
        return map->Name().ends_with("/more");
    });
    ASSERT_NE(added, maps->end());
    EXPECT_TRUE((*added)->Settings().expired());
    // Compares pointers: the map must refer to the engine's own settings object, not to an equal
    // copy.
    EXPECT_EQ(main->Settings().lock(), framework->Engine()->Settings());
    EXPECT_EQ(main->Clone(CloneMode::Share)->Settings().lock(), framework->Engine()->Settings());
}

TEST_F(FrameworkVectorTiles, AClickNamesTheCannedAddressAndBadServicesKeepTheMapClosed) {
    uint32_t code = Result::General;
    const std::unique_ptr<Framework> framework = Open(code);
    ASSERT_EQ(code, Result::Success);
    // Changed only once the framework is open. From here on a request that falls to the wildcard
    // gets this address instead of SetUp's empty reply.
    m_server.Route(
        "*",
        R"({"status": 200, "body": "{\"type\": \"FeatureCollection\", \"features\": [{\"properties\": )"
        R"({\"context\": {\"street\": {\"name\": \"Kungsgatan\"}, \"place\": {\"name\": \"G\u00f6teborg\"}}}}]}"})");
    (*framework->Engine()->Settings())["mapbox/geocoding/address"] = m_server.Url("/");
    Address address;
    ASSERT_EQ(framework->GetAddressAtPoint(address, {11.9705, 57.7045}, CoordType::Degrees, true), Result::Success);
    EXPECT_EQ(address.street.ToUtf8(), "Kungsgatan");
    EXPECT_EQ(address.locality.ToUtf8(), "Göteborg");
    const std::string line = TileHttp::RequestLineOf(m_server.Requests().back());
    // Compares only the leading digits of 11.9705, which leaves the number of decimals sent open.
    EXPECT_TRUE(line.starts_with("GET /search/geocode/v6/reverse?longitude=11.970")) << line;
    EXPECT_TRUE(line.ends_with("&access_token=k3y HTTP/1.1")) << line;

    // An opening tile the service refuses, and a key the address may not carry.
    TileHttp::THttpTestServer refusing;
    FrameworkParam param;
    param.mapFileName = String(refusing.Url("/tiles"));
    param.mapKey = KTileKey;
    EXPECT_FALSE(Framework::New(param, code));
    EXPECT_EQ(code, Result::InternetIoError);
    // Another loopback address than the other servers use, with the same key still in param.
    TileHttp::THttpTestServer elsewhere(nullptr, "127.0.0.2");
    param.mapFileName = String(elsewhere.Url("/tiles"));
    EXPECT_FALSE(Framework::New(param, code));
    EXPECT_EQ(code, Result::InvalidArgument);
    // The open must fail before it connects, so the key never leaves for this address.
    EXPECT_EQ(elsewhere.Connections(), 0);
}

// Run under ThreadSanitizer too: the clones share the tile cache.
TEST_F(FrameworkVectorTiles, TwoClonesDrawDifferentViewsAtOnce) {
    uint32_t code = Result::General;
    const std::unique_ptr<Framework> framework = Open(code);
    ASSERT_EQ(code, Result::Success);
    std::unique_ptr<Framework> clones[2];
    for (auto& clone : clones) {
        clone = framework->Copy(code, CloneMode::Share, FontCopy::With);
        ASSERT_EQ(code, Result::Success);
    }
    // Both views are set before the threads start, so only the drawing runs at the same time.
    ASSERT_NO_FATAL_FAILURE(ShowDistrict(*clones[0], {11.966, 57.703}));
    ASSERT_NO_FATAL_FAILURE(ShowDistrict(*clones[1], {11.976, 57.707}));
    int64_t drawn[2] = {0, 0};
    uint32_t codes[2] = {Result::General, Result::General};
    std::thread threads[2];
    // Each thread gets its own copy of i, as the loop variable moves on, and writes only its own
    // elements of codes and drawn. That needs no lock.
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            const Bitmap* bitmap = clones[i]->GetMapBitmap(codes[i]);
            // A null bitmap counts as 0 pixels, so a failed draw is reported by the checks after
            // the join instead of crashing the thread.
            drawn[i] = bitmap ? TilePixelsUnlikeTheFirst(*bitmap) : 0;
        });
    // The results may be read only after both joins, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i], Result::Success) << i;
        EXPECT_GT(drawn[i], 400 * 300 / 20) << i;
    }
}

} // namespace
} // namespace ZandrivelCore
