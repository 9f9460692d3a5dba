#pragma once

#include "gpu/drawdata/VectorTileContent.h"
#include "mapdata/db/MapDataBaseArray.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CMapStyle;

// Gathers the objects of one tile from the data bases (the writable ones for
// kind 1, the read-only ones otherwise) with the style, simplified to a pixel
// of the 512-pixel tile, prepared, in tile units and grouped. Throws a data
// base's Result, and Result::General for a style whose key fields overflow;
// nothing of a failed tile is kept.
TVectorTileContent BuildTileContent(std::shared_ptr<const CMapDataBaseArray> mapDataBases, uint32_t mapDataGeneration,
                                    const TVectorTileContent::TKey& key, std::shared_ptr<CMapStyle> style);

// Appends the groups of the content's store: the style's layers in ranges
// ending at each stratum end, each range cut at the split index into two
// group numbers.
void AddTileObjectGroups(TVectorTileContent& content);

} // namespace ZandrivelCore
