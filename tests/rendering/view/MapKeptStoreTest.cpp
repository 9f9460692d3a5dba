/*
 * Checks when a map view may draw from objects it kept from an earlier frame and when it has to
 * read its data base again. The fixture puts a counting data base under a data set and a map; the
 * tests add squares straight to the memory behind it, draw, and look at both the read count and
 * the picture. The count tells whether the kept objects were used, the pixels whether using them
 * was right. Squares are placed in display pixels, so they have to be added while the view still
 * stands where those pixels are meant.
 */
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr int32_t KKeptSize = 100;
// Map units a side of the view shows: 100 m over 100 pixels.
constexpr int32_t KKeptHalfSide = 1600;

// A pixel word holds alpha in its top byte, then blue, green and red, so the sheet's blue is
// 0xFFFF0000. The probes compare whole words, alpha included.
constexpr uint32_t KKeptWhite = 0xFFFFFFFF;
constexpr uint32_t KKeptGreen = 0xFF008000;
constexpr uint32_t KKeptBlue = 0xFFFF0000;

// With no water layer here, a water square leaves its pixels white. That makes the later change to
// a sheet with water visible.
const std::string KSheet = "<ZandrivelStyleSheet background='white' border='white'><layer name='land'/>"
                           "<layer name='park'><shape fill='green'/></layer></ZandrivelStyleSheet>";
const std::string KSheetWithWater = "<ZandrivelStyleSheet background='white' border='white'><layer name='land'/>"
                                    "<layer name='park'><shape fill='green'/></layer>"
                                    "<layer name='water'><shape fill='blue'/></layer></ZandrivelStyleSheet>";

// The writable in-memory map of a view, counting how often a frame reads it.
class CCountingDataBase final : public CMapDataBase {
public:
    // The extent is set once and does not follow the objects. Adding or deleting squares in the
    // inner memory leaves it as it was, so a new read cannot be put down to a changed extent. 3200
    // units over 100 pixels make 32 units a pixel.
    CCountingDataBase() : memory(Spec()) {
        SetExtent(Rect(-KKeptHalfSide, -KKeptHalfSide, KKeptHalfSide, KKeptHalfSide));
        SetProjection(memory.GetProjection());
        SetPointFormat(memory.GetPointFormat());
    }
    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests, const LayerNameSet* layers,
                     std::shared_ptr<StackAllocatorBase> allocator) override {
        // Counts calls, not layers or objects: one call with several requests adds one.
        ++reads;
        memory.LoadObjects(std::move(callback), requests, layers, std::move(allocator));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
    // Hands out the inner map itself, so changes made through it do not pass through this class
    // and leave the count alone.
    MWritableMapDataBase* Writable() override { return &memory; }

    CMemoryMapDataBase memory;
    int reads = 0;

private:
    static MapDataBaseSpec Spec() {
        MapDataBaseSpec spec;
        spec.projection = Testing::UnitScaleProjection();
        return spec;
    }
};

class MapKeptStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dataBase = std::make_unique<CCountingDataBase>();
        // The address is taken before the data base moves into the data set, which owns it from
        // then on. The pointer is good only while that data set lives, so both are replaced
        // together. Calling SetUp again gives an empty map and a count of 0.
        m_dataBase = dataBase.get();
        m_dataSet = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase));
        m_map = NewMap();
    }

    std::unique_ptr<CMap> NewMap() const {
        auto map = std::make_unique<CMap>(m_dataSet, KKeptSize, KKeptSize);
        SetSheet(*map, KSheet);
        return map;
    }
    static void SetSheet(CMap& map, const std::string& sheet) {
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        map.SetStyleSheets(&list, nullptr, nullptr, nullptr);
    }
    // A square given in display pixels of the view as it is now.
    void AddSquare(const char* layer, double x0, double y0, double x1, double y1) {
        Contour contour;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
            contour.AppendPoint(Testing::MapPointAt(*m_map, x, y));
        contour.SetClosed(true);
        Outline outline;
        outline.AppendContour() = std::move(contour);
        m_dataBase->memory.AddObject(MapObjectType::Polygon, String(layer), outline, String(), FeatureInfo());
    }
    // Moves what lies under pixel (50, 50) by dx and dy. With dx = -60 the contents go 60 pixels
    // left, and pixel 75 shows what was at 135.
    void Pan(CMap& map, double dx, double dy) const {
        map.Pan(50, 50, CoordType::DisplayPixels, 50 + dx, 50 + dy, CoordType::DisplayPixels, nullptr);
    }
    static Bitmap Draw(CMap& map, const std::vector<String>& disabledLayers = {}) {
        C32BitColorBitmapGraphicsContext target(map.Engine(), KKeptSize, KKeptSize);
        auto param = std::make_shared<CMapDrawParam>();
        param->drawLabels = false;
        param->disabledLayers.insert(disabledLayers.begin(), disabledLayers.end());
        map.Draw(target, param);
        // The clone stands apart from the local target, so a test can hold the pictures of several
        // frames and compare them.
        return target.GetBitmap()->Clone();
    }
    static uint32_t PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
        return bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y)).Word();
    }

    CCountingDataBase* m_dataBase = nullptr;
    std::shared_ptr<FrameworkMapDataSet> m_dataSet;
    std::unique_ptr<CMap> m_map;
};

} // namespace

TEST_F(MapKeptStoreTest, ARedrawOfTheSameViewReadsNothingAndDrawsTheSame) {
    AddSquare("park", 20, 20, 60, 60);
    const Bitmap first = Draw(*m_map);
    EXPECT_EQ(m_dataBase->reads, 1);
    EXPECT_EQ(PixelAt(first, 40, 40), KKeptGreen);
    const Bitmap second = Draw(*m_map);
    EXPECT_EQ(m_dataBase->reads, 1) << "drawn from the kept objects";
    EXPECT_EQ(m_map->StoreReads(), 1u);
    // The sizes must agree before the bytes are compared, since memcmp runs over the first
    // picture's length and would read past a shorter second one.
    ASSERT_EQ(first.StorageBytes(), second.StorageBytes());
    EXPECT_EQ(std::memcmp(first.Pixels(), second.Pixels(), first.StorageBytes()), 0);
}

// Each change is one that a store kept wrongly would hide: the probe shows
// what only a new read can show.
TEST_F(MapKeptStoreTest, EveryChangeOfWhatAFrameReadsReadsTheMapsAgain) {
    struct TCase {
        const char* name;
        std::function<void()> change;
        int32_t x, y;
        std::optional<uint32_t> color;
    } cases[] = {
        {"an object added to the writable map", [this] { AddSquare("park", 70, 70, 90, 90); }, 80, 80, KKeptGreen},
        {"every object deleted, the extent unchanged",
         [this] {
             uint64_t count = 0;
             m_dataBase->memory.DeleteObjects(0, std::numeric_limits<uint64_t>::max(), count, String());
         },
         40, 40, KKeptWhite},
        {"a style sheet with a layer more", [this] { SetSheet(*m_map, KSheetWithWater); }, 80, 30, KKeptBlue},
        {"night mode", [this] { m_map->SetNightMode(true); }, 40, 40, std::nullopt},
        {"a zoom", [this] { m_map->SetScale(m_map->Scale() / 2); }, 65, 65, KKeptGreen},
        {"a pan", [this] { Pan(*m_map, -60, 0); }, 75, 40, KKeptGreen},
    };
    // Each case gets a fixture of its own, so the count runs 0, 1, 2 every time and no change
    // carries over. The lambdas capture this rather than the map, and so reach the map that SetUp
    // has just made.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        AddSquare("park", 20, 20, 60, 60);
        AddSquare("water", 70, 20, 90, 40);
        // Beyond the display's right edge.
        AddSquare("park", 120, 20, 150, 60);
        const Bitmap before = Draw(*m_map);
        ASSERT_EQ(m_dataBase->reads, 1);
        ASSERT_EQ(PixelAt(before, 40, 40), KKeptGreen);
        ASSERT_EQ(PixelAt(before, 80, 80), KKeptWhite);
        ASSERT_EQ(PixelAt(before, 80, 30), KKeptWhite) << "water has no style yet";
        // The probe of the zoom. Halving the scale doubles sizes on the display: with pixel 50
        // held, the square's edge at 60 goes to 50 + 2 * 10 = 70, which turns pixel 65 green.
        ASSERT_EQ(PixelAt(before, 65, 65), KKeptWhite);
        test.change();
        const Bitmap after = Draw(*m_map);
        EXPECT_EQ(m_dataBase->reads, 2);
        if (test.color) {
            EXPECT_EQ(PixelAt(after, test.x, test.y), *test.color);
        }
    }
}

