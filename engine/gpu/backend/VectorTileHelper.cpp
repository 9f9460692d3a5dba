#include "gpu/backend/VectorTileHelper.h"

namespace ZandrivelCore {

void CVectorTileHelper::BeginFrame(const FrameView&, std::span<const RectFP>, Color, Color, Color) {}

void CVectorTileHelper::DrawTiles(std::span<CTileDrawData* const>, std::span<CLabelDrawData* const>,
                                  std::span<const FallbackArea>, BuildingDrawing) {}

} // namespace ZandrivelCore
