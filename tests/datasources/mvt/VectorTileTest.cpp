/*
 * Checks the path of a vector tile from bytes to map objects: bytes are decoded into layers,
 * command integers become contours, and a builder files features on engine layers by import rules.
 * The first tests feed each step hand-made input, expecting either a result or a thrown Result
 * with a given code. Two Describe functions turn layers and contours into one line of text, so
 * that one comparison covers a whole result. The later tests read tile files from disk, compare
 * them with text listings and the source ways, and then cut them short. Several tests share one
 * builder through a function-local static.
 */
#include "datasources/mvt/FeatureGeometry.h"
#include "datasources/mvt/ObjectInput.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/VectorTileBytes.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/WebMapTiles.h"
#include "mapdata/objects/FeatureTypes.h"
#include "support/VectorTileFixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing::Pbf;

// The decoded tile in one line: each layer's name, extent, keys, values and
// features (id, type, tags, geometry).
std::string Describe(const std::vector<Mvt::DecodedLayer>& layers) {
    std::string text;
    // Takes the conversion to text as a parameter, so the same code joins strings and integers
    // with commas.
    auto join = [](const auto& list, auto&& item) {
        std::string joined;
        for (const auto& element : list)
            joined += (joined.empty() ? "" : ",") + item(element);
        return joined;
    };
    auto utf8 = [](const String& s) { return s.ToUtf8(); };
    auto number = [](uint32_t n) { return std::to_string(n); };
    for (const Mvt::DecodedLayer& layer : layers) {
        text += layer.name.ToUtf8() + " e" + std::to_string(layer.extent) + " k[" + join(layer.keys, utf8) + "] v[" +
                join(layer.values, utf8) + "]";
        // The type prints as the enum's own number, which is one less than the number in the tile:
        // 1 in the bytes reads t0 and 2 reads t1. A missing type or one the decoder does not know
        // reads t-1. An absent id reads 0.
        for (const Mvt::DecodedFeature& feature : layer.features)
            text += " f{" + std::to_string(feature.identifier) + " t" + std::to_string(int32_t(feature.type)) + " [" +
                    join(feature.tags, number) + "] [" + join(feature.geometry, number) + "]}";
        text += ";";
    }
    return text;
}

// One row of the decoder table. Failure is marked by a null description, not by an empty string:
// "" is a real expectation, met by a tile without layers. The code counts only in rows whose
// description is null.
struct TDecodeCase {
    const char* name;
    std::string bytes;
    // The description, or empty when the tile must fail with the code.
    const char* expected;
    uint32_t code = 0;
};

// The geometry is one move-to and its pair: the command integer is count 1 shifted left by 3, plus
// id 1, so it prints as 9, and the whole feature reads f{1 t0 [] [9,2,2]}.
const std::string KPoint = Feature(1, 1, Packed(4, {Command(1, 1), 2, 2}));

