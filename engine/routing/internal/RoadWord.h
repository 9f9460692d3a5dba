#pragma once

#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore::RoadWord {

// The readings of a road's feature-info word that routing asks for again and
// again, on the bare word as arcs and junctions store it.
constexpr uint16_t Type(uint32_t word) noexcept { return FeatureInfo::FromWord(word).GetFeatureType(); }
constexpr bool IsRoute(uint32_t word) noexcept { return FeatureInfo::FromWord(word).IsRoute(); }
constexpr bool HasFlags(uint32_t word, uint32_t flags) noexcept {
    return FeatureInfo::FromWord(word).HasRouteFlags(flags);
}
constexpr bool IsOneWay(uint32_t word) noexcept { return HasFlags(word, FeatureInfo::KOneWay); }

} // namespace ZandrivelCore::RoadWord
