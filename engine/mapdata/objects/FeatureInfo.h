#pragma once

#include <cstdint>

namespace ZandrivelCore {

class InputStream;
class MString;
class OutputStream;

// Feature-type codes (16-bit): 0 to 31 are route types, 32 the unknown
// non-route, higher codes three letters a = 1 to z = 26 packed five bits a
// letter, the first in bits 10-14.
struct FeatureType {
    enum : uint16_t {
        Motorway = 0,
        MotorwayLink = 1,
        TrunkRoad = 2,
        TrunkRoadLink = 3,
        PrimaryRoad = 4,
        PrimaryRoadLink = 5,
        SecondaryRoad = 6,
        SecondaryRoadLink = 7,
        TertiaryRoad = 8,
        UnclassifiedRoad = 9,
        ResidentialRoad = 10,
        Track = 11,
        ServiceRoad = 12,
        PedestrianRoad = 13,
        VehicularFerry = 14,
        PassengerFerry = 15,
        LivingStreet = 16,
        Cycleway = 17,
        Path = 18,
        Footway = 19,
        Bridleway = 20,
        Steps = 21,
        Road = 22,
        UnpavedRoad = 23,
        Railway = 24,
        LightRailway = 25,
        Subway = 26,
        AerialWay = 27,
        SkiDownhill = 28,
        SkiNordic = 29,
        Waterway = 30,
        UnknownRoute = 31,
        UnknownNonRoute = 32,
        // What FeatureTypeFromName gives for a name it does not know.
        Missing = 0x7FFF,
    };

    // The code of three lower-case letters; the caller passes letters a-z.
    static constexpr uint16_t FromLetters(const char (&letters)[4]) noexcept {
        return uint16_t((letters[0] - 'a' + 1) << 10 | (letters[1] - 'a' + 1) << 5 | (letters[2] - 'a' + 1));
    }
};

// Bits 0-1 of a feature-info word.
enum class RouteStatus : uint32_t {
    NotRoute = 0,
    Bridge = 1,
    Tunnel = 2,
    Route = 3,
};

// Gradient classes of a route, bits 23-25: bit 2 is the direction.
enum class Gradient : uint32_t {
    Up0 = 0,
    Up1 = 1,
    Up2 = 2,
    Up3 = 3,
    Down0 = 4,
    Down1 = 5,
    Down2 = 6,
    Down3 = 7,
};

// What FeatureInfo::Reversed does with a word.
enum class Reversal {
    Flip,
    Keep
};

// The 32-bit word that says what a map object is and, for routes, how it may
// be travelled. Bits 0-1 route status, 2-5 signed level; a route then has its
// route type in bits 6-10 and flags above, a non-route its feature type in
// bits 6-20 and a sub-type in bits 21-31.
class FeatureInfo {
public:
    // Selectors of SetField, numbered as import rules and scripts use them.
    enum class Field : uint32_t {
        Route = 1,
        Level = 2,
        FeatureType = 3,
        OneWay = 4,
        OneWayBackward = 5,
        DriveOnLeft = 6,
        Roundabout = 7,
        Toll = 8,
        SpeedLimit = 9,
        Gradient = 10,
        PublicAccess = 11,
        VehicleAccess = 12,
        PedestrianAccess = 13,
        CycleAccess = 14,
        MotorVehicleAccess = 15,
        EmergencyVehicleAccess = 16,
        OtherAccess = 17,
        SubType = 18,
        RawValue = 19,
    };

    // Flag bits of route words.
    static constexpr uint32_t KOneWay = 1u << 11;
    static constexpr uint32_t KDriveOnLeft = 1u << 12;
    static constexpr uint32_t KRoundabout = 1u << 13;
    static constexpr uint32_t KToll = 1u << 14;
    // With KOneWay: travel is allowed only against the stored direction.
    static constexpr uint32_t KOneWayBackward = 1u << 26;
    static constexpr uint32_t KNoPedestrians = 1u << 27;
    static constexpr uint32_t KNoCycles = 1u << 28;
    static constexpr uint32_t KNoMotorVehicles = 1u << 29;
    static constexpr uint32_t KNoEmergencyVehicles = 1u << 30;
    static constexpr uint32_t KOtherAccessRules = 1u << 31;
    // Both bits that say which way a one-way route may be travelled.
    static constexpr uint32_t KOneWayDirectionBits = KOneWay | KOneWayBackward;
    // The vehicles that turn restrictions bind: cycles, motor and emergency vehicles.
    static constexpr uint32_t KTurnRestrictedVehicles = KNoCycles | KNoMotorVehicles | KNoEmergencyVehicles;

