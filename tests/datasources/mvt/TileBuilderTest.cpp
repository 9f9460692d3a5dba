/*
 * Tests the way from decoded vector tile data to a finished map tile: geometry commands become
 * contours in map units, import rules choose the output layers of a feature, and the builder files
 * the objects there, behind an outline entry that comes first. The builder tests put layers
 * together by hand with MakeLayer and MakeFeature, while the ObjectInput test starts from raw
 * bytes and passes through the decoder. Except where a test needs its own rules, one shared
 * builder serves them all. Bad input is expected as a thrown Result, whose code is compared.
 */
#include "datasources/mvt/TileBuilder.h"

#include "datasources/mvt/FeatureGeometry.h"
#include "datasources/mvt/ObjectInput.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/VectorTileBytes.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "geometry/projection/WebMapTiles.h"
#include "mapdata/objects/FeatureTypes.h"

#include <gtest/gtest.h>

namespace ZandrivelCore::Mvt {
namespace {

using namespace Testing::Pbf;

// Contours as "closed (x y) (x y)|open (x y)".
std::string Describe(const MPath& path) {
    // Each contour writes at least its closed or open word, so the text is empty only before the
    // first one and the bar appears only between contours. A path without contours gives an empty
    // text.
    std::string text;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        text += text.empty() ? "" : "|";
        text += contour.IsClosed() ? "closed" : "open";
        for (size_t p = 0; p < contour.PointCount(); ++p)
            text += " (" + std::to_string(contour.Point(p).x) + " " + std::to_string(contour.Point(p).y) + ")";
    }
    return text;
}

// One row for DecodeFeatureGeometry: the raw command words, the transform from tile units to map
// units, and the outcome. An empty expected text is a success without contours and differs from
// null.
struct TGeometryCase {
    const char* name;
    std::vector<uint32_t> geometry;
    AffineTransform transform;
    // The contours, or null when the geometry must fail as corrupt.
    const char* expected;
};

TEST(FeatureGeometry, CommandsToContours) {
    const AffineTransform identity;
    const AffineTransform tenth(0.1, 0, 0, 0.1, 0, 0);
    // The zigzag form of the largest int32, 4294967294. One such step still fits the cursor, a
    // second one in the same direction leaves 32 bits.
    const uint32_t most = ZigZag(2147483647);
    // Parameters are zigzag steps from the cursor, so 2 means +1 and 8 means +4. In the first row
    // the cursor visits (1 1), (2 1) and (2 2); closing the ring reverses its points but leaves
    // the cursor at (2 2), where the move by 0 0 starts the next contour. In the row with count 5
    // the close takes no parameters, so the first 9 is read as a move-to of one pair and the
    // second 9 is half of that pair, which fails. With the factor 0.5, 5 becomes 2.5 and rounds to
    // 3, and -5 rounds to -3.
    const TGeometryCase cases[] = {
        {"a ring: closed, reversed, the cursor going on from its end",
         {Command(1, 1), 2, 2, Command(2, 2), 2, 0, 0, 2, Command(7, 1), Command(1, 1), 0, 0},
         identity,
         "closed (2 2) (2 1) (1 1)|open (2 2)"},
        {"a ring without a close stays open",
         {Command(1, 1), 2, 2, Command(2, 2), 2, 0, 0, 2},
         identity,
         "open (1 1) (2 1) (2 2)"},
        {"a ring of one map point is dropped",
         {Command(1, 1), 2, 2, Command(2, 2), 2, 0, 0, 2, Command(7, 1)},
         tenth,
         ""},
        {"two line-to pairs of (0, 0) add nothing",
         {Command(1, 1), 4, 4, Command(2, 3), 0, 0, 0, 0, 2, 0},
         identity,
         "open (2 2) (3 2)"},
        {"points rounding to one map point give one point",
         {Command(1, 1), 0, 0, Command(2, 3), 2, 2, 2, 2, 8, 0},
         tenth,
         "open (0 0) (1 0)"},
        {"rounding is half away from zero",
         {Command(1, 2), ZigZag(5), ZigZag(5), ZigZag(-10), ZigZag(-10)},
         AffineTransform(0.5, 0, 0, 0.5, 0, 0),
         "open (3 3)|open (-3 -3)"},
        {"a move to with count 3 gives three points",
         {Command(1, 3), 2, 2, 2, 2, 2, 2},
         identity,
         "open (1 1)|open (2 2)|open (3 3)"},
        {"a count of 0 consumes nothing", {Command(2, 0), Command(1, 0), Command(1, 1), 2, 2}, identity, "open (1 1)"},
        {"close path ignores its count",
         {Command(1, 1), 0, 0, Command(2, 2), 2, 0, 0, 2, Command(7, 5), 9, 9},
         identity,
         nullptr},
        {"a command 3 fails", {Command(3, 1), 0, 0}, identity, nullptr},
        {"a command 4 with count 0 is skipped", {Command(4, 0), Command(1, 1), 2, 2}, identity, "open (1 1)"},
        {"a command cut short fails", {Command(1, 1), 2, 2, Command(2, 3), 2, 2, 2, 2}, identity, nullptr},
        {"a command cut inside its pair fails", {Command(1, 1), 2}, identity, nullptr},
        {"a huge count fails", {Command(2, 0x1FFFFFFF), 2, 2}, identity, nullptr},
        {"the cursor does not wrap at 32 bits", {Command(1, 1), most, 0, Command(2, 1), most, 0}, identity, nullptr},
        {"a cursor back inside 32 bits is fine",
         {Command(1, 1), most, 0, Command(2, 1), ZigZag(-2147483647), 0},
         identity,
         "open (2147483647 0) (0 0)"},
        {"map units beyond 32 bits fail", {Command(1, 1), 2000, 0}, AffineTransform(3e6, 0, 0, 3e6, 0, 0), nullptr},
    };
    for (const TGeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(Describe(DecodeFeatureGeometry(c.geometry, c.transform)), c.expected);
            continue;
        }
        // Only a Result is caught, so another exception type fails the test by escaping.
        // ADD_FAILURE records the missing throw and lets the remaining rows run.
        try {
            DecodeFeatureGeometry(c.geometry, c.transform);
            ADD_FAILURE() << "decoded";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
        }
    }
}

