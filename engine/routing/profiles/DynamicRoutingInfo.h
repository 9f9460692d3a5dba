#pragma once

#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace ZandrivelCore::Router {

class CRouter;

// The direction in which an arc is travelled; its value is the direction byte
// of the per-arc keys.
enum class TravelDirection : uint8_t {
    Forward = 0,
    Backward = 1,
};

// An arc of a router's road graph, told apart by its address, with a direction.
struct TArcKey {
    const void* arc = nullptr;
    TravelDirection direction = TravelDirection::Forward;

    bool operator==(const TArcKey&) const = default;
    // By arc first, then by direction.
    bool operator<(const TArcKey& other) const noexcept {
        if (arc != other.arc)
            return std::less<const void*>()(arc, other.arc);
        return direction < other.direction;
    }
};

// A closure or lower speed limit for some vehicles on the arcs inside a region.
struct SpeedRestriction {
    // The access bits of the vehicles it applies to.
    uint32_t VehicleMask = 0;
    // km/h; 0 closes the roads.
    uint32_t Speed = 0;
    Outline Region;
    Rect RegionBounds;

    // True when the restriction closes the arc for the vehicles of the mask;
    // a lower limit may go into the word instead. Only the router decides
    // whether the region covers the arc, and is asked only when it matters.
    bool Apply(const CRouter* router, const void* arc, uint32_t vehicleMask, uint32_t& featureInfo) const;
};

// One per-arc closure or speed limit.
struct TDynamicArcEntry {
    uint32_t VehicleMask = 0;
    // km/h; 0 closes the arc.
    uint32_t Speed = 0;

    bool operator==(const TDynamicArcEntry&) const = default;
};

// The closures and lower speed limits for some vehicles that a router attaches
// to the arcs of its road graph, shared with the profiles it compiles. Nothing
// in the engine fills it yet; with empty collections every arc passes unchanged.
class CDynamicRoutingInfo {
public:
    // The router asked whether a restriction covers an arc; may be null, and
    // then no restriction covers any arc.
    explicit CDynamicRoutingInfo(const CRouter* router = nullptr) noexcept : m_router(router) {}
    virtual ~CDynamicRoutingInfo() = default;
    CDynamicRoutingInfo(const CDynamicRoutingInfo&) = delete;
    CDynamicRoutingInfo& operator=(const CDynamicRoutingInfo&) = delete;

    // True when the data holds no restriction and no per-arc entry, so that a
    // compiled profile need not keep it.
    virtual bool Empty() const { return Restrictions.empty() && ArcEntries.empty(); }

    // True when the arc is closed for the vehicles of the mask: the
    // restrictions in order, then the entries of the key. A lower speed limit
    // goes into the word (a route's bits 15-22).
    bool Apply(const TArcKey& key, uint32_t vehicleMask, uint32_t& featureInfo) const;
    // Appends copies of the source key's entries, in order, after those the
    // target key has; the source keeps its own.
    void CopyArcEntries(const TArcKey& source, const TArcKey& target);
    // Removes every entry of the key.
    void EraseArcEntries(const TArcKey& key);

    std::vector<SpeedRestriction> Restrictions;
    std::multimap<TArcKey, TDynamicArcEntry> ArcEntries;

private:
    const CRouter* m_router;
};

} // namespace ZandrivelCore::Router
