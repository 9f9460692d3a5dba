// The Göteborg fixture drawn end to end: written to a map file, opened from
// it, styled by the standard style sheet at street scale and drawn with its
// labels into a PNG file that an outside checker accepts. A second pass hands
// the labels to a label handler: they do not overlap, the PNG differs from
// the map drawn without labels only inside their rectangles, and its roads
// lie where GDAL's gdal_rasterize burned the same ways (tools/
// make_goteborg_road_mask.py).

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/WritePng.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/text/GlyphImageCache.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KViewWidth = 1024;
constexpr int32_t KViewHeight = 768;
constexpr double KLabelStreetScale = 5000;
// West, south, east, north in map units of the view the mask was burned for.
constexpr double KLabelMaskExtent[4] = {21627525.333333332, 204760117.0, 21697814.666666672, 204812834.0};
// The standard sheet's background, where nothing is drawn.
constexpr uint8_t KPaperColour[3] = {0xF2, 0xEF, 0xE9};

struct TCollectedImage {
    Rect rect;
    TRgbaImage image;
};

class CImageLabelCollector final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override { labels.push_back({rect, ToRgba(bitmap)}); }
    std::vector<TCollectedImage> labels;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The output of a command and its exit status.
std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = pclose(pipe);
    return output;
}

const uint8_t* Pixel(const TRgbaImage& image, int32_t x, int32_t y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

bool SamePixel(const TRgbaImage& a, const TRgbaImage& b, int32_t x, int32_t y) {
    const uint8_t* p = Pixel(a, x, y);
    const uint8_t* q = Pixel(b, x, y);
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
}

bool IsBackground(const TRgbaImage& image, int32_t x, int32_t y) {
    const uint8_t* p = Pixel(image, x, y);
    return p[0] == KPaperColour[0] && p[1] == KPaperColour[1] && p[2] == KPaperColour[2];
}

// A pixel of a label's own drawing rather than of its glow: dark and mostly opaque.
bool IsInk(const TRgbaImage& image, int32_t x, int32_t y) {
    const uint8_t* p = Pixel(image, x, y);
    return p[3] >= 0x80 && int(p[0]) + p[1] + p[2] < 3 * 0x90;
}

class GoteborgLabels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The map file is written once and opened by name, as the viewer opens maps.
        s_mapFile = ZC_BINARY_DIR "/goteborg-labels.zrm1";
        const Zrm1File file = WriteZrm1(GoteborgRoadMapSpec());
        std::ofstream out(s_mapFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }

    void SetUp() override {
        auto engine = std::make_shared<FrameworkEngine>(String());
        auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, InputStreamKind::BufferedSharedCache,
                                                             String(s_mapFile.c_str()), std::string());
        m_map = std::make_unique<CMap>(dataSet, KViewWidth, KViewHeight);
        const std::string sheet = ReadText(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        m_map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
        m_map->SetScale(KLabelStreetScale);
        const Zrm1Spec spec = GoteborgRoadMapSpec();
        const Point2<double> centre((double(spec.extent[0]) + spec.extent[2]) / 2,
                                    (double(spec.extent[1]) + spec.extent[3]) / 2);
        m_map->SetViewCentre(centre, CoordType::MapUnits, Point2<double>(0, 0), ExtentClamp::None, nullptr);
    }

    std::unique_ptr<C32BitColorBitmapGraphicsContext> Draw(bool labels) {
        auto target = std::make_unique<C32BitColorBitmapGraphicsContext>(m_map->Engine(), KViewWidth, KViewHeight);
        auto param = std::make_shared<CMapDrawParam>();
        param->drawLabels = labels;
        m_map->Draw(*target, param);
        return target;
    }

    static std::string s_mapFile;
    std::unique_ptr<CMap> m_map;
};

std::string GoteborgLabels::s_mapFile;

} // namespace

