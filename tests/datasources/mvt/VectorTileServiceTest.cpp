// The vector-tile data base against a loopback tile service: the Göteborg
// tiles of the fixtures under /tiles/{z}/{x}/{y}.mvt, an empty tile at the
// opening tile 9/259/169, and every request line recorded.

#include "datasources/http/HttpOptions.h"
#include "datasources/http/HttpTestSupport.h"
#include "datasources/mvt/Geocoding.h"
#include "datasources/mvt/ServiceAddress.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBody.h"
#include "datasources/mvt/TileCache.h"
#include "datasources/mvt/VectorTileClient.h"
#include "datasources/mvt/VectorTileDataBase.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "geometry/projection/Projection.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RouteProfile.h"
#include "support/HttpTestServer.h"
#include "support/VectorTileFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace ZandrivelCore {
namespace {

namespace fs = std::filesystem;
namespace ServiceHttp = ZandrivelCore::Test;
using Mvt::TileList;

// Letters and digits alone, so percent-encoding leaves the key unchanged and the routes can use it
// as it stands.
constexpr const char* KServiceKey = "k3y";
// 11.962-11.979 E, 57.700-57.709 N in web-Mercator map units: the fixture's box.
constexpr Rect KServiceFixtureBox(42611320, 252945894, 42671878, 253005899);
// Gives zoom 13, where the fixture's box lies in two tiles.
constexpr double KServiceDistrictScale = 25000;

// The test server takes its replies as JSON, and hexadecimal carries bytes that JSON text could
// not. The extra text is put right behind the body's value, so it has to begin with a comma.
std::string ServiceReply(const std::string& bytes, const std::string& extra = {}) {
    return R"({"status": 200, "body_hex": ")" + ServiceHttp::HexString(bytes) + "\"" + extra + "}";
}

// Short limits, so that the stalling service costs a second, not ten.
Pirun::RequestOptions ServiceQuickOptions() {
    // Starting from the options for real tiles keeps their body limit and redirect rule in force;
    // the three time limits alone are changed.
    Pirun::RequestOptions options = Mvt::TileRequestOptions();
    options.connectLimit = std::chrono::milliseconds(2000);
    options.stallLimit = std::chrono::seconds(1);
    options.totalLimit = std::chrono::milliseconds(3000);
    return options;
}

// Gives each test a server of its own with no routes. The data base fetches tile 9/259/169 while
// it is constructed, so a test must route that tile before it calls Open. Data bases and clients
// are locals of the tests or members of a derived fixture, so they are gone before the server is.
class VectorTileService : public ::testing::Test {
protected:
    // The tile path with the key as the client sends it.
    static std::string TilePath(int32_t zoom, int32_t x, int32_t y, const std::string& encodedKey = KServiceKey) {
        // The key goes into the path as given; a caller with special characters passes the encoded
        // form, because that is what the server compares.
        return "/tiles/" + std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) +
               ".mvt?access_token=" + encodedKey;
    }
    void ServeOpeningTile(const std::string& encodedKey = KServiceKey) {
        m_server.Route(TilePath(9, 259, 169, encodedKey), R"({"status": 200})");
    }
    void ServeGoteborgTiles() { Testing::ServeGoteborgVectorTiles(m_server, KServiceKey); }
    std::unique_ptr<Mvt::DataBase> Open(const std::string& name = "/tiles", const std::string& key = KServiceKey) {
        // The constructor throws a Result when the opening tile cannot be fetched, and then no
        // data base exists.
        return std::make_unique<Mvt::DataBase>(m_server.Url(name), key, ServiceQuickOptions());
    }
    // In the order of arrival, so back() is the latest request.
    std::vector<std::string> RequestLines() {
        std::vector<std::string> lines;
        for (const std::string& request : m_server.Requests())
            lines.push_back(ServiceHttp::RequestLineOf(request));
        return lines;
    }
    static TLayerRequest LayerRequest(const char* layer, const Rect& rect, double scale) {
        TLayerRequest request;
        request.layerName = String(layer);
        request.region = ClipRegion(rect);
        // The scale is cut to a whole number.
        request.scaleDenominator = int32_t(scale);
        return request;
    }
    // Reads the context to its end; a null pointer marks it, so the context has nothing more to
    // give afterwards.
    static std::vector<MapObjectPointer> All(CMapDataContext& context) {
        std::vector<MapObjectPointer> objects;
        while (MapObjectPointer object = context.Next())
            objects.push_back(std::move(object));
        return objects;
    }

    ServiceHttp::THttpTestServer m_server;
};

TEST_F(VectorTileService, OpeningSetsTheMembersAndFetchesTheOpeningTile) {
    ServeOpeningTile();
    // The expected name is the last part of the path, without what stands before its dot. A path
    // ending in a slash has an empty last part and so an empty name.
    const struct {
        const char* path;
        const char* dataSetName;
    } cases[] = {
        {"/tiles/", ""},
        {"/v4/mapbox.mapbox-streets-v8", "mapbox-streets-v8"},
        {"/tiles", "tiles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The slash is added just where the path lacks one: "/tiles/" and "/tiles" both lead to
        // /tiles/9/259/169.mvt, with no doubled slash.
        m_server.Route(std::string(c.path) + (std::string(c.path).ends_with('/') ? "" : "/") +
                           "9/259/169.mvt?access_token=" + KServiceKey,
                       R"({"status": 200})");
        const auto dataBase = Open(c.path);
        EXPECT_EQ(dataBase->Name(), m_server.Url(c.path)) << "the name keeps its trailing /";
        EXPECT_EQ(dataBase->DataSetName().ToUtf8(), c.dataSetName);
        EXPECT_EQ(RequestLines().back(), "GET " + std::string(c.path) +
                                             (std::string(c.path).ends_with('/') ? "" : "/") +
                                             "9/259/169.mvt?access_token=k3y HTTP/1.1");
    }
    const auto dataBase = Open();
    EXPECT_EQ(dataBase->FormatKind(), MapFileType::VectorTiles);
    // The number is checked next to the name, so that renumbering the enumeration fails here.
    EXPECT_EQ(int32_t(dataBase->FormatKind()), 11);
    // The opening tile is empty, yet the layers are there: the list does not depend on what the
    // tiles hold.
    EXPECT_EQ(dataBase->LayerCount(), 20u);
    EXPECT_EQ(dataBase->Layers().back()->ToUtf8(), "waterway/minor");
    EXPECT_EQ(dataBase->OnlineRouterType(), OnlineRouterKind::DirectionsService);
    EXPECT_EQ(dataBase->ServiceAccessKey(), KServiceKey);
    EXPECT_TRUE(dataBase->CanReverseGeocode());
    // Half the web-Mercator world, 20037508.34 m, times 32 map units a metre is 641200267.
    EXPECT_EQ(dataBase->Extent(), Rect(-641200267, -641200267, 641200267, 641200267));
    // Stops the test before the profiles are indexed.
    ASSERT_EQ(dataBase->RouteProfiles().size(), 4u);
    EXPECT_EQ(dataBase->RouteProfiles()[0]->Name, "mapbox/driving-traffic");
    EXPECT_EQ(dataBase->RouteProfiles()[3]->Name, "mapbox/cycling");
    // T1 holds tiles used once. Opening uses the tile a single time, so T2 would mean a second
    // look-up.
    EXPECT_EQ(dataBase->Cache()->Inspect([](const Mvt::TileCache::TIndex& index) {
        return index.Where({9, 259, 169});
    }),
              ArcList::T1)
        << "the opening tile stays cached";
    // The header the service is asked for.
    const std::vector<std::string> headers = ServiceHttp::HeaderLinesOf(m_server.Requests().back());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "accept:application/vnd.mapbox-vector-tile"), headers.end());
}

