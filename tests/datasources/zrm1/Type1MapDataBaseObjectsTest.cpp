/*
 * Opens small files built in memory and checks what the data base answers about them: objects
 * loaded by identifier, layer flags, independent clones, and the extra layers and route profiles
 * that router tables add. Most tests start from TwoLayerSpec, change a field or add tables, then
 * pass the spec through WriteZrm1 and OpenZrm1. The written Zrm1File also reports where records
 * and tables landed, and the tests use those positions as identifiers and expected bounds. Router
 * layers follow the three layers of the spec, which is why their indexes start at 3.
 */
#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::EncodeZrm1Object;
using Testing::MetaDataOf;
using Testing::OpenZrm1;
using Testing::OpenZrm1Result;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1Leaf;
using Testing::Zrm1Node;
using Testing::Zrm1ObjectSpec;
using Testing::Zrm1Spec;

// Two layers with objects at their most detailed level, one without data,
// and a generalized level of the first layer.
Zrm1Spec TwoLayerSpec() {
    Zrm1Spec spec;
    spec.extent = {0, 0, 1000, 1000};
    spec.layers = std::vector<Testing::Zrm1LayerSpec>{
        {"road", std::nullopt, {}, Zrm1Leaf({Zrm1ObjectSpec::Point(1, 2), Zrm1ObjectSpec::Shape(1, {{0, 0}, {9, 9}})})},
        {"empty", std::nullopt, {}, std::nullopt},
        {"water", std::nullopt, {}, Zrm1Leaf({Zrm1ObjectSpec::Shape(2, {{5, 5}, {5, 50}, {50, 50}})})},
    };
    // Each list has one entry per layer, in layer order. The second number in first is what
    // LayerFlags returns, here 2, 0 and 4; in the further level just the first layer has data, a
    // point at (7, 7).
    Testing::Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 0}, {0, 4}};
    levels.further = {{30, {{0, std::nullopt, Zrm1Leaf({Zrm1ObjectSpec::Point(7, 7)})}, {}, {}}}};
    spec.levels = levels;
    return spec;
}

// Turns the failure of a load into its result code, so that a table of bad identifiers can be
// compared with one expected value.
uint32_t LoadResult(CType1MapDataBase& db, uint64_t identifier) {
    return ResultOf([&] { db.LoadObjectById(identifier); });
}

TEST(Type1MapDataBaseObjects, LoadObjectById) {
    const Zrm1File file = WriteZrm1(TwoLayerSpec());
    auto db = OpenZrm1(file.bytes);
    const struct {
        size_t layer;
        size_t record;
        MapObjectType type;
        const char* layerName;
    } records[] = {
        {0, 0, MapObjectType::Point, "road"},
        {0, 1, MapObjectType::Line, "road"},
        {2, 0, MapObjectType::Polygon, "water"},
    };
    for (const auto& r : records) {
        // An object's identifier is the position of its record in the file, as the writer reports
        // it.
        const uint64_t identifier = file.layerRecords[r.layer][r.record];
        MapObjectPointer object = db->LoadObjectById(identifier);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->Identifier(), identifier);
        EXPECT_EQ(object->ObjectType(), r.type);
        EXPECT_EQ(*object->LayerName(), String(r.layerName));
        EXPECT_EQ(object->SharedComponent(), db->GetProjection()) << "a heap object, which may outlive the query";
    }

    // Each of these must give NotFound and not some other failure, even where the position lies
    // inside the file but no most detailed record starts there. The last value has the top bit
    // set, so it would turn negative as a signed 64-bit stream position.
    const struct {
        const char* name;
        uint64_t identifier;
    } notFound[] = {
        {"0", 0},
        {"in the metadata", file.tableStarts.at(0) + 1},
        {"in a generalized level only", file.levelRecords[0][0][0]},
        {"past the end", file.bytes.size() + 100},
        {"beyond 63 bits", 0x8000000000000010},
    };
    for (const auto& c : notFound) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadResult(*db, c.identifier), Result::NotFound);
    }
    // The data base stays usable after a failure.
    EXPECT_TRUE(db->LoadObjectById(file.layerRecords[0][1]));
}

