#pragma once

#include "geometry/shapes/Point.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The road map of issue 18's Goteborg fixture (tests/datasources/data/
// goteborg-ways.tsv) as the road-map writer makes it, every layer's first
// level marked as holding roads so that the road loader reads them.
Zrm1Spec GoteborgRoadMapSpec();

// One line of the fixture: the layer the tool chose, the way as the road-map
// writer takes it, and its points in degrees as the source gave them.
struct GoteborgFixtureWay {
    std::string layer;
    Zrm1RoadWay road;
    std::vector<Point2<double>> degrees;
};

// Every way of the fixture, in file order.
std::vector<GoteborgFixtureWay> GoteborgFixtureWays();

} // namespace ZandrivelCore::Testing
