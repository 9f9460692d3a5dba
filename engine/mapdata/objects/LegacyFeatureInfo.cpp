/*
 * Translates two older 32-bit layouts of feature values into FeatureInfo words. For the first, the
 * layer name picks a field mask, and the mask decides whether the value becomes a plain feature
 * type with a sub-type or a route with status, level, speed, access and direction. Route types
 * come from a road class or a three-letter code, and the attributes supply the speed and can turn
 * some road types into the unpaved one. The second layout, road flags, has fixed bit positions and
 * needs neither mask nor attributes.
 */
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// Older values: a three-letter type 0-based in bits 17-31, a road class in
// bits 6-11 (8-11 for the older classes), the level in bits 12-15 and route
// flags in the other bits; the layer's field mask says which bits it used.
constexpr uint32_t KMaskAll = 0xFFFFFFFF;
// Bits 0-5 and 12-16: the flags, direction, level and route bit. Bits 17-31 stay out, which leaves
// them to the three-letter type.
constexpr uint32_t KMaskPaths = 0x1F03F;
// Of the low bits only the tunnel bit 0 counts here, so toll, roundabout and direction are not
// read for railways.
constexpr uint32_t KMaskRailways = 0x1F001;
// Lacks the route bit, so these layers give plain feature types, with bits 0-11 and 16 left for
// the sub-type.
constexpr uint32_t KMaskLevelOnly = 0xF000;

constexpr uint32_t KTypeBits = 0xFFFE0000;
constexpr uint32_t KRoadClassBits = 0xF00;
constexpr uint32_t KLevelBits = 0xF000;
// Read in two ways: in a mask it says that the layer holds routes, in a masked value that the way
// is a bridge.
constexpr uint32_t KRouteBit = 1u << 16;
// Access restrictions: all of them deny motor vehicles, some of them mean other rules.
constexpr uint32_t KLegacyMotorVehicleBits = 0xBDFC0000;

constexpr uint32_t KDenyVehicles =
    FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles | FeatureInfo::KNoEmergencyVehicles;
constexpr uint32_t KDenyAllButRail = FeatureInfo::KNoPedestrians | KDenyVehicles;

// What a class or code says about a way: its route type, the access flags it adds to the value's
// own restrictions, and whether an unpaved surface attribute may replace the type. The defaults
// stand for an unknown route with nothing denied.
struct TRouteChoice {
    uint32_t type = FeatureType::UnknownRoute;
    uint32_t denied = 0;
    bool surfaceTest = false;
};

// The route type of an older three-letter way code.
TRouteChoice RouteFromCode(uint32_t code) {
    const auto is = [code](const char(&letters)[4]) { return code == FeatureType::FromLetters(letters); };
    if (is("bri"))
        return {FeatureType::Bridleway, FeatureInfo::KNoMotorVehicles};
    if (is("cyc"))
        return {FeatureType::Cycleway, FeatureInfo::KNoMotorVehicles};
    if (is("foo"))
        return {FeatureType::Path, KDenyVehicles};
    if (is("lir") || is("mon") || is("nar") || is("tra"))
        return {FeatureType::LightRailway, KDenyAllButRail};
    if (is("pry") || is("rly"))
        return {FeatureType::Railway, KDenyAllButRail};
    if (is("swy"))
        return {FeatureType::Subway, KDenyAllButRail};
    if (is("ste"))
        return {FeatureType::Steps, KDenyVehicles};
    return {};
}

