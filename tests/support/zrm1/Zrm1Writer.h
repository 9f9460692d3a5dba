#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

using Bytes = std::vector<uint8_t>;

// A writer of small ZRM1 map files for tests. The engine only reads the
// format; the writer lays out what a test describes, byte by byte, without
// checking it, so that tests can also write what no sound file holds.

struct Zrm1Property {
    std::string name;
    uint8_t type = 1;
    uint32_t value = 0;
};

struct Zrm1LayerSpec {
    std::string name;
    // The layer's most detailed data, placed in the layer table after its
    // directory; none gives the offset 0.
    std::optional<Bytes> data;
    std::vector<Zrm1Property> properties;
};

// One layer's entry in a further level of the level table.
struct Zrm1LevelEntrySpec {
    int32_t flags = 0;
    // Placed in the level table after its directory; none gives the offset 0.
    std::optional<Bytes> data;
};

struct Zrm1FurtherLevelSpec {
    int32_t threshold = 0;
    // One entry per layer of the layer table.
    std::vector<Zrm1LevelEntrySpec> entries;
};

struct Zrm1LevelTableSpec {
    // Threshold and flags of each layer's first level, one pair per layer.
    std::vector<std::pair<int32_t, int32_t>> first;
    std::vector<Zrm1FurtherLevelSpec> further;
};

// The projection table: its type and the bytes after it.
struct Zrm1ProjectionSpec {
    uint32_t type = 0;
    Bytes body;

    // A type with the parameter block of eight words (1 to 8) and the bytes after it.
    static Zrm1ProjectionSpec WithBlock(uint32_t type, const Bytes& after = {});
    // Type 5: zone, hemisphere byte (0 south) and ellipsoid byte.
    static Zrm1ProjectionSpec Utm(uint8_t zone, uint8_t hemisphere, uint8_t ellipsoid);
    // Types 6 and 7: a central meridian in units of 10^-7 degree.
    static Zrm1ProjectionSpec CentralMeridian(uint32_t type, int32_t meridian);
    // Type 10: a PROJ text and its terminating zero.
    static Zrm1ProjectionSpec ProjText(const std::string& text);
};

struct Zrm1Spec {
    uint16_t major = 8;
    uint16_t minor = 3;
    // Written from version 5 on.
    uint8_t positionWidth = 4;
    // Written from version 7 on.
    uint32_t flags = 0;

    // The metadata table; without it the directory has no entry 0.
    bool withMetaData = true;
    uint8_t metaDataMarker = 1;
    std::string dataSetName = "Zandrivel test map";
    std::string copyright = "Free for tests";
    // Major times 100 plus minor.
    uint16_t creatorVersion = 812;
    uint16_t creatorBuild = 4321;
    // Minimum x, minimum y, maximum x, maximum y.
    std::array<int32_t, 4> extent = {-1000, -2000, 3000, 4000};
    uint8_t pointFormat = 8;
    std::array<uint8_t, 2> markers = {1, 1};
    // West, south, east, north in the version's units (1/65536 degree before
    // 8.3, 2^-21 degree from 8.3); not written before 4.2.
    std::array<int32_t, 4> degreeExtent = {0, 0, 0, 0};

    std::optional<std::vector<Zrm1LayerSpec>> layers;
    std::optional<Zrm1LevelTableSpec> levels;
    std::optional<Zrm1ProjectionSpec> projection;
    std::optional<std::vector<std::string>> strings;
    // Colour words per palette.
    std::optional<std::vector<std::vector<uint32_t>>> palettes;
    // Written after the other tables, in order, with directory entries after
    // theirs; ids may repeat the others'.
    std::vector<std::pair<uint16_t, Bytes>> extraTables;
};

// A written file and where its parts went: absolute byte positions.
struct Zrm1File {
    static constexpr size_t None = size_t(-1);

    struct DirectoryEntry {
        uint16_t id;
        // Where the entry's stored position is.
        size_t positionField;
        size_t tableStart;
    };

    Bytes bytes;
    size_t widthByte = None;
    size_t tableCount = 0;
    std::vector<DirectoryEntry> directory;
    // The start of the last table written with each id.
    std::map<uint16_t, size_t> tableStarts;
    // Per layer, where its data starts (0 for none) and where its stored offset is.
    std::vector<size_t> layerData;
    std::vector<size_t> layerOffsetFields;
    // Where the level table's count of further levels is.
    size_t levelCount = None;
    // Per further level and layer, where its data starts (0 for none) and where
    // its stored offset is.
    std::vector<std::vector<size_t>> levelData;
    std::vector<std::vector<size_t>> levelOffsetFields;
    // Where each string of the string table starts.
    std::vector<size_t> strings;

    // Overwrites bytes with a big-endian value of the width.
    void Put(size_t at, uint64_t value, size_t width);
    // The file cut to its first count bytes.
    Bytes Prefix(size_t count) const { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(count)); }
};

Zrm1File WriteZrm1(const Zrm1Spec& spec);

// A small map with every table that opening reads: two layers with data and
// one without, a further level, a Mercator projection, strings and palettes.
Zrm1Spec SmallZrm1Spec();

// A short string: a length byte (255 and a 32-bit length from 255 on), then the bytes.
void AppendShortString(Bytes& bytes, const std::string& text);
// A big-endian value of the width in bytes.
void AppendBigEndian(Bytes& bytes, uint64_t value, size_t width);

} // namespace ZandrivelCore::Testing
