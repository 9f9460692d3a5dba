/*
 * Searches the map's data bases for objects, with the clip and location geometries first turned
 * into clip regions, through the perspective if one is given.
 */
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/find/FindInDataBases.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

MapObjectList CMap::Find(const FindParam& param, GraphicsContext* perspective) const {
    const ClipRegion clip(GeometryToMapOutline(param.clip, perspective));
    const ClipRegion location(GeometryToMapOutline(param.location, perspective));
    const std::shared_ptr<const CMapDataBaseArray> dataBases = MapDataBaseArray();
    // Without a data base array the search finds nothing and returns an empty list.
    if (!dataBases)
        return {};
    return FindInMapDataBases(*dataBases, param, clip, location);
}

} // namespace ZandrivelCore