// Rows that must decode come first, then those that must fail. Some failing rows write a length by
// hand that promises more than follows: the layer announces 9 bytes but holds 3, and the feature
// announces 5 but holds 2. In the truncated varint, 0x1a is the key of field 3 with wire type 2,
// and 0x80 has its continuation bit set with no byte after it.
std::vector<TDecodeCase> Cases() {
    const uint32_t corrupt = Result::Corrupt;
    // The most negative int64 as a varint: ten bytes.
    const uint64_t lowest = uint64_t(1) << 63;
    // The row with every Value kind pins down how each number becomes text. Field 4 carries a
    // negative number in two's complement, so -5 is written as a huge unsigned varint and must
    // read back as -5. Field 6 is zigzag coded, so a raw 3 reads -2. Field 5 is unsigned, so all
    // bits set gives 18446744073709551615. The float 0.1 must print as 0.1, not with the extra
    // digits it would show if widened to a double. A bool is true for a varint that is not zero,
    // even when it takes two bytes: 0x80 0x01 is 128.
    return {
        {"an empty tile has no layers", "", ""},
        {"a layer without an extent has 4096", Layer("roads", ""), "roads e4096 k[] v[];"},
        {"extent and features in order",
         Layer("roads", Number(5, 512) + Feature(7, 2, Packed(2, {0, 0})) + Feature(8, 3, "")),
         "roads e512 k[] v[] f{7 t1 [0,0] []} f{8 t2 [] []};"},
        {"layers in tile order", Layer("a", "") + Layer("b", ""), "a e4096 k[] v[];b e4096 k[] v[];"},
        {"a hyphen in a key becomes an underscore", Layer("l", Message(3, "addr-housenumber") + Message(3, "a-b-c")),
         "l e4096 k[addr_housenumber,a_b_c] v[];"},
        {"every Value kind as text",
         Layer("l", Message(4, Message(1, "Avenyn")) + Message(4, Fixed32(2, 1.5f)) + Message(4, Fixed32(2, 0.1f)) +
                        Message(4, Fixed64(3, 0.1)) + Message(4, Number(4, uint64_t(int64_t(-5)))) +
                        Message(4, Number(4, lowest)) + Message(4, Number(5, ~uint64_t(0))) + Message(4, Number(6, 3)) +
                        Message(4, Number(7, 1)) + Message(4, Number(7, 0))),
         "l e4096 k[] v[Avenyn,1.5,0.1,0.1,-5,-9223372036854775808,18446744073709551615,-2,1,0];"},
        {"a bool of two varint bytes is true", Layer("l", Message(4, Key(7, 0) + "\x80\x01")), "l e4096 k[] v[1];"},
        {"a Value with two fields gives two values", Layer("l", Message(4, Message(1, "x") + Number(5, 7))),
         "l e4096 k[] v[x,7];"},
        {"type 4 stays unknown", Layer("l", Feature(1, 4, "")), "l e4096 k[] v[] f{1 t-1 [] []};"},
        {"a feature without id and type", Layer("l", Message(2, "")), "l e4096 k[] v[] f{0 t-1 [] []};"},
        {"tags and geometry one varint at a time",
         Layer("l", Message(2, Number(2, 3) + Number(2, 4) + Number(4, 9) + Packed(4, {2, 2}))),
         "l e4096 k[] v[] f{0 t-1 [3,4] [9,2,2]};"},
        {"unknown fields are skipped",
         Number(1, 5) + Fixed64(2, 1) + Layer("l", Fixed32(9, 1) + Message(2, Message(9, "x") + Number(1, 3))),
         "l e4096 k[] v[] f{3 t-1 [] []};"},
        // The rows of the failure table.
        {"tile field 3 of wire type 0", Number(3, 1), nullptr, corrupt},
        {"layer name of wire type 0", Message(3, Number(1, 1)), nullptr, corrupt},
        {"layer key of wire type 0", Layer("l", Number(3, 1)), nullptr, corrupt},
        {"layer extent of wire type 2", Layer("l", Message(5, "")), nullptr, corrupt},
        {"layer version of wire type 2", Message(3, Message(15, "")), nullptr, corrupt},
        {"layer version 1", Message(3, Number(15, 1)), nullptr, corrupt},
        {"layer version 3", Message(3, Number(15, 3)), nullptr, corrupt},
        {"feature id of wire type 2", Layer("l", Message(2, Message(1, ""))), nullptr, corrupt},
        {"feature type of wire type 5", Layer("l", Message(2, Fixed32(3, 1))), nullptr, corrupt},
        {"tags of wire type 1", Layer("l", Message(2, Fixed64(2, 1))), nullptr, corrupt},
        {"tags of wire type 5", Layer("l", Message(2, Fixed32(2, 1))), nullptr, corrupt},
        {"geometry of wire type 1", Layer("l", Message(2, Fixed64(4, 1))), nullptr, corrupt},
        {"geometry of wire type 5", Layer("l", Message(2, Fixed32(4, 1))), nullptr, corrupt},
        {"tags of wire type 3", Layer("l", Message(2, Key(2, 3))), nullptr, corrupt},
        {"geometry of wire type 4", Layer("l", Message(2, Key(4, 4))), nullptr, corrupt},
        {"a Value field 8", Layer("l", Message(4, Number(8, 1))), nullptr, corrupt},
        {"a string Value of wire type 0", Layer("l", Message(4, Number(1, 1))), nullptr, corrupt},
        {"a float Value of wire type 1", Layer("l", Message(4, Fixed64(2, 1))), nullptr, corrupt},
        {"a double Value of wire type 5", Layer("l", Message(4, Fixed32(3, 1))), nullptr, corrupt},
        {"an int Value of wire type 2", Layer("l", Message(4, Message(4, ""))), nullptr, corrupt},
        {"a bool Value of wire type 5", Layer("l", Message(4, Fixed32(7, 1))), nullptr, corrupt},
        {"values of wire type 0", Layer("l", Number(4, 1)), nullptr, corrupt},
        {"a truncated varint", "\x1a\x80", nullptr, corrupt},
        {"a varint of eleven bytes", Key(1, 0) + std::string(10, '\x80') + "\x01", nullptr, corrupt},
        {"a truncated float", Layer("l", Message(4, Key(2, 5) + "ab")), nullptr, corrupt},
        // The mends.
        {"a feature of wire type 0", Layer("l", Number(2, 1)), nullptr, corrupt},
        {"a feature of wire type 5", Layer("l", Fixed32(2, 1)), nullptr, corrupt},
        {"a layer longer than the tile", Key(3, 2) + Varint(9) + Message(1, "a"), nullptr, corrupt},
        {"a feature longer than its layer", Message(3, Key(2, 2) + Varint(5) + Number(1, 1)), nullptr, corrupt},
        {"packed geometry longer than its feature", Layer("l", Message(2, Key(4, 2) + Varint(4) + "\x09\x02")), nullptr,
         corrupt},
        {"a huge length", Key(3, 2) + Varint(~uint64_t(0) >> 1), nullptr, corrupt},
        // protozero refuses what the format never holds: wire types 3 and 4
        // and the field numbers 0 and 19000 to 19999, even where skipped.
        {"wire type 3 in the tile", Key(1, 3), nullptr, corrupt},
        {"wire type 4 in a layer", Layer("l", Key(9, 4)), nullptr, corrupt},
        {"field number 0", Number(0, 1), nullptr, corrupt},
        {"field number 19000", Layer("l", Number(19000, 1)), nullptr, corrupt},
    };
}