TEST_F(GoteborgLabels, TheMapIsDrawnWithItsLabelsIntoACheckedPng) {
    const std::string png = ZC_BINARY_DIR "/goteborg-labels.png";
    {
        const auto frame = Draw(true);
        FileOutputStream stream(png);
        uint32_t code = 0;
        ASSERT_EQ(WritePng(*frame->GetBitmap(), code, stream, PngPalette::Off), 0u);
        stream.Finish();
    }
    int status = 0;
    const std::string report = RunCommand("pngcheck -v '" + png + "' 2>&1", status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    EXPECT_NE(report.find("1024 x 768"), std::string::npos) << report;

    TRgbaImage drawn;
    ASSERT_EQ(ReadPngFile(png, drawn), "");
    ASSERT_EQ(drawn.width, KViewWidth);
    ASSERT_EQ(drawn.height, KViewHeight);

    // The same labels, collected.
    CImageLabelCollector collector;
    m_map->LabelTestContext().SetLabelHandler(&collector);
    Draw(true);
    m_map->LabelTestContext().SetLabelHandler(nullptr);
    const std::vector<TCollectedImage>& labels = collector.labels;
    EXPECT_GT(labels.size(), 20u);

    // No pixel is ink of two labels.
    std::vector<int> owner(size_t(KViewWidth) * KViewHeight, -1);
    size_t inked = 0, shared = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        const TCollectedImage& label = labels[i];
        for (int32_t y = 0; y < label.image.height; ++y) {
            for (int32_t x = 0; x < label.image.width; ++x) {
                const int32_t dx = label.rect.minX + x, dy = label.rect.minY + y;
                if (dx < 0 || dy < 0 || dx >= KViewWidth || dy >= KViewHeight || !IsInk(label.image, x, y))
                    continue;
                ++inked;
                int& first = owner[size_t(dy) * KViewWidth + size_t(dx)];
                if (first >= 0 && first != int(i))
                    ++shared;
                first = int(i);
            }
        }
    }
    EXPECT_GT(inked, 2000u);
    EXPECT_EQ(shared, 0u);

    // Outside the labels' rectangles the PNG is the map without labels; inside, most rectangles show their label.
    const auto bare = Draw(false);
    const TRgbaImage without = ToRgba(*bare->GetBitmap());
    std::vector<uint8_t> covered(size_t(KViewWidth) * KViewHeight, 0);
    for (const TCollectedImage& label : labels) {
        for (int32_t y = std::max(0, label.rect.minY); y < std::min(KViewHeight, label.rect.maxY); ++y) {
            for (int32_t x = std::max(0, label.rect.minX); x < std::min(KViewWidth, label.rect.maxX); ++x)
                covered[size_t(y) * KViewWidth + size_t(x)] = 1;
        }
    }
    size_t differentOutside = 0;
    for (int32_t y = 0; y < KViewHeight; ++y) {
        for (int32_t x = 0; x < KViewWidth; ++x) {
            if (!covered[size_t(y) * KViewWidth + size_t(x)] && !SamePixel(drawn, without, x, y))
                ++differentOutside;
        }
    }
    EXPECT_EQ(differentOutside, 0u);
    size_t shown = 0;
    for (const TCollectedImage& label : labels) {
        bool differs = false;
        for (int32_t y = std::max(0, label.rect.minY); y < std::min(KViewHeight, label.rect.maxY) && !differs; ++y) {
            for (int32_t x = std::max(0, label.rect.minX); x < std::min(KViewWidth, label.rect.maxX) && !differs; ++x)
                differs = !SamePixel(drawn, without, x, y);
        }
        shown += differs ? 1 : 0;
    }
    EXPECT_EQ(shown, labels.size());

    // The roads of the PNG lie on the ways the mask burned, and the burned
    // ways inside the view are drawn, labels aside. The mask's pixels are
    // about 2.4 of the view's.
    TRgbaImage mask;
    ASSERT_EQ(ReadPngFile(ZC_SOURCE_DIR "/tests/rendering/data/goteborg-road-mask.png", mask), "");
    const double unitsPerMaskPixel = (KLabelMaskExtent[2] - KLabelMaskExtent[0]) / mask.width;
    const auto maskAt = [&](double mx, double my) {
        const auto ix = int32_t(std::floor(mx)), iy = int32_t(std::floor(my));
        if (ix < 0 || iy < 0 || ix >= mask.width || iy >= mask.height)
            return uint8_t(0);
        return mask.rgba[(size_t(iy) * size_t(mask.width) + size_t(ix)) * 4];
    };
    const ViewTransform& view = m_map->View();
    size_t roadPixels = 0, roadPixelsOff = 0;
    for (int32_t y = 0; y < KViewHeight; ++y) {
        for (int32_t x = 0; x < KViewWidth; ++x) {
            if (covered[size_t(y) * KViewWidth + size_t(x)] || IsBackground(drawn, x, y))
                continue;
            ++roadPixels;
            const Point2<double> at = view.DisplayToMap(Point2<double>(x + 0.5, y + 0.5));
            const double mx = (at.x - KLabelMaskExtent[0]) / unitsPerMaskPixel;
            const double my = (KLabelMaskExtent[3] - at.y) / unitsPerMaskPixel;
            // The widest road reaches about 6 pixels of the view (2.5 of the mask) from its middle.
            bool near = false;
            for (int32_t dy = -3; dy <= 3 && !near; ++dy) {
                for (int32_t dx = -3; dx <= 3 && !near; ++dx)
                    near = maskAt(mx + dx, my + dy) != 0;
            }
            roadPixelsOff += near ? 0 : 1;
        }
    }
    EXPECT_GT(roadPixels, 20000u);
    EXPECT_EQ(roadPixelsOff, 0u);

    size_t burned = 0, burnedMissing = 0;
    for (int32_t my = 0; my < mask.height; ++my) {
        for (int32_t mx = 0; mx < mask.width; ++mx) {
            if (maskAt(mx + 0.5, my + 0.5) == 0)
                continue;
            Point2<double> point(KLabelMaskExtent[0] + (mx + 0.5) * unitsPerMaskPixel,
                                 KLabelMaskExtent[3] - (my + 0.5) * unitsPerMaskPixel);
            view.Forward().Transform(point);
            const double px = point.x / 64, py = point.y / 64;
            if (px < 8 || py < 8 || px >= KViewWidth - 8 || py >= KViewHeight - 8)
                continue;
            bool hidden = false, near = false;
            for (int32_t dy = -3; dy <= 3 && !near; ++dy) {
                for (int32_t dx = -3; dx <= 3 && !near; ++dx) {
                    const auto x = int32_t(px) + dx, y = int32_t(py) + dy;
                    hidden = hidden || covered[size_t(y) * KViewWidth + size_t(x)];
                    near = !IsBackground(drawn, x, y) && !covered[size_t(y) * KViewWidth + size_t(x)];
                }
            }
            if (hidden && !near)
                continue;
            ++burned;
            burnedMissing += near ? 0 : 1;
        }
    }
    EXPECT_GT(burned, 2000u);
    // Tunnels are drawn dashed, and a pixel of the mask can fall into a gap
    // between dashes (one does, in the tunnel at the top left).
    EXPECT_LE(burnedMissing * 1000, burned) << burnedMissing << " of " << burned;
}

// A redraw of the same view places the same labels at the same pen phases:
// every glyph and halo comes from the engine's image cache, none is
// rasterised or blurred again, and the frame is the same.
TEST_F(GoteborgLabels, ARedrawRasterisesNoGlyphAgain) {
    const CGlyphImageCache& images = m_map->Engine()->Typefaces().GlyphImages();
    const auto first = Draw(true);
    const uint64_t rasterized = images.Rasterizations();
    const uint64_t blurred = images.Blurs();
    EXPECT_GT(rasterized, 100u);
    EXPECT_GT(blurred, 100u);
    const auto second = Draw(true);
    EXPECT_EQ(images.Rasterizations(), rasterized);
    EXPECT_EQ(images.Blurs(), blurred);
    const Bitmap& a = *first->GetBitmap();
    const Bitmap& b = *second->GetBitmap();
    EXPECT_EQ(std::memcmp(a.Pixels(), b.Pixels(), a.StorageBytes()), 0);
}