TEST_F(VectorTileService, AnOpeningTileThatFailsKeepsTheMapClosed) {
    // No route: the service answers 404.
    try {
        Open();
        ADD_FAILURE() << "opened";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InternetIoError);
    }
    // An empty address is refused as well, before there is any service to ask.
    EXPECT_THROW(Mvt::DataBase("", KServiceKey), Result);
}

TEST(VectorTileZoom, ScalesGiveZooms) {
    // The zoom follows 28 - log2(scale), held to 0 to 21. For 25000 that is 28 - 14.6 = 13.4,
    // taken as 13; for 50 it is 22.4, held at 21. Zero and negative scales, for which the
    // logarithm has no usable value, give the closest zoom, and an infinite scale gives 0.
    const struct {
        double scale;
        int32_t zoom;
    } cases[] = {{50, 21}, {100, 21}, {25000, 13}, {1e12, 0}, {0, 21}, {-5, 21}, {1.0 / 0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Mvt::DataBase::ZoomForScale(c.scale), c.zoom) << c.scale;
}

TEST_F(VectorTileService, TileSetsStayInsideTheWorldAndAreReused) {
    // Each tile is answered with an empty body, so the ranges can be checked without data for
    // them.
    m_server.Route("*", R"({"status": 200})");
    const auto dataBase = Open();
    // Half the world's width in map units. Twice this value still fits in 32 bits, which the
    // rectangles beyond the edge need.
    constexpr int32_t KEdge = 641200267;
    // Zoom 2 (4 x 4 tiles): 28 - log2(2^26).
    const double zoom2Scale = 67108864;
    // A tile of zoom 2 is half of KEdge wide, and rows count from the north. So x just above KEdge
    // / 2 is column 3, y between 0 and KEdge / 2 is row 1, and the south-west corner is column 0,
    // row 3. Parts outside the world are dropped and ask for no tiles.
    const struct {
        const char* name;
        Rect rect;
        Mvt::TileRange range;
    } cases[] = {
        {"beyond every edge", Rect(-2 * KEdge, -2 * KEdge, 2 * KEdge, 2 * KEdge), {0, 0, 3, 3}},
        {"past the east edge", Rect(KEdge / 2 + 1000, KEdge / 4, 2 * KEdge, KEdge / 20 * 9), {3, 1, 3, 1}},
        {"past the south-west corner",
         Rect(-2 * KEdge, -2 * KEdge, -KEdge / 2 - 1000, -KEdge / 2 - 1000),
         {0, 3, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataBase->SetTilesForRect(c.rect, zoom2Scale);
        EXPECT_EQ(dataBase->CurrentZoom(), 2);
        EXPECT_EQ(dataBase->CurrentRange(), c.range);
        // The list is null until tiles have been set, so it is checked before its size is read.
        ASSERT_TRUE(dataBase->CurrentTiles());
        EXPECT_EQ(dataBase->CurrentTiles()->size(), c.range.Count());
    }
}

TEST_F(VectorTileService, QueriesReadTheRequestedLayerOfTheCurrentTiles) {
    ServeOpeningTile();
    ServeGoteborgTiles();
    const auto dataBase = Open();
    const std::unique_ptr<CMapDataContext> context = dataBase->CreateContext();
    // Starting the request is what chooses and fetches the tiles; Next then reads from them.
    ASSERT_TRUE(context->Start(LayerRequest("road/minor", KServiceFixtureBox, KServiceDistrictScale)));
    EXPECT_EQ(dataBase->CurrentZoom(), 13);
    // One column and two rows: the box crosses the border between tiles 2479 and 2480.
    EXPECT_EQ(dataBase->CurrentRange(), (Mvt::TileRange{4368, 2479, 4368, 2480}));
    const std::vector<MapObjectPointer> minor = All(*context);
    ASSERT_GT(minor.size(), 100u);
    for (const MapObjectPointer& object : minor) {
        EXPECT_EQ(object->LayerName()->ToUtf8(), "road/minor");
        // Objects of a layer query carry condition index 0, while those made from a geocoding
        // reply carry -1.
        EXPECT_EQ(object->ConditionIndex(), 0);
    }
    // Taken after the first query has fetched its tiles. The count must not move until the end of
    // the test, whatever else is asked.
    const size_t requests = m_server.Requests().size();
    // Holding the list keeps it alive, so the comparison below tells whether the very same list is
    // still current and not merely an equal one.
    const auto tiles = dataBase->CurrentTiles();
    // A tile in T1 has been used once. Looking it up again would move it to T2, so this shows
    // whether the cache was asked at all.
    const auto inT1 = [&] {
        return dataBase->Cache()->Inspect([](const Mvt::TileCache::TIndex& index) {
            return index.Where({13, 4368, 2479}) == ArcList::T1 && index.Where({13, 4368, 2480}) == ArcList::T1;
        });
    };
    EXPECT_TRUE(inT1());

    // The same rectangle and scale: the current tiles, without a look-up
    // (which would have moved them to T2) or a request.
    const std::unique_ptr<CMapDataContext> again = dataBase->CreateContext();
    ASSERT_TRUE(again->Start(LayerRequest("road/minor", KServiceFixtureBox, KServiceDistrictScale)));
    EXPECT_EQ(dataBase->CurrentTiles(), tiles);
    EXPECT_TRUE(inT1());
    // A second context starts from the first object again; contexts do not share a position.
    EXPECT_EQ(All(*again).size(), minor.size());

    // A layer no tile holds: nothing, after scanning the tiles.
    ASSERT_TRUE(again->Start(LayerRequest("aerialway", KServiceFixtureBox, KServiceDistrictScale)));
    EXPECT_EQ(again->Next(), nullptr);

    // A find by layer fetches nothing and yields nothing.
    TLayerRequest find = LayerRequest("road/minor", Rect(0, 0, 1000, 1000), 100);
    // At scale 100 an ordinary request would go to zoom 21 and need tiles that are not loaded, so
    // the unchanged request count at the end shows that this selector stops before any fetch.
    find.selector = RequestSelector::FindByLayer;
    EXPECT_FALSE(again->Start(find));
    EXPECT_EQ(again->Next(), nullptr);
    EXPECT_EQ(m_server.Requests().size(), requests);
}

// The context used to point at the data base's current list, which the next
// query replaces: a context started first then read the other query's tiles
// (or freed memory).
TEST_F(VectorTileService, AContextKeepsReadingTheTilesItStartedWith) {
    ServeOpeningTile();
    ServeGoteborgTiles();
    const auto dataBase = Open();
    const std::unique_ptr<CMapDataContext> district = dataBase->CreateContext();
    ASSERT_TRUE(district->Start(LayerRequest("road/minor", KServiceFixtureBox, KServiceDistrictScale)));
    // Takes one object before the other query runs, so the context is in the middle of its walk
    // when the current list changes.
    MapObjectPointer first = district->Next();
    ASSERT_TRUE(first);

    // The opening tile alone, at zoom 9: the current list is replaced.
    const Rect openingTile(7600000, 215500000, 9900000, 217800000);
    const std::unique_ptr<CMapDataContext> other = dataBase->CreateContext();
    // The rectangle lies inside tile 9/259/169, and 524288 is 2^19, so the zoom is 28 - 19 = 9.
    ASSERT_TRUE(other->Start(LayerRequest("outline", openingTile, 524288)));
    ASSERT_EQ(dataBase->CurrentZoom(), 9);

    // Starts at one for the object already taken.
    size_t count = 1;
    // The outer bounds of tiles 2479 and 2480 in column 4368 at zoom 13, rounded outwards. The
    // tile of the other query covers columns 4144 to 4159 of that zoom, so anything read from it
    // would start outside.
    const Rect districtTiles(42579705, 252816999, 42736249, 253130086);
    while (MapObjectPointer object = district->Next()) {
        ++count;
        // A line the tile cut away entirely keeps no contour.
        if (object->ContourCount() == 0)
            continue;
        const Point start(object->Contour(0).Point(0));
        EXPECT_TRUE(start.x >= districtTiles.minX && start.x <= districtTiles.maxX && start.y >= districtTiles.minY &&
                    start.y <= districtTiles.maxY)
            << object->DescriptionText();
    }
    // The opening tile is empty, so a context that had moved to the new list would end long before
    // a hundred roads.
    EXPECT_GT(count, 100u);
}

// Above 256 tiles the zoom goes down: a rectangle of 21 x 21 tiles of zoom
// 13 is taken at zoom 12 as 11 x 11, which the shared cache already holds;
// before, it meant 441 fetches one after another.
TEST_F(VectorTileService, AWideRectangleFetchesAtMost256Tiles) {
    // Stray requests get an answer instead of an error; the request count below is what reveals
    // them.
    m_server.Route("*", R"({"status": 200})");
    const auto dataBase = Open();
    // Fills the cache with the 121 tiles that zoom 12 needs, so the query can be served without
    // the network.
    for (int32_t x = 2182; x <= 2192; ++x)
        for (int32_t y = 1233; y <= 1243; ++y)
            dataBase->Cache()->Put({12, x, y}, std::make_shared<const Mvt::Tile>());
    const size_t before = m_server.Requests().size();
    // 156543 map units are one tile of zoom 13. The rectangle reaches from column 4364.3 to
    // 4384.3, which touches 21 columns, and just as many rows: 441 tiles. Halved, columns 4364 to
    // 4384 become 2182 to 2192, 11 of them.
    const Rect wide(42000000, 252000000, 42000000 + 20 * 156543, 252000000 + 20 * 156543);
    dataBase->SetTilesForRect(wide, KServiceDistrictScale);
    // The scale alone would give zoom 13; one step down is enough to get below the limit, so the
    // zoom goes no further.
    EXPECT_EQ(dataBase->CurrentZoom(), 12);
    EXPECT_EQ(dataBase->CurrentRange(), (Mvt::TileRange{2182, 1233, 2192, 1243}));
    EXPECT_EQ(m_server.Requests().size(), before);
}

TEST_F(VectorTileService, BodiesOfEveryEncodingGiveThePlainTilesLayers) {
    const std::string plain =
        Testing::VectorTileFileBytes(fs::path(ZC_SOURCE_DIR) / "tests/datasources/data/mvt/ogr/13/4368/2479.mvt");
    // The undisturbed file decoded directly is the reference for all the encodings.
    const std::vector<Mvt::DecodedLayer> expected = DecodeVectorTile(plain);
    ASSERT_FALSE(expected.empty());
    // The window bits follow zlib's convention: 15 writes a zlib wrapper, 31 (15 + 16) a gzip one.
    // The undeclared bodies have no Content-Encoding header, so the client has to tell them by
    // their own bytes. The upper-case "GZIP" shows that the case of the declared name does not
    // matter.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {"plain", ServiceReply(plain)},
        {"declared gzip",
         R"({"status": 200, "encoding": "gzip", "body_hex": ")" + ServiceHttp::HexString(plain) + "\"}"},
        {"declared GZIP",
         ServiceReply(ServiceHttp::Compressed(plain, 31), R"(, "headers": [["Content-Encoding", "GZIP"]])")},
        {"undeclared gzip", ServiceReply(ServiceHttp::Compressed(plain, 31))},
        {"undeclared zlib", ServiceReply(ServiceHttp::Compressed(plain, 15))},
        {"204 without a body", R"({"status": 204, "reason": "No Content"})"},
    };
    // The client is used without a data base, so no cache stands between a case and its reply and
    // no opening tile is needed yet.
    const Mvt::Client client(m_server.Url("/tiles"), KServiceKey, ServiceQuickOptions());
    // Each case has a row of its own, so that no request can meet the reply of another case.
    int32_t y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.Route(TilePath(13, 1, y), c.reply);
        // The route above needs the same row, so y may move on only here, after both have used it.
        const std::vector<Mvt::DecodedLayer> layers = client.RequestVectorTile(13, 1, y++);
        if (std::string_view(c.name).starts_with("204")) {
            // No content is a valid answer meaning no layers, not a failure, and there is nothing
            // to compare with the reference.
            EXPECT_TRUE(layers.empty());
            continue;
        }
        ASSERT_EQ(layers.size(), expected.size());
        EXPECT_EQ(layers[0].name.ToUtf8(), expected[0].name.ToUtf8());
        EXPECT_EQ(layers[0].features.size(), expected[0].features.size());
    }
    // A 204 builds a tile of the outline alone.
    m_server.Route(TilePath(13, 2, 0), R"({"status": 204, "reason": "No Content"})");
    ServeOpeningTile();
    const auto dataBase = Open();
    // The data base turns the empty answer into a tile, so callers get a tile object here too and
    // not a null pointer.
    const auto tile = dataBase->GetTile(13, 2, 0);
    ASSERT_EQ(tile->Layers().size(), 1u);
    EXPECT_EQ(tile->Layers()[0].name.ToUtf8(), "outline");
}