TEST(FeatureGeometry, AMillionCommandsTakeLinearTime) {
    // The steps swing x between 0 and 1 while y rises by 1, so no two neighbouring points are
    // equal and none is merged away. Each line-to is a command of its own, which makes a decoder
    // that goes over earlier points again for every command take very long.
    std::vector<uint32_t> geometry = {Command(1, 1), 0, 0};
    for (uint32_t i = 0; i < 1000000; ++i) {
        geometry.push_back(Command(2, 1));
        geometry.push_back(ZigZag(i % 2 ? -1 : 1));
        geometry.push_back(ZigZag(1));
    }
    geometry.push_back(Command(7, 1));
    const Outline outline = DecodeFeatureGeometry(geometry, AffineTransform());
    ASSERT_EQ(outline.ContourCount(), 1u);
    // One point from the move-to and one from each of the 1000000 line-tos; closing the ring adds
    // no point.
    EXPECT_EQ(outline.Contour(0).PointCount(), 1000001u);
}

// Pair number i becomes both key i and value i, so a feature refers to it with the tag indices i,
// i. The tags {0, 0, 1, 1} therefore select the first two pairs.
DecodedLayer MakeLayer(const char* name, uint32_t extent, std::vector<std::pair<const char*, const char*>> tags) {
    DecodedLayer layer;
    layer.name = String(name);
    layer.extent = extent;
    for (const auto& [key, value] : tags) {
        layer.keys.emplace_back(key);
        layer.values.emplace_back(value);
    }
    return layer;
}

// The tags are a flat list of key index and value index in turn, and the geometry is still in
// command words, in tile units.
DecodedFeature MakeFeature(uint64_t id, FeatureGeometryType type, std::vector<uint32_t> tags,
                           std::vector<uint32_t> geometry) {
    return {id, type, std::move(tags), std::move(geometry)};
}

// Built on the first call with the default rules and then kept for all later calls. It is const
// because the tests share it, so no test can leave changed rules behind for another.
const TileBuilder& Builder() {
    static const TileBuilder builder;
    return builder;
}

// Keeps the order of the tile's entries, which the tests compare along with the names.
std::vector<std::string> EntryNames(const Tile& tile) {
    std::vector<std::string> names;
    for (const TileLayer& layer : tile.Layers())
        names.push_back(layer.name.ToUtf8());
    return names;
}