TEST(VectorTileDecoder, CasesAndFailures) {
    for (const TDecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Tests the pointer and not the text, so the row with the description "" is still
        // compared.
        if (c.expected) {
            EXPECT_EQ(Describe(DecodeVectorTile(c.bytes)), c.expected);
            continue;
        }
        try {
            DecodeVectorTile(c.bytes);
            // Reached only when the decoder returns instead of throwing. The failure is not fatal,
            // so the remaining rows still run. An exception of another type would pass the catch
            // below and end the whole test.
            ADD_FAILURE() << "decoded";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.code);
        }
    }
}

// The overload that takes a stream must give the same description as decoding the bytes directly.
// Two layers are used so that a reader stopping after the first one would show.
TEST(VectorTileDecoder, ReadsTheWholeStream) {
    const std::string bytes = Layer("roads", KPoint) + Layer("water", "");
    MemoryInputStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(Describe(DecodeVectorTile(stream)), "roads e4096 k[] v[] f{1 t0 [] [9,2,2]};water e4096 k[] v[];");
}

} // namespace
} // namespace ZandrivelCore

namespace ZandrivelCore::Mvt {
namespace {

using namespace Testing::Pbf;

// Contours as "closed (x y) (x y)|open (x y)".
std::string Describe(const MPath& path) {
    // Takes the base type, so the tests pass it both decoded outlines and finished map objects. A
    // path without contours gives an empty string, which the case table uses to say that a ring
    // was dropped.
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

struct TGeometryCase {
    const char* name;
    std::vector<uint32_t> geometry;
    // Applied to the cursor position before rounding, not to the single steps. With a scale of
    // 0.5, the cursor at 5 gives 2.5, stored as 3. The next step of -10 takes the cursor to -5,
    // which gives -2.5, stored as -3.
    AffineTransform transform;
    // The contours, or null when the geometry must fail as corrupt.
    const char* expected;
};

TEST(FeatureGeometry, CommandsToContours) {
    const AffineTransform identity;
    // Makes neighbouring tile points fall onto one map point. The cursor positions 0, 1, 2 and 6
    // become 0, 0.1, 0.2 and 0.6, and round to 0, 0, 0 and 1, so only two different points remain.
    // The small ring rounds to (0 0) throughout and leaves no contour.
    const AffineTransform tenth(0.1, 0, 0, 0.1, 0, 0);
    // The largest step a 32-bit zigzag parameter can hold to the positive side, 4294967294 as
    // written. One such step is still a valid position; a second one in the same direction gives
    // 4294967294 as the cursor and must fail rather than wrap to a negative number.
    const uint32_t most = ZigZag(2147483647);
    // In the first row the cursor visits (1 1), (2 1) and (2 2). The close reverses the ring, yet
    // the following move-to of (0, 0) starts from (2 2), where the cursor stood before the close.
    // In the close-path row the count of 5 takes no parameters, so the next integer, 9, is read as
    // a command: a move-to with count 1. It needs two parameters and only one is left, hence the
    // failure. In the last row, 1000 times 3e6 is 3e9, beyond the 2147483647 that a signed 32-bit
    // coordinate can hold.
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
            // Compares closedness, point order and coordinates at once, so a ring that is correct
            // but not reversed fails here.
            EXPECT_EQ(Describe(DecodeFeatureGeometry(c.geometry, c.transform)), c.expected);
            continue;
        }
        // The refusal must be a thrown Result with the code Corrupt. If a contour list comes back
        // instead, the line after the call records the failure and the loop goes on.
        try {
            DecodeFeatureGeometry(c.geometry, c.transform);
            ADD_FAILURE() << "decoded";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
        }
    }
}

TEST(FeatureGeometry, AMillionCommandsTakeLinearTime) {
    // Builds a zigzag line: x alternates between 1 and 0 while y grows by 1 with each command,
    // giving (0 0), (1 1), (0 2), (1 3) and so on. No point equals the one before it, so none may
    // be merged, and the count must be the start plus one million. Each line-to is a command of
    // its own with count 1, which gives the decoder a million commands rather than one long one.
    std::vector<uint32_t> geometry = {Command(1, 1), 0, 0};
    for (uint32_t i = 0; i < 1000000; ++i) {
        geometry.push_back(Command(2, 1));
        geometry.push_back(ZigZag(i % 2 ? -1 : 1));
        geometry.push_back(ZigZag(1));
    }
    geometry.push_back(Command(7, 1));
    const Outline outline = DecodeFeatureGeometry(geometry, AffineTransform());
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_EQ(outline.Contour(0).PointCount(), 1000001u);

    // The same feature as tile bytes, decoded and built as a polygon.
    const std::vector<DecodedLayer> layers = DecodeVectorTile(Layer("water", Feature(1, 3, Packed(4, geometry))));
    // The lines below index the first layer and its first feature. The geometry list holds 3000004
    // integers: three for the move-to, three for each of the million line-tos and one for the
    // close.
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].features[0].geometry.size(), geometry.size());
    // The rule commits without any condition, so the feature needs no tags to be filed.
    const TileBuilder builder(R"(<ZandrivelImportRules><file_type name="*.mvt"><commit layer="waterway/major"/>
        </file_type></ZandrivelImportRules>)");
    // A tile unit is 1222 map units at zoom 8: no point rounds onto its neighbour.
    const auto tile = builder.BuildTile(8, 128, 0, layers);
    // Entry 0 is the outline that the builder puts into each tile here, and entry 1 is the
    // committed layer. The polygon runs far past the 4096 units of the tile and keeps all its
    // points, because polygons are not cut at the tile's edge.
    ASSERT_EQ(tile->Layers().size(), 2u);
    EXPECT_EQ(tile->Layers()[1].objects[0]->Contour(0).PointCount(), 1000001u);
}

