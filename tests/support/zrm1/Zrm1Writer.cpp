/*
 * Lays out a map file from a spec and reports where its parts ended up. Tables encodes the parts
 * with offsets relative to their own table, and LayOut writes header, directory and tables and
 * turns those offsets into file positions. Text indexes hold absolute positions of records, so
 * they are built during the layout, after the layers are placed. WriteZrm1 repeats the layout when
 * an index came out at another size than the directory had assumed.
 */
#include "support/zrm1/Zrm1Writer.h"

#include <functional>
#include <utility>

namespace ZandrivelCore::Testing {

namespace {

// Table ids of the format.
constexpr uint16_t MetaDataId = 0;
constexpr uint16_t LayersId = 1;
constexpr uint16_t ProjectionId = 4;
constexpr uint16_t StringsId = 5;
constexpr uint16_t LevelsId = 6;
constexpr uint16_t PalettesId = 7;
constexpr uint16_t TextIndexId = 8;
constexpr uint16_t SecondTextIndexId = 19;

using Version = std::pair<uint16_t, uint16_t>;

// A table's bytes, with the places inside it that the file reports.
struct Table {
    explicit Table(uint16_t tableId, Bytes tableBytes = {}, bool rawBytes = false)
        : id(tableId), bytes(std::move(tableBytes)), raw(rawBytes) {}

