/*
 * Compares decoded and built vector tiles with two independent references: an ogrinfo listing
 * beside each tile and the table of ways the tiles were made from. Tiles finds the tile files and
 * takes zoom, column and row from their paths; ReadListing and ReadFixture turn the references
 * into plain structures. One test checks the decoder against the listing, the next follows built
 * objects back to their ways by identifier and measures the distance on the ground. The last two
 * feed the builder tiles of a foreign schema and tiles cut short.
 */
#include "datasources/mvt/FeatureGeometry.h"
#include "datasources/mvt/ObjectInput.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/WebMapTiles.h"
#include "mapdata/objects/FeatureTypes.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

// Tiles that GDAL's ogr2ogr and tilemaker made of the Göteborg way fixture, and
// ogrinfo's listing of each (tools/make_vector_tile_fixtures.py).
namespace ZandrivelCore::Mvt {
namespace {

namespace fs = std::filesystem;

// The build passes the source directory in as a macro, so the tests find their data from whatever
// directory they are run in.
const fs::path KData = fs::path(ZC_SOURCE_DIR) / "tests/datasources/data";
// Width of the web-Mercator world at the equator. Divided by 2^zoom it is the width of a tile: at
// zoom 13, 40075016.69 / 8192 = 4891.97 m, and one of 4096 tile units is 1.194 m.
constexpr double KWorldMetres = 40075016.68557844;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TTileFile {
    fs::path path;
    uint32_t zoom;
    int32_t x;
    int32_t y;
};

// Every tile below the folder, by its Z/X/Y.mvt path.
std::vector<TTileFile> Tiles(const char* folder) {
    std::vector<TTileFile> tiles;
    // A missing folder throws here, while an empty one gives an empty list. That is why callers
    // also assert a minimum number of tiles or of checked points.
    for (const auto& entry : fs::recursive_directory_iterator(KData / "mvt" / folder)) {
        if (entry.path().extension() != ".mvt")
            continue;
        const fs::path& p = entry.path();
        // The numbers are read from the end of the path backwards: for 13/4368/2479.mvt the stem
        // is y = 2479, its folder x = 4368 and the folder above it zoom = 13. A folder name that
        // does not start with a number throws.
        tiles.push_back({p, uint32_t(std::stoul(p.parent_path().parent_path().filename().string())),
                         std::stoi(p.parent_path().filename().string()), std::stoi(p.stem().string())});
    }
    // Directory iteration has no fixed order, so sorting makes runs repeatable. Path elements
    // compare as text, which puts zoom 10 before zoom 9.
    std::sort(tiles.begin(), tiles.end(), [](const TTileFile& a, const TTileFile& b) { return a.path < b.path; });
    return tiles;
}

// One feature of an ogrinfo listing: its attributes and its lines in metres.
struct TListedFeature {
    // Values stay as the text ogrinfo printed, so numbers are later compared by their printed
    // form.
    std::map<std::string, std::string> attributes;
    std::vector<std::vector<std::pair<double, double>>> lines;
};

struct TListedLayer {
    std::string name;
    // The number the listing states in its header, kept apart from the features read, so that a
    // listing parsed only in part shows up as a mismatch.
    size_t count = 0;
    std::vector<TListedFeature> features;
};

// "LINESTRING (x y,x y)" or "MULTILINESTRING ((x y,x y),(x y))".
std::vector<std::vector<std::pair<double, double>>> ParseLines(const std::string& wkt) {
    std::vector<std::vector<std::pair<double, double>>> lines;
    // Without a "(" the position is npos, the search below finds nothing and the result has no
    // lines.
    size_t position = wkt.find('(');
    // The search skips brackets, commas and blanks up to the next number. In "MULTILINESTRING ((1
    // 2,3 4),(5 6,7 8))" it stops at index 18, reads up to the ")" at 25 and goes on to the 5 at
    // 28, so both spellings take the same path.
    while ((position = wkt.find_first_of("0123456789-", position)) != std::string::npos) {
        const size_t end = wkt.find(')', position);
        std::vector<std::pair<double, double>>& line = lines.emplace_back();
        std::stringstream points(wkt.substr(position, end - position));
        std::string point;
        while (std::getline(points, point, ',')) {
            std::stringstream xy(point);
            double x = 0, y = 0;
            xy >> x >> y;
            line.emplace_back(x, y);
        }
        position = end;
    }
    return lines;
}

// Each line is recognised by how it starts, and lines of no known form are skipped. Feature,
// geometry and attribute lines go to the last layer and last feature, so a layer line must come
// before its features and a feature line before its contents.
std::vector<TListedLayer> ReadListing(const fs::path& path) {
    std::vector<TListedLayer> layers;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("Layer name: ", 0) == 0) {
            layers.emplace_back().name = line.substr(12);
        } else if (line.rfind("Feature Count: ", 0) == 0) {
            layers.back().count = std::stoul(line.substr(15));
        } else if (line.rfind("OGRFeature(", 0) == 0) {
            layers.back().features.emplace_back();
        } else if (line.rfind("  LINESTRING", 0) == 0 || line.rfind("  MULTILINESTRING", 0) == 0) {
            layers.back().features.back().lines = ParseLines(line);
        } else if (line.rfind("  ", 0) == 0 && line.find(") = ") != std::string::npos) {
            // For "  name (String) = Kungsgatan" the key is the text between the indent and " (",
            // and the value all that follows the first ") = ", so a value may itself contain
            // brackets or equals signs.
            const size_t type = line.find(" (");
            layers.back().features.back().attributes[line.substr(2, type - 2)] = line.substr(line.find(") = ") + 4);
        }
    }
    return layers;
}

