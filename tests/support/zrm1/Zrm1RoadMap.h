#pragma once

#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// A ZRM1 map of the ways of an OpenStreetMap road network, as the Göteborg
// fixture of the map-file tests and the sample map of the program are made:
// four layers by highway class, a feature-info word from the tags, the name
// as label and the kept tags as attributes, and a text index of the names.
// The style sheets are tuned on the fixture, so both must come out of this
// one piece of code.

// The layers of a road map, in the order of the layer table.
inline constexpr std::array<const char*, 4> KZrm1RoadLayers = {"road/major", "road/mid", "road/minor", "path"};

// Tags as key and value, in the order they are stored.
using Zrm1Tags = std::vector<std::pair<std::string, std::string>>;

// One way: its name, the tags kept for the map and its points in map units.
struct Zrm1RoadWay {
    std::string name;
    Zrm1Tags tags;
    std::vector<Zrm1Point> points;
};

// The index into KZrm1RoadLayers of a highway class; none for the classes a
// road map leaves out.
std::optional<size_t> Zrm1RoadLayer(std::string_view highway);
// The value of the first tag with the key; empty when there is none.
std::string_view Zrm1TagValue(const Zrm1Tags& tags, std::string_view key);
// The feature-info word of a way's tags: its route type from the highway
// class, bridge or tunnel, its level from the layer (-1 for a tunnel without
// one), one-way and roundabout, speed limit, and the access of pedestrians,
// cycles and motor vehicles.
uint32_t Zrm1RoadFeatureInfo(const Zrm1Tags& tags);
// The attribute block of a way: its name as label, then each tag as
// key=value, the destination as "_d" with its list separated by commas and
// the items of a ref list separated by " / ".
std::string Zrm1RoadAttributes(const Zrm1RoadWay& way);

// Which records are delta-coded (always only where every step fits 16 bits).
enum class Zrm1DeltaCoding {
    // The smaller file.
    WhereStepsFit,
    // Both record forms in one map, for tests that read them back.
    EveryOtherWay,
};

struct Zrm1RoadMapOptions {
    std::string dataSetName = "Zandrivel test map";
    std::string copyright = "Free for tests";
    // West, south, east, north in units of 2^-21 degree.
    std::array<int32_t, 4> degreeExtent = {0, 0, 0, 0};
    Zrm1DeltaCoding delta = Zrm1DeltaCoding::WhereStepsFit;
};

// A road map ready for WriteZrm1, with where each way went.
struct Zrm1RoadMap {
    Zrm1Spec spec;
    // Per way, its layer and the tag of its record in that layer's tree
    // (Zrm1File::RecordPosition gives the record's position from both).
    std::vector<size_t> layers;
    std::vector<size_t> recordTags;
};

// The map of the ways in UTM zone 32 north (map units from the WGS84
// positions); every way needs a highway class with a layer (else
// std::invalid_argument) and at least one point.
Zrm1RoadMap BuildZrm1RoadMap(const std::vector<Zrm1RoadWay>& ways, const Zrm1RoadMapOptions& options);

} // namespace ZandrivelCore::Testing
