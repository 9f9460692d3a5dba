/*
 * Guards the way into map editing: it turns coordinates into 32-bit map units, runs an edit on a
 * writable map and works out which type of object a path makes. The helpers keep no state between
 * calls and refuse bad input by throwing a Result, before the edit itself starts.
 */
#include "api/edit/internal/MapDataEdit.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Path.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"

#include <cmath>
#include <limits>
#include <optional>

namespace ZandrivelCore {

int32_t CheckedMapUnit(double value) {
    // RoundHalfAway clamps silently: a point far outside the map or not a
    // number would land on the map's edge, so it is refused instead.
    const double rounded = std::round(value);
    // Tested after rounding, because rounding can cross the limit: 2147483647.4 becomes 2147483647
    // and passes, 2147483647.5 becomes 2147483648 and throws.
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<int32_t>::min()) ||
        rounded > double(std::numeric_limits<int32_t>::max()))
        throw Result(Result::FixedPointOverflow);
    return int32_t(rounded);
}

Point CheckedMapPoint(const Point2<double>& mapUnits) {
    return Point(CheckedMapUnit(mapUnits.x), CheckedMapUnit(mapUnits.y));
}

void EditWritableMap(FrameworkMapDataSet& dataSet, int32_t handle,
                     const std::function<void(MWritableMapDataBase&)>& edit) {
    // Holding the shared pointer keeps the map alive until the edit has returned.
    const std::shared_ptr<CMapDataBase> dataBase = dataSet.MapByHandle(handle, HandleMiss::Throw);
    MWritableMapDataBase* writable = dataBase->Writable();
    if (!writable)
        throw Result(Result::ReadOnlyMap);
    dataSet.EditMap(*dataBase, [&] { edit(*writable); });
}

MapObjectType ObjectTypeOfPath(const MPath& path) {
    const size_t contourCount = path.ContourCount();
    if (contourCount == 0)
        throw Result(Result::InvalidArgument);
    std::optional<MapObjectType> type;
    for (size_t index = 0; index < contourCount; ++index) {
        const ContourView contour = path.Contour(index);
        if (contour.PointCount() == 1) {
            if (contourCount != 1)
                throw Result(Result::InvalidArgument);
            return MapObjectType::Point;
        }
        if (contour.IsClosed()) {
            // An empty type equals neither value, so the first contour may be of either kind and
            // the later ones must agree with it.
            if (type == MapObjectType::Line || contour.PointCount() < 3)
                throw Result(Result::InvalidArgument);
            type = MapObjectType::Polygon;
        } else {
            if (type == MapObjectType::Polygon)
                throw Result(Result::InvalidArgument);
            type = MapObjectType::Line;
        }
    }
    // There was at least one contour, and a pass that neither returns nor throws sets the type, so
    // it holds a value here.
    return *type;
}

} // namespace ZandrivelCore
