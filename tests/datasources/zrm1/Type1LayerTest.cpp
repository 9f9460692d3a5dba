/*
 * Tests how map layers get their levels of detail from a file and how one level is chosen for a
 * scale step. Most tests build a file with the writer, open it, and compare each layer's levels
 * with ones computed from the positions the writer reports. The layer table gives a layer its
 * first level, and the level table can replace that level's threshold and flags and append further
 * levels. The remaining tests select levels on a layer built in memory and open files with a
 * single damaged field.
 */
#include "datasources/zrm1/Type1Layer.h"

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::OpenZrm1;
using Testing::OpenZrm1Result;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1LayerSpec;
using Testing::Zrm1LevelTableSpec;
using Testing::Zrm1Spec;

// The level whose data starts at an absolute position of the file.
Type1LayerLevel Level(const Zrm1File& file, uint16_t table, int32_t threshold, int32_t flags, size_t data,
                      int64_t length) {
    // Only the start is known here, so tableEnd stays unset until WithEnds looks it up in the
    // opened data base. The stored offset counts from the table start: data at 1040 in a table
    // starting at 1000 gives 40.
    Zrm1TableRange range{int64_t(file.tableStarts.at(table)), 0};
    Type1LayerLevel level;
    level.threshold = threshold;
    level.flags = flags;
    level.tableStart = range.start;
    level.offset = int64_t(data) - range.start;
    level.length = length;
    return level;
}

// Fills in the table ends, which follow from the directory.
std::vector<Type1LayerLevel> WithEnds(std::vector<Type1LayerLevel> levels, const CType1MapDataBase& db) {
    // A level is matched to its table by tableStart alone. One that matches neither table keeps
    // its default end, so a comparison with the levels read would then expose it.
    for (Type1LayerLevel& level : levels) {
        for (Zrm1TableId id : {Zrm1TableId::Layers, Zrm1TableId::LayerLevels}) {
            Zrm1TableRange range = db.TableRange(id);
            if (range.start == level.tableStart)
                level.tableEnd = range.end;
        }
    }
    return levels;
}

TEST(Type1Layer, TheLayerTableGivesEachLayerWithDataOneLevelForEveryScale) {
    // Both position widths must yield the same levels, since only the encoding of the file
    // positions differs.
    for (uint8_t width : {uint8_t(4), uint8_t(5)}) {
        SCOPED_TRACE(int(width));
        Zrm1Spec spec;
        spec.positionWidth = width;
        spec.layers = std::vector<Zrm1LayerSpec>{
            {"road/major", Bytes{1, 2, 3}, {{"a", 1, 9}, {"b", 1, 0xFFFFFFFF}}},
            {"nothing", std::nullopt, {{"c", 1, 1}}},
            {"", Bytes{4}, {}},
            {std::string(300, 'n'), Bytes{5, 6, 7, 8, 9}, {}},
        };
        Zrm1File file = WriteZrm1(spec);
        auto db = OpenZrm1(file.bytes);
        ASSERT_EQ(db->Layers().size(), 4u);
        EXPECT_EQ(db->MetaData()->layerNames,
                  (std::vector<std::string>{"road/major", "nothing", "", std::string(300, 'n')}));
        // Threshold 0 with flags -1 is what a layer has when no level table is present. The set
        // lowest bit makes that level serve every scale. The layer without data keeps its place in
        // the list but has no levels.
        const std::vector<Type1LayerLevel> expected[] = {
            WithEnds({Level(file, 1, 0, -1, file.layerData[0], 3)}, *db),
            {},
            WithEnds({Level(file, 1, 0, -1, file.layerData[2], 1)}, *db),
            // The last layer with data runs to the end of the table.
            WithEnds({Level(file, 1, 0, -1, file.layerData[3], 5)}, *db),
        };
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const CType1Layer& layer = *db->Layers()[i];
            EXPECT_EQ(*layer.Name(), String(db->MetaData()->layerNames[i]));
            EXPECT_TRUE(layer.FromLayerTable());
            EXPECT_EQ(layer.Levels(), expected[i]);
        }
    }
}

