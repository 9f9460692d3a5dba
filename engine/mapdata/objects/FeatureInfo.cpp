/*
 * Edits the packed 32-bit word of a FeatureInfo in place and moves it to and from streams. Routes
 * and non-routes lay out the bits above the level differently, so the branches of SetField, apart
 * from the level and the raw word, first switch to the layout that owns the field and then mask in
 * the value. A switch keeps just the level, because the old bits would mean something else in the
 * other layout. SetFeatureType never switches: it returns an error code and leaves the word alone.
 */
#include "mapdata/objects/FeatureInfo.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

constexpr uint32_t KLevelBits = 15u << 2;
constexpr uint32_t KRouteTypeBits = 0x1Fu << 6;
constexpr uint32_t KNonRouteTypeBits = 0x7FFFu << 6;
constexpr uint32_t KSpeedLimitBits = 0xFFu << 15;
constexpr uint32_t KGradientBits = 7u << 23;
// Bits 27-29: pedestrians, cycles and motor vehicles. The vehicle group below is bits 28-30, so
// the two share bits 28 and 29 and the later write wins there.
constexpr uint32_t KPublicAccessBits = 7u << 27;
constexpr uint32_t KVehicleAccessBits = 7u << 28;
constexpr uint32_t KSubTypeBits = 0x7FFu << 21;

} // namespace

// A non-route becomes the unknown route at its level.
void FeatureInfo::MakeRoute() noexcept {
    // A word that is already a route stays untouched, so a bridge keeps its status and flags when
    // another route field is set.
    if (!IsRoute())
        m_word = (m_word & KLevelBits) | uint32_t(FeatureType::UnknownRoute) << 6 | uint32_t(RouteStatus::Route);
}

// A route becomes the unknown non-route at its level.
void FeatureInfo::MakeNonRoute() noexcept {
    if (IsRoute())
        m_word = (m_word & KLevelBits) | uint32_t(FeatureType::UnknownNonRoute) << 6;
}

void FeatureInfo::SetField(Field field, uint32_t value) noexcept {
    switch (field) {
        case Field::Route:
            // Cut before the test, so 4 counts as 0 and makes a non-route.
            value &= 3;
            if (value == 0)
                MakeNonRoute();
            else
                MakeRoute();
            m_word = (m_word & ~3u) | value;
            return;
        case Field::Level: {
            // The cast lets a caller pass negative levels: 0xFFFFFFFF is -1, stored as 15 and read
            // back by Level() as 15 - 16. Both layouts keep the level in the same bits, so no
            // switch is needed.
            const int32_t level = std::clamp(int32_t(value), -8, 7);
            m_word = (m_word & ~KLevelBits) | (uint32_t(level) & 15) << 2;
            return;
        }
        case Field::FeatureType:
            if (value < 32) {
                MakeRoute();
                m_word = (m_word & ~KRouteTypeBits) | (value & 0x1F) << 6;
            } else {
                MakeNonRoute();
                m_word = (m_word & ~KNonRouteTypeBits) | (value & 0x7FFF) << 6;
            }
            return;
        case Field::OneWay:
        case Field::OneWayBackward:
            MakeRoute();
            // Both bits go first, so a value of 0 through either field makes the route two-way.
            m_word &= ~(KOneWay | KOneWayBackward);
            if (value != 0)
                m_word |= field == Field::OneWay ? KOneWay : KOneWay | KOneWayBackward;
            return;
        case Field::DriveOnLeft:
            MakeRoute();
            SetBit(KDriveOnLeft, value != 0);
            return;
        case Field::Roundabout:
            MakeRoute();
            SetBit(KRoundabout, value != 0);
            return;
        case Field::Toll:
            MakeRoute();
            SetBit(KToll, value != 0);
            return;
        case Field::SpeedLimit:
            MakeRoute();
            m_word = (m_word & ~KSpeedLimitBits) | (value & 0xFF) << 15;
            return;
        case Field::Gradient:
            MakeRoute();
            m_word = (m_word & ~KGradientBits) | (value & 7) << 23;
            return;
        case Field::PublicAccess:
            MakeRoute();
            // The value holds the flags at their final bit positions, unlike the speed limit and
            // gradient, which are shifted into place.
            m_word = (m_word & ~KPublicAccessBits) | (value & KPublicAccessBits);
            return;
        case Field::VehicleAccess:
            MakeRoute();
            m_word = (m_word & ~KVehicleAccessBits) | (value & KVehicleAccessBits);
            return;
        case Field::PedestrianAccess:
            MakeRoute();
            SetBit(KNoPedestrians, value != 0);
            return;
        case Field::CycleAccess:
            MakeRoute();
            SetBit(KNoCycles, value != 0);
            return;
        case Field::MotorVehicleAccess:
            MakeRoute();
            SetBit(KNoMotorVehicles, value != 0);
            return;
        case Field::EmergencyVehicleAccess:
            MakeRoute();
            SetBit(KNoEmergencyVehicles, value != 0);
            return;
        case Field::OtherAccess:
            MakeRoute();
            SetBit(KOtherAccessRules, value != 0);
            return;
        case Field::SubType:
            MakeNonRoute();
            m_word = (m_word & ~KSubTypeBits) | (value & 0x7FF) << 21;
            return;
        case Field::RawValue:
            // Replaces layout, level and flags together, with no masking.
            m_word = value;
            return;
    }
}

uint32_t FeatureInfo::SetFeatureType(uint16_t type) noexcept {
    if (IsRoute()) {
        if (type > 31)
            return Result::NonRouteAttributeOnRoute;
        m_word = (m_word & ~KRouteTypeBits) | uint32_t(type) << 6;
        return Result::Success;
    }
    if (type < 32)
        return Result::RouteAttributeOnNonRoute;
    m_word = (m_word & ~KNonRouteTypeBits) | uint32_t(type & 0x7FFF) << 6;
    return Result::Success;
}

// The word is taken as read; no field is checked.
FeatureInfo FeatureInfo::Read(InputStream& stream) { return FromWord(stream.ReadVarUint32()); }

void FeatureInfo::Write(OutputStream& stream) const { stream.WriteVarUint(m_word); }

} // namespace ZandrivelCore
