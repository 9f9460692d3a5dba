#pragma once

#include "datasources/mvt/VectorTileDataBase.h"
#include "mapdata/db/MapDataContext.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ZandrivelCore::Mvt {

struct TileLayer;

// The query context of a vector-tile map: selects the data base's tiles for
// the request's rectangle and scale, then hands out copies of the objects of
// the requested layer, tile by tile. It keeps its own share of the tile list,
// so a later query of the same data base that replaces the list leaves it
// reading the tiles it started with.
class Context final : public CMapDataContext {
public:
    explicit Context(Mvt::DataBase& dataBase) noexcept;
    ~Context() override;

    // Nothing for a find by layer (no tile is fetched); else selects the tiles
    // (DataBase::SetTilesForRect, whose failures pass out) and answers whether
    // there are any. Objects are offered whole, whether or not they lie in
    // the rectangle.
    bool Query() override;
    // A copy of the next object of the layer that meets the request's
    // condition list, with the index of the condition it met (0 without a
    // list) in the low half of its indices; null after the last.
    MapObjectPointer Next() override;

private:
    Mvt::DataBase& m_tileDataBase;
    std::shared_ptr<const TileList> m_tiles;
    size_t m_tileIndex = 0;
    size_t m_objectIndex = 0;
    const TileLayer* m_layer = nullptr;
};

} // namespace ZandrivelCore::Mvt