TEST(VectorTileFixtures, DecodingGivesOgrinfosListing) {
    const auto tiles = Tiles("ogr");
    // Without a minimum the loop would pass on an empty folder.
    ASSERT_GE(tiles.size(), 10u);
    for (const TTileFile& tile : tiles) {
        SCOPED_TRACE(tile.path.string());
        const std::vector<DecodedLayer> layers = DecodeVectorTile(ReadBytes(tile.path));
        std::vector<TListedLayer> listed = ReadListing(fs::path(tile.path).replace_extension(".txt"));
        ASSERT_EQ(layers.size(), listed.size());
        const RectFP rect = TileToMapRect(tile.zoom, tile.x, tile.y);
        for (size_t l = 0; l < layers.size(); ++l) {
            const DecodedLayer& layer = layers[l];
            EXPECT_EQ(layer.name.ToUtf8(), listed[l].name);
            ASSERT_EQ(layer.features.size(), listed[l].count);
            ASSERT_EQ(listed[l].features.size(), listed[l].count);
            // The extent is the number of tile units across the layer, so the transform depends on
            // the layer as well as on the tile's rectangle.
            const AffineTransform transform = TileBuilder::LayerTransform(rect, layer.extent);
            // One tile unit, and the rounding to map units, in metres.
            const double tolerance = KWorldMetres / double(1u << tile.zoom) / layer.extent + 1.0 / 32;
            for (size_t f = 0; f < layer.features.size(); ++f) {
                const DecodedFeature& feature = layer.features[f];
                TListedFeature& expected = listed[l].features[f];
                // The listing shows the identifier as an attribute. Were it missing, the look-up
                // would give an empty text, which no number equals.
                EXPECT_EQ(std::to_string(feature.identifier), expected.attributes["mvt_id"]);
                // The identifier is no tag of the feature, so it must go before the tags are
                // counted and looked up by name.
                expected.attributes.erase("mvt_id");
                // Tags are a flat list of key and value indexes, two entries for each attribute.
                EXPECT_EQ(feature.tags.size(), 2 * expected.attributes.size());
                ObjectInput input(layer, feature);
                for (const auto& [key, text] : expected.attributes) {
                    TExpressionValue value;
                    ASSERT_TRUE(input.VariableByName(String(key), value, nullptr, 0)) << key;
                    // The text form lets string, number and boolean attributes be checked in the
                    // same way.
                    EXPECT_EQ(value.TextView().ToUtf8(), text) << key;
                }
                const Outline outline = DecodeFeatureGeometry(feature.geometry, transform);
                ASSERT_EQ(outline.ContourCount(), expected.lines.size()) << f;
                for (size_t c = 0; c < expected.lines.size(); ++c) {
                    const ContourView contour = outline.Contour(c);
                    ASSERT_EQ(contour.PointCount(), expected.lines[c].size());
                    for (size_t p = 0; p < contour.PointCount(); ++p) {
                        // Map units are 1/32 metre, the listing is in metres. At zoom 13 with an
                        // extent of 4096 the tolerance is 1.194 + 0.031 = 1.226 m.
                        EXPECT_NEAR(contour.Point(p).x / 32.0, expected.lines[c][p].first, tolerance);
                        EXPECT_NEAR(contour.Point(p).y / 32.0, expected.lines[c][p].second, tolerance);
                    }
                }
            }
        }
    }
}