    // The unknown non-route at level 0.
    static constexpr uint32_t KDefaultWord = 2048;

    // The unknown non-route at level 0.
    constexpr FeatureInfo() noexcept = default;
    // The word of a feature type at level 0; a route type makes a plain route.
    constexpr explicit FeatureInfo(uint16_t type) noexcept
        : m_word(uint32_t(type) << 6 | (type < 32 ? uint32_t(RouteStatus::Route) : 0)) {}
    // The word itself.
    static constexpr FeatureInfo FromWord(uint32_t word) noexcept {
        FeatureInfo info;
        info.m_word = word;
        return info;
    }

    friend constexpr bool operator==(const FeatureInfo&, const FeatureInfo&) noexcept = default;

    constexpr uint32_t Word() const noexcept { return m_word; }
    constexpr RouteStatus GetRouteStatus() const noexcept { return RouteStatus(m_word & 3); }
    // True for a route, bridge or tunnel.
    constexpr bool IsRoute() const noexcept { return (m_word & 3) != 0; }
    // The signed level, -8 to 7.
    constexpr int32_t Level() const noexcept { return int32_t((m_word >> 2) & 15) - ((m_word & 0x20) ? 16 : 0); }
    // Bits 6-10 of a route, 6-20 of a non-route.
    constexpr uint16_t GetFeatureType() const noexcept { return uint16_t((m_word >> 6) & (IsRoute() ? 0x1F : 0x7FFF)); }
    // Bits 21-31 of a non-route; 0 for a route.
    constexpr uint32_t SubType() const noexcept { return IsRoute() ? 0 : m_word >> 21; }
    // km/h of a route, 0 for none.
    constexpr uint32_t SpeedLimit() const noexcept { return IsRoute() ? (m_word >> 15) & 0xFF : 0; }
    constexpr Gradient GetGradient() const noexcept { return Gradient(IsRoute() ? (m_word >> 23) & 7 : 0); }
    // True when all the flag bits are set in a route word.
    constexpr bool HasRouteFlags(uint32_t bits) const noexcept { return IsRoute() && (m_word & bits) == bits; }

    // Changes one field in place, first turning a non-route into a route or back
    // when the field belongs to the other layout; values are cut to the field's
    // width and the level is clamped to -8..7. An unknown field changes nothing.
    void SetField(Field field, uint32_t value) noexcept;
    // Sets the feature type without changing the layout: Result 67 for a
    // non-route type on a route, 66 for a route type on a non-route, the word
    // then unchanged; 0 otherwise.
    uint32_t SetFeatureType(uint16_t type) noexcept;
    // The word for travel against the stored direction: the gradient direction
    // flipped and, for a one-way route, the one-way direction too.
    constexpr FeatureInfo Reversed(Reversal reversal) const noexcept {
        if (reversal == Reversal::Keep)
            return *this;
        uint32_t word = m_word ^ (1u << 25);
        if (IsRoute() && (m_word & KOneWay))
            word ^= KOneWayBackward;
        return FromWord(word);
    }
    // 0 for a non-route; for a route (3 - route status) in bits 27-28 with the
    // one-way, drive-on-left and one-way-backward bits.
    constexpr uint32_t CompactRouteFlags() const noexcept {
        if (!IsRoute())
            return 0;
        return (3 - (m_word & 3)) << 27 | (m_word & (KOneWay | KDriveOnLeft | KOneWayBackward));
    }

    // Reads the word as an unsigned varint of at most five bytes.
    static FeatureInfo Read(InputStream& stream);
    // Writes the word as an unsigned varint.
    void Write(OutputStream& stream) const;

    // -- Older layouts of map files and road data --

    // The word of an older value whose layer used the bits of the field mask
    // (OsmTypeCodeFromName); the attributes give the surface and speed texts.
    static FeatureInfo FromLegacyType(uint32_t mask, const MString& attributes, uint32_t value);
    // FromLegacyType with the field mask of the layer.
    static FeatureInfo FromLegacyTypeName(const MString& layerName, const MString& attributes, uint32_t value);
    // The route word of older road flags.
    static FeatureInfo FromLegacyRoadFlags(uint32_t flags) noexcept;

private:
    void MakeRoute() noexcept;
    void MakeNonRoute() noexcept;
    void SetBit(uint32_t bit, bool on) noexcept { m_word = on ? m_word | bit : m_word & ~bit; }

    uint32_t m_word = KDefaultWord;
};

// The field mask of the older layout for a layer name: which bits of its older
// values held route flags, levels and road classes.
uint32_t OsmTypeCodeFromName(const MString& layerName);

} // namespace ZandrivelCore