TEST(Type1Layer, TheLevelTableCompletesTheLevels) {
    for (uint8_t width : {uint8_t(4), uint8_t(5)}) {
        SCOPED_TRACE(int(width));
        Zrm1Spec spec;
        spec.positionWidth = width;
        spec.layers = std::vector<Zrm1LayerSpec>{
            {"a", Bytes{1, 1}, {}},
            {"b", std::nullopt, {}},
            {"c", Bytes{3}, {}},
        };
        Zrm1LevelTableSpec levels;
        // The values for the layer without a level are ignored.
        levels.first = {{5, 2}, {77, 77}, {6, 1}};
        // Each entry has one threshold shared by all layers, then flags and data for each layer in
        // turn. A layer without data at a threshold gets no level there: "c" goes from 6 straight
        // to 400, and "b" has only the level at 40.
        levels.further = {
            {40, {{10, Bytes{1, 2}}, {11, Bytes{3, 4, 5}}, {12, std::nullopt}}},
            {400, {{20, Bytes{6}}, {21, std::nullopt}, {22, Bytes{7, 8, 9, 10}}}},
        };
        spec.levels = levels;
        Zrm1File file = WriteZrm1(spec);
        auto db = OpenZrm1(file.bytes);
        // Indexed by further level first, then by layer, so at[1][2] is the data of layer "c" at
        // threshold 400.
        const auto& at = file.levelData;
        // The lengths chain over every level with data in reading order.
        const std::vector<Type1LayerLevel> expected[] = {
            WithEnds({Level(file, 1, 5, 2, file.layerData[0], 2), Level(file, 6, 40, 10, at[0][0], 2),
                      Level(file, 6, 400, 20, at[1][0], 1)},
                     *db),
            // A layer without data in the layer table takes its levels from here.
            WithEnds({Level(file, 6, 40, 11, at[0][1], 3)}, *db),
            WithEnds({Level(file, 1, 6, 1, file.layerData[2], 1), Level(file, 6, 400, 22, at[1][2], 4)}, *db),
        };
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(db->Layers()[i]->Levels(), expected[i]);
        }
    }
}

TEST(Type1Layer, ALevelTableWithoutFurtherLevelsOnlyReplacesTheFirstLevels) {
    Zrm1Spec spec;
    spec.layers = std::vector<Zrm1LayerSpec>{{"a", Bytes{1}, {}}, {"b", std::nullopt, {}}};
    Zrm1LevelTableSpec levels;
    // The extreme values check that a negative threshold and large flags come through unchanged.
    // The pair for "b" creates no level, because that layer has no data to attach it to.
    levels.first = {{-3, 0x7FFFFFFE}, {1, 1}};
    spec.levels = levels;
    Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    EXPECT_EQ(db->Layers()[0]->Levels(), WithEnds({Level(file, 1, -3, 0x7FFFFFFE, file.layerData[0], 1)}, *db));
    EXPECT_TRUE(db->Layers()[1]->Levels().empty());
}