// The cap on inflating: a few kilobytes used to grow the buffer, doubling,
// towards 4 GiB.
TEST_F(VectorTileService, BadBodiesAndStatusesFail) {
    // Inflates to a single byte more than the limit, so it tests the limit itself and not merely a
    // very large body.
    const std::string bomb = ServiceHttp::Compressed(std::string(Mvt::KMaxTileBytes + 1, '\0'), 31);
    const std::string tile =
        Testing::VectorTileFileBytes(fs::path(ZC_SOURCE_DIR) / "tests/datasources/data/mvt/ogr/13/4368/2480.mvt");
    const std::string gzip = ServiceHttp::Compressed(tile, 31);
    // The code tells which stage failed: General for a body that cannot be inflated,
    // InternetIoError for transport and status, Corrupt for bytes that arrive whole but do not
    // decode. The stall is silent for 20 seconds against a stall limit of one.
    const struct {
        const char* name;
        std::string reply;
        uint32_t code;
    } cases[] = {
        {"a bomb", ServiceReply(bomb), Result::General},
        {"a cut gzip", ServiceReply(gzip.substr(0, gzip.size() / 2)), Result::General},
        {"an empty declared gzip", R"({"status": 200, "headers": [["Content-Encoding", "gzip"]]})", Result::General},
        {"a stall", R"({"silent": 20})", Result::InternetIoError},
        {"404", R"({"status": 404, "reason": "Not Found"})", Result::InternetIoError},
        {"bytes that are no tile", ServiceReply(std::string("\x1a\x05\x0a\x03", 4)), Result::Corrupt},
    };
    const Mvt::Client client(m_server.Url("/tiles"), KServiceKey, ServiceQuickOptions());
    int32_t y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.Route(TilePath(13, 3, y), c.reply);
        try {
            // The failure has to come from this call; reaching the next line means that a bad
            // reply was accepted.
            client.RequestVectorTile(13, 3, y++);
            ADD_FAILURE() << "no failure";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.code);
        }
    }
    // Shows that a limit on the received bytes alone would not have stopped this body.
    EXPECT_LT(bomb.size(), 64000u) << "a few kilobytes on the wire";
}