// The route type of a road class of bits 6-11; an unknown class goes by the
// older class in bits 8-11 of the value, and the last two of those by the code.
TRouteChoice RouteFromRoadClass(uint32_t roadClass, uint32_t value, uint32_t code) {
    constexpr uint32_t motor = FeatureInfo::KNoMotorVehicles;
    switch (roadClass) {
        case 4:
            return {FeatureType::Motorway, 0, true};
        case 5:
        case 24:
            return {FeatureType::MotorwayLink, 0, true};
        case 8:
            return {FeatureType::TrunkRoad, 0, true};
        case 9:
            return {FeatureType::TrunkRoadLink, 0, true};
        case 10:
            return {FeatureType::PrimaryRoad, 0, true};
        case 11:
            return {FeatureType::PrimaryRoadLink, 0, true};
        case 12:
            return {FeatureType::SecondaryRoad, 0, true};
        case 13:
            return {FeatureType::SecondaryRoadLink, 0, true};
        case 14:
        case 15:
            return {FeatureType::TertiaryRoad, 0, true};
        case 16:
            return {FeatureType::UnclassifiedRoad, 0, true};
        case 18:
            return {FeatureType::ResidentialRoad, 0, true};
        case 20:
            return {FeatureType::Track};
        case 28:
            return {FeatureType::ServiceRoad};
        case 32:
            return {FeatureType::VehicularFerry};
        case 56:
            return {FeatureType::Road};
        case 58:
            return {FeatureType::UnpavedRoad};
        case 36:
            return {FeatureType::PassengerFerry, motor};
        case 40:
            return {FeatureType::PedestrianRoad, motor};
        case 44:
            return {FeatureType::Steps, motor};
        case 48:
            return {FeatureType::Cycleway, motor};
        case 52:
            return {FeatureType::Footway, motor};
        default:
            break;
    }
    // A class without a case above keeps only its upper four bits: 17 is binary 010001, which
    // gives 4 and so a tertiary road, while 57 gives 14 and goes on to the three-letter code.
    switch ((value >> 8) & 15) {
        case 0:
            return {FeatureType::PrimaryRoad, 0, true};
        case 1:
            return {FeatureType::Motorway, 0, true};
        case 2:
            return {FeatureType::TrunkRoad, 0, true};
        case 3:
            return {FeatureType::SecondaryRoad, 0, true};
        case 4:
            return {FeatureType::TertiaryRoad, 0, true};
        case 6:
            return {FeatureType::MotorwayLink, 0, true};
        case 5:
            return {FeatureType::Track};
        case 7:
            return {FeatureType::ServiceRoad};
        case 8:
            return {FeatureType::VehicularFerry};
        case 9:
            return {FeatureType::PassengerFerry};
        case 10:
        case 13:
            return {FeatureType::Footway, motor};
        case 11:
            return {FeatureType::Steps, motor};
        case 12:
            return {FeatureType::Cycleway, motor};
        default:
            return RouteFromCode(code);
    }
}

bool IsUnpavedSurface(const MString& attributes) {
    const Text surface = attributes.Attribute(Text(u"_su"));
    // Another value, such as "sand", leaves the route type that the road class gave.
    for (const char* unpaved : {"unpaved", "gravel", "ground", "dirt", "grass"})
        if (surface.Equals(unpaved))
            return true;
    return false;
}

uint32_t LegacyAccess(uint32_t f) {
    uint32_t access = 0;
    if (f & (1u << 25))
        access |= FeatureInfo::KNoPedestrians;
    if (f & (1u << 17))
        access |= FeatureInfo::KNoCycles;
    if (f & (1u << 28))
        access |= FeatureInfo::KNoEmergencyVehicles;
    // Bit 28 belongs to this set too, so bit 28 alone denies emergency vehicles and also reports
    // other rules. Motor vehicles are denied here only when the whole set is present.
    if ((f & KLegacyMotorVehicleBits) == KLegacyMotorVehicleBits)
        access |= FeatureInfo::KNoMotorVehicles;
    else if (f & KLegacyMotorVehicleBits)
        access |= FeatureInfo::KOtherAccessRules;
    return access;
}

// One-way, one-way backward or drive on left from a two-bit direction code.
uint32_t DirectionFlags(uint32_t code) {
    // Callers shift the code down without masking it, so the higher bits are dropped here. One
    // code cannot state both a one-way and driving on the left.
    switch (code & 3) {
        case 1:
            return FeatureInfo::KOneWay;
        case 2:
            return FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward;
        case 3:
            return FeatureInfo::KDriveOnLeft;
        default:
            return 0;
    }
}

} // namespace

// Gives the field mask that FromLegacyType takes, not a type. A layer that matches no prefix gets
// 0, so its whole value is read as type and sub-type.
uint32_t OsmTypeCodeFromName(const MString& layerName) {
    if (layerName.LayerMatch("road/") || layerName.LayerMatch("ferry/"))
        return KMaskAll;
    if (layerName.LayerMatch("path/") || layerName.LayerMatch("aerialway/"))
        return KMaskPaths;
    if (layerName.LayerMatch("railway/"))
        return KMaskRailways;
    for (const char* prefix : {"nearby/", "route/", "track/", "gpx/"})
        if (layerName.LayerMatch(prefix))
            return KMaskLevelOnly;
    return 0;
}