// Makes a decoded layer without going through tile bytes. Keys and values are appended in step, so
// the tag written n-th has index n in both lists, and a feature carries it as the pair n, n. The
// first tag is thus {0, 0} and the third {2, 2}. The features are added by the caller.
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

// The tags are indices into the layer's key and value lists, and the geometry is the raw command
// list. Both reach the builder unread, so a test can hand it commands that are cut short.
DecodedFeature MakeFeature(uint64_t id, FeatureGeometryType type, std::vector<uint32_t> tags,
                           std::vector<uint32_t> geometry) {
    return {id, type, std::move(tags), std::move(geometry)};
}

// Built on first use with the built-in rules and kept for the rest of the run, so the rules are
// read once for the tests that call this. It is const, so no test can change it for the next one
// by way of its public interface.
const TileBuilder& Builder() {
    static const TileBuilder builder;
    return builder;
}

// Keeps the tile's own order, so comparing the result also checks where each entry stands, with
// the outline at the front.
std::vector<std::string> EntryNames(const Tile& tile) {
    std::vector<std::string> names;
    for (const TileLayer& layer : tile.Layers())
        names.push_back(layer.name.ToUtf8());
    return names;
}

// The outline is an object of its own, with id 0 and the default feature word. Its polygon has the
// four corners of the tile's map rectangle, starting at the minimum corner and changing x first.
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
    EXPECT_EQ(Describe(outline), "closed (" + std::to_string(rect.minX) + " " + std::to_string(rect.minY) + ") (" +
                                     std::to_string(rect.maxX) + " " + std::to_string(rect.minY) + ") (" +
                                     std::to_string(rect.maxX) + " " + std::to_string(rect.maxY) + ") (" +
                                     std::to_string(rect.minX) + " " + std::to_string(rect.maxY) + ")");
    EXPECT_EQ(outline.SharedComponent(), Builder().SharedProjection());
}

TEST(TileBuilder, OutsideTheGridIsAnInvalidArgument) {
    // A zoom level z has 2 to the power of z columns and rows, so zoom 2 allows 0 to 3 and the
    // value 4 is the first one outside. Zoom 22 is refused for its own sake, as column 0 and row 0
    // exist in a grid of any size. Negative positions are refused at zoom 0 as well.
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
    // The tag pairs {0, 0}, {1, 1} and {2, 2} pick class, maki and name from the lists above.
    labels.features.push_back(MakeFeature(42, FeatureGeometryType::Point, {0, 0, 1, 1, 2, 2}, {Command(1, 1), 4, 4}));
    DecodedLayer roads = MakeLayer("road", 4096, {{"class", "path"}});
    roads.features.push_back(
        MakeFeature(7, FeatureGeometryType::Line, {0, 0}, {Command(1, 1), 0, 0, Command(2, 1), 8, 8}));
    const auto tile = Builder().BuildTile(14, 8800, 5000, {labels, roads});
    EXPECT_EQ(EntryNames(*tile), (std::vector<std::string>{"outline", "land/minor", "place/major", "path"}));
    // Entries 1 and 2 are land/minor and place/major. One decoded point becomes an object in each
    // of them, with the same id and label, but each object names the layer it was filed on.
    for (size_t entry : {size_t(1), size_t(2)}) {
        const auto& objects = tile->Layers()[entry].objects;
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->Identifier(), 42u);
        EXPECT_EQ(objects[0]->Indices(), -1);
        EXPECT_EQ(objects[0]->Label().ToUtf8(), "Etna");
        EXPECT_EQ(objects[0]->LayerName()->ToUtf8(), tile->Layers()[entry].name.ToUtf8());
        EXPECT_EQ(objects[0]->ObjectType(), MapObjectType::Point);
    }
    // The feature type belongs to the output and not to the source feature: the same point is
    // "pea" on one layer and "isl" on the other.
    EXPECT_EQ(tile->Layers()[1].objects[0]->GetFeatureInfo().GetFeatureType(), FeatureTypeFromName(String("pea")));
    EXPECT_EQ(tile->Layers()[2].objects[0]->GetFeatureInfo().GetFeatureType(), FeatureTypeFromName(String("isl")));
    EXPECT_EQ(tile->FindLayer(String("path"))->objects[0]->Identifier(), 7u);
}