// A way of the fixture: its highway tag, name and points in degrees.
struct TFixtureWay {
    std::string highway;
    std::string name;
    // Longitude in x, latitude in y.
    std::vector<Point2<double>> degrees;
};

// One way for each line, in file order. The order matters: the tiles' feature identifiers are line
// numbers from 1, so way n is at index n - 1.
std::vector<TFixtureWay> ReadFixture() {
    std::vector<TFixtureWay> ways;
    std::ifstream file(KData / "goteborg-ways.tsv");
    std::string line;
    while (std::getline(file, line)) {
        std::stringstream fields(line);
        std::string layer, tags, points;
        TFixtureWay& way = ways.emplace_back();
        std::getline(fields, layer, '\t');
        std::getline(fields, way.name, '\t');
        std::getline(fields, tags, '\t');
        std::getline(fields, points, '\t');
        const size_t highway = tags.find("highway=");
        // In "a=1|highway=track|b=2" the tag starts at 4 and the bar after it is at 17, so five
        // characters from 12 give "track". For the last tag there is no bar; the length is then
        // huge and substr stops at the end.
        way.highway = tags.substr(highway + 8, tags.find('|', highway) - highway - 8);
        std::stringstream list(points);
        std::string point;
        while (std::getline(list, point, ',')) {
            std::stringstream xy(point);
            Point2<double> degrees;
            xy >> degrees.x >> degrees.y;
            way.degrees.push_back(degrees);
        }
    }
    return ways;
}

// Ground metres from a point to a polyline, on a plane about the point.
double DistanceMetres(const Point2<double>& degrees, const std::vector<Point2<double>>& line) {
    // One degree along a meridian, about 111,319 m. A degree of longitude shrinks with the cosine
    // of the latitude, to about 59,480 m at 57.7 degrees.
    const double metresPerDegree = 6378137.0 * 3.14159265358979323846 / 180;
    const double xScale = metresPerDegree * std::cos(degrees.y * 3.14159265358979323846 / 180);
    auto local = [&](const Point2<double>& p) {
        return Point2<double>((p.x - degrees.x) * xScale, (p.y - degrees.y) * metresPerDegree);
    };
    // A line of fewer than two points has no segment and stays infinitely far away, which fails
    // the comparison in the caller.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point2<double> a = local(line[i]), b = local(line[i + 1]);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        // The point is the origin, so t is where its perpendicular meets the segment, held to the
        // two ends. From (-3, 4) to (1, 4), t = 12 / 16 = 0.75, the nearest place is (0, 4) and
        // the distance 4. A segment of no length uses its start, which avoids dividing by zero.
        const double t = length2 > 0 ? std::clamp(-(a.x * dx + a.y * dy) / length2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(a.x + t * dx, a.y + t * dy));
    }
    return best;
}

