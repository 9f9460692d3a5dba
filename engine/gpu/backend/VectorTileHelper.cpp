/*
 * Holds the defaults of a back end that draws nothing: no label draw data is made, and both frame
 * calls return at once, so a derived class overrides only the parts it supports.
 */
#include "gpu/backend/VectorTileHelper.h"

#include "gpu/drawdata/LabelDrawData.h"
#include "rendering/notices/Notice.h"

namespace ZandrivelCore {

std::unique_ptr<CLabelDrawData> CVectorTileHelper::CreateLabelDrawData(Framework&, std::vector<TPlacedLabel>,
                                                                       TNoticeImage, const TileViewKey&) const {
    return nullptr;
}

void CVectorTileHelper::BeginFrame(const FrameView&, std::span<const RectFP>, Color, Color, Color) {}

void CVectorTileHelper::DrawTiles(std::span<CTileDrawData* const>, std::span<CLabelDrawData* const>,
                                  std::span<const FallbackArea>, BuildingDrawing) {}

} // namespace ZandrivelCore
