#pragma once

#include "foundation/core/String.h"

#include <cstdint>
#include <set>

namespace ZandrivelCore {

// Orders layer names by UTF-16 units, a proper prefix first.
struct TStringLess {
    bool operator()(const String& a, const String& b) const noexcept { return a.LessThan(b); }
};

// The drawing options a framework shares with its map view's draw pass.
struct CMapDrawParam {
    // Layers by name that are not drawn.
    std::set<String, TStringLess> disabledLayers;
    bool drawBackground = true;
    // The context is cleared to transparent zeros before the map is drawn.
    bool clearFirst = true;
    // The background is drawn only inside the map extent.
    bool clipToMapExtent = false;
    bool drawObjects = true;
    bool drawLabels = true;
    bool fixedLabels = false;
    bool buildings3D = false;
    bool animateTransitions = false;
    // Icons may be cut by the display edge.
    bool iconsMayBeCut = true;
    // Times a second, limited to 1 .. 30 by its setter.
    double labelUpdateFrequency = 2;
    // Threads a frame is drawn on, the calling thread among them; 0 for as
    // many as the process may run at once. The picture is the same for any count.
    uint32_t drawThreads = 0;
};

} // namespace ZandrivelCore
