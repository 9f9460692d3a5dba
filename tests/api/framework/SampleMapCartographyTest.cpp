// What the standard style sheet makes of the sample map in the views of its
// reference pictures (SampleMapGoldenTest.cpp): a tunnel lies under the
// streets above it, district scale names the streets, and a road with two
// references is labelled with both.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "datasources/sqlite/SqliteAccessor.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/paint/Color.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/labels/Label.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/InMemoryMapCopy.h"
#include "support/SampleMapParam.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::KMetresPerInch;
using Testing::KSampleViewCentreDegrees;
using Testing::KSampleViewHeight;
using Testing::KSampleViewWidth;

namespace {

// A framework over the sample map at the reference pictures' centre and
// ground per pixel; 0 keeps the start view of the whole map. Another map
// file (a store of the same objects) may stand in for the sample map.
std::unique_ptr<Framework> SampleMapView(double metresPerPixel, const std::string& mapFile = std::string()) {
    FrameworkParam param = Testing::SampleMapParam(KSampleViewWidth, KSampleViewHeight);
    if (!mapFile.empty())
        param.mapFileName = String(mapFile.c_str());
    uint32_t code = Result::General;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    if (!framework || metresPerPixel <= 0)
        return framework;
    EXPECT_EQ(framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees), Result::Success);
    const double metresPerDisplayPixel = KMetresPerInch / framework->ResolutionDpi();
    EXPECT_EQ(framework->SetScaleDenominator(metresPerPixel / metresPerDisplayPixel), Result::Success);
    return framework;
}

// The ways of the sample map, read from its file once.
const std::vector<MapObjectPointer>& SampleMapWays() {
    static const std::unique_ptr<CType1MapDataBase> dataBase = std::make_unique<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
    static const std::vector<MapObjectPointer> ways = [] {
        std::vector<MapObjectPointer> objects;
        std::vector<TLayerRequest> requests(1);
        requests[0].layerName = String("*");
        dataBase->LoadObjects(
            [&](MapObjectPointer object) {
                objects.push_back(std::move(object));
                return true;
            },
            requests, nullptr, nullptr);
        return objects;
    }();
    return ways;
}

const TDrawingStyle* StyleOf(Framework& framework, const MapObject& way) {
    const TDrawingStyle* style = nullptr;
    framework.Map()->FindDrawingStyle(*framework.DrawParam(), way.StringAttributes(), way.ObjectType(),
                                      *way.LayerName(), way.GetFeatureInfo(), String(), &style);
    return style;
}

// The pixel as a colour word, alpha high and red low.
uint32_t PixelAt(const Testing::TRgbaImage& image, const Point2<double>& display) {
    const size_t offset = 4 * (size_t(std::lround(display.y)) * size_t(image.width) + size_t(std::lround(display.x)));
    return Color::FromChannels(image.rgba[offset], image.rgba[offset + 1], image.rgba[offset + 2],
                               image.rgba[offset + 3])
        .Word();
}

// Where the segments a-b and c-d cross, if they do.
std::optional<Point2<double>> Crossing(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c,
                                       const OutlinePoint& d) {
    const double rx = double(b.x) - a.x, ry = double(b.y) - a.y;
    const double sx = double(d.x) - c.x, sy = double(d.y) - c.y;
    const double denominator = rx * sy - ry * sx;
    if (denominator == 0)
        return std::nullopt;
    const double t = ((double(c.x) - a.x) * sy - (double(c.y) - a.y) * sx) / denominator;
    const double u = ((double(c.x) - a.x) * ry - (double(c.y) - a.y) * rx) / denominator;
    if (t <= 0 || t >= 1 || u <= 0 || u >= 1)
        return std::nullopt;
    return Point2<double>(a.x + t * rx, a.y + t * ry);
}