TEST(Type1MapDataBaseObjects, AnswersOfTheDataBase) {
    Zrm1Spec spec = TwoLayerSpec();
    // This is what makes LegacyPointFormat answer true below.
    spec.pointFormat = 2;
    const Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    EXPECT_FALSE(db->IsEmpty());
    EXPECT_EQ(db->Writable(), nullptr);
    EXPECT_TRUE(db->LegacyPointFormat());
    // Bit 1 of the flags, value 2, decides here: layer 0 has flags 2 and may have roads, while
    // layer 2 has 4, where that bit is clear.
    EXPECT_TRUE(db->LayerMayHaveRoads(0));
    EXPECT_FALSE(db->LayerMayHaveRoads(1)) << "no levels";
    EXPECT_FALSE(db->LayerMayHaveRoads(2)) << "flags without bit 1";
    EXPECT_EQ(db->LayerFlags(0), 2u);
    EXPECT_EQ(db->LayerFlags(1), 0u);
    EXPECT_EQ(db->LayerFlags(2), 4u);
    EXPECT_EQ(db->FormatKind(), MapFileType::Zrm1);
    EXPECT_EQ(db->FormatVersion().major, 8);
    EXPECT_EQ(db->LayerCount(), 3u);
    EXPECT_EQ(db->OnlineRouterType(), OnlineRouterKind::None);
}

TEST(Type1MapDataBaseObjects, ClonesReadOnTheirOwn) {
    Zrm1Spec spec = TwoLayerSpec();
    Testing::Zrm1TextIndexSpec index;
    // Files record 0 of layer 0 under "x"; the search further down must return that record's
    // position in the file.
    index.entries.push_back({0, 0, u"x", {}, {0}});
    spec.textIndex = index;
    const Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    ASSERT_TRUE(db->TextIndex());

    const std::unique_ptr<CMapDataBase> shared = db->Clone(CloneMode::Share);
    // The cast relies on Clone returning the same concrete type as the data base it was called on.
    auto& plain = static_cast<CType1MapDataBase&>(*shared);
    EXPECT_FALSE(plain.TextIndex()) << "a plain copy reads no text index";
    EXPECT_NE(&plain.FileStream(), &db->FileStream());
    // Layers and metadata must agree between the copies although each has a stream of its own.
    EXPECT_EQ(plain.Type1Layers(), db->Type1Layers());
    EXPECT_EQ(*MetaDataOf(plain), *MetaDataOf(*db));
    EXPECT_EQ(plain.Layers(), db->Layers());

    const std::unique_ptr<CMapDataBase> reread = db->Clone(CloneMode::RereadIndexes);
    auto& own = static_cast<CType1MapDataBase&>(*reread);
    ASSERT_TRUE(own.TextIndex());
    EXPECT_NE(own.TextIndex(), db->TextIndex());
    std::vector<int64_t> found;
    SearchTextIndexToVector(*own.TextIndex(), found, String("x"), StringMatchFlags(), nullptr, 0, nullptr);
    EXPECT_EQ(found, (std::vector<int64_t>{int64_t(file.layerRecords[0][0])}));

    // Each copy reads at its own position.
    db->FileStream().Seek(3);
    // The load moves the stream of the clone; the original must still stand at 3, or two copies in
    // use together would disturb each other's reads.
    MapObjectPointer object = own.LoadObjectById(file.layerRecords[2][0]);
    EXPECT_EQ(db->FileStream().Position(), 3);
    EXPECT_EQ(object->ObjectType(), MapObjectType::Polygon);
}