TEST(TileBuilder, ATileWithoutLayersHoldsItsOutline) {
    const auto tile = Builder().BuildTile(9, 259, 169, {});
    ASSERT_EQ(EntryNames(*tile), std::vector<std::string>{"outline"});
    const auto& objects = tile->Layers()[0].objects;
    ASSERT_EQ(objects.size(), 1u);
    const CBasicMapObject& outline = *objects[0];
    const Rect rect = TileToMapRect(9, 259, 169).ToRect();
    EXPECT_EQ(outline.ObjectType(), MapObjectType::Polygon);
    EXPECT_EQ(outline.Identifier(), 0u);
    EXPECT_EQ(outline.Indices(), -1);
    EXPECT_EQ(outline.LayerName()->ToUtf8(), "outline");
    EXPECT_EQ(outline.GetFeatureInfo().Word(), FeatureInfo::KDefaultWord);
    // The corners run around the rectangle from minX minY. The first one is not repeated at the
    // end, as the closed flag stands for the last edge.
    EXPECT_EQ(Describe(outline), "closed (" + std::to_string(rect.minX) + " " + std::to_string(rect.minY) + ") (" +
                                     std::to_string(rect.maxX) + " " + std::to_string(rect.minY) + ") (" +
                                     std::to_string(rect.maxX) + " " + std::to_string(rect.maxY) + ") (" +
                                     std::to_string(rect.minX) + " " + std::to_string(rect.maxY) + ")");
    // Builder() hands out the same instance each time, so this compares the component in the
    // object with the one its own builder holds.
    EXPECT_EQ(outline.SharedComponent(), Builder().SharedProjection());
}

TEST(TileBuilder, OutsideTheGridIsAnInvalidArgument) {
    // At zoom 2 the columns and rows run from 0 to 3, so 4 is the first value past the grid. Zoom
    // 22 is refused even for tile 0 0, and negative numbers are refused on either axis.
    const std::tuple<uint32_t, int32_t, int32_t> keys[] = {{22, 0, 0}, {2, 4, 0}, {2, 0, 4}, {2, -1, 0}, {0, 0, -1}};
    for (const auto& [zoom, x, y] : keys) {
        try {
            Builder().BuildTile(zoom, x, y, {});
            ADD_FAILURE() << zoom << " " << x << " " << y;
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), uint32_t(Result::InvalidArgument));
        }
    }
}

TEST(TileBuilder, OneFeatureInTwoLayersKeepsItsIdInBoth) {
    DecodedLayer labels =
        MakeLayer("natural_label", 4096, {{"class", "landform"}, {"maki", "volcano"}, {"name", "Etna"}});
    // The tag pairs select class, maki and name in turn. The rules match this one feature twice,
    // which gives the entries land/minor and place/major.
    labels.features.push_back(MakeFeature(42, FeatureGeometryType::Point, {0, 0, 1, 1, 2, 2}, {Command(1, 1), 4, 4}));
    DecodedLayer roads = MakeLayer("road", 4096, {{"class", "path"}});
    roads.features.push_back(
        MakeFeature(7, FeatureGeometryType::Line, {0, 0}, {Command(1, 1), 0, 0, Command(2, 1), 8, 8}));
    const auto tile = Builder().BuildTile(14, 8800, 5000, {labels, roads});
    EXPECT_EQ(EntryNames(*tile), (std::vector<std::string>{"outline", "land/minor", "place/major", "path"}));
    // Entry 0 is the outline; entries 1 and 2 both come from feature 42.
    for (size_t entry : {size_t(1), size_t(2)}) {
        const auto& objects = tile->Layers()[entry].objects;
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->Identifier(), 42u);
        EXPECT_EQ(objects[0]->Indices(), -1);
        EXPECT_EQ(objects[0]->Label().ToUtf8(), "Etna");
        EXPECT_EQ(objects[0]->LayerName()->ToUtf8(), tile->Layers()[entry].name.ToUtf8());
        EXPECT_EQ(objects[0]->ObjectType(), MapObjectType::Point);
    }
    // The id and label are shared by the two objects but the feature type is not: each one gets
    // the type that belongs to its own output layer.
    EXPECT_EQ(tile->Layers()[1].objects[0]->GetFeatureInfo().GetFeatureType(), FeatureTypeFromName(String("pea")));
    EXPECT_EQ(tile->Layers()[2].objects[0]->GetFeatureInfo().GetFeatureType(), FeatureTypeFromName(String("isl")));
    EXPECT_EQ(tile->FindLayer(String("path"))->objects[0]->Identifier(), 7u);
}