FeatureInfo FeatureInfo::FromLegacyType(uint32_t mask, const MString& attributes, uint32_t value) {
    // Letters are stored 0-based; the five bits can hold more than z, and
    // such codes are kept as they come.
    uint32_t code = FeatureType::UnknownNonRoute;
    // "bri" is stored as 1, 17, 8 and gives 2 * 1024 + 18 * 32 + 9 = 2633. The letters are read
    // only when the mask claims none of their bits.
    if ((mask & KTypeBits) == 0)
        code = ((value >> 27) + 1) * 1024 + (((value >> 22) & 31) + 1) * 32 + ((value >> 17) & 31) + 1;
    const TRouteChoice route = (mask & KRoadClassBits) == KRoadClassBits
                                   ? RouteFromRoadClass(((mask & value) >> 6) & 63, value, code)
                                   : RouteFromCode(code);
    uint32_t routeType = route.type;
    if (route.surfaceTest && IsUnpavedSurface(attributes))
        routeType = FeatureType::UnpavedRoad;
    const uint32_t level = (mask & KLevelBits) == KLevelBits ? ((value >> 12) & 15) << 2 : 0;

    if ((mask & KRouteBit) == 0) {
        // The sub-type is whatever the mask leaves of bits 0-16. It lands in bits 21-31 of the
        // word, so it is limited to 11 bits; a larger one would lose its top bits in the shift.
        const uint32_t subType = std::min<uint32_t>(value & ~mask & 0x1FFFF, 2047);
        return FromWord((code + (subType << 15)) << 6);
    }
    // From here on only masked bits count; otherwise the letters of a path or railway type would
    // be taken for access restrictions.
    const uint32_t f = mask & value;
    RouteStatus status = RouteStatus::Route;
    // A value with both bits set becomes a bridge, since the tunnel bit is tested second.
    if (f & KRouteBit)
        status = RouteStatus::Bridge;
    else if (f & 1)
        status = RouteStatus::Tunnel;
    // The speed has eight bits, 15-22, so 300 km/h is stored as 255 instead of spilling into the
    // flags above. A text of "60 mph" is about 96.56 km/h and is stored as 97.
    const int32_t speed = std::clamp(RoundHalfAway(ParseSpeedText(attributes.Attribute(Text(u"_s")))), 0, 255);
    uint32_t word = uint32_t(status) | level | route.denied | LegacyAccess(f) | uint32_t(speed) << 15 |
                    DirectionFlags(f >> 4) | uint32_t(routeType) << 6;
    if (f & 2)
        word |= KToll;
    if (f & 4)
        word |= KRoundabout;
    return FromWord(word);
}

FeatureInfo FeatureInfo::FromLegacyTypeName(const MString& layerName, const MString& attributes, uint32_t value) {
    return FromLegacyType(OsmTypeCodeFromName(layerName), attributes, value);
}

FeatureInfo FeatureInfo::FromLegacyRoadFlags(uint32_t flags) noexcept {
    // Types 0 to 23 are taken over unchanged; 24 and 25 are renumbered and 26 to 31 become
    // unknown.
    uint32_t routeType = flags & 31;
    if (routeType == 24)
        routeType = FeatureType::Road;
    else if (routeType == 25)
        routeType = FeatureType::UnpavedRoad;
    else if (routeType >= 26)
        routeType = FeatureType::UnknownRoute;
    // This layout yields neither bridge nor tunnel, and the level bits stay 0.
    uint32_t word = uint32_t(RouteStatus::Route) | routeType << 6;
    word |= ((flags >> 5) & 7) << 23;
    word |= DirectionFlags(flags >> 8);
    if (flags & (1u << 10))
        word |= KRoundabout;
    if (flags & (1u << 11))
        word |= KToll;
    // The source field is eight bits wide as well, so the speed needs no limit here.
    word |= ((flags >> 12) & 0xFF) << 15;
    if (flags & (1u << 29))
        word |= KNoPedestrians;
    if (flags & (1u << 21))
        word |= KNoCycles;
    if (flags & (1u << 30))
        word |= KNoEmergencyVehicles;
    if (flags & (1u << 31))
        word |= KOtherAccessRules;
    constexpr uint32_t KRoadMotorVehicleBits = 0x5FC00000;
    // Bits 22-28 and 30 must all be set. Unlike in LegacyAccess, a partial set adds nothing,
    // because other rules have bit 31 to themselves.
    if ((flags & KRoadMotorVehicleBits) == KRoadMotorVehicleBits)
        word |= KNoMotorVehicles;
    return FromWord(word);
}

} // namespace ZandrivelCore