    uint16_t id;
    Bytes bytes;
    // Bytes given by the test, whose places the file does not report.
    bool raw;
    // The places below count from the table's start until LayOut shifts them; in layerData and
    // levelData 0 means that there is no data.
    std::vector<size_t> layerData;
    std::vector<size_t> layerOffsetFields;
    std::vector<std::vector<size_t>> layerRecords;
    std::vector<std::vector<size_t>> layerNodes;
    std::vector<std::vector<size_t>> layerRecordTags;
    size_t levelCount = Zrm1File::None;
    std::vector<std::vector<size_t>> levelData;
    std::vector<std::vector<size_t>> levelOffsetFields;
    std::vector<std::vector<std::vector<size_t>>> levelRecords;
    std::vector<size_t> strings;
    // Laid out once the table's start and the layers' records are known.
    std::function<Zrm1EncodedTextIndex(size_t start, const Zrm1File& file)> buildIndex;
};

// Directory sizes are summed with this before anything is written, so it must match
// AppendShortString: 254 characters take 255 bytes, 255 take 260.
size_t ShortStringSize(const std::string& text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

// The data of a layer or level at the offset from its table's start, with
// where its records and nodes went (offsets from the table's start).
struct LevelData {
    std::optional<Bytes> bytes;
    std::vector<size_t> records;
    std::vector<size_t> tags;
    std::vector<size_t> nodes;
};

LevelData DataAt(const std::optional<Bytes>& data, const std::optional<Zrm1Node>& tree, size_t offset, size_t width) {
    LevelData level;
    // Given bytes win over a tree and report no records or nodes. With neither, bytes stays unset,
    // which the callers store as offset 0.
    if (data) {
        level.bytes = data;
    } else if (tree) {
        // The encoder is told the offset because the tree's data does not start at the table's
        // start; the places it returns count from the tree and are shifted here.
        Zrm1EncodedTree encoded = EncodeZrm1Tree(*tree, offset, width);
        level.bytes = std::move(encoded.bytes);
        for (size_t record : encoded.records)
            level.records.push_back(offset + record);
        level.tags = encoded.tags;
        for (size_t node : encoded.nodes)
            level.nodes.push_back(offset + node);
    }
    return level;
}

Bytes MetaDataTable(const Zrm1Spec& spec) {
    Bytes bytes;
    bytes.push_back(spec.metaDataMarker);
    AppendShortString(bytes, spec.dataSetName);
    AppendShortString(bytes, spec.copyright);
    AppendBigEndian(bytes, spec.creatorVersion, 2);
    AppendBigEndian(bytes, spec.creatorBuild, 2);
    for (int32_t value : spec.extent)
        AppendBigEndian(bytes, uint32_t(value), 4);
    AppendBigEndian(bytes, 0x5A5A5A5A, 4);
    bytes.push_back(spec.pointFormat);
    bytes.push_back(0x77);
    bytes.insert(bytes.end(), spec.markers.begin(), spec.markers.end());
    // Pairs compare by major first, so 5.0 counts as later than 4.2. From 4.2 on the degree extent
    // follows, and from 8.3 on 16 more bytes stand before it.
    Version version(spec.major, spec.minor);
    if (version >= Version(4, 2)) {
        if (version >= Version(8, 3))
            bytes.insert(bytes.end(), 16, 0xEE);
        for (int32_t value : spec.degreeExtent)
            AppendBigEndian(bytes, uint32_t(value), 4);
    }
    return bytes;
}

Table LayerTable(const std::vector<Zrm1LayerSpec>& layers, size_t width) {
    // The data follows the directory, so the directory's full size must be known before the first
    // offset is written. With 4-byte positions the layers of SmallZrm1Spec need 2 + 20 + 11 + 11 =
    // 44 bytes, which puts the data of "road" at 44 and that of "water" at 48.
    size_t directorySize = 2;
    for (const Zrm1LayerSpec& layer : layers) {
        directorySize += ShortStringSize(layer.name) + width + 1;
        for (const Zrm1Property& property : layer.properties)
            directorySize += ShortStringSize(property.name) + 5;
    }
    Table table(LayersId);
    Bytes data;
    AppendBigEndian(table.bytes, layers.size(), 2);
    for (const Zrm1LayerSpec& layer : layers) {
        AppendShortString(table.bytes, layer.name);
        LevelData level = DataAt(layer.data, layer.tree, directorySize + data.size(), width);
        // 0 can stand for no data because the directory always comes first. Data that is present
        // but empty still gets a real offset.
        size_t offset = level.bytes ? directorySize + data.size() : 0;
        // Taken before the write, so it is the place of the field's first byte.
        table.layerOffsetFields.push_back(table.bytes.size());
        AppendBigEndian(table.bytes, offset, width);
        table.layerData.push_back(offset);
        table.layerRecords.push_back(level.records);
        table.layerNodes.push_back(level.nodes);
        table.layerRecordTags.push_back(level.tags);
        if (level.bytes)
            data.insert(data.end(), level.bytes->begin(), level.bytes->end());
        // The count is one byte, so a layer can have at most 255 properties.
        table.bytes.push_back(uint8_t(layer.properties.size()));
        for (const Zrm1Property& property : layer.properties) {
            AppendShortString(table.bytes, property.name);
            table.bytes.push_back(property.type);
            AppendBigEndian(table.bytes, property.value, 4);
        }
    }
    table.bytes.insert(table.bytes.end(), data.begin(), data.end());
    return table;
}

Table LevelTable(const Zrm1LevelTableSpec& levels, size_t width) {
    // Eight bytes per pair and one for the number of further levels. SmallZrm1Spec with 4-byte
    // positions has 25 + 4 + 3 * 8 = 53 bytes here, so its further level's entries get the offsets
    // 53, 0 and 56.
    size_t directorySize = levels.first.size() * 8 + 1;
    for (const Zrm1FurtherLevelSpec& level : levels.further)
        directorySize += 4 + level.entries.size() * (4 + width);
    Table table(LevelsId);
    Bytes data;
    for (const auto& [threshold, flags] : levels.first) {
        AppendBigEndian(table.bytes, uint32_t(threshold), 4);
        AppendBigEndian(table.bytes, uint32_t(flags), 4);
    }
    table.levelCount = table.bytes.size();
    table.bytes.push_back(uint8_t(levels.further.size()));
    for (const Zrm1FurtherLevelSpec& level : levels.further) {
        AppendBigEndian(table.bytes, uint32_t(level.threshold), 4);
        table.levelData.emplace_back();
        table.levelOffsetFields.emplace_back();
        table.levelRecords.emplace_back();
        // The number of entries is not written, so a reader has to know it from elsewhere.
        for (const Zrm1LevelEntrySpec& entry : level.entries) {
            AppendBigEndian(table.bytes, uint32_t(entry.flags), 4);
            LevelData entryData = DataAt(entry.data, entry.tree, directorySize + data.size(), width);
            size_t offset = entryData.bytes ? directorySize + data.size() : 0;
            table.levelOffsetFields.back().push_back(table.bytes.size());
            AppendBigEndian(table.bytes, offset, width);
            table.levelData.back().push_back(offset);
            table.levelRecords.back().push_back(entryData.records);
            if (entryData.bytes)
                data.insert(data.end(), entryData.bytes->begin(), entryData.bytes->end());
        }
    }
    table.bytes.insert(table.bytes.end(), data.begin(), data.end());
    return table;
}

Table StringTable(const std::vector<std::string>& strings, size_t width) {
    Table table(StringsId);
    AppendBigEndian(table.bytes, strings.size(), 4);
    // The strings start behind the count and the offsets. The three of SmallZrm1Spec lie at 16, 30
    // and 31 with 4-byte positions; an empty string still takes its length byte.
    size_t position = 4 + strings.size() * width;
    for (const std::string& text : strings) {
        AppendBigEndian(table.bytes, position, width);
        table.strings.push_back(position);
        position += ShortStringSize(text);
    }
    for (const std::string& text : strings)
        AppendShortString(table.bytes, text);
    return table;
}

Bytes PaletteTable(const std::vector<std::vector<uint32_t>>& palettes) {
    Bytes bytes;
    AppendBigEndian(bytes, palettes.size(), 4);
    for (const auto& colors : palettes) {
        // An empty palette is just a count of 0.
        AppendBigEndian(bytes, colors.size(), 4);
        for (uint32_t color : colors)
            AppendBigEndian(bytes, color, 4);
    }
    return bytes;
}

std::vector<Table> Tables(const Zrm1Spec& spec, size_t width) {
    // The order here is the order in the file. The layers must come before the text indexes, whose
    // builders look up record positions that LayOut has noted by then.
    std::vector<Table> tables;
    if (spec.withMetaData)
        tables.emplace_back(MetaDataId, MetaDataTable(spec));
    if (spec.layers)
        tables.push_back(LayerTable(*spec.layers, width));
    if (spec.levels)
        tables.push_back(LevelTable(*spec.levels, width));
    if (spec.projection) {
        Bytes bytes;
        AppendBigEndian(bytes, spec.projection->type, 4);
        bytes.insert(bytes.end(), spec.projection->body.begin(), spec.projection->body.end());
        tables.emplace_back(ProjectionId, bytes);
    }
    if (spec.strings)
        tables.push_back(StringTable(*spec.strings, width));
    // The palettes come last among the tables read at opening, whose every byte
    // the reader reads: a file cut anywhere then lacks something it needs.
    if (spec.palettes)
        tables.emplace_back(PalettesId, PaletteTable(*spec.palettes));
    for (const auto& [id, index] :
         {std::pair{TextIndexId, &spec.textIndex}, {SecondTextIndexId, &spec.secondTextIndex}}) {
        if (!*index)
            continue;
        Table table(id);
        // Runs later and perhaps more than once, so it owns a copy of the index and resolves the
        // records in a fresh copy per call. Otherwise a second layout would append the positions
        // again.
        table.buildIndex = [index = **index, width](size_t start, const Zrm1File& file) {
            Zrm1TextIndexSpec resolved = index;
            for (Zrm1IndexEntry& entry : resolved.entries) {
                // A tag that is not found is filed as position 0. That also happens in the sizing
                // call with an empty file, where it does no harm since positions have a fixed
                // width.
                for (size_t tag : entry.records)
                    entry.positions.push_back(file.RecordPosition(entry.layer, tag));
                for (const Zrm1RecordRef& record : entry.layerRecords)
                    entry.positions.push_back(file.RecordPosition(record.layer, record.tag));
                // The length of this key depends on the position: 0 packs into one unit, 0x12345
                // into two. This is what can make an index change size between layouts.
                if (entry.packedKey)
                    entry.text = Zrm1PackedKey(file.RecordPosition(entry.packedKey->layer, entry.packedKey->tag));
                entry.records.clear();
                entry.layerRecords.clear();
            }
            return EncodeZrm1TextIndex(resolved, start, width);
        };
        // Of the final size already, but for keys packed from positions, which
        // WriteZrm1 lays out again.
        table.bytes = table.buildIndex(0, Zrm1File()).bytes;
        tables.push_back(std::move(table));
    }
    // Marked raw, so LayOut copies the bytes and looks for no places in them, even under an id
    // that it knows.
    for (const auto& [id, bytes] : spec.extraTables)
        tables.emplace_back(id, bytes, true);
    return tables;
}

// Turns offsets inside a table into absolute positions, keeping 0 for none.
std::vector<size_t> Absolute(const std::vector<size_t>& offsets, size_t start) {
    // An offset of 44 in a table at 100 becomes 144, while 0 stays 0 and does not turn into the
    // table's start.
    std::vector<size_t> positions;
    for (size_t offset : offsets)
        positions.push_back(offset ? start + offset : 0);
    return positions;
}

// Places inside a table as absolute positions.
std::vector<size_t> Shifted(const std::vector<size_t>& places, size_t start) {
    // Here 0 is a place like any other and becomes the start itself, so this is not for offsets
    // that may be missing.
    std::vector<size_t> positions;
    for (size_t place : places)
        positions.push_back(start + place);
    return positions;
}

} // namespace

// Writes the low width bytes, highest first, and drops what lies above: 0x1234 gives 12 34 at
// width 2 and 34 at width 1. The width must not exceed 8, the size of the value.
void AppendBigEndian(Bytes& bytes, uint64_t value, size_t width) {
    for (size_t i = width; i-- > 0;)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// The cast keeps the low eight bits, of which the top one is set as the sign that more follow: 128
// becomes 80 01, and 0 is a single zero byte.
void AppendVarint(Bytes& bytes, uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(uint8_t(value));
}

// Must follow the loop of AppendVarint, since node sizes are computed with it ahead of the
// writing: 127 needs one byte, 128 two.
size_t VarintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// The right shift gives all ones for a negative value and 0 otherwise, so -3 becomes 5 and 3
// becomes 6.
void AppendZigzag(Bytes& bytes, int64_t value) { AppendVarint(bytes, uint64_t(value) << 1 ^ uint64_t(value >> 63)); }

void AppendShortString(Bytes& bytes, const std::string& text) {
    // The length byte 255 announces a 4-byte length, so a text of exactly 255 bytes already takes
    // the long form.
    if (text.size() < 255) {
        bytes.push_back(uint8_t(text.size()));
    } else {
        bytes.push_back(255);
        AppendBigEndian(bytes, text.size(), 4);
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The body starts with eight words that hold 1 to 8, 32 bytes in all, so that a reader which mixes
// up their order or skips too few shows it. What depends on the type follows.
Zrm1ProjectionSpec Zrm1ProjectionSpec::WithBlock(uint32_t type, const Bytes& after) {
    Zrm1ProjectionSpec spec{type, {}};
    for (uint32_t word = 1; word <= 8; ++word)
        AppendBigEndian(spec.body, word, 4);
    spec.body.insert(spec.body.end(), after.begin(), after.end());
    return spec;
}

Zrm1ProjectionSpec Zrm1ProjectionSpec::Utm(uint8_t zone, uint8_t hemisphere, uint8_t ellipsoid) {
    return WithBlock(5, {zone, hemisphere, ellipsoid});
}

Zrm1ProjectionSpec Zrm1ProjectionSpec::CentralMeridian(uint32_t type, int32_t meridian) {
    Bytes after;
    // The cast keeps the two's complement bits, so a meridian west of zero survives as a 32-bit
    // word.
    AppendBigEndian(after, uint32_t(meridian), 4);
    return WithBlock(type, after);
}

Zrm1ProjectionSpec Zrm1ProjectionSpec::ProjText(const std::string& text) {
    Bytes after(text.begin(), text.end());
    // The text has no length in front; the zero byte marks its end.
    after.push_back(0);
    return WithBlock(10, after);
}

// Searches the tags of the layer, which run parallel to its records, and takes the first match. An
// unknown layer or tag gives 0, which is no record's position since the file starts with its
// magic.
size_t Zrm1File::RecordPosition(size_t layer, size_t tag) const {
    if (layer >= layerRecords.size())
        return 0;
    for (size_t i = 0; i < layerRecordTags[layer].size(); ++i)
        if (layerRecordTags[layer][i] == tag)
            return layerRecords[layer][i];
    return 0;
}

// Overwrites bytes in place and does not grow the file; at throws when the field reaches past the
// end.
void Zrm1File::Put(size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        bytes.at(at + i) = uint8_t(value >> (8 * (width - 1 - i)));
}

namespace {

// The file of the tables; an index whose size differs from the one its table
// stated when the directory was written leaves resized set, its table
// holding the size to state next time.
Zrm1File LayOut(const Zrm1Spec& spec, std::vector<Table>& tables, size_t width, bool& resized) {
    // Cleared on entry, so that the flag speaks for this layout alone.
    resized = false;
    Zrm1File file;
    const char magic[] = "ZRm1";
    // Four bytes are copied, without the zero that ends the literal.
    file.bytes.insert(file.bytes.end(), magic, magic + 4);
    AppendBigEndian(file.bytes, spec.major, 2);
    AppendBigEndian(file.bytes, spec.minor, 2);
    // The header grows with the version: the width byte exists from major 5 on, the flags from
    // major 7 on. Before 5 a reader cannot learn the width, which is why WriteZrm1 then fixes it
    // at 4.
    if (spec.major >= 5) {
        file.widthByte = file.bytes.size();
        file.bytes.push_back(spec.positionWidth);
    }
    if (spec.major >= 7)
        AppendBigEndian(file.bytes, spec.flags, 4);
    file.tableCount = file.bytes.size();
    AppendBigEndian(file.bytes, tables.size(), 2);

    // The first table begins behind the directory, whose entries are an id of 2 bytes and a
    // position. At major 8 with 4-byte positions the header takes 15 bytes, so three tables start
    // at 15 + 3 * 6 = 33.
    size_t start = file.bytes.size() + tables.size() * (2 + width);
    for (const Table& table : tables) {
        AppendBigEndian(file.bytes, table.id, 2);
        file.directory.push_back({table.id, file.bytes.size(), start});
        AppendBigEndian(file.bytes, start, width);
        // Relies on the sizes the tables have now. If an index grows or shrinks below, the starts
        // stated for later tables no longer hold, and resized reports that.
        start += table.bytes.size();
    }
    for (Table& table : tables) {
        start = file.bytes.size();
        file.tableStarts[table.id] = start;
        if (table.buildIndex) {
            // The builder gets the file as far as it is laid out, with the layers' records already
            // in absolute positions.
            Zrm1EncodedTextIndex index = table.buildIndex(start, file);
            resized = resized || index.bytes.size() != table.bytes.size();
            // Kept in the table, so that the next layout states the right size in the directory.
            table.bytes = std::move(index.bytes);
            file.indexNodes[table.id] = Shifted(index.nodes, start);
        }
        file.bytes.insert(file.bytes.end(), table.bytes.begin(), table.bytes.end());
        // Without this, a raw table under the id of the layers would replace the places noted for
        // the real layers by empty lists.
        if (table.raw)
            continue;
        if (table.id == LayersId) {
            // Data offsets go through Absolute because 0 means none; the fields that hold them
            // exist in any case and are simply shifted.
            file.layerData = Absolute(table.layerData, start);
            file.layerOffsetFields = Shifted(table.layerOffsetFields, start);
            file.layerRecords.clear();
            file.layerNodes.clear();
            for (size_t i = 0; i < table.layerRecords.size(); ++i) {
                file.layerRecords.push_back(Shifted(table.layerRecords[i], start));
                file.layerNodes.push_back(Shifted(table.layerNodes[i], start));
            }
            file.layerRecordTags = table.layerRecordTags;
        }
        if (table.id == LevelsId) {
            file.levelCount = start + table.levelCount;
            file.levelData.clear();
            file.levelOffsetFields.clear();
            file.levelRecords.clear();
            for (size_t i = 0; i < table.levelData.size(); ++i) {
                file.levelData.push_back(Absolute(table.levelData[i], start));
                file.levelOffsetFields.push_back(Shifted(table.levelOffsetFields[i], start));
                file.levelRecords.emplace_back();
                for (const auto& records : table.levelRecords[i])
                    file.levelRecords.back().push_back(Shifted(records, start));
            }
        }
        if (table.id == StringsId)
            file.strings = Absolute(table.strings, start);
    }
    return file;
}

} // namespace

Zrm1File WriteZrm1(const Zrm1Spec& spec) {
    const size_t width = spec.major >= 5 ? spec.positionWidth : 4;
    std::vector<Table> tables = Tables(spec, width);
    bool resized = false;
    // One repeat is enough: the keys that change size are packed from layer positions, which are
    // the same in both layouts, so the second one finds the sizes that the first one left in the
    // tables.
    Zrm1File file = LayOut(spec, tables, width, resized);
    // The indexes come after the layers, so the second layout moves no record.
    if (resized)
        file = LayOut(spec, tables, width, resized);
    return file;
}

Zrm1Spec SmallZrm1Spec() {
    Zrm1Spec spec;
    spec.flags = 5;
    // In units of 2^-21 degree: west -0.5, south 50, east 1, north 51.
    spec.degreeExtent = {-1048576, 104857600, 2097152, 106954752};
    // The middle layer has no data, so its offset is stored as 0 between two layers with real
    // ones.
    spec.layers = std::vector<Zrm1LayerSpec>{
        {"road", Bytes{1, 2, 3, 4}, {{"kind", 1, 7}}},
        {"empty", std::nullopt, {}},
        {"water", Bytes{5, 6}, {}},
    };
    Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 0}, {3, 0}};
    // The further level has one entry per layer, again with a gap in the middle; the string list
    // and the palettes below contain an empty item for the same kind of edge case.
    levels.further = {{40, {{0, Bytes{7, 8, 9}}, {0, std::nullopt}, {1, Bytes{10}}}}};
    spec.levels = levels;
    spec.projection = Zrm1ProjectionSpec::CentralMeridian(6, 0);
    spec.strings = std::vector<std::string>{"Bridge Street", "", "Königsallee"};
    spec.palettes = std::vector<std::vector<uint32_t>>{{0xFF0000FF, 0x80FFFFFF}, {}};
    return spec;
}

} // namespace ZandrivelCore::Testing