// The route type is the word that FeatureTypeFromName turns into the expected feature type.
struct TExpectedRoad {
    const char* layer;
    const char* routeType;
};

// The engine layer and route type the built-in rules give each highway class
// of the fixture, through the tool's mapping to the tile service's schema.
const std::map<std::string, TExpectedRoad> KExpectedRoads = {
    {"trunk", {"road/major", "trunk road"}},
    {"secondary", {"road/mid", "secondary road"}},
    {"tertiary", {"road/mid", "tertiary road"}},
    {"residential", {"road/minor", "residential road"}},
    // Class "street" comes before the type in the rules.
    {"unclassified", {"road/minor", "residential road"}},
    {"living_street", {"road/minor", "living street"}},
    {"pedestrian", {"road/minor", "pedestrian road"}},
    {"service", {"road/minor", "service road"}},
    {"track", {"road/minor", "track"}},
    {"footway", {"path", "footway"}},
    // Class "path" comes before these types in the rules.
    {"cycleway", {"path", "path"}},
    {"path", {"path", "path"}},
    {"steps", {"path", "path"}},
    {"platform", {"path", "path"}},
};

TEST(VectorTileFixtures, BuildingPutsEachWayOnItsLayer) {
    const std::vector<TFixtureWay> ways = ReadFixture();
    // The identifiers index this list, so a changed fixture must stop the test here.
    ASSERT_EQ(ways.size(), 834u);
    const TileBuilder builder;
    // The cast gives the temporary source text an address, and the temporary lives until the end
    // of this declaration. The assertion after it makes sure that the degrees below do not come
    // from the built-in projection.
    const Projection throughProj(String(Projection::WebMercatorText),
                                 &static_cast<const String&>(String(Projection::DefaultSourceText)));
    ASSERT_FALSE(throughProj.IsBuiltIn());
    size_t checkedPoints = 0;
    for (const TTileFile& file : Tiles("ogr")) {
        SCOPED_TRACE(file.path.string());
        const std::vector<DecodedLayer> layers = DecodeVectorTile(ReadBytes(file.path));
        const auto tile = builder.BuildTile(file.zoom, file.x, file.y, layers);
        // Assumes layers of 4096 units. At zoom 13 and latitude 57.7 the 1.194 m shrink to 0.638 m
        // on the ground, so a point may lie 0.71 * 0.638 + 0.031 = 0.48 m off its way.
        const double tileUnitMetres = KWorldMetres / double(1u << file.zoom) / 4096;
        std::map<uint64_t, size_t> objectsById;
        for (const TileLayer& entry : tile->Layers()) {
            // The builder adds the outline by itself, so its objects have no way to be compared
            // with.
            if (entry.name.Equals("outline"))
                continue;
            for (const auto& object : entry.objects) {
                // Both bounds are asserted because the identifier is used as an index right after.
                ASSERT_GE(object->Identifier(), 1u);
                ASSERT_LE(object->Identifier(), ways.size());
                const TFixtureWay& way = ways[object->Identifier() - 1];
                SCOPED_TRACE(way.name + " " + way.highway);
                ++objectsById[object->Identifier()];
                const auto expected = KExpectedRoads.find(way.highway);
                // "construction" is not in the table, so an object built from such a way stops the
                // test here, before the iterator is used.
                ASSERT_NE(expected, KExpectedRoads.end());
                EXPECT_EQ(entry.name.ToUtf8(), expected->second.layer);
                EXPECT_EQ(object->GetFeatureInfo().GetFeatureType(),
                          FeatureTypeFromName(String(expected->second.routeType)));
                EXPECT_EQ(object->Label().ToUtf8(), way.name);
                for (size_t c = 0; c < object->ContourCount(); ++c) {
                    const ContourView contour = object->Contour(c);
                    for (size_t p = 0; p < contour.PointCount(); ++p) {
                        const Point2<double> degrees = throughProj.MapUnitsToDegrees(Point2<double>(contour.Point(p)));
                        const double groundUnit = tileUnitMetres * std::cos(degrees.y * 3.14159265358979323846 / 180);
                        // Half a tile unit's diagonal from quantising, and a map unit.
                        EXPECT_LE(DistanceMetres(degrees, way.degrees), 0.71 * groundUnit + 1.0 / 32);
                        ++checkedPoints;
                    }
                }
            }
        }
        // Every decoded feature gives one object, but the construction site.
        for (const DecodedFeature& feature : layers[0].features) {
            const bool committed = ways[feature.identifier - 1].highway != "construction";
            EXPECT_EQ(objectsById[feature.identifier], committed ? 1u : 0u) << feature.identifier;
        }
    }
    // Shows that the nested loops really compared points: objects without contours would pass them
    // unnoticed.
    EXPECT_GT(checkedPoints, 10000u);
}

