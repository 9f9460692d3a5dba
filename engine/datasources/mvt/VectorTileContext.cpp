/*
 * Walks the objects of one named layer through a list of tiles. Query picks the tiles and rewinds;
 * each call of Next resumes from the stored tile index, object index and layer pointer. The layer
 * pointer refers into a tile that the held list keeps alive, so list and pointer are reset
 * together.
 */
#include "datasources/mvt/VectorTileContext.h"

#include "datasources/mvt/Tile.h"
#include "foundation/core/Result.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/objects/BasicMapObject.h"

namespace ZandrivelCore::Mvt {

Context::Context(Mvt::DataBase& dataBase) noexcept : CMapDataContext(dataBase), m_tileDataBase(dataBase) {}

Context::~Context() = default;

bool Context::Query() {
    // Cleared before anything can return or throw, so that Next gives null after a refused or
    // failed query instead of going on with the old tiles.
    m_tiles.reset();
    m_tileIndex = 0;
    m_objectIndex = 0;
    m_layer = nullptr;
    const TLayerRequest& request = Request();
    if (request.selector == RequestSelector::FindByLayer)
        return false;
    m_tileDataBase.SetTilesForRect(request.region.Bounds(), double(request.scaleDenominator));
    m_tiles = m_tileDataBase.CurrentTiles();
    return m_tiles && !m_tiles->empty();
}

MapObjectPointer Context::Next() {
    if (!m_tiles)
        return nullptr;
    const TLayerRequest& request = Request();
    const MapDataConditionList* conditions = request.condition.get();
    for (;;) {
        // The step to the next tile is put off until the call after a layer's last object. A null
        // layer means that the current tile has not been searched yet.
        if (m_layer && m_objectIndex >= m_layer->objects.size()) {
            m_layer = nullptr;
            ++m_tileIndex;
        }
        while (!m_layer) {
            if (m_tileIndex >= m_tiles->size())
                return nullptr;
            // Tiles without the layer are skipped. An entry made by the builder holds at least one
            // object, which the access below relies on.
            m_layer = (*m_tiles)[m_tileIndex]->FindLayer(request.layerName);
            m_objectIndex = 0;
            if (!m_layer)
                ++m_tileIndex;
        }
        // The index moves on before the conditions are tested, so a rejected object is not met
        // again.
        const CBasicMapObject& object = *m_layer->objects[m_objectIndex++];
        int32_t conditionIndex = 0;
        if (conditions) {
            const Rect box = object.BoundingBox();
            conditionIndex = conditions->MatchObject(object, &box, m_tileDataBase.GetProjection().get());
            if (conditionIndex < 0)
                continue;
        }
        uint32_t error = Result::Success;
        // The tile's object is shared with other readers, so the condition index is set on a copy.
        MapObjectPointer copy = object.CopyToBasicObject(error);
        if (!copy)
            throw Result(error);
        copy->SetConditionIndex(conditionIndex);
        return copy;
    }
}

} // namespace ZandrivelCore::Mvt