TEST(TileBuilder, OutputsOutsideTheTwentyLayersAreDropped) {
    // These rules commit every feature to three names. Only road/major is a known layer; nosuch is
    // dropped without an error, and so is Road/major, since layer names are compared with case.
    const TileBuilder builder(R"(<ZandrivelImportRules><file_type name="*.mvt">
        <commit layer="nosuch"/><commit layer="road/major"/><commit layer="Road/major"/>
        </file_type></ZandrivelImportRules>)");
    DecodedLayer layer = MakeLayer("anything", 4096, {});
    layer.features.push_back(MakeFeature(3, FeatureGeometryType::Point, {}, {Command(1, 1), 0, 0}));
    const auto tile = builder.BuildTile(0, 0, 0, {layer});
    EXPECT_EQ(EntryNames(*tile), (std::vector<std::string>{"outline", "road/major"}));
    // A single object shows that the commit to Road/major was not folded into road/major.
    EXPECT_EQ(tile->Layers()[1].objects.size(), 1u);
}

TEST(TileBuilder, RulesWithoutAVectorTileRuleAreRefused) {
    try {
        // The rules are well formed but have no file type for *.mvt. The constructor itself
        // throws, so a builder without usable rules never comes into being.
        TileBuilder builder(R"(<ZandrivelImportRules><file_type name="*.osm"/></ZandrivelImportRules>)");
        ADD_FAILURE();
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
    }
}

TEST(TileBuilder, ExtentsOfEachLayerMeetAtTheTileCentre) {
    // Each layer scales by its own extent: 2048 of 4096 and 256 of 512 are both one half. The
    // layer with extent 0 must be treated as if it had 4096, because its 2048 has to land on the
    // same centre. All three are named water and end up in one output entry.
    DecodedLayer big = MakeLayer("water", 4096, {});
    big.features.push_back(MakeFeature(1, FeatureGeometryType::Point, {}, {Command(1, 1), ZigZag(2048), ZigZag(2048)}));
    DecodedLayer small = MakeLayer("water", 512, {});
    small.features.push_back(MakeFeature(2, FeatureGeometryType::Point, {}, {Command(1, 1), ZigZag(256), ZigZag(256)}));
    DecodedLayer none = MakeLayer("water", 0, {});
    none.features.push_back(
        MakeFeature(3, FeatureGeometryType::Point, {}, {Command(1, 1), ZigZag(2048), ZigZag(2048)}));
    const auto tile = Builder().BuildTile(13, 4383, 2400, {big, small, none});
    const RectFP rect = TileToMapRect(13, 4383, 2400);
    const auto& objects = tile->FindLayer(String("waterway/major"))->objects;
    ASSERT_EQ(objects.size(), 3u);
    for (const auto& object : objects) {
        SCOPED_TRACE(object->Identifier());
        const OutlinePoint point = object->Contour(0).Point(0);
        // The middle is taken from the floating-point rectangle and rounded once, half away from
        // zero, as the geometry decoder rounds its points.
        EXPECT_EQ(point.x, RoundHalfAway((rect.minX + rect.maxX) / 2));
        EXPECT_EQ(point.y, RoundHalfAway((rect.minY + rect.maxY) / 2));
    }
}

TEST(TileBuilder, LinesAreClippedAndPolygonsCarryTheClipRectangle) {
    DecodedLayer roads = MakeLayer("road", 4096, {{"class", "primary"}});
    // From the centre to 4096 units beyond the east edge.
    roads.features.push_back(MakeFeature(1, FeatureGeometryType::Line, {0, 0},
                                         {Command(1, 1), ZigZag(2048), ZigZag(2048), Command(2, 1), ZigZag(6144), 0}));
    // Wholly outside: still filed, without contours.
    roads.features.push_back(MakeFeature(2, FeatureGeometryType::Line, {0, 0},
                                         {Command(1, 1), ZigZag(5000), 0, Command(2, 1), ZigZag(100), 0}));
    DecodedLayer water = MakeLayer("water", 4096, {});
    water.features.push_back(MakeFeature(
        3, FeatureGeometryType::Polygon, {},
        {Command(1, 1), ZigZag(-100), ZigZag(-100), Command(2, 2), ZigZag(5000), 0, 0, ZigZag(5000), Command(7, 1)}));
    const auto tile = Builder().BuildTile(0, 0, 0, {roads, water});
    const Rect rect = TileToMapRect(0, 0, 0).ToRect();

    const auto& lines = tile->FindLayer(String("road/major"))->objects;
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0]->ContourCount(), 1u);
    // The line starts at the tile centre, which is map x 0 at zoom 0, and is cut at the east edge.
    // Its outer end at tile x 2048 + 6144 = 8192 is replaced by a point at maxX.
    const ContourView clipped = lines[0]->Contour(0);
    ASSERT_EQ(clipped.PointCount(), 2u);
    EXPECT_EQ(clipped.Point(0).x, 0);
    EXPECT_EQ(clipped.Point(1).x, rect.maxX);
    // A line with nothing left after clipping keeps its object, so the object count alone does not
    // tell whether there is anything to draw.
    EXPECT_EQ(lines[1]->ContourCount(), 0u);
    EXPECT_TRUE(lines[0]->GetFeatureInfo().IsRoute());

    const auto& polygons = tile->FindLayer(String("waterway/major"))->objects;
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0]->ContourCount(), 1u);
    EXPECT_TRUE(polygons[0]->Contour(0).IsClosed());
    // Polygons are not cut. The ring visits (-100 -100), (4900 -100) and (4900 4900) and is stored
    // reversed, so point 2 is the first corner, 100 units west of the tile. The clip rectangle
    // goes along as text in the order minX, minY, maxX, maxY.
    EXPECT_LT(polygons[0]->Contour(0).Point(2).x, rect.minX);
    EXPECT_EQ(polygons[0]->StringAttribute(String("_clip")).ToUtf8(),
              std::to_string(rect.minX) + "," + std::to_string(rect.minY) + "," + std::to_string(rect.maxX) + "," +
                  std::to_string(rect.maxY));
}

