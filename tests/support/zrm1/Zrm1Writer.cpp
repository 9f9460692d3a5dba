#include "support/zrm1/Zrm1Writer.h"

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

using Version = std::pair<uint16_t, uint16_t>;

// A table's bytes, with the places inside it that the file reports.
struct Table {
    explicit Table(uint16_t tableId, Bytes tableBytes = {}, bool rawBytes = false)
        : id(tableId), bytes(std::move(tableBytes)), raw(rawBytes) {}

    uint16_t id;
    Bytes bytes;
    // Bytes given by the test, whose places the file does not report.
    bool raw;
    std::vector<size_t> layerData;
    std::vector<size_t> layerOffsetFields;
    size_t levelCount = Zrm1File::None;
    std::vector<std::vector<size_t>> levelData;
    std::vector<std::vector<size_t>> levelOffsetFields;
    std::vector<size_t> strings;
};

size_t ShortStringSize(const std::string& text) { return (text.size() < 255 ? 1 : 5) + text.size(); }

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
        size_t offset = layer.data ? directorySize + data.size() : 0;
        table.layerOffsetFields.push_back(table.bytes.size());
        AppendBigEndian(table.bytes, offset, width);
        table.layerData.push_back(offset);
        if (layer.data)
            data.insert(data.end(), layer.data->begin(), layer.data->end());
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
        for (const Zrm1LevelEntrySpec& entry : level.entries) {
            AppendBigEndian(table.bytes, uint32_t(entry.flags), 4);
            size_t offset = entry.data ? directorySize + data.size() : 0;
            table.levelOffsetFields.back().push_back(table.bytes.size());
            AppendBigEndian(table.bytes, offset, width);
            table.levelData.back().push_back(offset);
            if (entry.data)
                data.insert(data.end(), entry.data->begin(), entry.data->end());
        }
    }
    table.bytes.insert(table.bytes.end(), data.begin(), data.end());
    return table;
}

Table StringTable(const std::vector<std::string>& strings, size_t width) {
    Table table(StringsId);
    AppendBigEndian(table.bytes, strings.size(), 4);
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
        AppendBigEndian(bytes, colors.size(), 4);
        for (uint32_t color : colors)
            AppendBigEndian(bytes, color, 4);
    }
    return bytes;
}

std::vector<Table> Tables(const Zrm1Spec& spec, size_t width) {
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
    for (const auto& [id, bytes] : spec.extraTables)
        tables.emplace_back(id, bytes, true);
    return tables;
}

// Turns offsets inside a table into absolute positions, keeping 0 for none.
std::vector<size_t> Absolute(const std::vector<size_t>& offsets, size_t start) {
    std::vector<size_t> positions;
    for (size_t offset : offsets)
        positions.push_back(offset ? start + offset : 0);
    return positions;
}

// Places inside a table as absolute positions.
std::vector<size_t> Shifted(const std::vector<size_t>& places, size_t start) {
    std::vector<size_t> positions;
    for (size_t place : places)
        positions.push_back(start + place);
    return positions;
}

} // namespace

void AppendBigEndian(Bytes& bytes, uint64_t value, size_t width) {
    for (size_t i = width; i-- > 0;)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void AppendShortString(Bytes& bytes, const std::string& text) {
    if (text.size() < 255) {
        bytes.push_back(uint8_t(text.size()));
    } else {
        bytes.push_back(255);
        AppendBigEndian(bytes, text.size(), 4);
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
}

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
    AppendBigEndian(after, uint32_t(meridian), 4);
    return WithBlock(type, after);
}

Zrm1ProjectionSpec Zrm1ProjectionSpec::ProjText(const std::string& text) {
    Bytes after(text.begin(), text.end());
    after.push_back(0);
    return WithBlock(10, after);
}

void Zrm1File::Put(size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        bytes.at(at + i) = uint8_t(value >> (8 * (width - 1 - i)));
}

Zrm1File WriteZrm1(const Zrm1Spec& spec) {
    size_t width = spec.major >= 5 ? spec.positionWidth : 4;
    std::vector<Table> tables = Tables(spec, width);

    Zrm1File file;
    const char magic[] = "ZRm1";
    file.bytes.insert(file.bytes.end(), magic, magic + 4);
    AppendBigEndian(file.bytes, spec.major, 2);
    AppendBigEndian(file.bytes, spec.minor, 2);
    if (spec.major >= 5) {
        file.widthByte = file.bytes.size();
        file.bytes.push_back(spec.positionWidth);
    }
    if (spec.major >= 7)
        AppendBigEndian(file.bytes, spec.flags, 4);
    file.tableCount = file.bytes.size();
    AppendBigEndian(file.bytes, tables.size(), 2);

    size_t start = file.bytes.size() + tables.size() * (2 + width);
    for (const Table& table : tables) {
        AppendBigEndian(file.bytes, table.id, 2);
        file.directory.push_back({table.id, file.bytes.size(), start});
        AppendBigEndian(file.bytes, start, width);
        start += table.bytes.size();
    }
    for (const Table& table : tables) {
        start = file.bytes.size();
        file.tableStarts[table.id] = start;
        file.bytes.insert(file.bytes.end(), table.bytes.begin(), table.bytes.end());
        if (table.raw)
            continue;
        if (table.id == LayersId) {
            file.layerData = Absolute(table.layerData, start);
            file.layerOffsetFields = Shifted(table.layerOffsetFields, start);
        }
        if (table.id == LevelsId) {
            file.levelCount = start + table.levelCount;
            file.levelData.clear();
            file.levelOffsetFields.clear();
            for (size_t i = 0; i < table.levelData.size(); ++i) {
                file.levelData.push_back(Absolute(table.levelData[i], start));
                file.levelOffsetFields.push_back(Shifted(table.levelOffsetFields[i], start));
            }
        }
        if (table.id == StringsId)
            file.strings = Absolute(table.strings, start);
    }
    return file;
}

Zrm1Spec SmallZrm1Spec() {
    Zrm1Spec spec;
    spec.flags = 5;
    spec.degreeExtent = {-1048576, 104857600, 2097152, 106954752};
    spec.layers = std::vector<Zrm1LayerSpec>{
        {"road", Bytes{1, 2, 3, 4}, {{"kind", 1, 7}}},
        {"empty", std::nullopt, {}},
        {"water", Bytes{5, 6}, {}},
    };
    Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 0}, {3, 0}};
    levels.further = {{40, {{0, Bytes{7, 8, 9}}, {0, std::nullopt}, {1, Bytes{10}}}}};
    spec.levels = levels;
    spec.projection = Zrm1ProjectionSpec::CentralMeridian(6, 0);
    spec.strings = std::vector<std::string>{"Bridge Street", "", "Königsallee"};
    spec.palettes = std::vector<std::vector<uint32_t>>{{0xFF0000FF, 0x80FFFFFF}, {}};
    return spec;
}

} // namespace ZandrivelCore::Testing