// Makes the profile text that the router tables embed. It checks with EXPECT_EQ because the ASSERT
// macros return without a value and so cannot be used in a function that returns one.
std::string ProfileXml(RouteProfileType type, const char* name) {
    RouteProfile profile(type);
    profile.Name = name;
    MemoryOutputStream out;
    EXPECT_EQ(WriteRouteProfileXml(profile, out), Result::Success);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

// The profile expected after reading. It sets the same fields as ProfileXml, so a profile that
// went through XML and back must compare equal to it.
RouteProfile Profile(RouteProfileType type, const char* name) {
    RouteProfile profile(type);
    profile.Name = name;
    return profile;
}

// Tables are pairs of table number and content. The layers are those expected after the three of
// the spec, and both lists are in the order in which the data base must report them.
struct TRouterCase {
    const char* name;
    std::vector<std::pair<uint16_t, Bytes>> tables;
    std::vector<std::string> layers;
    std::vector<std::string> profiles;
};

TEST(Type1MapDataBaseObjects, RouterTablesAddLayersAndProfiles) {
    const std::string car = ProfileXml(RouteProfileType::Car, "car");
    const std::string walk = ProfileXml(RouteProfileType::Walk, "walk");
    const std::string cycle = ProfileXml(RouteProfileType::Cycle, "cycle");
    using Testing::Zrm1CompactTable;
    using Testing::Zrm1HierarchyTable;
    using Testing::Zrm1TurnExpandedTable;
    // Versions 2 and 3 are mixed and the data lengths differ, so that following the chain depends
    // on each block's own link.
    const std::vector<Testing::Zrm1HierarchyBlock> three = {
        {2, car, Bytes(20, 1)}, {3, walk, Bytes(7, 2)}, {2, cycle, Bytes(9, 3)}};
    // Numbering starts anew for each kind of table: three hierarchy blocks give _route, _route1
    // and _route2, and a compact table beside them gives _route again, after them although it is
    // listed first. Where tables 11 and 14 are both present, 14 adds neither layer nor profile. In
    // the cases of version 1, a short header and a link of 0, a second block with a walk profile
    // follows in the table; a single layer shows that the chain stopped before it.
    const TRouterCase cases[] = {
        {"three linked contraction-hierarchy blocks",
         {{11, Zrm1HierarchyTable(three, 4)}},
         {"_route", "_route1", "_route2"},
         {"car", "walk", "cycle"}},
        {"a stand-alone table",
         {{14, Zrm1HierarchyTable(three, 4)}},
         {"_route", "_route1", "_route2"},
         {"car", "walk", "cycle"}},
        {"a tiled table",
         {{16, Zrm1HierarchyTable(three, 4, true)}},
         {"_route", "_route1", "_route2"},
         {"car", "walk", "cycle"}},
        {"table 11 before 14",
         {{14, Zrm1HierarchyTable({{2, walk, {}}}, 4)}, {11, Zrm1HierarchyTable({{2, car, {}}}, 4)}},
         {"_route"},
         {"car"}},
        {"a version-1 block is the last",
         {{11, Zrm1HierarchyTable({{1, car, Bytes(3, 1)}, {2, walk, {}}}, 4)}},
         {"_route"},
         {"car"}},
        {"a short header carries no profile",
         {{11, Zrm1HierarchyTable({{2, car, Bytes(3, 1), 8}, {2, walk, {}}}, 4)}},
         {"_route"},
         {}},
        {"a link of 0 ends the chain",
         {{11, Zrm1HierarchyTable({{2, car, {}, std::nullopt, 0}, {2, walk, {}}}, 4)}},
         {"_route"},
         {"car"}},
        {"turn-expanded of version 1",
         {{15, Zrm1TurnExpandedTable(1, {{car, Bytes(4, 1)}, {walk, {}}}, 4)}},
         {"_route", "_route1"},
         {"car", "walk"}},
        {"turn-expanded of version 4, tiled",
         {{17, Zrm1TurnExpandedTable(4, {{walk, Bytes(4, 1)}, {car, {}}}, 4, true)}},
         {"_route", "_route1"},
         {"walk", "car"}},
        {"turn-expanded of version 5 is ignored", {{15, Zrm1TurnExpandedTable(5, {{car, {}}}, 4)}}, {}, {}},
        {"compact", {{18, Zrm1CompactTable(8, 0, 16, Bytes(10, 7))}}, {"_route"}, {}},
        {"compact whose first value is 7", {{18, Zrm1CompactTable(7, 0, 16, Bytes(10, 7))}}, {}, {}},
        {"compact whose second value is not 0", {{18, Zrm1CompactTable(9, 1, 16, Bytes(10, 7))}}, {}, {}},
        {"compact whose data lies outside", {{18, Zrm1CompactTable(9, 0, 400, {})}}, {}, {}},
        {"contraction hierarchy and compact",
         {{18, Zrm1CompactTable(8, 0, 16, Bytes(3, 3))}, {11, Zrm1HierarchyTable(three, 4)}},
         {"_route", "_route1", "_route2", "_route"},
         {"car", "walk", "cycle"}},
    };
    for (const TRouterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1Spec spec = TwoLayerSpec();
        spec.extraTables = c.tables;
        const Zrm1File file = WriteZrm1(spec);
        auto db = OpenZrm1(file.bytes);
        // Stops the test on a wrong count, since the loop below indexes the layers by the expected
        // number.
        ASSERT_EQ(db->LayerCount(), 3 + c.layers.size());
        // Router layers are added to the layer list but not to the names in the metadata.
        EXPECT_EQ(MetaDataOf(*db)->layerNames, (std::vector<std::string>{"road", "empty", "water"}));
        for (size_t i = 0; i < c.layers.size(); ++i) {
            EXPECT_EQ(db->Layers()[3 + i]->ToUtf8(), c.layers[i]);
            // The flags of a router layer have all bits set, bit 1 included, yet the layer must
            // not count as one with roads.
            EXPECT_FALSE(db->LayerMayHaveRoads(3 + i));
            EXPECT_EQ(db->LayerFlags(3 + i), 0xFFFFFFFFu);
            const CType1Layer& layer = *db->Type1Layers()[3 + i];
            EXPECT_FALSE(layer.FromLayerTable());
            ASSERT_EQ(layer.Levels().size(), 1u);
            const Type1LayerLevel& level = layer.Levels()[0];
            // The level's data, counted from its own tableStart, must end within the table.
            EXPECT_LE(level.tableStart + level.offset + level.length, level.tableEnd);
        }
        ASSERT_EQ(db->RouteProfiles().size(), c.profiles.size());
        const std::vector<std::pair<const char*, RouteProfileType>> types = {
            {"car", RouteProfileType::Car}, {"walk", RouteProfileType::Walk}, {"cycle", RouteProfileType::Cycle}};
        // Looks up the type by name and compares whole profiles, so a wrong type or a changed
        // default fails as well as a wrong name.
        for (size_t i = 0; i < c.profiles.size(); ++i) {
            for (const auto& [name, type] : types) {
                if (c.profiles[i] == name) {
                    EXPECT_EQ(*db->RouteProfiles()[i], Profile(type, name));
                }
            }
        }
    }
}

TEST(Type1MapDataBaseObjects, RouterBlockLevels) {
    const std::string car = ProfileXml(RouteProfileType::Car, "car");
    Zrm1Spec spec = TwoLayerSpec();
    // Both blocks carry the same profile, so their headers are equally long and one measured
    // header length serves for both; the data lengths 20 and 7 tell the blocks apart.
    const Bytes table = Testing::Zrm1HierarchyTable({{2, car, Bytes(20, 1)}, {2, car, Bytes(7, 2)}}, 4);
    spec.extraTables = {{11, table}};
    const Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    const int64_t start = int64_t(file.tableStarts.at(11));
    // Table 11 is expected to reach the end of the file, so the file size serves as its end.
    const int64_t end = int64_t(file.bytes.size());
    const Type1LayerLevel& first = db->Type1Layers()[3]->Levels()[0];
    const Type1LayerLevel& second = db->Type1Layers()[4]->Levels()[0];
    // Each block's data follows its header; the second block starts where the first's data ends.
    const int64_t header = first.offset;
    EXPECT_EQ(first.tableStart, start);
    EXPECT_EQ(first.tableEnd, end);
    // Up to the next block and not into it, where a record near the end
    // would be read against the wrong bound.
    EXPECT_EQ(first.tableStart + first.offset + first.length, second.tableStart);
    EXPECT_EQ(first.length, 20);
    // With a header of h bytes the first block's data runs from start + h to start + h + 20, and
    // the second block begins there. Its tableStart is its own start and not that of the whole
    // table, so its offset is again h.
    EXPECT_EQ(second.tableStart, start + header + 20);
    EXPECT_EQ(second.offset, header);
    EXPECT_EQ(second.length, 7) << "the rest of the table";
    // A router block states no threshold or flags of its own; -1 here is the 0xFFFFFFFF that
    // LayerFlags returns for such layers.
    EXPECT_EQ(first.threshold, 0);
    EXPECT_EQ(first.flags, -1);
}

TEST(Type1MapDataBaseObjects, RouterTablesThatDoNotHoldWhatTheyState) {
    const std::string car = ProfileXml(RouteProfileType::Car, "car");
    // An unknown version in a hierarchy block makes opening fail, unlike a turn-expanded table of
    // version 5, which is passed over.
    Testing::Zrm1HierarchyBlock versionFour{4, car, {}};
    // The link leads far beyond the table although a second block does follow. Opening must still
    // succeed, as a link that cannot be followed is no error.
    Testing::Zrm1HierarchyBlock linkPastTheEnd{2, car, {}, std::nullopt, 0x10000};
    // Serves as a source of valid leading bytes; its first nine are kept and the profile after
    // them is replaced.
    Bytes longProfile = Testing::Zrm1HierarchyTable({{2, car, {}}}, 4);
    // The profile's length byte and then a 32-bit length far beyond the table.
    Bytes hugeProfile(longProfile.begin(), longProfile.begin() + 9);
    // Nine bytes and these five make a table of 14, so no profile text follows the stated length.
    hugeProfile.insert(hugeProfile.end(), {255, 0x7F, 0, 0, 0});
    const struct {
        const char* name;
        uint16_t id;
        Bytes table;
        // The XML reader's codes when none is given.
        std::optional<uint32_t> code;
    } cases[] = {
        {"a contraction-hierarchy block of version 4", 11, Testing::Zrm1HierarchyTable({versionFour}, 4),
         Result::UnknownDataFormat},
        {"a link past the table", 11, Testing::Zrm1HierarchyTable({linkPastTheEnd, {2, car, {}}}, 4), Result::Success},
        {"a profile longer than the table", 11, hugeProfile, Result::Corrupt},
        {"a profile that is no profile", 11, Testing::Zrm1HierarchyTable({{2, "<route", {}}}, 4), std::nullopt},
        {"a turn-expanded header past the table", 17, Bytes{3, 0, 0, 0x10, 0, 0, 1, 0, 0}, Result::Corrupt},
        {"a tiled first block past the table", 16, Bytes{0x7F, 0, 0, 0}, Result::Success},
    };
    // A link or a tiled first block that points outside leaves the file usable, while an
    // unreadable profile or header fails the whole open with the code given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1Spec spec = TwoLayerSpec();
        spec.extraTables = {{c.id, c.table}};
        const uint32_t code = OpenZrm1Result(WriteZrm1(spec).bytes);
        // Without an expected code any failure will do, because the exact one comes from the XML
        // reader.
        if (!c.code) {
            EXPECT_NE(code, Result::Success);
        } else {
            EXPECT_EQ(code, *c.code) << ErrorMessage(code);
        }
    }
}

} // namespace
} // namespace ZandrivelCore
