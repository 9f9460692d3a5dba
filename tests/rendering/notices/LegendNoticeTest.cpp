/*
 * Checks how notices, such as legends and turn instructions, are made, cached, placed and combined
 * over a map. A position gives the anchor and insets, a legend makes the bitmap, and a notice
 * keeps that bitmap with its place on the display until something it depends on changes. The
 * manager holds notices in slots, and the map draws the enabled ones straight into a context or
 * into one bitmap cut to the display. A fake legend records its calls, so the tests can tell a
 * cached bitmap from one made again.
 */
#include "rendering/notices/LegendNotice.h"

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/notices/NoticeLegend.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
// Only its identity matters to notices: the legend's framework defines it.
class ThreadSafeNavigationState {};
} // namespace ZandrivelCore

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeTestMap;
using ZandrivelCore::Testing::UnitScaleProjection;

namespace {

constexpr int32_t KLegendHalfSide = 32 * 100000;

// Pixels of 32-bit colour bitmaps are stored alpha, blue, green, red; colour
// words hold alpha in the top byte and red in the low byte.
void SetPixel(Bitmap& bitmap, int32_t x, int32_t y, uint32_t color) {
    // x and y must lie within the bitmap. The colour 0xFF0000FF, opaque red, is stored as the
    // bytes FF 00 00 FF, and 0xFF00FF00, opaque green, as FF 00 FF 00.
    uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    pixel[0] = uint8_t(color >> 24);
    pixel[1] = uint8_t(color >> 16);
    pixel[2] = uint8_t(color >> 8);
    pixel[3] = uint8_t(color);
}

// Reverses SetPixel. The bytes are widened to uint32_t before the shift, since a plain uint8_t
// would become a signed int, in which 0xFF << 24 does not fit.
uint32_t LegendPixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | pixel[3];
}

// A legend that draws a bitmap of a set size in one colour and records each
// drawing; "mm" counts as 10 pixels, every other unit as pixels.
class CFakeLegend final : public MNoticeLegend {
public:
    CFakeLegend(int32_t width, int32_t height, uint32_t color = 0xFF0000FF)
        : width(width), height(height), color(color) {}

    Bitmap CreateNoticeBitmap(CMap&, double requestedWidth, std::string_view widthUnit, const Point& position,
                              Result& result) override {
        // The call is recorded before the failure check, so Drawings() counts failed attempts too.
        // The three vectors grow together, and one index in them describes one call.
        positions.push_back(position);
        widths.push_back(requestedWidth);
        units.emplace_back(widthUnit);
        if (failure != Result::Success) {
            // A failure leaves through the result argument together with an empty bitmap, and the
            // notice has to cope with both.
            result = failure;
            return Bitmap();
        }
        Bitmap bitmap(BitmapType::Color32, width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                SetPixel(bitmap, x, y, color);
        result = Result::Success;
        return bitmap;
    }
    int32_t ToPixels(double value, std::string_view unit) const override {
        // Fractions are cut off by the conversion. Units other than "mm" pass through, so 10 "px"
        // stays 10 while 2 "mm" becomes 20.
        return int32_t(unit == "mm" ? value * 10 : value);
    }
    bool HasScale() const override { return hasScale; }
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override { return state; }
    void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> newState) override {
        state = std::move(newState);
    }
    // The count stands for the navigation state's version: a test raises changeCount to make a
    // notice see its bitmap as outdated.
    int32_t NavigationChangeCount() const override { return changeCount; }

    size_t Drawings() const { return positions.size(); }

    // These fields are public so that a test can change the legend between two drawings or read
    // what was recorded.
    int32_t width;
    int32_t height;
    uint32_t color;
    bool hasScale = false;
    int32_t changeCount = 0;
    uint32_t failure = Result::Success;
    // Each fake starts with a state object of its own, so two fakes hold the same pointer only
    // after one was handed over.
    std::shared_ptr<ThreadSafeNavigationState> state = std::make_shared<ThreadSafeNavigationState>();
    std::vector<Point> positions;
    std::vector<double> widths;
    std::vector<std::string> units;
};