TEST(Type1Layer, LevelSelection) {
    // Offsets are numbered from 1 so that they identify the chosen level by its place in the list
    // and leave 0 free to mean that no level was chosen.
    auto layer = [](std::vector<std::pair<int32_t, int32_t>> thresholdsAndFlags) {
        CType1Layer result(std::make_shared<const String>("layer"), Type1LayerOrigin::LayerTable);
        int64_t offset = 1;
        for (auto [threshold, flags] : thresholdsAndFlags) {
            Type1LayerLevel level;
            level.threshold = threshold;
            level.flags = flags;
            level.offset = offset++;
            result.Levels().push_back(level);
        }
        return result;
    };
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> levels;
        int32_t step;
        // The offset of the level chosen, 0 for none.
        int64_t chosen;
    } cases[] = {
        {"no levels", {}, 5, 0},
        {"one level whatever its threshold", {{100, 0}}, 5, 1},
        {"the first level serves every scale", {{0, 1}, {2, 0}, {4, 0}}, 50, 1},
        {"all bits set serve every scale", {{0, -1}, {2, 0}}, 50, 1},
        {"below every further threshold", {{0, 2}, {10, 0}, {20, 0}}, 9, 1},
        {"at a threshold", {{0, 2}, {10, 0}, {20, 0}}, 10, 2},
        {"between thresholds", {{0, 2}, {10, 0}, {20, 0}}, 19, 2},
        {"beyond the last threshold", {{0, 2}, {10, 0}, {20, 0}}, 1000, 3},
        {"the first threshold does not count", {{500, 0}, {10, 0}}, 0, 1},
        {"the visit stops at the first threshold above", {{0, 0}, {10, 0}, {30, 0}, {20, 0}}, 25, 2},
        {"negative steps", {{0, 0}, {-5, 0}}, -5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CType1Layer subject = layer(c.levels);
        // The choice starts at the first level and moves on while the next threshold is at most
        // the step. With thresholds 0, 10, 30, 20 and step 25 it takes 10, stops at 30 and never
        // sees 20, so the second level is chosen. The first level's own threshold is not compared,
        // and flags with the lowest bit set, such as 1 or -1, end the search at once; flags of 2
        // do not.
        const Type1LayerLevel* chosen = subject.SelectLevel(c.step);
        EXPECT_EQ(chosen ? chosen->offset : 0, c.chosen);
    }
}

TEST(Type1Layer, DamagedLayerAndLevelTables) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    Zrm1File small = WriteZrm1(spec);
    // Patches a fresh copy each time, so every case carries exactly one damaged field and the
    // cases cannot affect each other.
    auto patched = [&](size_t at, uint64_t value, size_t width) {
        Zrm1File file = small;
        file.Put(at, value, width);
        return file.bytes;
    };
    const size_t layers = small.tableStarts.at(1);
    const size_t levels = small.tableStarts.at(6);
    // Takes the length of table 1 from the start of table 6, which relies on the writer placing
    // the two next to each other. One more than this length is the smallest offset past the table.
    const int64_t layersLength = int64_t(levels - layers);
    const size_t roadOffset = small.layerOffsetFields[0];
    const size_t waterOffset = small.layerOffsetFields[2];
    const auto& levelOffsets = small.levelOffsetFields[0];

    // Changes the spec only after the small file was written, so the bad property type appears in
    // the first case alone and the patched cases still start from a good file.
    spec.layers->at(0).properties[0].type = 2;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a property of type 2", WriteZrm1(spec).bytes},
        {"decreasing layer offsets", patched(roadOffset, small.layerData[2] - layers + 1, 4)},
        {"a layer offset past the table", patched(waterOffset, uint64_t(layersLength + 1), 4)},
        {"a layer offset far past the table", patched(waterOffset, 0xFFFFFFFF, 4)},
        {"more layers than the table holds", patched(layers, 0xFFFF, 2)},
        {"decreasing level offsets", patched(levelOffsets[2], 1, 4)},
        {"a level offset past the table", patched(levelOffsets[0], 0x7FFFFFFF, 4)},
        {"more levels than the table holds", patched(small.levelCount, 0xFF, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage must be reported while opening, before any level is read. The first offset
        // case sets the road offset one past the water offset, the smallest decrease possible; the
        // equal offsets below are still accepted.
        EXPECT_EQ(OpenZrm1Result(c.bytes), Result::Corrupt);
    }
    // A level offset equal to the next one gives an empty level.
    EXPECT_EQ(OpenZrm1Result(patched(roadOffset, small.layerData[2] - layers, 4)), Result::Success);
}

} // namespace
} // namespace ZandrivelCore