TEST(TileBuilder, OutputsOutsideTheTwentyLayersAreDropped) {
    const TileBuilder builder(R"(<ZandrivelImportRules><file_type name="*.mvt">
        <commit layer="nosuch"/><commit layer="road/major"/><commit layer="Road/major"/>
        </file_type></ZandrivelImportRules>)");
    // The commits carry no condition, so neither the layer name nor the missing tags matter; only
    // the name of the output layer decides.
    DecodedLayer layer = MakeLayer("anything", 4096, {});
    layer.features.push_back(MakeFeature(3, FeatureGeometryType::Point, {}, {Command(1, 1), 0, 0}));
    const auto tile = builder.BuildTile(0, 0, 0, {layer});
    EXPECT_EQ(EntryNames(*tile), (std::vector<std::string>{"outline", "road/major"}));
    // Layer names are matched with their case. Had "Road/major" been taken for "road/major", this
    // entry would hold two objects. The unknown name "nosuch" makes no entry and raises no error.
    EXPECT_EQ(tile->Layers()[1].objects.size(), 1u);
}

TEST(TileBuilder, RulesWithoutAVectorTileRuleAreRefused) {
    try {
        // The rules are well formed but hold no entry for "*.mvt". The constructor itself throws,
        // so a builder that exists has rules it can apply to vector tiles.
        TileBuilder builder(R"(<ZandrivelImportRules><file_type name="*.osm"/></ZandrivelImportRules>)");
        ADD_FAILURE();
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
    }
}

TEST(TileBuilder, ExtentsOfEachLayerMeetAtTheTileCentre) {
    // Three layers of the same name put a point at their middle: 2048 of 4096, 256 of 512, and
    // 2048 with an extent of 0. The last one can only land on the centre if an extent of 0 is
    // treated as 4096. All three are filed under one entry, so equal names are merged and not
    // replaced.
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
        // The expected centre is rounded in the same way as the points, half away from zero, so
        // the comparison can be exact.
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
    // The corners are (-100, -100), (4900, -100) and (4900, 4900), so the triangle crosses the
    // tile's edges on several sides.
    water.features.push_back(MakeFeature(
        3, FeatureGeometryType::Polygon, {},
        {Command(1, 1), ZigZag(-100), ZigZag(-100), Command(2, 2), ZigZag(5000), 0, 0, ZigZag(5000), Command(7, 1)}));
    const auto tile = Builder().BuildTile(0, 0, 0, {roads, water});
    const Rect rect = TileToMapRect(0, 0, 0).ToRect();

    const auto& lines = tile->FindLayer(String("road/major"))->objects;
    // The line outside the tile still has its object, in the order of the source features. Code
    // that reads objects must therefore expect paths without contours.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0]->ContourCount(), 1u);
    const ContourView clipped = lines[0]->Contour(0);
    ASSERT_EQ(clipped.PointCount(), 2u);
    // At zoom 0 the tile covers the whole world, so its centre has x 0. The second point was at
    // 8192 units and is brought back to the east edge.
    EXPECT_EQ(clipped.Point(0).x, 0);
    EXPECT_EQ(clipped.Point(1).x, rect.maxX);
    EXPECT_EQ(lines[1]->ContourCount(), 0u);
    EXPECT_TRUE(lines[0]->GetFeatureInfo().IsRoute());

    const auto& polygons = tile->FindLayer(String("waterway/major"))->objects;
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0]->ContourCount(), 1u);
    EXPECT_TRUE(polygons[0]->Contour(0).IsClosed());
    // The ring is stored reversed, so index 2 is its first source corner, at -100 units. It lies
    // west of the tile, which shows that the polygon was not clipped. The rectangle to clip by
    // travels with the object instead, as the text minX,minY,maxX,maxY in the attribute "_clip".
    EXPECT_LT(polygons[0]->Contour(0).Point(2).x, rect.minX);
    EXPECT_EQ(polygons[0]->StringAttribute(String("_clip")).ToUtf8(),
              std::to_string(rect.minX) + "," + std::to_string(rect.minY) + "," + std::to_string(rect.maxX) + "," +
                  std::to_string(rect.maxY));
}