// Tiles are fetched on the drawing thread: their limits must be short. They
// were the client's defaults, a minute to connect and no end to a trickle.
TEST(VectorTileRequests, TileRequestsHaveShortLimitsAndFollowNoRedirect) {
    const Pirun::RequestOptions options = Mvt::TileRequestOptions();
    // Default options serve as the yardstick, so the test still holds when those defaults change,
    // as long as tiles stay stricter.
    const Pirun::RequestOptions defaults;
    EXPECT_LT(options.connectLimit, defaults.connectLimit);
    EXPECT_LT(options.stallLimit, defaults.stallLimit);
    EXPECT_LT(options.totalLimit, defaults.totalLimit);
    EXPECT_LE(options.totalLimit, std::chrono::milliseconds(30'000));
    // The same constant caps the body on the wire and the inflated tile.
    EXPECT_EQ(options.maxBodyBytes, Mvt::KMaxTileBytes);
    // A redirect is handed back as a reply instead of being followed, so the request with the key
    // in it does not go on to another address.
    EXPECT_EQ(options.redirects, Pirun::RedirectPolicy::Report);
    // A data base opened without options of its own must get the tile limits and not the client's
    // defaults.
    EXPECT_EQ(Mvt::DataBase::DefaultOptions().stallLimit, options.stallLimit);
}

TEST(VectorTileRequests, AKeyTravelsOnlyOverHttpsOrToLoopback) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://tiles.example.com/v4", true},
        {"http://127.0.0.1/tiles", true},
        {"http://127.0.0.1:8080/tiles", true},
        {"http://[::1]:8080", true},
        {"http://[::1]", true},
        {"http://127.0.0.2:8080/tiles", false},
        {"http://localhost/tiles", false},
        {"http://127.0.0.1.example.com/tiles", false},
        {"http://127.0.0.1@example.com/tiles", false},
        {"http://127.0.0.1:80@example.com/", false},
        {"http://127.0.0.1:/", false},
        {"http://example.com/tiles", false},
        {"HTTPS://example.com", false},
        {"ftp://127.0.0.1/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mvt::KeyMayTravelTo(c.address), c.allowed) << c.address;
}

TEST_F(VectorTileService, KeysAreEncodedAndKeptOffPlainAndRedirectedRequests) {
    // A loopback address the rule does not allow: nothing is sent to it.
    ServiceHttp::THttpTestServer other(nullptr, "127.0.0.2");
    // The server would answer anything, so a request sent by mistake would succeed and be noticed.
    other.Route("*", R"({"status": 200})");
    try {
        Mvt::DataBase(other.Url("/tiles"), KServiceKey);
        ADD_FAILURE() << "opened";
    } catch (const Result& result) {
        // A refused address is an argument error, distinct from the InternetIoError of a service
        // that fails.
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    // Counts connections and not requests: the check has to come before a connection is opened.
    EXPECT_EQ(other.Connections(), 0);
    // Without a key the address is fine.
    EXPECT_NO_THROW(Mvt::DataBase(other.Url("/tiles"), ""));

    // The key "a&b c" arrives percent-encoded.
    ServeOpeningTile("a%26b%20c");
    // The server knows just the route with the encoded key, so a key sent raw or encoded twice
    // would get a 404 and opening would throw.
    EXPECT_NO_THROW(Open("/tiles", "a&b c"));
    EXPECT_EQ(RequestLines().back(), "GET /tiles/9/259/169.mvt?access_token=a%26b%20c HTTP/1.1");

    // A redirect to another loopback port is not followed.
    ServiceHttp::THttpTestServer target;
    // The target answers with success; following the redirect would therefore give a tile instead
    // of the expected error.
    target.Route("*", R"({"status": 200})");
    m_server.Route(TilePath(13, 5, 5),
                   R"({"status": 302, "reason": "Found", "headers": [["Location", ")" + target.Url("/x") + "\"]]}");
    const Mvt::Client client(m_server.Url("/tiles"), KServiceKey, ServiceQuickOptions());
    try {
        client.RequestVectorTile(13, 5, 5);
        ADD_FAILURE() << "no failure";
    } catch (const Result& result) {
        // With redirects merely reported, the 302 is treated like other unsuccessful statuses.
        EXPECT_EQ(result.Code(), Result::InternetIoError);
    }
    EXPECT_EQ(target.Connections(), 0);
}

TEST_F(VectorTileService, ClonesShareTheCacheButNotTheCurrentTiles) {
    ServeOpeningTile();
    ServeGoteborgTiles();
    const auto dataBase = Open();
    // Gives the original current tiles before it is cloned, so the test can tell whether the clone
    // takes them over.
    dataBase->SetTilesForRect(KServiceFixtureBox, KServiceDistrictScale);
    const std::unique_ptr<CMapDataBase> clone = dataBase->Clone(CloneMode::Share);
    // Casting to a reference throws if the clone is of another type, which ends the test at once.
    auto& tiles = dynamic_cast<Mvt::DataBase&>(*clone);
    EXPECT_EQ(tiles.Cache(), dataBase->Cache());
    // -1 is the zoom of a data base for which no tiles have been set yet.
    EXPECT_EQ(tiles.CurrentZoom(), -1);
    EXPECT_FALSE(tiles.CurrentTiles());
    EXPECT_EQ(tiles.Name(), dataBase->Name());
    const size_t requests = m_server.Requests().size();
    tiles.SetTilesForRect(KServiceFixtureBox, KServiceDistrictScale);
    EXPECT_EQ(m_server.Requests().size(), requests) << "the clone found the tiles in the shared cache";
    // Compares pointers: both data bases hold the same built tile, not two equal ones.
    EXPECT_EQ((*tiles.CurrentTiles())[0], (*dataBase->CurrentTiles())[0]);
}

// The cache of built tiles, keyed by tile.
TEST(VectorTileCache, KeepsTilesUsedAgainAndForgetsOnlyKeys) {
    Mvt::TileCache cache;
    // Looks into the index without touching it. Get would count as a use and move the key being
    // checked.
    const auto where = [&](const TileKey& key) {
        return cache.Inspect([&](const Mvt::TileCache::TIndex& index) { return index.Where(key); });
    };
    // In the order T1, T2, B1, B2, target. T1 and T2 hold tiles used once and used again; B1 and
    // B2 hold the keys alone of tiles evicted from them.
    const auto sizes = [&] {
        return cache.Inspect([](const Mvt::TileCache::TIndex& index) {
            return std::vector<uint64_t>{index.Size(ArcList::T1), index.Size(ArcList::T2), index.Size(ArcList::B1),
                                         index.Size(ArcList::B2), index.Target()};
        });
    };
    // The pattern of a tile look-up: try the cache and insert on a miss. For a tile already in the
    // cache it is therefore a second use.
    const auto use = [&](const TileKey& key) {
        if (!cache.Get(key))
            cache.InsertOrGet(key, std::make_shared<const Mvt::Tile>());
    };
    for (int32_t x = 0; x < 1024; ++x)
        use({13, x, 0});
    // All 1024 places are taken by tiles used once, and nothing has been evicted.
    EXPECT_EQ(sizes(), (std::vector<uint64_t>{1024, 0, 0, 0, 0}));
    use({13, 1024, 0});
    EXPECT_EQ(where({13, 0, 0}), ArcList::B1) << "the 1025th evicts the least recent";

    // Used again: into T2, where a stream of new tiles through T1 leaves it.
    use({13, 500, 0});
    // Its second use, since the loop above put it in T1.
    EXPECT_EQ(where({13, 500, 0}), ArcList::T2);
    // One place is held by the tile in T2, which leaves 1023 for these 1024 keys. The first of
    // them, {14, 0, 0}, is thus pushed out by the last and is found in B1 below.
    for (int32_t x = 0; x < 1024; ++x)
        use({14, x, 0});
    EXPECT_EQ(where({13, 500, 0}), ArcList::T2);
    // The target moves when an evicted key is asked for again, and none has been so far.
    EXPECT_EQ(sizes()[4], 0u);
    EXPECT_LE(sizes()[2], 1024u);

    // A key in B1 raises the target and goes straight to T2.
    ASSERT_EQ(where({14, 0, 0}), ArcList::B1);
    // The cache kept the key but no tile, so the look-up misses and the tile has to be inserted
    // anew.
    use({14, 0, 0});
    EXPECT_EQ(where({14, 0, 0}), ArcList::T2);
    EXPECT_GE(sizes()[4], 1u);

    // A resident key: the resident tile comes back, promoted to T2.
    const auto resident = cache.Get({14, 1023, 0});
    ASSERT_TRUE(resident);
    use({15, 0, 0});
    const auto offered = std::make_shared<const Mvt::Tile>();
    EXPECT_EQ(where({15, 0, 0}), ArcList::T1);
    // Two callers may build the same tile. The one already cached wins, so both go on with one
    // object and the offered tile is dropped.
    const auto kept = cache.InsertOrGet({15, 0, 0}, offered);
    EXPECT_NE(kept, offered);
    EXPECT_EQ(where({15, 0, 0}), ArcList::T2);
}

TEST(VectorTileCache, AKeyInB2AtTargetZeroLeavesTheTargetAtZero) {
    Mvt::TileCache cache;
    // Two keys used twice fill T2; a stream of new keys then evicts from T2
    // into B2 once T1 is empty and the cache is full.
    cache.InsertOrGet({1, 0, 0}, std::make_shared<const Mvt::Tile>());
    // The second use moves the tile to T2 at once, so the next insertion finds T1 empty again.
    cache.Get({1, 0, 0});
    // 1023 keys and the one above fill all 1024 places of T2.
    for (int32_t x = 0; x < 1023; ++x) {
        cache.InsertOrGet({2, x, 0}, std::make_shared<const Mvt::Tile>());
        cache.Get({2, x, 0});
    }
    // With T1 empty the victim has to come from T2, and {1, 0, 0} has gone unused the longest.
    cache.InsertOrGet({3, 0, 0}, std::make_shared<const Mvt::Tile>());
    const auto where = [&](const TileKey& key) {
        return cache.Inspect([&](const Mvt::TileCache::TIndex& index) { return index.Where(key); });
    };
    ASSERT_EQ(where({1, 0, 0}), ArcList::B2);
    // A key found in B2 asks for more room for T2 and so for a lower target. At zero there is
    // nothing left to take away, and the value must stay there.
    cache.Put({1, 0, 0}, std::make_shared<const Mvt::Tile>());
    EXPECT_EQ(where({1, 0, 0}), ArcList::T2);
    EXPECT_EQ(cache.Inspect([](const Mvt::TileCache::TIndex& index) { return index.Target(); }), 0u);
}

TEST(VectorTileCache, KeysHashByTheirThreeNumbers) {
    const TileKeyHash hash;
    // The 64-bit FNV-1a offset basis and prime over the bytes 00 00 00 00.
    EXPECT_EQ(TileKeyHash::Fnv1a(0), 0x4D25767F9DCE13F5ull);
    // The same numbers in another order are another tile, so the hash has to depend on the
    // position of each number and not just on their sum or set.
    EXPECT_NE(hash({1, 2, 3}), hash({1, 3, 2}));
    EXPECT_NE(hash({1, 2, 3}), hash({2, 1, 3}));
    EXPECT_EQ(hash({7, 8, 9}), hash({7, 8, 9}));
}

// -- Geocoding --

constexpr const char* KGeocodingEmptyReply =
    R"({"status": 200, "body": "{\"type\": \"FeatureCollection\", \"features\": []}"})";

// Adds an open data base whose geocoding requests go to the same test server as its tiles. As
// members of the derived class, the data base and the settings are destroyed before the server in
// the base class.
class VectorTileGeocoding : public VectorTileService {
protected:
    void SetUp() override {
        // The route must exist before Open, which fetches the opening tile. Each test can then use
        // a catch-all route for its geocoding replies.
        ServeOpeningTile();
        m_dataBase = Open();
        (*m_settings)[Mvt::DataBase::KGeocodingAddressSetting] = m_server.Url("/");
        // The data base shares the dictionary rather than getting a private one, so a test can
        // change a setting later and the next request follows it.
        m_dataBase->SetSettings(m_settings);
    }
    // The request line of the last request, or a failure's code.
    std::string LastLine() { return RequestLines().back(); }
    // Builds the expected box from the data base's own projection: west, south, east, north in
    // degrees. The numbers are printed with as many digits as they need to be read back exactly,
    // so the text matches just when the values do.
    std::string Box(const Rect& area) const {
        const RectFP degrees = m_dataBase->GetProjection()->MapRectToLatLong(RectFP(area));
        return fmt::format("&bbox={},{},{},{}", degrees.minX, degrees.minY, degrees.maxX, degrees.maxY);
    }
    static bool Keep(std::vector<MapObjectPointer>& objects, MapObjectPointer object) {
        objects.push_back(std::move(object));
        return true;
    }

    std::shared_ptr<SettingDictionary> m_settings = std::make_shared<SettingDictionary>();
    std::unique_ptr<Mvt::DataBase> m_dataBase;
};

TEST_F(VectorTileGeocoding, RequestsHaveTheirPartsInOrder) {
    m_server.Route("*", KGeocodingEmptyReply);
    const auto none = [](MapObjectPointer) { return true; };

    AddressFindParam street;
    street.street = String("Kungsgatan");
    // Parts that are empty leave no trace in the request, not even an empty parameter.
    m_dataBase->FindAddress(none, street, nullptr);
    EXPECT_EQ(LastLine(), "GET /search/geocode/v6/forward?street=Kungsgatan&access_token=k3y HTTP/1.1");

    // Every part, the area's box before autocomplete; the place a non-ASCII word.
    AddressFindParam full = street;
    // Values are encoded as UTF-8 bytes in percent form: a blank becomes %20 and "ö" becomes
    // %C3%B6.
    full.building = String("12 B");
    full.locality = String(u"Göteborg");
    full.postcode = String("411 01");
    full.clip = ClipRegion(KServiceFixtureBox);
    // A prefix match is what asks the service for autocomplete; the exact match above left it out.
    full.flags = StringMatchFlags::Prefix;
    (*m_settings)[Mvt::DataBase::KPermanentSetting] = "true";
    m_dataBase->FindAddress(none, full, nullptr);
    EXPECT_EQ(LastLine(), "GET /search/geocode/v6/forward?street=Kungsgatan&address_number=12%20B&place=G%C3%B6teborg"
                          "&postcode=411%2001" +
                              Box(KServiceFixtureBox) + "&autocomplete=true&permanent=true&access_token=k3y HTTP/1.1");

    // Free text: permanent, then autocomplete before the box; a space, "&" and "ö" encoded.
    TFindRequest text;
    text.text = String(u"a b&ö");
    text.region = ClipRegion(KServiceFixtureBox);
    // Folding case adds nothing to the request: the line below differs by the prefix flag alone.
    text.flags = StringMatchFlags(StringMatchFlags::Prefix, StringMatchFlags::FoldCase);
    m_dataBase->Find(none, text, std::nullopt);
    EXPECT_EQ(LastLine(), "GET /search/geocode/v6/forward?q=a%20b%26%C3%B6&permanent=true&autocomplete=true" +
                              Box(KServiceFixtureBox) + "&access_token=k3y HTTP/1.1");

    // No box for an empty area, no permanent part for any other value.
    (*m_settings)[Mvt::DataBase::KPermanentSetting] = "TRUE";
    // An empty rectangle means no restriction. Sending it as a box would ask for results within a
    // single point.
    text.region = ClipRegion(Rect());
    text.flags = StringMatchFlags::None;
    m_dataBase->Find(none, text, std::nullopt);
    // "TRUE" is not "true": the setting is compared exactly, so the upper-case value switches
    // nothing on.
    EXPECT_EQ(LastLine(), "GET /search/geocode/v6/forward?q=a%20b%26%C3%B6&access_token=k3y HTTP/1.1");

    // Empty texts send nothing.
    const size_t sent = m_server.Requests().size();
    // A find without text fails before a request is made, which the count taken above confirms.
    EXPECT_THROW(m_dataBase->Find(none, TFindRequest(), std::nullopt), Result);
    EXPECT_THROW(m_dataBase->FindAddress(none, AddressFindParam(), nullptr), Result);
    EXPECT_EQ(m_server.Requests().size(), sent);
}

TEST_F(VectorTileGeocoding, ReverseRequestsAndReplies) {
    m_server.Route("*", R"({"status": 200, "body": "{\"type\": \"FeatureCollection\", \"features\": [)"
                        R"({\"properties\": {\"context\": {\"country\": {\"name\": \"Sverige\"}}}}]}"})");
    // A null language and an empty one must both leave the parameter out.
    for (const char* language : {static_cast<const char*>(nullptr), ""}) {
        Address address;
        // A value from an earlier look-up, which the reply does not mention. It must not survive
        // beside the new country.
        address.street = String("old");
        m_dataBase->ReverseGeocode(address, Point2<double>(11.97, 57.705), language);
        EXPECT_EQ(LastLine(),
                  "GET /search/geocode/v6/reverse?longitude=11.97&latitude=57.705&access_token=k3y HTTP/1.1");
        Address countryOnly;
        countryOnly.country = String("Sverige");
        EXPECT_EQ(address.ToString().ToUtf8(), countryOnly.ToString().ToUtf8())
            << "only the country, the old street cleared";
    }
    Address address;
    // The point has longitude in x and latitude in y, and the request names them in that order,
    // with the sign kept. The language comes before the key.
    m_dataBase->ReverseGeocode(address, Point2<double>(-0.5, 51.25), "sv");
    EXPECT_EQ(LastLine(),
              "GET /search/geocode/v6/reverse?longitude=-0.5&latitude=51.25&language=sv&access_token=k3y HTTP/1.1");
}

// The key must not travel in the clear to a base address the settings give.
TEST_F(VectorTileGeocoding, ABaseAddressThatWouldExposeTheKeyIsRefused) {
    ServiceHttp::THttpTestServer other(nullptr, "127.0.0.2");
    // The address would answer every request, so a missing check would show as a success here and
    // as a connection below.
    other.Route("*", KGeocodingEmptyReply);
    (*m_settings)[Mvt::DataBase::KGeocodingAddressSetting] = other.Url("/");
    TFindRequest text;
    text.text = String("x");
    try {
        // The data base is already open and its tile address was accepted. The geocoding address
        // can change at any time, so it is checked again when a request is made.
        m_dataBase->Find([](MapObjectPointer) { return true; }, text, std::nullopt);
        ADD_FAILURE() << "sent";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    EXPECT_EQ(other.Connections(), 0);
}

// What a forward reply's features become.
TEST(VectorTileGeocodingReplies, FeaturesBecomePointObjects) {
    const auto projection = std::make_shared<const Projection>(String(Projection::WebMercatorText));
    // The second feature has a third coordinate and the third has no name; neither is an error.
    const std::string reply = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [11.97, 57.705]},
         "properties": {"feature_type": "poi", "name": "Saluhallen", "name_preferred": "Stora Saluhallen",
                        "full_address": "Kungstorget, Göteborg", "extra": [1, 2]}},
        {"geometry": {"type": "Point", "coordinates": [0, 0, 12]},
         "properties": {"feature_type": "place", "name": "Null Island"}},
        {"geometry": {"type": "Point", "coordinates": [1, 2]}, "properties": {"feature_type": "street"}}]})";
    std::vector<MapObjectPointer> objects;
    Mvt::ParseGeocodingReply(
        reply,
        [&objects](MapObjectPointer object) {
            objects.push_back(std::move(object));
            return true;
        },
        projection);
    // Stops the test before the objects are taken by index.
    ASSERT_EQ(objects.size(), 3u);
    const MapObject& hall = *objects[0];
    EXPECT_EQ(hall.LayerName()->ToUtf8(), "found");
    EXPECT_EQ(hall.ObjectType(), MapObjectType::Point);
    EXPECT_EQ(hall.GetFeatureInfo(), FeatureInfo()) << "poi keeps the default word";
    EXPECT_EQ(hall.Label().ToUtf8(), "Saluhallen");
    // The preferred name goes to alt_name and does not replace the label, which stays the plain
    // name.
    EXPECT_EQ(hall.StringAttribute(String("alt_name")).ToUtf8(), "Stora Saluhallen");
    EXPECT_EQ(hall.StringAttribute(String("addr:full")).ToUtf8(), "Kungstorget, Göteborg");
    const Point2<double> expected = projection->DegreesToMapUnits({11.97, 57.705});
    ASSERT_EQ(hall.ContourCount(), 1u);
    // The object stores whole map units, so the expected point is rounded in the same way before
    // they are compared.
    EXPECT_EQ(Point(hall.Contour(0).Point(0)), Point(RoundHalfAway(expected.x), RoundHalfAway(expected.y)));
    EXPECT_EQ(hall.ConditionIndex(), -1);
    EXPECT_EQ(hall.RequestIndex(), -1);
    // The service's feature types are translated into the engine's words: "place" becomes
    // "locality", and "street" becomes "unknown route".
    EXPECT_EQ(objects[1]->GetFeatureInfo(), FeatureInfo(FeatureTypeFromName(String("locality"))));
    // Degrees 0, 0 are the origin of the map, and the height of 12 is ignored.
    EXPECT_EQ(Point(objects[1]->Contour(0).Point(0)), Point(0, 0));
    EXPECT_EQ(objects[2]->GetFeatureInfo(), FeatureInfo(FeatureTypeFromName(String("unknown route"))));
    EXPECT_TRUE(objects[2]->Label().Empty());

    // The callback's false ends the walk.
    size_t taken = 0;
    // The callback returns true at the first object (1 < 2) and false at the second, so the third
    // is never delivered and the count stays at 2.
    Mvt::ParseGeocodingReply(
        reply, [&taken](MapObjectPointer) { return ++taken < 2; }, projection);
    EXPECT_EQ(taken, 2u);
}