TEST(TileBuilder, BrokenCommandsFailTheTile) {
    DecodedLayer roads = MakeLayer("road", 4096, {{"class", "primary"}});
    // The line-to announces two pairs, four words, but only one word follows. A single broken
    // feature makes the whole BuildTile call throw, so the caller gets no partial tile.
    roads.features.push_back(
        MakeFeature(1, FeatureGeometryType::Line, {0, 0}, {Command(1, 1), 2, 2, Command(2, 2), 2}));
    try {
        Builder().BuildTile(3, 1, 1, {roads});
        ADD_FAILURE();
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
    }
}

TEST(ObjectInput, LooksUpTagsByExactKey) {
    // Keys as the tile writes them: the decoder makes "name-en" "name_en".
    const std::string bytes = Layer("road", Message(3, "name-en") + Message(3, "class") + Message(3, "lanes") +
                                                Message(4, Message(1, "Ring")) + Message(4, Message(1, "street")) +
                                                Message(4, Message(1, "0x10")) +
                                                Feature(5, 2, Packed(2, {9, 0, 0, 7, 0, 0, 1, 1, 0, 1, 2, 2, 1})));
    const std::vector<DecodedLayer> layers = DecodeVectorTile(bytes);
    ASSERT_EQ(layers.size(), 1u);
    // The tag list reads as the pairs (9 0), (0 7), (0 0), (1 1), (0 1), (2 2) and a lone 1. Key 0
    // thus has the valid values Ring and then street, and the first one wins.
    ObjectInput input(layers[0], layers[0].features[0]);
    // A null text means that the name must not be found. The number is the same value read as a
    // number: 0x10 gives 16, and text that is no number gives 0.
    struct TLookUp {
        const char* name;
        const char* text;
        double number;
    };
    // A key index 9 and a value index 7 lie beyond the lists: passed over.
    // The last pair repeats key 0; the odd last index is no tag.
    const TLookUp lookUps[] = {
        {"@layer", "road", 0},   {"name_en", "Ring", 0}, {"class", "street", 0}, {"lanes", "0x10", 16},
        {"name-en", nullptr, 0}, {"Class", nullptr, 0},  {"", nullptr, 0},       {"ref", nullptr, 0},
    };
    for (const TLookUp& lookUp : lookUps) {
        SCOPED_TRACE(lookUp.name);
        TExpressionValue value;
        const bool found = input.VariableByName(String(lookUp.name), value, nullptr, 0);
        EXPECT_EQ(found, lookUp.text != nullptr);
        // After a failed look-up there is no value to compare, so the row ends here.
        if (!found)
            continue;
        EXPECT_EQ(value.TextView().ToUtf8(), lookUp.text);
        EXPECT_EQ(value.Number(), lookUp.number);
    }
    TExpressionValue value;
    // Tags can be reached by name only: the look-up by index finds nothing and the size stays 0,
    // although the feature has tags.
    EXPECT_FALSE(input.VariableByIndex(0, value, nullptr, 0));
    EXPECT_EQ(input.Size(), 0);

    // The rules see the key with the underscore: the English name is set.
    const auto tile = Builder().BuildTile(10, 500, 300, layers);
    const auto& objects = tile->FindLayer(String("road/minor"))->objects;
    // The feature has no geometry at all and is still filed as one object.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->StringAttribute(String("name:en")).ToUtf8(), "Ring");
}

} // namespace
} // namespace ZandrivelCore::Mvt