// A small pan, by whole pixels or not, transforms the kept objects anew
// unless it leaves the area read, and a long one reads: either way the
// picture is a fresh read's, byte for byte.
TEST_F(MapKeptStoreTest, APanDrawsAsAFreshReadAndReadsOnlyWhenItLeavesTheAreaRead) {
    AddSquare("park", 20, 20, 60, 60);
    AddSquare("park", 103, 30, 140, 45);
    Draw(*m_map);
    const std::vector<std::pair<double, double>> pans = {
        {-0.25, 0}, {0.5, 0.25}, {-0.75, -0.25}, {0.25, 0.5}, {-45, 0}};
    int pansRead = 0;
    for (size_t i = 0; i < pans.size(); ++i) {
        SCOPED_TRACE("pan " + std::to_string(i));
        Pan(*m_map, pans[i].first, pans[i].second);
        // The fresh map below draws from the same data base and raises the same counter, so the
        // difference has to be taken before it draws.
        const int readsBefore = m_dataBase->reads;
        const Bitmap kept = Draw(*m_map);
        const int reads = m_dataBase->reads - readsBefore;
        EXPECT_LE(reads, 1);
        if (i + 1 < pans.size())
            pansRead += reads;
        else
            EXPECT_EQ(reads, 1) << "a pan of half the view leaves the area read";

        const std::unique_ptr<CMap> fresh = NewMap();
        // Repeats the pans one by one instead of adding them up, so the fresh view reaches its
        // place through the same arithmetic. A comparison byte for byte leaves no room for a
        // rounding difference.
        for (size_t k = 0; k <= i; ++k)
            Pan(*fresh, pans[k].first, pans[k].second);
        const Bitmap drawn = Draw(*fresh);
        ASSERT_EQ(kept.StorageBytes(), drawn.StorageBytes());
        EXPECT_EQ(std::memcmp(kept.Pixels(), drawn.Pixels(), kept.StorageBytes()), 0);
    }
    EXPECT_LT(pansRead, 4) << "small pans stay within the area read";
    // The pans add up to -45.25 in x and 0.5 in y, which brings the square from 103..140 to
    // 57.75..94.75 and the first square to the left of pixel 15. Green at 65 therefore comes from
    // the second one.
    EXPECT_EQ(PixelAt(Draw(*m_map), 65, 40), KKeptGreen) << "the square beyond the first view's edge";
}

// Switching a layer off hides its objects and keeps the others; switching it
// on again shows them, although nothing else about the view changed.
TEST_F(MapKeptStoreTest, ALayerSwitchedOffIsNotDrawn) {
    // Water needs a fill here: without one its pixel would be white whether the layer was switched
    // off or not.
    SetSheet(*m_map, KSheetWithWater);
    AddSquare("park", 20, 20, 60, 60);
    AddSquare("water", 70, 20, 90, 40);
    const Bitmap off = Draw(*m_map, {String("water")});
    EXPECT_EQ(PixelAt(off, 80, 30), KKeptWhite);
    EXPECT_EQ(PixelAt(off, 40, 40), KKeptGreen);
    const Bitmap on = Draw(*m_map);
    EXPECT_EQ(PixelAt(on, 80, 30), KKeptBlue);
    EXPECT_EQ(PixelAt(on, 40, 40), KKeptGreen);
}
