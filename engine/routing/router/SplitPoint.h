#pragma once

#include "geometry/shapes/Point.h"

#include <vector>

namespace ZandrivelCore {

// Where a route point cut a road: the road point before the cut, the cut
// itself and the road point after it. Routers insert the cut point between
// the other two in a road's path so that a route can start, end or turn in
// the middle of a road.
struct TSplitPoint {
    OutlinePoint Before;
    OutlinePoint Split;
    OutlinePoint After;

    bool operator==(const TSplitPoint&) const = default;
};

using TSplitPointList = std::vector<TSplitPoint>;

} // namespace ZandrivelCore
