#pragma once

#include "mapdata/db/MapDataBase.h"

#include <vector>

namespace ZandrivelCore {

class ClipRegion;
class MString;

// Hands every object of the layers matching the patterns (separated by spaces
// or commas) in the region to the callback, data base by data base in order,
// until the callback answers false; no later data base is searched then. A
// region with an empty rectangle is the whole plane. A non-null condition text
// is compiled once and shared by every layer request. Failures of the
// condition compiler, the data bases and the callback pass out.
void FindInNamedLayers(const std::vector<CMapDataBase*>& dataBases, const MString& layers, const ClipRegion& region,
                       const MapObjectCallback& callback, const MString* condition);

} // namespace ZandrivelCore
