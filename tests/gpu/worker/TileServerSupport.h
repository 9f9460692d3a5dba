#pragma once

#include "gpu/backend/FallbackArea.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/VectorTileHelper.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace ZandrivelCore::Testing {

// Draw data that needs no OpenGL: it records how many objects its tile's groups held.
class CTileServerFakeDrawData final : public CTileDrawData {
public:
    explicit CTileServerFakeDrawData(size_t objectCount) : objects(objectCount) {}
    const std::vector<std::unique_ptr<CDrawGroup>>& DrawGroups() const noexcept override { return m_none; }
    bool Upload() override { return uploads; }

    size_t objects;
    bool uploads = true;

private:
    std::vector<std::unique_ptr<CDrawGroup>> m_none;
};

// A back end without OpenGL that remembers what the last frame drew.
class CTileServerFakeBackEnd final : public CVectorTileHelper {
public:
    std::unique_ptr<CTileDrawData> CreateTileDrawData(const TVectorTileContent& content) const override {
        built.fetch_add(1);
        size_t objects = 0;
        for (const TVectorObjectGroup& group : content.groups) {
            objects += group.end - group.first;
            if (group.repeatedSymbol)
                symbolObjects.fetch_add(group.end - group.first);
        }
        return std::make_unique<CTileServerFakeDrawData>(objects);
    }
    void SetOverlayBitmap(const Bitmap&, const RectFP&) override {}
    void BeginFrame(const FrameView& view, std::span<const RectFP> gapRects, Color, Color, Color) override {
        frameView = view;
        gaps.assign(gapRects.begin(), gapRects.end());
        frames++;
    }
    void DrawTiles(std::span<CTileDrawData* const> tiles, std::span<CLabelDrawData* const> labelData,
                   std::span<const FallbackArea> fallbackAreas, BuildingDrawing) override {
        drawn.assign(tiles.begin(), tiles.end());
        fallbacks.assign(fallbackAreas.begin(), fallbackAreas.end());
        labels.assign(labelData.begin(), labelData.end());
        labelFades.clear();
        for (const CLabelDrawData* data : labelData)
            labelFades.push_back({data->fadeParams[0], data->fadeParams[1]});
    }

    mutable std::atomic<size_t> built{0};
    // Objects of groups with a repeated symbol, over all tiles built.
    mutable std::atomic<size_t> symbolObjects{0};
    FrameView frameView;
    std::vector<RectFP> gaps;
    std::vector<CTileDrawData*> drawn;
    std::vector<FallbackArea> fallbacks;
    // The label draw data of the last frame in drawing order, with the fade parameters it drew with.
    std::vector<CLabelDrawData*> labels;
    std::vector<std::array<float, 2>> labelFades;
    size_t frames = 0;
};

} // namespace ZandrivelCore::Testing
