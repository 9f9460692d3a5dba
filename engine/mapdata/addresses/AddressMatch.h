#pragma once

#include <cstdint>

namespace ZandrivelCore {

// How well an address candidate matched, packed into the object's ranking key
// by the address scorers and read back by RankAddressMatches. Grades are
// MatchType values (0 to 4), distances whole metres.
struct TAddressMatch {
    // The largest distance the key holds; anything farther is stored as this.
    static constexpr int64_t KFarthest = 65535;

    int32_t buildingGrade = 0;
    int32_t streetGrade = 0;
    int32_t placeGrade = 0;
    int32_t postcodeGrade = 0;
    // The address level of the enclosing place.
    int32_t placeLevel = 0;
    // From a building to its street.
    int32_t houseDistance = 0;
    // From the candidate (or its street) to the place centre.
    int32_t placeDistance = 0;

    // The fields as a ranking key: grades of 4 bits from bit 52 down (building,
    // street, place, postcode), the level in bits 32-39, the house distance in
    // 16-31 and the place distance in 0-15; each field is cut to its width.
    constexpr int64_t Key() const noexcept {
        const uint64_t key = uint64_t(buildingGrade & 15) << 52 | uint64_t(streetGrade & 15) << 48 |
                             uint64_t(placeGrade & 15) << 44 | uint64_t(postcodeGrade & 15) << 40 |
                             uint64_t(placeLevel & 255) << 32 | uint64_t(houseDistance & 0xFFFF) << 16 |
                             uint64_t(placeDistance & 0xFFFF);
        return int64_t(key);
    }

    // The fields of a ranking key.
    static constexpr TAddressMatch FromKey(int64_t key) noexcept {
        TAddressMatch match;
        match.buildingGrade = int32_t(key >> 52 & 15);
        match.streetGrade = int32_t(key >> 48 & 15);
        match.placeGrade = int32_t(key >> 44 & 15);
        match.postcodeGrade = int32_t(key >> 40 & 15);
        match.placeLevel = int32_t(key >> 32 & 255);
        match.houseDistance = int32_t(key >> 16 & 0xFFFF);
        match.placeDistance = int32_t(key & 0xFFFF);
        return match;
    }
};

} // namespace ZandrivelCore