TEST(TileBuilder, BrokenCommandsFailTheTile) {
    DecodedLayer roads = MakeLayer("road", 4096, {{"class", "primary"}});
    // The line-to announces two pairs, which takes four integers, but only one follows. The error
    // from the geometry step leaves BuildTile as it is: one broken feature fails the tile instead
    // of being left out.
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
    // Joins the indices of the feature with the key and value lists of its layer, so the two must
    // come from the same layer.
    ObjectInput input(layers[0], layers[0].features[0]);
    // A null text means that the name must not be found. The number is what the same value reads
    // as when taken as a number: 0 for plain words, and 16 for the hexadecimal "0x10".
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
        // For "name_en" the pair {0, 7} is passed over because value 7 does not exist, {0, 0} then
        // gives "Ring", and the later {0, 1} must not replace it with "street". The spelling
        // "name-en" is not found, since the decoder has already rewritten the key. "@layer" is no
        // tag; it answers with the layer's name.
        const bool found = input.VariableByName(String(lookUp.name), value, nullptr, 0);
        EXPECT_EQ(found, lookUp.text != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(value.TextView().ToUtf8(), lookUp.text);
        EXPECT_EQ(value.Number(), lookUp.number);
    }
    TExpressionValue value;
    // Lookup works by name only: index 0 finds nothing, and the size is 0 although the feature has
    // tags.
    EXPECT_FALSE(input.VariableByIndex(0, value, nullptr, 0));
    EXPECT_EQ(input.Size(), 0);

    // The rules see the key with the underscore: the English name is set.
    const auto tile = Builder().BuildTile(10, 500, 300, layers);
    const auto& objects = tile->FindLayer(String("road/minor"))->objects;
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->StringAttribute(String("name:en")).ToUtf8(), "Ring");
}

} // namespace
} // namespace ZandrivelCore::Mvt