double DistanceToSegment(const Point2<double>& p, const Point2<double>& a, const Point2<double>& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool IsRoad(const MapObject& way) { return way.LayerName()->ToUtf8().rfind("road/", 0) == 0; }

class TRectCollector final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap&, const Rect& rect) override { rects.push_back(rect); }
    std::vector<Rect> rects;
};

} // namespace

// Götatunneln runs under the streets of the old town: where a street crosses
// it at street scale, the street's own fill shows, not the faded tunnel.
TEST(SampleMapCartography, StreetsOverGotatunnelnShowTheirOwnColour) {
    const std::unique_ptr<Framework> framework = SampleMapView(0.64);
    ASSERT_TRUE(framework);
    // Names and one-way arrows would cover the crossings.
    framework->DrawParam()->drawLabels = false;
    uint32_t code = Result::General;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    const Testing::TRgbaImage image = Testing::ToRgba(*bitmap);

    std::vector<const MapObject*> tunnel;
    for (const MapObjectPointer& way : SampleMapWays())
        if (way->Label().ToUtf8() == "Götatunneln" && way->GetFeatureInfo().GetRouteStatus() == RouteStatus::Tunnel)
            tunnel.push_back(way.get());
    ASSERT_FALSE(tunnel.empty());

    size_t probed = 0;
    for (const MapObjectPointer& way : SampleMapWays()) {
        const FeatureInfo info = way->GetFeatureInfo();
        if (!IsRoad(*way) || info.Level() != 0 || info.GetRouteStatus() != RouteStatus::Route)
            continue;
        if (way->ContourCount() == 0)
            continue;
        for (const MapObject* under : tunnel) {
            const ContourView street = way->Contour(0);
            const ContourView below = under->Contour(0);
            for (size_t i = 0; i + 1 < street.PointCount(); ++i) {
                for (size_t j = 0; j + 1 < below.PointCount(); ++j) {
                    const std::optional<Point2<double>> crossing =
                        Crossing(street.Point(i), street.Point(i + 1), below.Point(j), below.Point(j + 1));
                    if (!crossing)
                        continue;
                    const Point2<double> display =
                        framework->ConvertPointNoError(*crossing, CoordType::MapUnits, CoordType::DisplayPixels);
                    if (display.x < 16 || display.y < 16 || display.x >= KSampleViewWidth - 16 ||
                        display.y >= KSampleViewHeight - 16)
                        continue;
                    const TDrawingStyle* style = StyleOf(*framework, *way);
                    ASSERT_NE(style, nullptr) << way->Label().ToUtf8();
                    ++probed;
                    EXPECT_EQ(PixelAt(image, display), style->line.fill.color.Word())
                        << way->Label().ToUtf8() << " at (" << display.x << ", " << display.y << ")";
                }
            }
        }
    }
    EXPECT_GE(probed, 3u);
}

// At district scale (5.1 m per pixel) the streets from residential roads up
// are named: of the labels the view hands over, many lie on residential
// streets, centred on the line they name (30 of 77; 13 of 50 when only
// main roads and the odd street at the edge of the street scale were named).
TEST(SampleMapCartography, DistrictScaleNamesResidentialStreets) {
    const std::unique_ptr<Framework> framework = SampleMapView(5.1);
    ASSERT_TRUE(framework);
    std::vector<std::vector<Point2<double>>> streets;
    for (const MapObjectPointer& way : SampleMapWays()) {
        if (way->ContourCount() == 0 || !way->GetFeatureInfo().IsRoute() ||
            way->GetFeatureInfo().GetFeatureType() != FeatureType::ResidentialRoad)
            continue;
        std::vector<Point2<double>>& street = streets.emplace_back();
        const ContourView points = way->Contour(0);
        for (size_t i = 0; i < points.PointCount(); ++i)
            street.push_back(framework->ConvertPointNoError(Point2<double>(points.Point(i).x, points.Point(i).y),
                                                            CoordType::MapUnits, CoordType::DisplayPixels));
    }
    TRectCollector labels;
    ASSERT_EQ(framework->CollectLabels(&labels), Result::Success);
    size_t onStreets = 0;
    for (const Rect& rect : labels.rects) {
        const Point2<double> centre((rect.minX + rect.maxX) / 2.0, (rect.minY + rect.maxY) / 2.0);
        bool on = false;
        for (const auto& street : streets)
            for (size_t i = 0; !on && i + 1 < street.size(); ++i)
                on = DistanceToSegment(centre, street[i], street[i + 1]) < 4;
        onStreets += on;
    }
    EXPECT_GE(onStreets, 25u) << "of " << labels.rects.size() << " labels";
}

