#pragma once

namespace ZandrivelCore::Router {

// The closures and lower speed limits for some vehicles that a router attaches
// to the arcs of its road graph, shared with the profiles it compiles. Only
// whether there is any is asked here; the routers give the data its content.
class CDynamicRoutingInfo {
public:
    CDynamicRoutingInfo() = default;
    virtual ~CDynamicRoutingInfo() = default;
    CDynamicRoutingInfo(const CDynamicRoutingInfo&) = delete;
    CDynamicRoutingInfo& operator=(const CDynamicRoutingInfo&) = delete;

    // True when the data holds no restriction and no per-arc entry, so that a
    // compiled profile need not keep it.
    virtual bool Empty() const { return true; }
};

} // namespace ZandrivelCore::Router
