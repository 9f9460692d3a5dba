#include "api/find/internal/AsyncFindWorker.h"
#include "api/find/internal/FindService.h"
#include "api/find/internal/GroupFoundObjects.h"
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Point.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/MapObjectGroup.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ZandrivelCore {

namespace {

// The hit test holds the radius to this range itself, but only after it has
// become an integer: held here first, a huge radius is no overflow.
constexpr double KMinFindRadiusPixels = 1;
constexpr double KMaxFindRadiusPixels = 32767;

int32_t FindRadiusPixels(double radiusPixels) {
    if (std::isnan(radiusPixels))
        return int32_t(KMinFindRadiusPixels);
    return int32_t(std::ceil(std::clamp(radiusPixels, KMinFindRadiusPixels, KMaxFindRadiusPixels)));
}

// The display pixel of the point rounded half away from zero; none for a
// point that is no number or beyond the 32-bit range.
std::optional<Point> DisplayPixel(double x, double y) {
    const auto fits = [](double value) {
        const double rounded = value < 0 ? value - 0.5 : value + 0.5;
        return rounded > double(INT32_MIN) - 1 && rounded < double(INT32_MAX) + 1;
    };
    if (!fits(x) || !fits(y))
        return std::nullopt;
    return Point(RoundHalfAway(x), RoundHalfAway(y));
}

} // namespace

AsyncFindWorker& TFindService::Worker(const Framework& owner) {
    if (!m_worker)
        m_worker = std::make_unique<AsyncFindWorker>(owner);
    return *m_worker;
}

uint32_t Framework::Find(MapObjectList& objects, const FindParam& param) {
    objects.clear();
    return ResultOf([&] { objects = m_map->Find(param, PerspectiveContext()); });
}

uint32_t Framework::FindInDisplay(MapObjectList& objects, uint64_t maxCount, double x, double y, double radiusPixels) {
    objects.clear();
    const std::optional<Point> pixel = DisplayPixel(x, y);
    if (!pixel)
        return Result::Success;
    const int32_t radius = FindRadiusPixels(radiusPixels);
    return ResultOf(
        [&] { objects = m_map->FindInDisplay(*pixel, radius, maxCount, m_drawParam, PerspectiveContext()); });
}

uint32_t Framework::FindAsyncInternal(FoundObjectsCallback callback, const FindParam& param, PendingFinds pending) {
    return ResultOf([&] { FindAsyncSteps(std::move(callback), param, pending); });
}

void Framework::FindAsyncSteps(FoundObjectsCallback callback, const FindParam& param, PendingFinds pending) {
    AsyncFindWorker& worker = m_find->Worker(*this);
    Outline clip = m_map->GeometryToMapOutline(param.clip, PerspectiveContext());
    Outline location = m_map->GeometryToMapOutline(param.location, PerspectiveContext());
    worker.Queue(param, std::move(clip), std::move(location), std::move(callback), pending);
}

uint32_t Framework::FindAsync(FoundGroupsCallback callback, const FindParam& param, PendingFinds pending) {
    return ResultOf([&] {
        // Names are made with the worker's own framework, on its thread: the
        // creating one may be busy on its own thread meanwhile.
        Framework* finder = &m_find->Worker(*this).OwnFramework();
        FindAsyncSteps(
            [finder, param, callback = std::move(callback)](MapObjectList found) {
                std::vector<MapObjectGroup> groups;
                GroupFoundObjects(*finder, groups, std::move(found), param);
                callback(std::move(groups));
            },
            param, pending);
    });
}

} // namespace ZandrivelCore