// Tiles that GDAL's ogr2ogr and tilemaker made of the Göteborg way fixture, and
// ogrinfo's listing of each (tools/make_vector_tile_fixtures.py).
namespace ZandrivelCore::Mvt {
namespace {

namespace fs = std::filesystem;

const fs::path KData = fs::path(ZC_SOURCE_DIR) / "tests/datasources/data";
// The width of the Web Mercator world. Divided by 2 to the power of the zoom it gives the width of
// a tile, and divided again by the extent the size of one tile unit: at zoom 14 with extent 4096,
// about 0.6 metres.
constexpr double KWorldMetres = 40075016.68557844;

std::string ReadBytes(const fs::path& path) {
    // Binary mode keeps the platform from translating line ends, which would change tile bytes. A
    // file that cannot be opened reads as an empty string.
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
    for (const auto& entry : fs::recursive_directory_iterator(KData / "mvt" / folder)) {
        if (entry.path().extension() != ".mvt")
            continue;
        const fs::path& p = entry.path();
        // The zoom is the folder two levels up, x the folder above the file and y the file name
        // without its extension, so 14/8800/5000.mvt gives 14, 8800 and 5000. A name that does not
        // begin with a number makes the conversion throw.
        tiles.push_back({p, uint32_t(std::stoul(p.parent_path().parent_path().filename().string())),
                         std::stoi(p.parent_path().filename().string()), std::stoi(p.stem().string())});
    }
    // Directory iteration has no defined order. Sorting makes each run visit the tiles in the same
    // sequence; the order is that of the path text, so zoom 10 comes before zoom 9.
    std::sort(tiles.begin(), tiles.end(), [](const TTileFile& a, const TTileFile& b) { return a.path < b.path; });
    return tiles;
}

// One feature of an ogrinfo listing: its attributes and its lines in metres.
struct TListedFeature {
    std::map<std::string, std::string> attributes;
    std::vector<std::vector<std::pair<double, double>>> lines;
};

// The count is the number the listing announces and the list holds what was parsed from it. The
// test compares the two, which catches feature lines that the parser missed.
struct TListedLayer {
    std::string name;
    size_t count = 0;
    std::vector<TListedFeature> features;
};

// "LINESTRING (x y,x y)" or "MULTILINESTRING ((x y,x y),(x y))".
std::vector<std::vector<std::pair<double, double>>> ParseLines(const std::string& wkt) {
    std::vector<std::vector<std::pair<double, double>>> lines;
    size_t position = wkt.find('(');
    // Jumps to the next digit or minus sign, which skips brackets and the commas between lines. In
    // "((1 2,3 4),(5 6,7 8))" the first pass takes "1 2,3 4" up to its closing bracket, and the
    // search goes on from that bracket to the 5. Without a bracket in the text, the position is
    // npos and the result stays empty.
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

std::vector<TListedLayer> ReadListing(const fs::path& path) {
    std::vector<TListedLayer> layers;
    std::ifstream file(path);
    std::string line;
    // Each kind of line is known by its prefix and adds to the latest layer or feature, so the
    // listing must name a layer before its features and open a feature before its attributes.
    // Geometry lines are tested before attributes because both start with two spaces. Other lines
    // are ignored.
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
            // The line "  highway (String) = service" has its first " (" at position 9, so the
            // name is the 7 characters from position 2, and the value starts after the first ") =
            // ". A later ") = " inside the value does no harm.
            const size_t type = line.find(" (");
            layers.back().features.back().attributes[line.substr(2, type - 2)] = line.substr(line.find(") = ") + 4);
        }
    }
    return layers;
}

TEST(VectorTileFixtures, DecodingGivesOgrinfosListing) {
    const auto tiles = Tiles("ogr");
    // Without this, an empty folder would let the loop run zero times and the test pass.
    ASSERT_GE(tiles.size(), 10u);
    for (const TTileFile& tile : tiles) {
        SCOPED_TRACE(tile.path.string());
        const std::vector<DecodedLayer> layers = DecodeVectorTile(ReadBytes(tile.path));
        // replace_extension changes the path it is called on, so it works on a copy.
        std::vector<TListedLayer> listed = ReadListing(fs::path(tile.path).replace_extension(".txt"));
        ASSERT_EQ(layers.size(), listed.size());
        const RectFP rect = TileToMapRect(tile.zoom, tile.x, tile.y);
        for (size_t l = 0; l < layers.size(); ++l) {
            const DecodedLayer& layer = layers[l];
            EXPECT_EQ(layer.name.ToUtf8(), listed[l].name);
            ASSERT_EQ(layer.features.size(), listed[l].count);
            ASSERT_EQ(listed[l].features.size(), listed[l].count);
            const AffineTransform transform = TileBuilder::LayerTransform(rect, layer.extent);
            // One tile unit, and the rounding to map units, in metres.
            const double tolerance = KWorldMetres / double(1u << tile.zoom) / layer.extent + 1.0 / 32;
            for (size_t f = 0; f < layer.features.size(); ++f) {
                const DecodedFeature& feature = layer.features[f];
                // Not const, because the id is read from the attributes and then erased.
                TListedFeature& expected = listed[l].features[f];
                EXPECT_EQ(std::to_string(feature.identifier), expected.attributes["mvt_id"]);
                expected.attributes.erase("mvt_id");
                // The listing shows the feature id as the attribute "mvt_id", but the tile holds
                // it outside the tags. Once it is removed, each attribute must match one tag,
                // which is two indices.
                EXPECT_EQ(feature.tags.size(), 2 * expected.attributes.size());
                ObjectInput input(layer, feature);
                for (const auto& [key, text] : expected.attributes) {
                    TExpressionValue value;
                    ASSERT_TRUE(input.VariableByName(String(key), value, nullptr, 0)) << key;
                    EXPECT_EQ(value.TextView().ToUtf8(), text) << key;
                }
                const Outline outline = DecodeFeatureGeometry(feature.geometry, transform);
                ASSERT_EQ(outline.ContourCount(), expected.lines.size()) << f;
                for (size_t c = 0; c < expected.lines.size(); ++c) {
                    const ContourView contour = outline.Contour(c);
                    // The loop below indexes both lists with p, so equal lengths must be settled
                    // first.
                    ASSERT_EQ(contour.PointCount(), expected.lines[c].size());
                    for (size_t p = 0; p < contour.PointCount(); ++p) {
                        // There are 32 map units to a metre, so dividing by 32 brings the contour
                        // into the unit of the listing.
                        EXPECT_NEAR(contour.Point(p).x / 32.0, expected.lines[c][p].first, tolerance);
                        EXPECT_NEAR(contour.Point(p).y / 32.0, expected.lines[c][p].second, tolerance);
                    }
                }
            }
        }
    }
}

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
    const std::vector<Testing::TVectorTileFixtureWay> ways = Testing::ReadVectorTileFixtureWays();
    ASSERT_EQ(ways.size(), 834u);
    const TileBuilder builder;
    // The source projection is given explicitly, and the assertion below makes sure that this does
    // not select the built-in path, so the degrees come from a separate calculation. The cast
    // turns the temporary String into something whose address can be taken. The temporary lasts
    // until the end of this statement, so the pointer is good only during construction.
    const Projection throughProj(String(Projection::WebMercatorText),
                                 &static_cast<const String&>(String(Projection::DefaultSourceText)));
    ASSERT_FALSE(throughProj.IsBuiltIn());
    size_t checkedPoints = 0;
    for (const TTileFile& file : Tiles("ogr")) {
        SCOPED_TRACE(file.path.string());
        const std::vector<DecodedLayer> layers = DecodeVectorTile(ReadBytes(file.path));
        const auto tile = builder.BuildTile(file.zoom, file.x, file.y, layers);
        const double tileUnitMetres = KWorldMetres / double(1u << file.zoom) / 4096;
        std::map<uint64_t, size_t> objectsById;
        for (const TileLayer& entry : tile->Layers()) {
            // The outline has id 0, which the range check below would reject.
            if (entry.name.Equals("outline"))
                continue;
            for (const auto& object : entry.objects) {
                // Ids count from 1 while the list of ways counts from 0, so both ends must hold
                // before the id is used as an index.
                ASSERT_GE(object->Identifier(), 1u);
                ASSERT_LE(object->Identifier(), ways.size());
                const Testing::TVectorTileFixtureWay& way = ways[object->Identifier() - 1];
                SCOPED_TRACE(way.name + " " + way.highway);
                ++objectsById[object->Identifier()];
                const auto expected = KExpectedRoads.find(way.highway);
                // Stops the test before the end iterator is read. The table has no row for
                // "construction", so a construction way that reached a layer would fail here.
                ASSERT_NE(expected, KExpectedRoads.end());
                EXPECT_EQ(entry.name.ToUtf8(), expected->second.layer);
                EXPECT_EQ(object->GetFeatureInfo().GetFeatureType(),
                          FeatureTypeFromName(String(expected->second.routeType)));
                EXPECT_EQ(object->Label().ToUtf8(), way.name);
                for (size_t c = 0; c < object->ContourCount(); ++c) {
                    const ContourView contour = object->Contour(c);
                    for (size_t p = 0; p < contour.PointCount(); ++p) {
                        const Point2<double> degrees = throughProj.MapUnitsToDegrees(Point2<double>(contour.Point(p)));
                        // Web Mercator stretches lengths by 1 over the cosine of the latitude, so
                        // a tile unit covers less ground away from the equator: at 60 degrees,
                        // half its nominal size. The factor 0.71 below is half the diagonal of a
                        // unit square, 0.7071, rounded up.
                        const double groundUnit = tileUnitMetres * std::cos(degrees.y * 3.14159265358979323846 / 180);
                        // Half a tile unit's diagonal from quantising, and a map unit.
                        EXPECT_LE(Testing::GroundDistanceMetres(degrees, way.degrees), 0.71 * groundUnit + 1.0 / 32);
                        ++checkedPoints;
                    }
                }
            }
        }
        // Every decoded feature gives one object, but the construction site.
        for (const DecodedFeature& feature : layers[0].features) {
            const bool committed = ways[feature.identifier - 1].highway != "construction";
            // Looking up an id that was never counted inserts a 0, which is the value wanted for a
            // construction way. Others must give exactly 1, so a way filed on two layers fails
            // too.
            EXPECT_EQ(objectsById[feature.identifier], committed ? 1u : 0u) << feature.identifier;
        }
    }
    // Objects clipped down to no contours pass the loops without a single comparison. This lower
    // bound shows that the distances were really measured.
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
        ASSERT_EQ(layers.size(), listed.size());
        for (size_t l = 0; l < layers.size(); ++l) {
            EXPECT_EQ(layers[l].name.ToUtf8(), listed[l].name);
            EXPECT_EQ(layers[l].features.size(), listed[l].count);
        }
        const auto tile = builder.BuildTile(file.zoom, file.x, file.y, layers);
        // These tiles do hold layers and features, as compared above, but the built-in rules
        // commit none of them. That is no error: the tile is built with its outline alone.
        ASSERT_EQ(tile->Layers().size(), 1u);
        EXPECT_TRUE(tile->Layers()[0].name.Equals("outline"));
    }
}

