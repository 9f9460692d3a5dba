/*
 * Decides whether an arc is closed for a set of vehicles and lowers the speed limit in the
 * caller's feature-info word. Region restrictions run first, then the entries under the arc's key.
 * Both work on the word as earlier steps left it, so the lowest limit remains and the first
 * closure ends the walk. Copying and erasing touch the per-arc entries alone.
 */
#include "routing/profiles/DynamicRoutingInfo.h"

#include "mapdata/objects/FeatureInfo.h"
#include "routing/router/Router.h"

#include <iterator>

namespace ZandrivelCore::Router {

namespace {

constexpr uint32_t KSpeedLimitShift = 15;
constexpr uint32_t KSpeedLimitBits = 0xFFu << KSpeedLimitShift;

// True when the word is a route whose limit is none or above the speed, so
// that the speed would lower it.
bool LowersLimit(uint32_t featureInfo, uint32_t speed) noexcept {
    const FeatureInfo info = FeatureInfo::FromWord(featureInfo);
    if (!info.IsRoute())
        return false;
    const uint32_t limit = info.SpeedLimit();
    // A stored limit of 0 means none, so callers deal with a closing speed of 0 before they get
    // here; written as a limit it would lift the restriction.
    return limit == 0 || limit > speed;
}

uint32_t WithLimit(uint32_t featureInfo, uint32_t speed) noexcept {
    return (featureInfo & ~KSpeedLimitBits) | (speed & 0xFF) << KSpeedLimitShift;
}

} // namespace

bool SpeedRestriction::Apply(const CRouter* router, const void* arc, uint32_t vehicleMask,
                             uint32_t& featureInfo) const {
    if ((VehicleMask & vehicleMask) == 0)
        return false;
    // Built aside, so that the caller's word stays as it was when the region turns out not to
    // cover the arc.
    uint32_t newWord = featureInfo;
    const bool closes = Speed == 0;
    if (!closes) {
        if (!LowersLimit(featureInfo, Speed))
            return false;
        newWord = WithLimit(featureInfo, Speed);
    }
    if (!router || !router->ArcInRegion(arc, *this))
        return false;
    featureInfo = newWord;
    return closes;
}

bool CDynamicRoutingInfo::Apply(const TArcKey& key, uint32_t vehicleMask, uint32_t& featureInfo) const {
    for (const SpeedRestriction& restriction : Restrictions)
        if (restriction.Apply(m_router, key.arc, vehicleMask, featureInfo))
            return true;
    const auto [first, last] = ArcEntries.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const TDynamicArcEntry& entry = it->second;
        if ((entry.VehicleMask & vehicleMask) == 0)
            continue;
        if (entry.Speed == 0)
            return true;
        if (LowersLimit(featureInfo, entry.Speed))
            featureInfo = WithLimit(featureInfo, entry.Speed);
    }
    return false;
}

void CDynamicRoutingInfo::CopyArcEntries(const TArcKey& source, const TArcKey& target) {
    // Gathered before inserting: if source and target were the same key, each new entry would land
    // before last and the walk would never end.
    std::vector<TDynamicArcEntry> copies;
    const auto [first, last] = ArcEntries.equal_range(source);
    for (auto it = first; it != last; ++it)
        copies.push_back(it->second);
    // A multimap inserts after the entries of an equal key, which keeps the order.
    for (const TDynamicArcEntry& entry : copies)
        ArcEntries.emplace(target, entry);
}

void CDynamicRoutingInfo::EraseArcEntries(const TArcKey& key) {
    const auto [first, last] = ArcEntries.equal_range(key);
    if (first == ArcEntries.begin() && last == ArcEntries.end())
        ArcEntries.clear();
    else
        ArcEntries.erase(first, last);
}

} // namespace ZandrivelCore::Router
