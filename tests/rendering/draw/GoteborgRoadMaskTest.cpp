// The Göteborg fixture map drawn without labels agrees with the mask that
// GDAL's gdal_rasterize burned from the same ways (tools/
// make_goteborg_road_mask.py): an outside rasteriser puts the roads where the
// map draws them.

#include "geometry/shapes/MapGeometry.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KMaskViewWidth = 1024;
constexpr int32_t KMaskViewHeight = 768;
// West, south, east, north in map units: the extent the mask was burned at,
// which the view below shows.
constexpr double KMaskExtent[4] = {21627525.333333332, 204760117.0, 21697814.666666672, 204812834.0};

// Each layer's line width in pixels and its value in the mask.
struct TRoadLayer {
    const char* name;
    double width;
    uint8_t maskValue;
};
const TRoadLayer KLayers[] = {
    {"road/major", 6, 255},
    {"road/mid", 4, 192},
    {"road/minor", 3, 128},
    {"path", 1.5, 64},
};

std::string StyleSheet() {
    // White inside the map's extent and outside it, so that only roads differ from white.
    std::string sheet = "<ZandrivelStyleSheet border='white' background='white'>";
    for (const TRoadLayer& layer : KLayers)
        sheet += std::string("<layer name='") + layer.name + "'><line width='" + std::to_string(layer.width) +
                 "' fill='black'/></layer>";
    return sheet + "</ZandrivelStyleSheet>";
}

// Whether some pixel of the mask with the value lies within the distance of (x, y).
bool NearMaskValue(const TRgbaImage& mask, int32_t x, int32_t y, uint8_t value, double distance) {
    const auto reach = int32_t(std::floor(distance));
    for (int32_t dy = -reach; dy <= reach; ++dy) {
        for (int32_t dx = -reach; dx <= reach; ++dx) {
            const int32_t mx = x + dx, my = y + dy;
            if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height || dx * dx + dy * dy > distance * distance)
                continue;
            if (mask.rgba[(size_t(my) * size_t(mask.width) + size_t(mx)) * 4] == value)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(GoteborgRoadMask, TheDrawnRoadsAgreeWithTheMaskGdalBurned) {
    // The data base reads the bytes in place: they outlive it.
    const Zrm1File file = WriteZrm1(GoteborgRoadMapSpec());
    auto dataBase = OpenZrm1(file.bytes);
    const Rect extent = dataBase->Extent();
    CMap map(std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)),
             KMaskViewWidth, KMaskViewHeight);
    const std::string sheet = StyleSheet();
    CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
    map.SetStyleSheets(&list, nullptr, nullptr, nullptr);
    // One point a pixel, so that the style's line widths are pixels.
    map.SetResolution(1);

    // The fixture's extent fitted into the display; the mask was burned at what it shows.
    MapGeometry box;
    box.coordType = CoordType::MapUnits;
    box.contours.push_back(
        {{double(extent.minX), double(extent.minY), 0}, {double(extent.maxX), double(extent.maxY), 0}});
    map.SetView(box, 0, 0, ExtentClamp::None, nullptr);
    const RectFP shown = map.DisplayBoundsInMapUnits(nullptr);
    const double unitsPerPixel = (shown.maxX - shown.minX) / KMaskViewWidth;
    const double tolerance = unitsPerPixel / 100;
    EXPECT_NEAR(shown.minX, KMaskExtent[0], tolerance);
    EXPECT_NEAR(shown.minY, KMaskExtent[1], tolerance);
    EXPECT_NEAR(shown.maxX, KMaskExtent[2], tolerance);
    EXPECT_NEAR(shown.maxY, KMaskExtent[3], tolerance);
    EXPECT_NEAR((shown.maxY - shown.minY) / KMaskViewHeight, unitsPerPixel, tolerance);

    C32BitColorBitmapGraphicsContext target(map.Engine(), KMaskViewWidth, KMaskViewHeight);
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    map.Draw(target, param);
    const TRgbaImage drawn = ToRgba(*target.GetBitmap());

    TRgbaImage mask;
    ASSERT_EQ(ReadPngFile(ZC_SOURCE_DIR "/tests/rendering/data/goteborg-road-mask.png", mask), "");
    ASSERT_EQ(mask.width, KMaskViewWidth);
    ASSERT_EQ(mask.height, KMaskViewHeight);

    auto drawnAt = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= KMaskViewWidth || y >= KMaskViewHeight)
            return false;
        const uint8_t* pixel = &drawn.rgba[(size_t(y) * KMaskViewWidth + size_t(x)) * 4];
        // At least a quarter covered by black: the faintest antialiased spill
        // of a 1.5-pixel path reaches 2 pixels from the burned staircase,
        // which both rasterisers' rounding explains, not a misplaced road.
        return pixel[0] <= 191;
    };
    size_t burned = 0, burnedApart = 0, drawnPixels = 0, drawnApart = 0;
    for (int32_t y = 0; y < KMaskViewHeight; ++y) {
        for (int32_t x = 0; x < KMaskViewWidth; ++x) {
            const uint8_t value = mask.rgba[(size_t(y) * KMaskViewWidth + size_t(x)) * 4];
            if (value != 0) {
                ++burned;
                bool near = false;
                for (int32_t dy = -1; dy <= 1 && !near; ++dy) {
                    for (int32_t dx = -1; dx <= 1 && !near; ++dx)
                        near = drawnAt(x + dx, y + dy);
                }
                if (!near) {
                    ++burnedApart;
                    ADD_FAILURE_AT(__FILE__, __LINE__)
                        << "burned pixel " << x << "," << y << " has no drawn road by it";
                }
            }
            if (drawnAt(x, y)) {
                ++drawnPixels;
                const bool near = std::any_of(std::begin(KLayers), std::end(KLayers), [&](const TRoadLayer& layer) {
                    return NearMaskValue(mask, x, y, layer.maskValue, layer.width / 2 + 1);
                });
                if (!near) {
                    ++drawnApart;
                    ADD_FAILURE_AT(__FILE__, __LINE__)
                        << "drawn pixel " << x << "," << y << " lies off every burned way";
                }
            }
            if (burnedApart + drawnApart > 20)
                FAIL() << "too many pixels apart";
        }
    }
    // A map of the whole fixture, not an empty frame that agrees trivially.
    EXPECT_GT(burned, 20000u);
    EXPECT_GT(drawnPixels, burned);
}
