/*
 * Defaults the special members in a source file that includes MapStyle.h, because the header only
 * forward-declares the style held by shared pointer.
 */
#include "gpu/drawdata/VectorTileContent.h"

#include "rendering/draw/MapStore.h"
#include "rendering/style/MapStyle.h"

namespace ZandrivelCore {

TVectorTileContent::TVectorTileContent() = default;
TVectorTileContent::TVectorTileContent(TVectorTileContent&&) noexcept = default;
TVectorTileContent& TVectorTileContent::operator=(TVectorTileContent&&) noexcept = default;
TVectorTileContent::~TVectorTileContent() = default;

} // namespace ZandrivelCore
