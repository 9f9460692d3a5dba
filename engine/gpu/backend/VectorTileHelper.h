#pragma once

#include "geometry/shapes/Rect.h"
#include "gpu/labels/LabelSet.h"
#include "graphics/paint/Color.h"

#include <memory>
#include <span>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CLabelDrawData;
class CTileDrawData;
class Framework;
struct FallbackArea;
struct FrameView;
struct TNoticeImage;
struct TVectorTileContent;

// Whether a frame draws the 3-D buildings.
enum class BuildingDrawing {
    Hidden,
    Shown,
};

// The graphics back end as the tile server sees it.
class CVectorTileHelper {
public:
    CVectorTileHelper() = default;
    CVectorTileHelper(const CVectorTileHelper&) = delete;
    CVectorTileHelper& operator=(const CVectorTileHelper&) = delete;
    virtual ~CVectorTileHelper() = default;
    // The draw data of a built tile; called on tile worker threads, no graphics call.
    virtual std::unique_ptr<CTileDrawData> CreateTileDrawData(const TVectorTileContent& content) const = 0;
    // The draw data of a view's placed labels and notices, made on the label
    // thread with its own framework and no graphics call; null when the back
    // end draws no labels.
    virtual std::unique_ptr<CLabelDrawData> CreateLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                                TNoticeImage notices, const TileViewKey& key) const;
    // Replaces the navigation marker by the bitmap drawn over the rectangle
    // (display pixels about the marker's point); hidden until the next BeginFrame.
    virtual void SetOverlayBitmap(const Bitmap& bitmap, const RectFP& iconRect) = 0;
    // Sets up a frame of the view: clears it to the map-border colour and
    // fills the gap rectangles (map units) in the outline colour.
    virtual void BeginFrame(const FrameView& view, std::span<const RectFP> gapRects, Color outlineColor,
                            Color buildingColor, Color mapBorderColor);
    // Draws the groups of all tiles layer by layer, substitutes only inside
    // their fallback areas, then the labels, the marker and the notices.
    virtual void DrawTiles(std::span<CTileDrawData* const> tiles, std::span<CLabelDrawData* const> labels,
                           std::span<const FallbackArea> fallbackAreas, BuildingDrawing buildings);

    // True when the back end draws labels.
    bool drawsLabels = false;
};

} // namespace ZandrivelCore