// Committed tiles cut short: a Result or a shorter tile, never a crash. Tiles
// up to 4 KiB are cut at every byte, larger ones at every byte of their first
// and last 256 and at 256 places between: cutting those at every byte decodes
// a gigabyte, 40 s under the sanitizers. Cuts that decode are built too.
TEST(VectorTileFixtures, EveryCutTileFailsCleanly) {
    const TileBuilder builder;
    for (const char* folder : {"ogr", "tilemaker"}) {
        for (const TTileFile& file : Tiles(folder)) {
            const std::string bytes = ReadBytes(file.path);
            size_t failures = 0;
            // A file of 10000 bytes gets a stride of 39. The loop step uses it only between the
            // first 256 lengths and the last 256; elsewhere it advances by 1. The loop starts at
            // length 0, which decodes as a tile without layers, and ends before the full length,
            // so the whole file is never among the cuts.
            const size_t stride = bytes.size() <= 4096 ? 1 : bytes.size() / 256;
            for (size_t length = 0; length < bytes.size();
                 length += length < 256 || bytes.size() - length <= 256 ? 1 : stride) {
                try {
                    // A view of the first bytes, so no copy of the file is made for each cut.
                    const auto layers = DecodeVectorTile(std::string_view(bytes).substr(0, length));
                    builder.BuildTile(file.zoom, file.x, file.y, layers);
                } catch (const Result& result) {
                    // A cut may end inside a varint, a length or a nested message, and all of
                    // these must give the same code. Another code counts as a failure, and an
                    // exception of another type ends the test.
                    EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
                    ++failures;
                }
            }
            // A cut between two layers can decode as a shorter tile, so not each one has to fail,
            // but at least one per file must.
            EXPECT_GT(failures, 0u) << file.path;
        }
    }
}

} // namespace
} // namespace ZandrivelCore::Mvt
