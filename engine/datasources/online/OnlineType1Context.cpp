/*
 * Answers one layer query by fetching first and filtering afterwards. Query settles the rectangle
 * and fills m_objects through the data base; Next then moves the objects out and applies the
 * conditions locally. Query must therefore run before Next, and running it again drops what is
 * left of the earlier result.
 */
#include "datasources/online/OnlineType1Context.h"

#include "datasources/online/OnlineType1DataBase.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/objects/MapObject.h"

#include <string_view>

namespace ZandrivelCore {

namespace {

// The layer whose extent is the widened one.
constexpr std::u16string_view KMapBorderLayer = u"map-border";

} // namespace

OnlineType1Context::OnlineType1Context(OnlineType1DataBase& dataBase) noexcept
    : CMapDataContext(dataBase), m_online(dataBase) {}

OnlineType1Context::~OnlineType1Context() = default;

bool OnlineType1Context::Query() {
    m_objects.clear();
    m_next = 0;
    const TLayerRequest& request = Request();
    const Rect extent = request.layerName.View() == KMapBorderLayer ? m_online.WidenedExtent() : m_online.Extent();
    Rect rect = request.region.Bounds();
    if (rect.IsEmpty())
        rect = extent;
    else if (!extent.Intersects(rect))
        return false;
    if (request.clipMode != ClipMode::Whole)
        throw Result(Result::Unimplemented);
    // Held to the extent: an unbounded rectangle has corners too far apart for
    // the path encoding of the request.
    rect.Intersect(extent);
    // Only the layer and rectangle are copied into the new request, so the server gets no
    // conditions; Next still tests them against the original request.
    TLayerRequest fetch;
    fetch.layerName = request.layerName;
    fetch.region = ClipRegion(rect);
    m_online.LoadObjects(
        [this](MapObjectPointer object) {
            m_objects.push_back(std::move(object));
            return true;
        },
        {fetch}, nullptr, nullptr);
    return !m_objects.empty();
}

MapObjectPointer OnlineType1Context::Next() {
    const MapDataConditionList* conditions = Request().condition.get();
    while (m_next < m_objects.size()) {
        // The index moves on before the test, so a dropped object is not met again. The move
        // leaves a null pointer behind, which is why entries are handed out once.
        MapObjectPointer object = std::move(m_objects[m_next++]);
        int32_t index = -1;
        if (conditions) {
            const Rect box = object->BoundingBox();
            index = conditions->MatchObject(*object, &box, m_online.GetProjection().get());
            if (index < 0)
                continue;
        }
        object->SetConditionIndex(index);
        return object;
    }
    return nullptr;
}

} // namespace ZandrivelCore
