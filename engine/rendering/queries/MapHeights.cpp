#include "foundation/core/Result.h"
#include "mapdata/heights/TerrainHeightFinder.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The height objects a map keeps: enough for a route profile across a few
// tiles without reloading.
constexpr size_t KTerrainCacheSize = 16;
constexpr double KDefaultProfileStepMetres = 100;

} // namespace

std::vector<double> CMap::Heights(const std::vector<Point2<double>>& mapPoints) {
    int32_t changeCounter = 0;
    std::shared_ptr<const CMapDataBaseArray> dataBases = m_dataSet->MapDataBaseArray(&changeCounter);
    if (!m_terrainHeights || m_terrainHeights->Generation() != changeCounter)
        m_terrainHeights =
            std::make_unique<TerrainHeightFinder>(std::move(dataBases), changeCounter, KTerrainCacheSize);
    std::vector<double> heights;
    heights.reserve(mapPoints.size());
    for (const Point2<double>& point : mapPoints)
        heights.push_back(m_terrainHeights->HeightAt(point));
    return heights;
}

std::vector<THeightProfilePoint> CMap::RouteHeightProfile(const Route& route, double stepMetres) {
    // NaN falls to the default too: it would never move along the route.
    const double step = stepMetres > 0 ? stepMetres : KDefaultProfileStepMetres;
    const double length = route.Distance;
    std::vector<THeightProfilePoint> profile;
    std::vector<Point2<double>> locations;
    for (double d = 0;; d = std::min(length, d + step)) {
        const RoutePosition position = route.PointAtDistance(d);
        const Point2<double> degrees = MapPointToDegrees(position.Location);
        locations.push_back(position.Location);
        profile.push_back({degrees.x, degrees.y, 0, position.Time, d});
        // Also ends a route whose length is not a number, or so long that
        // adding the step no longer moves d.
        if (!(d < length) || std::min(length, d + step) == d)
            break;
    }
    const std::vector<double> heights = Heights(locations);
    for (size_t i = 0; i < profile.size(); ++i) {
        if (heights[i] == TerrainHeightFinder::KNoHeight)
            throw Result(Result::NotFound);
        profile[i].height = heights[i];
    }
    return profile;
}

} // namespace ZandrivelCore