std::unique_ptr<CMap> TestMap(int32_t width = 800, int32_t height = 600) {
    auto map = MakeTestMap(UnitScaleProjection(), KLegendHalfSide, width, height);
    map->SetViewCentre({0, 0}, CoordType::MapUnits, {0, 0}, ExtentClamp::None, nullptr);
    return map;
}

// Insets of 10 pixels.
NoticePosition PixelInsets(NoticeAnchor anchor) { return NoticePosition(anchor, 50, "px", 10, "px", 10, "px"); }

} // namespace

// An inset from an edge defaults to 3 mm, and one along an axis on which the anchor is centred to
// 0. A value takes effect only together with its unit: 40 with a null or empty unit leaves the
// default width of 0 mm.
TEST(NoticePosition, DefaultsDependOnTheAnchorAndUnitsComeWithTheirValues) {
    struct Case {
        const char* name;
        NoticePosition position;
        double width;
        const char* widthUnit;
        double xInset;
        const char* xInsetUnit;
        double yInset;
        const char* yInsetUnit;
    } cases[] = {
        {"top left defaults", NoticePosition(NoticeAnchor::TopLeft), 0, "mm", 3, "mm", 3, "mm"},
        {"top is centred across", NoticePosition(NoticeAnchor::Top), 0, "mm", 0, "mm", 3, "mm"},
        {"bottom is centred across", NoticePosition(NoticeAnchor::Bottom), 0, "mm", 0, "mm", 3, "mm"},
        {"left is centred up and down", NoticePosition(NoticeAnchor::Left), 0, "mm", 3, "mm", 0, "mm"},
        {"right is centred up and down", NoticePosition(NoticeAnchor::Right), 0, "mm", 3, "mm", 0, "mm"},
        {"centre has no insets", NoticePosition(NoticeAnchor::Centre), 0, "mm", 0, "mm", 0, "mm"},
        {"values with units replace the defaults", NoticePosition(NoticeAnchor::TopRight, 40, "pt", 5, "px", 7, "in"),
         40, "pt", 5, "px", 7, "in"},
        {"a long unit keeps its first two characters",
         NoticePosition(NoticeAnchor::TopLeft, 40, "mmx", 5, "pixels", 7, "cm"), 40, "mm", 5, "pi", 7, "cm"},
        {"a value with a null unit is ignored",
         NoticePosition(NoticeAnchor::TopLeft, 40, nullptr, 5, nullptr, 7, nullptr), 0, "mm", 3, "mm", 3, "mm"},
        {"a value with an empty unit is ignored", NoticePosition(NoticeAnchor::Centre, 40, "", 5, "", 7, ""), 0, "mm",
         0, "mm", 0, "mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.position.width, c.width);
        EXPECT_EQ(c.position.widthUnit, c.widthUnit);
        EXPECT_EQ(c.position.xInset, c.xInset);
        EXPECT_EQ(c.position.xInsetUnit, c.xInsetUnit);
        EXPECT_EQ(c.position.yInset, c.yInset);
        EXPECT_EQ(c.position.yInsetUnit, c.yInsetUnit);
    }
}

TEST(LegendNotice, TheAnchorPlacesTheBitmapOnTheDisplay) {
    // An 800 x 600 display, insets of 10 pixels.
    struct Case {
        // An edge on the right gives 800 - 200 - 10 = 590, one at the bottom 600 - 100 - 10 = 490.
        // A centred axis takes half the remainder and adds the inset: (800 - 200) / 2 + 10 = 310.
        // For a width of 1001 the remainder is -201, its half -100 and the position -90; rounding
        // down would give -91.
        const char* name;
        NoticeAnchor anchor;
        int32_t width;
        int32_t height;
        Point expected;
    } cases[] = {
        {"top left", NoticeAnchor::TopLeft, 200, 100, {10, 10}},
        {"top right", NoticeAnchor::TopRight, 200, 100, {590, 10}},
        {"bottom left", NoticeAnchor::BottomLeft, 200, 100, {10, 490}},
        {"bottom right", NoticeAnchor::BottomRight, 200, 100, {590, 490}},
        {"top", NoticeAnchor::Top, 200, 100, {310, 10}},
        {"right", NoticeAnchor::Right, 200, 100, {590, 260}},
        {"left", NoticeAnchor::Left, 200, 100, {10, 260}},
        {"bottom", NoticeAnchor::Bottom, 200, 100, {310, 490}},
        {"centre", NoticeAnchor::Centre, 200, 100, {310, 260}},
        {"halving an odd remainder truncates", NoticeAnchor::Centre, 201, 101, {309, 259}},
        {"halving a negative remainder truncates towards zero", NoticeAnchor::Centre, 1001, 801, {-90, -90}},
        {"an unknown anchor keeps the position", NoticeAnchor(9), 200, 100, {0, 0}},
    };
    auto map = TestMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new notice for each case starts at (0, 0) with no bitmap. The unknown anchor relies on
        // this: its expected position is the untouched starting one.
        CLegendNotice notice(std::make_shared<CFakeLegend>(c.width, c.height), PixelInsets(c.anchor));
        const TNoticeImage& image = notice.Draw(*map);
        ASSERT_NE(image.bitmap, nullptr);
        EXPECT_EQ(image.position, c.expected);
    }
}