TEST(VectorTileGeocodingReplies, WrongShapesFail) {
    const auto projection = std::make_shared<const Projection>(String(Projection::WebMercatorText));
    // Wraps one feature in an otherwise correct reply, so that the fault lies in the feature
    // alone.
    const auto reply = [](const std::string& feature) {
        return R"({"type": "FeatureCollection", "features": [)" + feature + "]}";
    };
    // A hundred thousand open brackets. The parser has to report such depth as an error instead of
    // recursing until the stack runs out.
    const std::string deep(100000, '[');
    // A well-formed geometry of another kind is Unimplemented; broken structure is Corrupt. A
    // missing feature type fails, unlike a missing name, but a name that is present has to be
    // text.
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
    } cases[] = {
        {"not JSON", "{\"type\":", Result::Corrupt},
        {"deep nesting", deep, Result::Corrupt},
        {"a root array", "[]", Result::Corrupt},
        {"another type", R"({"type": "Feature", "features": []})", Result::Corrupt},
        {"a type that is no string", R"({"type": 1, "features": []})", Result::Corrupt},
        {"features no array", R"({"type": "FeatureCollection", "features": {}})", Result::Corrupt},
        {"a feature no object", reply("3"), Result::Corrupt},
        {"no geometry", reply(R"({"properties": {"feature_type": "poi"}})"), Result::Corrupt},
        {"a geometry type no string", reply(R"({"geometry": {"type": 1}})"), Result::Corrupt},
        {"a line", reply(R"({"geometry": {"type": "LineString", "coordinates": []}})"), Result::Unimplemented},
        {"no properties", reply(R"({"geometry": {"type": "Point", "coordinates": [1, 2]}})"), Result::Corrupt},
        {"no feature type",
         reply(R"({"geometry": {"type": "Point", "coordinates": [1, 2]}, "properties": {"name": "x"}})"),
         Result::Corrupt},
        {"one coordinate",
         reply(R"({"geometry": {"type": "Point", "coordinates": [1]}, "properties": {"feature_type": "poi"}})"),
         Result::Corrupt},
        {"coordinates as texts",
         reply(R"({"geometry": {"type": "Point", "coordinates": ["1", "2"]}, "properties": {"feature_type": "poi"}})"),
         Result::Corrupt},
        {"a name that is no text",
         reply(R"({"geometry": {"type": "Point", "coordinates": [1, 2]},)"
               R"( "properties": {"feature_type": "poi", "name": 5}})"),
         Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Mvt::ParseGeocodingReply(
                c.text, [](MapObjectPointer) { return true; }, projection);
            ADD_FAILURE() << "no failure";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.code);
        }
    }
}

