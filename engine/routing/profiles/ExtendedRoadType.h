#pragma once

#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class MapObject;

// Whether a router table stores a value of its own with each road type.
enum class TableExtraValue {
    Absent,
    Present,
};

// The version of a router table.
struct TableVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
};

namespace Router {

// A road's routing identity: its feature-info word with the vehicle limits and
// custom route type taken from its attributes or stored in a router table.
struct TExtendedRoadType {
    // Custom route types take road type indexes from here on.
    static constexpr uint32_t KFirstCustomType = 32;

    // The unclassified road at ground level.
    uint32_t FeatureInfo = ZandrivelCore::FeatureInfo(FeatureType::UnclassifiedRoad).Word();
    // Stored by some router tables with each type; no part of the identity.
    uint32_t ExtraValue = 0;
    // Tonnes; 0: no limit.
    float MaxWeight = 0;
    float MaxAxleLoad = 0;
    float MaxDoubleAxleLoad = 0;
    float MaxTripleAxleLoad = 0;
    // Metres; 0: no limit.
    float MaxHeight = 0;
    float MaxWidth = 0;
    float MaxLength = 0;
    // Hazardous materials are forbidden.
    bool NoHazMat = false;
    bool HasCustomType = false;
    // With HasCustomType: KFirstCustomType plus the custom route type (low 6 bits count).
    uint32_t CustomType = 0;

    // The type of a road object: its word, and for a road with other
    // restrictions the limits of its attributes ("_maxweight", "_maxheight",
    // "_maxheight:physical", "_w", "_maxwidth", "_maxlength", "_hazmat", ...);
    // a "_custom_route_type" of 0 to 31 on any object.
    static TExtendedRoadType FromMapObject(const MapObject& road);
    // Reads one type of a router table: the word (older tables before version
    // 8 in their road-flags layout), the extra value when present, seven
    // big-endian float limits and a flag byte. Throws the stream's
    // Result::EndOfData or Result::Corrupt for data that ends or runs on.
    static TExtendedRoadType Read(InputStream& stream, TableExtraValue extraValue, TableVersion version);

    // The index into a compiled profile's cost table, 0 to 1023: 0 for a
    // non-route, else the road type index (custom or route type) in bits 0-5,
    // the gradient class in bits 6-8 and the toll bit in bit 9.
    uint32_t RoadTypeIndex() const noexcept;

    // Orders by word, custom type (without first), the seven limits and the
    // hazardous-materials ban (without first); the extra value takes no part.
    bool operator<(const TExtendedRoadType& other) const noexcept;
};

} // namespace Router

// Numbers the distinct extended road types that the road-graph builder meets.
class RoadTypeIndexMap {
public:
    // Holds the default extended road type at index 0.
    RoadTypeIndexMap();

    // The index of the road's type with the given word; a new type enters
    // together with its reversed twin, at the next two indexes, each holding
    // the other's index as its extra value.
    uint32_t IndexOf(const MapObject& road, uint32_t featureInfo);

    // The types with their indexes, in type order.
    const std::map<Router::TExtendedRoadType, uint32_t>& Entries() const noexcept { return m_entries; }

private:
    std::map<Router::TExtendedRoadType, uint32_t> m_entries;
};

// The map's types ordered by index, each with its extra value, for a router
// and its compiled profiles to share.
std::shared_ptr<const std::vector<Router::TExtendedRoadType>> MakeExtendedRoadTypeVector(const RoadTypeIndexMap& map);

} // namespace ZandrivelCore