TEST(LegendNotice, InsetsAndWidthAreTakenInTheLegendsUnits) {
    auto legend = std::make_shared<CFakeLegend>(200, 100);
    CLegendNotice notice(legend, NoticePosition(NoticeAnchor::BottomRight, 35, "pt", 2, "mm", 1, "mm"));
    auto map = TestMap();
    // The fake turns 2 mm into 20 pixels and 1 mm into 10, which gives 800 - 200 - 20 = 580 and
    // 600 - 100 - 10 = 490.
    EXPECT_EQ(notice.Draw(*map).position, Point(580, 490));
    ASSERT_EQ(legend->Drawings(), 1u);
    // The width reaches the legend unconverted and with its unit, unlike the insets, which the
    // notice converts through ToPixels.
    EXPECT_EQ(legend->widths[0], 35);
    EXPECT_EQ(legend->units[0], "pt");
    // First made at the position it had: none yet.
    EXPECT_EQ(legend->positions[0], Point(0, 0));
}

TEST(LegendNotice, TheBitmapIsMadeAgainOnlyWhenWhatItShowsChanged) {
    auto legend = std::make_shared<CFakeLegend>(200, 100);
    CLegendNotice notice(legend, PixelInsets(NoticeAnchor::TopLeft));
    auto map = TestMap();
    // The steps build on one another: each starts from the map and cache the previous one left,
    // and drawings is the running total. Reordering them would change the expected counts. Below
    // 5000 the rounded scale decides, so 4100 to 4120 keeps the bitmap; above it the exact scale
    // does, so 6000 to 6010 makes it again.
    struct Step {
        const char* name;
        std::function<void()> change;
        size_t drawings;
    } steps[] = {
        {"first drawing", [&] { map->SetScale(4100); }, 1},
        {"nothing changed", [] {}, 1},
        {"another scale below 5000 with the same rounded scale",
         [&] {
             // The assertion guards the premise of the step, that both scales round to 4100. A
             // failure there leaves just the lambda, and the loop goes on.
             map->SetScale(4120);
             ASSERT_EQ(map->ScaleDenominator(), 4100);
         },
         1},
        {"the rounded scale changed below 5000", [&] { map->SetScale(4200); }, 2},
        {"a scale of 5000 or more", [&] { map->SetScale(6000); }, 3},
        {"another scale above 5000 with the same rounded scale",
         [&] {
             map->SetScale(6010);
             ASSERT_EQ(map->ScaleDenominator(), 6000);
         },
         4},
        {"the blend styles changed", [&] { map->SetNightMode(true); }, 5},
        {"the navigation state changed", [&] { legend->changeCount = 1; }, 6},
        {"the display grew, but the legend shows no scale", [&] { map->Resize(900, 700, nullptr, nullptr); }, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        notice.Draw(*map);
        // The count is compared after each drawing, so a bitmap made again without need shows up
        // at the step that caused it.
        EXPECT_EQ(legend->Drawings(), step.drawings);
    }
}

TEST(LegendNotice, ALegendShowingTheScaleIsMadeAgainWhereItMoved) {
    auto legend = std::make_shared<CFakeLegend>(200, 100);
    // A legend that shows the scale depends on where it stands on the display, so a move alone
    // makes its bitmap outdated.
    legend->hasScale = true;
    CLegendNotice notice(legend, PixelInsets(NoticeAnchor::BottomRight));
    auto map = TestMap();
    // Made first at the old position (0, 0), then again where it lands.
    EXPECT_EQ(notice.Draw(*map).position, Point(590, 490));
    EXPECT_EQ(legend->positions, (std::vector<Point>{{0, 0}, {590, 490}}));
    // Neither the position nor the scale has changed, so the second bitmap of the first drawing is
    // still valid.
    notice.Draw(*map);
    EXPECT_EQ(legend->Drawings(), 2u);

    map->Resize(900, 700, nullptr, nullptr);
    // The larger display moves the corner to 900 - 200 - 10 = 690 and 700 - 100 - 10 = 590. The
    // size is known from the kept bitmap, so one new drawing is enough, where the first time took
    // two.
    EXPECT_EQ(notice.Draw(*map).position, Point(690, 590));
    EXPECT_EQ(legend->positions.back(), Point(690, 590));
    EXPECT_EQ(legend->Drawings(), 3u);
}

TEST(LegendNotice, AFailingLegendGivesAnEmptyBitmapAndIsNotAskedAgainUntilTheCacheChanges) {
    auto legend = std::make_shared<CFakeLegend>(200, 100);
    legend->failure = Result::NoMemory;
    CLegendNotice notice(legend, PixelInsets(NoticeAnchor::TopLeft));
    auto map = TestMap();
    const TNoticeImage& image = notice.Draw(*map);
    // After a failure the pointer is set but its bitmap is empty, so a null check alone doesn't
    // tell whether there is anything to draw.
    ASSERT_NE(image.bitmap, nullptr);
    EXPECT_TRUE(image.bitmap->Empty());
    notice.Draw(*map);
    // The failed attempt is cached like a good one, which keeps a broken legend from being asked
    // again at each frame.
    EXPECT_EQ(legend->Drawings(), 1u);
}

TEST(NoticeManager, KindsGoToTheirSlots) {
    struct Case {
        const char* name;
        NoticeKind kind;
        NoticeSlot slot;
    } cases[] = {
        {"legend", NoticeKind::Legend, NoticeSlot::Legend},
        {"second legend", NoticeKind::SecondLegend, NoticeSlot::SecondLegend},
        {"turn instructions", NoticeKind::TurnInstructions, NoticeSlot::TurnInstructions},
        {"kind 7 is the legend", NoticeKind(7), NoticeSlot::Legend},
        {"kind -1 is the legend", NoticeKind(-1), NoticeSlot::Legend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps a notice left in another slot from hiding a wrong
        // mapping.
        CNoticeManager manager;
        manager.SetLegendNotice(std::make_shared<CFakeLegend>(10, 10), NoticePosition(), c.kind);
        EXPECT_TRUE(manager.Has(c.slot));
        // A null legend removes the notice, and the kind picks the slot in the same way as for
        // setting. Kinds 7 and -1 therefore clear the legend's slot too.
        manager.SetLegendNotice(nullptr, NoticePosition(), c.kind);
        EXPECT_FALSE(manager.Has(c.slot));
    }
}

TEST(NoticeManager, ANullLegendOnAnEmptySlotChangesNothing) {
    CNoticeManager manager;
    manager.SetLegendNotice(std::make_shared<CFakeLegend>(10, 10), NoticePosition(), NoticeKind::Legend);
    // The null legend is aimed at a different slot from the filled one, which must stay as it was.
    manager.SetLegendNotice(nullptr, NoticePosition(), NoticeKind::TurnInstructions);
    EXPECT_TRUE(manager.Has(NoticeSlot::Legend));
    EXPECT_FALSE(manager.Has(NoticeSlot::TurnInstructions));
}

TEST(NoticeManager, AReplacementKeepsTheEnabledStateAndNavigationStateOfTheNoticeItReplaces) {
    auto map = TestMap();
    auto first = std::make_shared<CFakeLegend>(10, 10);
    map->SetLegendNotice(first, NoticePosition(), NoticeKind::TurnInstructions);
    // Disabling comes before the replacement, so the new notice can be disabled only by taking
    // over the old one's state.
    map->EnableTurnInstructions(false);

    auto second = std::make_shared<CFakeLegend>(10, 10);
    map->SetLegendNotice(second, NoticePosition(), NoticeKind::TurnInstructions);
    // The second legend started with a state of its own, so equal pointers mean that it was given
    // the first one's.
    EXPECT_EQ(second->state, first->state);
    int visited = 0;
    map->NoticeManager()->ForEach([&](CNotice&) { ++visited; });
    // ForEach passes over disabled notices. The count of 0 shows that the replacement is disabled,
    // and the 1 after enabling shows that it was there all along.
    EXPECT_EQ(visited, 0);

    map->EnableTurnInstructions(true);
    map->NoticeManager()->ForEach([&](CNotice&) { ++visited; });
    EXPECT_EQ(visited, 1);
}

TEST(NoticeManager, EnablingAMissingNoticeDoesNothing) {
    auto map = TestMap();
    // Switching a missing notice on or off must neither fail nor fill its slot.
    map->EnableLegend(false);
    map->EnableTurnInstructions(true);
    map->EnableNotices(false);
    EXPECT_FALSE(map->NoticeManager()->Has(NoticeSlot::Legend));
    EXPECT_FALSE(map->NoticeManager()->Has(NoticeSlot::TurnInstructions));
}

TEST(NoticeManager, ForEachVisitsEnabledNoticesInSlotOrder) {
    auto map = TestMap();
    auto panel = std::make_shared<CFakeLegend>(10, 10);
    auto legend = std::make_shared<CFakeLegend>(10, 10);
    auto second = std::make_shared<CFakeLegend>(10, 10);
    // The notices are set in an order different from that of the slots, so the visits can't match
    // by following the order of the calls.
    map->SetLegendNotice(panel, NoticePosition(), NoticeKind::TurnInstructions);
    map->SetLegendNotice(legend, NoticePosition(), NoticeKind::Legend);
    map->SetLegendNotice(second, NoticePosition(), NoticeKind::SecondLegend);
    // This switches off the first legend but not the second, which is still visited below.
    map->EnableLegend(false);
    std::vector<const MNoticeLegend*> visited;
    map->NoticeManager()->ForEach(
        [&](CNotice& notice) { visited.push_back(static_cast<CLegendNotice&>(notice).Legend().get()); });
    EXPECT_EQ(visited, (std::vector<const MNoticeLegend*>{second.get(), panel.get()}));
}

TEST(MapNotices, NoBitmapWhenNothingShowsOnTheDisplay) {
    struct Case {
        const char* name;
        // Each case fills a new map, so no notice carries over to the next.
        std::function<void(CMap&)> setUp;
    } cases[] = {
        {"no notices", [](CMap&) {}},
        {"only disabled notices",
         [](CMap& map) {
             map.SetLegendNotice(std::make_shared<CFakeLegend>(20, 20), PixelInsets(NoticeAnchor::TopLeft),
                                 NoticeKind::Legend);
             map.SetLegendNotice(std::make_shared<CFakeLegend>(20, 20), PixelInsets(NoticeAnchor::TopRight),
                                 NoticeKind::TurnInstructions);
             map.EnableNotices(false);
         }},
        {"one notice entirely outside the display",
         [](CMap& map) {
             // With an inset of -50 and a width of 20 the notice spans x -50 to -30, left of the
             // display.
             map.SetLegendNotice(std::make_shared<CFakeLegend>(20, 20),
                                 NoticePosition(NoticeAnchor::TopLeft, 0, "px", -50, "px", 10, "px"),
                                 NoticeKind::Legend);
         }},
        // Their union spans the display, though neither shows on it.
        {"notices outside opposite edges of the display",
         [](CMap& map) {
             map.SetLegendNotice(std::make_shared<CFakeLegend>(20, 20),
                                 NoticePosition(NoticeAnchor::TopLeft, 0, "px", -50, "px", 10, "px"),
                                 NoticeKind::Legend);
             // The inset of -700 puts the top at 600 - 20 + 700 = 1280, below the display.
             // Together with the first notice the bounds run from (-50, 10) to (790, 1300) and do
             // meet the display, so notices have to be tested one by one before they are joined.
             map.SetLegendNotice(std::make_shared<CFakeLegend>(20, 20),
                                 NoticePosition(NoticeAnchor::BottomRight, 0, "px", 10, "px", -700, "px"),
                                 NoticeKind::TurnInstructions);
         }},
        {"a failed legend",
         [](CMap& map) {
             auto legend = std::make_shared<CFakeLegend>(20, 20);
             // The notice keeps an empty bitmap after the failure, and that must not count as
             // something to show.
             legend->failure = Result::General;
             map.SetLegendNotice(legend, PixelInsets(NoticeAnchor::TopLeft), NoticeKind::Legend);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = TestMap();
        c.setUp(*map);
        const TNoticeImage image = map->DrawNoticesToBitmap();
        // Null means that there is nothing to draw, unlike the empty bitmap a single notice gives
        // after a failure.
        EXPECT_EQ(image.bitmap, nullptr);
    }
}

TEST(MapNotices, TheBitmapCoversJustTheNoticesWithinTheDisplay) {
    auto map = TestMap();
    // At (10, 10) and (590, 490); the second reaches 30 pixels beyond the bottom edge.
    map->SetLegendNotice(std::make_shared<CFakeLegend>(20, 30, 0xFF0000FF), PixelInsets(NoticeAnchor::TopLeft),
                         NoticeKind::Legend);
    map->SetLegendNotice(std::make_shared<CFakeLegend>(200, 140, 0xFF00FF00),
                         NoticePosition(NoticeAnchor::BottomRight, 0, "px", 10, "px", -30, "px"),
                         NoticeKind::TurnInstructions);
    const TNoticeImage image = map->DrawNoticesToBitmap();
    ASSERT_NE(image.bitmap, nullptr);
    // The second notice ends at y = 630 and is cut at 600. The union then runs from (10, 10) to
    // (790, 600), which makes 780 x 590 pixels, and the position says where its top left corner
    // belongs on the display.
    EXPECT_EQ(image.position, Point(10, 10));
    EXPECT_EQ(image.bitmap->Width(), 780);
    EXPECT_EQ(image.bitmap->Height(), 590);
    EXPECT_EQ(LegendPixelAt(*image.bitmap, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(LegendPixelAt(*image.bitmap, 19, 29), 0xFF0000FFu);
    // The first pixel diagonally beyond the 20 x 30 notice belongs to neither one and stays fully
    // transparent.
    EXPECT_EQ(LegendPixelAt(*image.bitmap, 20, 30), 0u);
    // Display position (590, 490) less the bitmap's origin (10, 10) is the second notice's first
    // pixel; (779, 589) is the last one left after the cut.
    EXPECT_EQ(LegendPixelAt(*image.bitmap, 580, 480), 0xFF00FF00u);
    EXPECT_EQ(LegendPixelAt(*image.bitmap, 779, 589), 0xFF00FF00u);
}

TEST(MapNotices, DrawNoticesPlacesEachBitmapRelativeToTheOrigin) {
    auto map = TestMap();
    auto legend = std::make_shared<CFakeLegend>(20, 30, 0xFF0000FF);
    map->SetLegendNotice(legend, PixelInsets(NoticeAnchor::TopLeft), NoticeKind::Legend);
    C32BitColorBitmapGraphicsContext context(map->Engine(), 100, 100);
    // The origin is the display point that falls on the context's (0, 0). The notice at (10, 10)
    // therefore lands at (5, 2) and covers x 5 to 24 and y 2 to 31, which the pixels below check
    // from both sides.
    map->DrawNotices(context, Point(5, 8));
    const Bitmap& drawn = *context.GetBitmap();
    EXPECT_EQ(LegendPixelAt(drawn, 5, 2), 0xFF0000FFu);
    EXPECT_EQ(LegendPixelAt(drawn, 4, 2), 0u);
    EXPECT_EQ(LegendPixelAt(drawn, 24, 31), 0xFF0000FFu);
    EXPECT_EQ(LegendPixelAt(drawn, 25, 32), 0u);
    // Drawing again finds the cache valid.
    map->DrawNotices(context, Point(5, 8));
    EXPECT_EQ(legend->Drawings(), 1u);
}