// A road that carries two references ("E 6;E 20" in OpenStreetMap) is
// labelled with both, apart; over the whole map a main road is labelled by its
// reference even where it has a name.
TEST(SampleMapCartography, ARoadWithTwoReferencesIsLabelledWithBoth) {
    const struct {
        const char* name;
        double metresPerPixel;
        const char* label;
        const char* text;
    } cases[] = {
        {"unnamed at district scale", 5.1, "", "E 6 / E 20"},
        {"named at district scale", 5.1, "Kungsbackaleden", "Kungsbackaleden"},
        {"unnamed over the whole map", 0, "", "E 6 / E 20"},
        {"named over the whole map", 0, "Kungsbackaleden", "E 6 / E 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Framework> framework = SampleMapView(c.metresPerPixel);
        ASSERT_TRUE(framework);
        size_t labelled = 0;
        for (const MapObjectPointer& way : SampleMapWays()) {
            if (way->StringAttribute(String("ref")).ToUtf8() != "E 6 / E 20" || way->Label().ToUtf8() != c.label)
                continue;
            const TDrawingStyle* style = StyleOf(*framework, *way);
            ASSERT_NE(style, nullptr);
            TLabel label;
            BuildLabelText(label, *framework->Map(), *style, &style->label, style->line, *way);
            EXPECT_EQ(label.rawText.ToUtf8(), c.text);
            ++labelled;
        }
        EXPECT_GT(labelled, 0u);
    }
}

// The objects of the sample map saved as a map store and opened by name draw
// at street scale as the map file does. The store hands out the objects of a
// layer in the order of its R-tree, not of the file, so the labels, placed
// first come first served, are left out, and where anti-aliased edges of
// one layer overlap, their coverage adds up in another order: a channel may
// differ by up to 8 (208 pixels of 786432 differ at all when written).
TEST(SampleMapCartography, TheMapSavedAsAStoreDrawsAsTheMapFile) {
    const std::unique_ptr<Framework> fromFile = SampleMapView(1.0);
    ASSERT_TRUE(fromFile);
    const std::string store = std::string(ZC_BINARY_DIR) + "/sample-map-store.sqlite";
    CSqliteAccessor accessor;
    fromFile->MapDataSet()->UseMap(FrameworkMapDataSet::KMainMapHandle, [&](CMapDataBase& map) {
        Testing::InMemoryCopy(map)->SaveToFile(String(store.c_str()), MapFileType::Sqlite, &accessor);
    });
    const std::unique_ptr<Framework> fromStore = SampleMapView(1.0, store);
    ASSERT_TRUE(fromStore);

    std::vector<Testing::TRgbaImage> images;
    for (Framework* framework : {fromFile.get(), fromStore.get()}) {
        framework->DrawParam()->drawLabels = false;
        uint32_t code = Result::General;
        const Bitmap* bitmap = framework->GetMapBitmap(code);
        ASSERT_NE(bitmap, nullptr);
        images.push_back(Testing::ToRgba(*bitmap));
    }
    const Testing::TImageComparison comparison = Testing::CompareImages(images[1], images[0], 8);
    EXPECT_TRUE(comparison.sameSize);
    EXPECT_EQ(comparison.differingPixels, 0);
}