TEST(VectorTileFixtures, AnotherSchemaGivesOnlyTheOutline) {
    const TileBuilder builder;
    const auto tiles = Tiles("tilemaker");
    ASSERT_GE(tiles.size(), 4u);
    for (const TTileFile& file : tiles) {
        SCOPED_TRACE(file.path.string());
        const std::vector<DecodedLayer> layers = DecodeVectorTile(ReadBytes(file.path));
        const std::vector<TListedLayer> listed = ReadListing(fs::path(file.path).replace_extension(".txt"));
        // Must be an assertion that stops the test, since the loop indexes both lists together.
        ASSERT_EQ(layers.size(), listed.size());
        for (size_t l = 0; l < layers.size(); ++l) {
            EXPECT_EQ(layers[l].name.ToUtf8(), listed[l].name);
            EXPECT_EQ(layers[l].features.size(), listed[l].count);
        }
        const auto tile = builder.BuildTile(file.zoom, file.x, file.y, layers);
        ASSERT_EQ(tile->Layers().size(), 1u);
        EXPECT_TRUE(tile->Layers()[0].name.Equals("outline"));
    }
}

// Committed tiles cut short: a Result or a shorter tile, never a crash. Tiles
// up to 4 KiB are cut at every byte, larger ones at every byte of their first
// and last 256 and at 512 places between: cutting those at every byte decodes
// a gigabyte, 40 s under the sanitizers. Cuts that decode are built too.
TEST(VectorTileFixtures, EveryCutTileFailsCleanly) {
    const TileBuilder builder;
    for (const char* folder : {"ogr", "tilemaker"}) {
        for (const TTileFile& file : Tiles(folder)) {
            const std::string bytes = ReadBytes(file.path);
            size_t failures = 0;
            // A tile of 20,000 bytes has a stride of 39: lengths 0 to 256 come one by one, 500
            // strides lead to 19,756, and from there each byte is cut again.
            const size_t stride = bytes.size() <= 4096 ? 1 : bytes.size() / 512;
            // The length stays below the full size, so the whole tile is not among the cuts.
            for (size_t length = 0; length < bytes.size();
                 length += length < 256 || bytes.size() - length <= 256 ? 1 : stride) {
                try {
                    const auto layers = DecodeVectorTile(std::string_view(bytes).substr(0, length));
                    builder.BuildTile(file.zoom, file.x, file.y, layers);
                } catch (const Result& result) {
                    // Anything thrown that is not a Result escapes this handler and fails the
                    // test.
                    EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
                    ++failures;
                }
            }
            // A cut between two layers leaves a valid shorter tile, so not every length has to
            // fail, but some must.
            EXPECT_GT(failures, 0u) << file.path;
        }
    }
}

} // namespace
} // namespace ZandrivelCore::Mvt