TEST(VectorTileGeocodingReplies, ReverseContextsFillTheAddress) {
    Address address;
    // The service's levels sit one step off the address fields: its locality fills subLocality and
    // its place fills locality, while district and region fill the two administrative areas. The
    // neighborhood is a number here and does no harm because it is not read. Only the first
    // feature counts, so the second needs no properties.
    Mvt::ReadReverseGeocodingReply(
        R"({"type": "FeatureCollection", "features": [{"properties": {"context": {
            "address": {"address_number": "12"}, "street": {"name": "Kungsgatan"},
            "neighborhood": 7, "locality": {"name": "Inom Vallgraven"}, "place": {"name": "Göteborg"},
            "district": {"name": "Göteborgs kommun"}, "region": {"name": "Västra Götaland"},
            "postcode": {"name": "411 19"}, "country": {"name": "Sverige"}}}}, {"ignored": true}]})",
        address);
    EXPECT_EQ(address.building.ToUtf8(), "12");
    EXPECT_EQ(address.street.ToUtf8(), "Kungsgatan");
    EXPECT_EQ(address.subLocality.ToUtf8(), "Inom Vallgraven");
    EXPECT_EQ(address.locality.ToUtf8(), "Göteborg");
    EXPECT_EQ(address.subAdminArea.ToUtf8(), "Göteborgs kommun");
    EXPECT_EQ(address.adminArea.ToUtf8(), "Västra Götaland");
    EXPECT_EQ(address.postCode.ToUtf8(), "411 19");
    EXPECT_EQ(address.country.ToUtf8(), "Sverige");
    // The reply names no feature, so this part stays empty instead of repeating the street or the
    // place.
    EXPECT_TRUE(address.feature.Empty());

    // An empty list is NotFound, a proper answer without a result; the other cases are malformed
    // and so Corrupt. A part of the context may be missing, but one that is there needs its text.
    const struct {
        const char* name;
        const char* text;
        uint32_t code;
    } failures[] = {
        {"no features", R"({"type": "FeatureCollection", "features": []})", Result::NotFound},
        {"no properties", R"({"type": "FeatureCollection", "features": [{}]})", Result::Corrupt},
        {"a context no object", R"({"type": "FeatureCollection", "features": [{"properties": {"context": 1}}]})",
         Result::Corrupt},
        {"a street without a name",
         R"({"type": "FeatureCollection", "features": [{"properties": {"context": {"street": {}}}}]})",
         Result::Corrupt},
        {"a number that is no text",
         R"({"type": "FeatureCollection", "features": [{"properties": {"context": {"address": {"address_number": 1}}}}]})",
         Result::Corrupt},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            // The address filled above is used again, so these calls also run with old values in
            // it.
            Mvt::ReadReverseGeocodingReply(c.text, address);
            ADD_FAILURE() << "no failure";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.code);
        }
    }
    // Without a context the address stays empty.
    Mvt::ReadReverseGeocodingReply(R"({"type": "FeatureCollection", "features": [{"properties": {}}]})", address);
    // The address held a full set of parts earlier in this test, so an empty text shows that
    // reading drops old values instead of adding to them.
    EXPECT_TRUE(address.ToString().Empty());
}

} // namespace
} // namespace ZandrivelCore
