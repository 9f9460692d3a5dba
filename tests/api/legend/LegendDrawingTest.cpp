// What legends draw over the sample map with its terrain map, probed in their
// bitmaps: the turn line with its arrow beside a real route's instruction, the
// height profile's position dot following navigation fixes, the scale bar's
// length against a great-circle span, and a profile over flat terrain.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "api/legend/TurnAbbreviation.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/Color.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigationFix.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteSegment.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/SampleMapParam.h"
#include "support/zrm1/Zrm1TerrainMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The route colour of the standard style's "route" layer ("#1E6FD9"), which
// the arrow and the position dot take.
constexpr uint32_t KStyleRouteRed = 0x1E;
constexpr uint32_t KStyleRouteGreen = 0x6F;
constexpr uint32_t KStyleRouteBlue = 0xD9;

// Colours the tests give bars and profiles so that they stand out from text
// and panel: pure red and a green, as colour words (red in the low byte).
constexpr uint32_t KProbeRed = 0xFF0000FF;
constexpr uint32_t KProbeGreen = 0xFF00C000;

// Street corners in central Goteborg (longitude, latitude): Vasaplatsen,
// Sodra Vagen and Nya Allen; the route through them runs north on Parkgatan.
constexpr double KLegendRouteCorners[][2] = {
    {11.9707326, 57.6990142}, {11.9738215, 57.7024548}, {11.9777622, 57.7072234}};
// Two fixes 100 m apart on Parkgatan's straight northward stretch.
constexpr double KLegendFixAlong20[2] = {11.978595656, 57.704843460};
constexpr double KLegendFixAlong120[2] = {11.978571935, 57.705741258};

// The great-circle distance on the sphere of radius 6378137 m (haversine).
double LegendHaversineMetres(const Point2<double>& a, const Point2<double>& b) {
    constexpr double KRadius = 6378137;
    constexpr double KRadians = 3.14159265358979323846 / 180;
    const double dLatitude = (b.y - a.y) * KRadians;
    const double dLongitude = (b.x - a.x) * KRadians;
    const double h =
        std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
        std::cos(a.y * KRadians) * std::cos(b.y * KRadians) * std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    return 2 * KRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

struct TLegendRgb {
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
};

TLegendRgb LegendPixel(const Bitmap& bitmap, int32_t x, int32_t y) {
    const Color color = bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y));
    return {color.Red(), color.Green(), color.Blue()};
}

bool LegendIsRouteBlue(const TLegendRgb& p) { return p.b > p.r + 60 && p.b > p.g + 30; }
bool LegendIsProbeRed(const TLegendRgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool LegendIsProbeGreen(const TLegendRgb& p) { return p.g > p.r + 60 && p.g > p.b + 60; }
bool LegendIsInk(const TLegendRgb& p) { return p.r < 250 || p.g < 250 || p.b < 250; }

// The pixels of the box as one word each, for comparing pictures.
std::vector<uint32_t> LegendCrop(const Bitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<uint32_t> words;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            words.push_back(bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y)).Word());
    return words;
}

struct TLegendInkBox {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool empty = true;
};

// The box of the ink (pixels not white) in the columns from x on.
TLegendInkBox LegendInkBox(const Bitmap& bitmap, int32_t fromX) {
    TLegendInkBox box;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = fromX; x < bitmap.Width(); ++x) {
            if (!LegendIsInk(LegendPixel(bitmap, x, y)))
                continue;
            if (box.empty) {
                box = {x, y, x + 1, y + 1, false};
                continue;
            }
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x + 1);
            box.y1 = std::max(box.y1, y + 1);
        }
    return box;
}

NavigationFix LegendFixAt(const double (&degrees)[2], double time) {
    NavigationFix fix;
    fix.Validity = NavigationFix::KTime | NavigationFix::KPosition;
    fix.Time = time;
    fix.Longitude = degrees[0];
    fix.Latitude = degrees[1];
    return fix;
}

std::shared_ptr<Legend> LegendFor(const Framework& main, int32_t flags) {
    uint32_t code = 1;
    std::unique_ptr<Legend> legend = Legend::Create(main, flags, code);
    EXPECT_EQ(code, Result::Success);
    return std::shared_ptr<Legend>(std::move(legend));
}

Bitmap LegendDrawn(Legend& legend, double width, const char* unit, const Point& position = Point(0, 0)) {
    Result result = Result::General;
    Bitmap bitmap = legend.CreateBitmap(width, unit, position, 0, result);
    EXPECT_EQ(result.Code(), Result::Success);
    return bitmap;
}

// The sample map with its terrain map beside it, at 96 dpi, and the car
// route through the three corners from the framework's routing thread.
class LegendDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t code = 1;
        main = Framework::New(Testing::SampleMapParam(1024, 768), code);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(main->LoadMap(String(ZC_TERRAIN_MAP), nullptr, InputStreamKind::BufferedSharedCache),
                  Result::Success);
        ASSERT_EQ(main->SetResolutionDpi(96), Result::Success);
    }

    std::shared_ptr<const Route> CornerRoute() {
        RouteCoordSet points;
        points.coordType = CoordType::Degrees;
        for (const auto& corner : KLegendRouteCorners) {
            RouteCoord coord;
            coord.x = corner[0];
            coord.y = corner[1];
            points.coords.push_back(coord);
        }
        auto promise = std::make_shared<std::promise<std::shared_ptr<const Route>>>();
        std::future<std::shared_ptr<const Route>> delivered = promise->get_future();
        const uint32_t code = main->StartRoute(
            [promise](Result result, std::unique_ptr<Route> route) {
                promise->set_value(result.Code() == Result::Success ? std::shared_ptr<const Route>(std::move(route))
                                                                    : nullptr);
            },
            RouteProfile(RouteProfileType::Car), points, PendingJobs::DropReplaceable);
        EXPECT_EQ(code, Result::Success);
        if (code != Result::Success || delivered.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
            return nullptr;
        return delivered.get();
    }

    // Makes the route current and drives along it to the fix 120 m in.
    void DriveOnParkgatan(const std::shared_ptr<const Route>& route) {
        ASSERT_EQ(main->UseRoute(route), Result::Success);
        ASSERT_EQ(main->Navigate(LegendFixAt(KLegendFixAlong20, 100)), Result::Success);
        ASSERT_EQ(main->Navigate(LegendFixAt(KLegendFixAlong120, 110)), Result::Success);
        ASSERT_EQ(main->NavigationState(), NavigationState::Turn);
    }

    std::unique_ptr<Framework> main;
};

// The turn line shows the navigator's own instruction for the first turn: it
// draws the same text as a plain text line holding that instruction, after the
// turn's arrow in the style's route colour; in any other state, no arrow.
TEST_F(LegendDrawingTest, TurnLineShowsTheNavigatorsInstructionAndTheArrowOnlyInTurnState) {
    const std::shared_ptr<const Route> route = CornerRoute();
    ASSERT_TRUE(route);
    const std::shared_ptr<Legend> turns = LegendFor(*main, 0);
    ASSERT_TRUE(turns);
    turns->SetBorder(Color(0), 0, 0, "px");
    turns->AddTurnLine(TurnAbbreviation::Full);
    main->AddObserver(turns);
    DriveOnParkgatan(route);
    const std::string navigatorText = main->FirstTurn().InstructionText.ToUtf8();
    ASSERT_FALSE(navigatorText.empty());

    struct TCase {
        const char* name;
        NavigationState state;
        std::string expected;
        bool arrow;
    };
    const TCase cases[] = {
        {"turn: the navigator's instruction after the arrow", NavigationState::Turn, navigatorText, true},
        {"arrival: its fixed text alone", NavigationState::Arrival, "You have arrived.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        turns->OnNavigationState(c.state);
        const Bitmap shown = LegendDrawn(*turns, 150, "mm");
        ASSERT_FALSE(shown.Empty());

        // The arrow: the columns with the route colour, one pixel of it exact.
        int32_t arrowEnd = 0;
        bool exactRouteColour = false;
        for (int32_t y = 0; y < shown.Height(); ++y)
            for (int32_t x = 0; x < shown.Width(); ++x) {
                const TLegendRgb p = LegendPixel(shown, x, y);
                if (!LegendIsRouteBlue(p))
                    continue;
                arrowEnd = std::max(arrowEnd, x + 1);
                exactRouteColour |= p.r == KStyleRouteRed && p.g == KStyleRouteGreen && p.b == KStyleRouteBlue;
            }
        EXPECT_EQ(arrowEnd > 0, c.arrow);
        EXPECT_EQ(exactRouteColour, c.arrow);

        const std::shared_ptr<Legend> plain = LegendFor(*main, 0);
        ASSERT_TRUE(plain);
        plain->SetBorder(Color(0), 0, 0, "px");
        plain->AddTextLine(String(c.expected));
        const Bitmap reference = LegendDrawn(*plain, 150, "mm");
        const TLegendInkBox text = LegendInkBox(shown, arrowEnd);
        const TLegendInkBox want = LegendInkBox(reference, 0);
        ASSERT_FALSE(text.empty);
        ASSERT_FALSE(want.empty);
        ASSERT_EQ(text.x1 - text.x0, want.x1 - want.x0);
        ASSERT_EQ(text.y1 - text.y0, want.y1 - want.y0);
        EXPECT_TRUE(LegendCrop(shown, text.x0, text.y0, text.x1, text.y1) ==
                    LegendCrop(reference, want.x0, want.y0, want.x1, want.y1))
            << "the turn line does not show: " << c.expected;
    }
}

// The green box of the profile: its left and right edges, found as the
// columns with the most green.
struct TLegendProfileBox {
    double left = 0;
    double right = 0;
};

TLegendProfileBox LegendFindProfileBox(const Bitmap& bitmap) {
    std::vector<int32_t> counts(size_t(bitmap.Width()), 0);
    for (int32_t x = 0; x < bitmap.Width(); ++x)
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            counts[size_t(x)] += LegendIsProbeGreen(LegendPixel(bitmap, x, y)) ? 1 : 0;
    const int32_t most = *std::max_element(counts.begin(), counts.end());
    TLegendProfileBox box;
    box.left = -1;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
        if (counts[size_t(x)] * 4 < most * 3)
            continue;
        if (box.left < 0)
            box.left = x;
        box.right = x;
    }
    return box;
}

// The weighted centre of the route-coloured pixels along x; -1 without any.
double LegendDotCentreX(const Bitmap& bitmap) {
    double sum = 0;
    double weight = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const TLegendRgb p = LegendPixel(bitmap, x, y);
            if (!LegendIsRouteBlue(p))
                continue;
            const double w = double(p.b) - double(p.r);
            sum += w * x;
            weight += w;
        }
    return weight > 0 ? sum / weight : -1;
}

// The dot moves along the profile by the share of the route that the fixes
// are apart, measured on the sphere between the fixes themselves.
TEST_F(LegendDrawingTest, PositionDotFollowsSimulatedFixes) {
    const std::shared_ptr<const Route> route = CornerRoute();
    ASSERT_TRUE(route);
    const std::shared_ptr<Legend> legend = LegendFor(*main, Legend::KHeightProfileFlag);
    ASSERT_TRUE(legend);
    legend->SetSampleColor(Color(KProbeGreen));
    main->AddObserver(legend);
    ASSERT_EQ(main->UseRoute(route), Result::Success);

    const Bitmap noPosition = LegendDrawn(*legend, 100, "mm");
    ASSERT_FALSE(noPosition.Empty()) << "the route lies on the terrain map";
    EXPECT_LT(LegendDotCentreX(noPosition), 0) << "no dot without a position";

    ASSERT_EQ(main->Navigate(LegendFixAt(KLegendFixAlong20, 100)), Result::Success);
    const Bitmap first = LegendDrawn(*legend, 100, "mm");
    ASSERT_EQ(main->Navigate(LegendFixAt(KLegendFixAlong120, 110)), Result::Success);
    const Bitmap second = LegendDrawn(*legend, 100, "mm");
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(second.Empty());

    const TLegendProfileBox box = LegendFindProfileBox(second);
    ASSERT_GT(box.right - box.left, 100);
    const double x1 = LegendDotCentreX(first);
    const double x2 = LegendDotCentreX(second);
    ASSERT_GT(x1, box.left);
    ASSERT_LT(x2, box.right);
    const double apart = LegendHaversineMetres({KLegendFixAlong20[0], KLegendFixAlong20[1]},
                                               {KLegendFixAlong120[0], KLegendFixAlong120[1]});
    const double expected = apart / route->Distance * (box.right - box.left);
    // The box edges are found to a pixel each, the dot's centre to about half of one.
    EXPECT_NEAR(x2 - x1, expected, 1.5) << "route " << route->Distance << " m, fixes " << apart << " m apart";
}

struct TLegendScaleCase {
    const char* name;
    // The span the whole bar line would measure, and what the bar then shows.
    double targetMetres;
    bool metric;
    double barMetres;
    int32_t ticks;
};

// Scale bars of 5 in over the map at a scale chosen so that the line's span
// measures about the target: the bar's red run, probed in the bitmap, spans
// what its labels say on the sphere, and its ticks count the steps.
TEST_F(LegendDrawingTest, ScaleBarLengthMatchesItsGreatCircleSpan) {
    const Point position(500, 10);
    // Metres per display pixel along the bar's row at 1:10000; the bar's
    // span is linear in the scale.
    ASSERT_EQ(main->SetScaleDenominator(10000), Result::Success);
    const auto metresAlongRow = [&](double xa, double xb, double y) {
        return LegendHaversineMetres(main->ConvertPointNoError({xa, y}, CoordType::DisplayPixels, CoordType::Degrees),
                                     main->ConvertPointNoError({xb, y}, CoordType::DisplayPixels, CoordType::Degrees));
    };
    const double metresPerPixelAt10000 = metresAlongRow(position.x, position.x + 400, position.y + 20) / 400;
    const double yard = 0.9144;
    const double mile = 1609.344;
    const TLegendScaleCase cases[] = {
        {"1234 m: one step of a kilometre", 1234, true, 1000, 2},
        {"730 m: seven steps of 100 m made six", 730, true, 600, 7},
        {"0.3 mi: yards, five steps of 100 made four", 0.3 * mile, false, 400 * yard, 5},
    };
    for (const TLegendScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The legend takes the main framework's units when it is made.
        main->SetMetricUnits(c.metric);
        const std::shared_ptr<Legend> legend = LegendFor(*main, Legend::KScaleBarFlag);
        ASSERT_TRUE(legend);
        legend->SetSampleColor(Color(KProbeRed));
        // The bar line spans the width less margins and labels, some 420 of the 480 pixels.
        ASSERT_EQ(main->SetScaleDenominator(10000 * c.targetMetres / (metresPerPixelAt10000 * 420)), Result::Success);
        const Bitmap bar = LegendDrawn(*legend, 5, "in", position);
        ASSERT_FALSE(bar.Empty());

        // The bar is the longest red run of a row; its last tick adds one pixel.
        int32_t barRow = -1;
        int32_t runStart = 0;
        int32_t runLength = 0;
        for (int32_t y = 0; y < bar.Height(); ++y) {
            for (int32_t x = 0; x < bar.Width();) {
                if (!LegendIsProbeRed(LegendPixel(bar, x, y))) {
                    ++x;
                    continue;
                }
                int32_t end = x;
                while (end < bar.Width() && LegendIsProbeRed(LegendPixel(bar, end, y)))
                    ++end;
                if (end - x > runLength) {
                    runLength = end - x;
                    runStart = x;
                    barRow = y;
                }
                x = end;
            }
        }
        ASSERT_GE(barRow, 1);
        const int32_t tickWidth = 1; // 1 pt at 96 dpi, rounded
        const double barPixels = runLength - tickWidth;
        const double measured =
            metresAlongRow(position.x + runStart, position.x + runStart + barPixels, position.y + barRow);
        const double metresPerPixel = measured / barPixels;
        // The bar's start and length are whole pixels; the map measures on the
        // ellipsoid, 0.25 % wider than this sphere east to west at 57.7 degrees north.
        EXPECT_NEAR(measured, c.barMetres, 1.5 * metresPerPixel + 0.003 * c.barMetres);

        // The labels stand on their baseline half a text height above the
        // ticks: the lowest ink above the first tick, which starts the bar.
        int32_t tickTop = barRow;
        while (tickTop > 0 && LegendIsProbeRed(LegendPixel(bar, runStart, tickTop - 1)))
            --tickTop;
        int32_t labelBottom = -1;
        for (int32_t y = 0; y < tickTop; ++y)
            for (int32_t x = 0; x < bar.Width(); ++x) {
                const TLegendRgb p = LegendPixel(bar, x, y);
                if (p.r < 160 && !LegendIsProbeRed(p))
                    labelBottom = y;
            }
        const double fontPixels = legend->Lines().front().font.size;
        EXPECT_GE(tickTop - labelBottom, 2);
        EXPECT_LE(tickTop - labelBottom, fontPixels) << "labels " << tickTop - labelBottom << " px above the ticks";

        // Ticks: the red runs of the row above the bar.
        int32_t ticks = 0;
        for (int32_t x = 0; x < bar.Width(); ++x)
            if (LegendIsProbeRed(LegendPixel(bar, x, barRow - 1)) &&
                (x == 0 || !LegendIsProbeRed(LegendPixel(bar, x - 1, barRow - 1))))
                ++ticks;
        EXPECT_EQ(ticks, c.ticks);
    }
}

// The samples are copied as the private map drew them, in the style's
// colours, not tinted by the colour the frame was painted with.
TEST_F(LegendDrawingTest, SamplesKeepTheirStyleColours) {
    const std::shared_ptr<Legend> legend =
        LegendFor(*main, Legend::KTitleFlag | Legend::KScaleTextFlag | Legend::KSamplesFlag);
    ASSERT_TRUE(legend);
    const Bitmap bitmap = LegendDrawn(*legend, 2.5, "in");
    ASSERT_FALSE(bitmap.Empty());
    int32_t coloured = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const TLegendRgb p = LegendPixel(bitmap, x, y);
            const uint32_t high = std::max({p.r, p.g, p.b});
            const uint32_t low = std::min({p.r, p.g, p.b});
            coloured += high > low + 40 ? 1 : 0;
        }
    // The road lines and the green areas of the standard style.
    EXPECT_GT(coloured, 1000);
}

// A sample drawn again at the same size shows nothing of the one before:
// the private map draws no background, so its picture is cleared first.
TEST_F(LegendDrawingTest, ASampleDrawnAgainShowsNothingOfTheLastOne) {
    const std::shared_ptr<Legend> legend = LegendFor(*main, 0);
    ASSERT_TRUE(legend);
    ASSERT_EQ(legend->SetStyleSheetText("<ZandrivelStyleSheet><layer name='probe'><shape fill='#FF0000'/></layer>"
                                        "</ZandrivelStyleSheet>"),
              Result::Success);
    legend->SetBackgroundColor(Color(0xFFFFFFFF));
    legend->AddMapObjectLine(2, String("probe"), 2048, String(), String());
    const Bitmap flat = LegendDrawn(*legend, 2, "cm");
    ASSERT_FALSE(flat.Empty());
    legend->SetSampleRotation(20);
    const Bitmap turned = LegendDrawn(*legend, 2, "cm");
    ASSERT_EQ(turned.Width(), flat.Width());
    ASSERT_EQ(turned.Height(), flat.Height());
    EXPECT_NE(LegendCrop(turned, 0, 0, turned.Width(), turned.Height()),
              LegendCrop(flat, 0, 0, flat.Width(), flat.Height()));
    legend->SetSampleRotation(0);
    const Bitmap again = LegendDrawn(*legend, 2, "cm");
    EXPECT_EQ(LegendCrop(again, 0, 0, again.Width(), again.Height()),
              LegendCrop(flat, 0, 0, flat.Width(), flat.Height()));
}

// A text line's box is centred in its line: the text's ink sits about the
// middle of a tall line, not up against its top.
TEST_F(LegendDrawingTest, TextStandsInTheMiddleOfItsLine) {
    const std::shared_ptr<Legend> legend = LegendFor(*main, 0);
    ASSERT_TRUE(legend);
    legend->SetBorder(Color(0), 0, 0, "px");
    legend->SetMinLineHeight(60, "px");
    legend->AddTextLine(String("Harbour"));
    const Bitmap bitmap = LegendDrawn(*legend, 2.5, "in");
    const TLegendInkBox ink = LegendInkBox(bitmap, 0);
    ASSERT_FALSE(ink.empty);
    // The box holds the descent below the baseline and a little above the
    // capitals, so its middle is a few pixels off the ink's.
    EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, bitmap.Height() / 2.0, 4);
}

// The row blocks (first and one past the last row) in which the test holds for some pixel.
std::vector<std::pair<int32_t, int32_t>> LegendRowBlocks(const Bitmap& bitmap, int32_t x0, int32_t x1,
                                                         bool (*test)(const TLegendRgb&)) {
    std::vector<std::pair<int32_t, int32_t>> blocks;
    bool inside = false;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        bool any = false;
        for (int32_t x = x0; x < x1 && !any; ++x)
            any = test(LegendPixel(bitmap, x, y));
        if (any && !inside)
            blocks.push_back({y, y + 1});
        else if (any)
            blocks.back().second = y + 1;
        inside = any;
    }
    return blocks;
}

bool LegendIsSaturated(const TLegendRgb& p) { return std::max({p.r, p.g, p.b}) > std::min({p.r, p.g, p.b}) + 40; }
// Text, darker than the grey frame.
bool LegendIsGreyInk(const TLegendRgb& p) { return p.r < 150 && !LegendIsSaturated(p); }

// Each sample stands beside its label: the first sample (the motorway's
// line) in the rows of the first label under the title, however tall the
// legend is with its scale bar.
TEST_F(LegendDrawingTest, SamplesStandBesideTheirLabels) {
    ASSERT_EQ(main->SetScaleDenominator(10000), Result::Success);
    for (const int32_t flags : {7, 15}) {
        SCOPED_TRACE(flags);
        const std::shared_ptr<Legend> legend = LegendFor(*main, flags);
        ASSERT_TRUE(legend);
        const Bitmap bitmap = LegendDrawn(*legend, 2.5, "in", Point(700, 10));
        ASSERT_FALSE(bitmap.Empty());
        // Labels stand right-aligned left of the middle, the samples right of
        // it; the frame's top edge is left out.
        auto labels = LegendRowBlocks(bitmap, 4, bitmap.Width() / 2, LegendIsGreyInk);
        std::erase_if(labels, [](const std::pair<int32_t, int32_t>& block) { return block.first < 4; });
        const auto samples = LegendRowBlocks(bitmap, bitmap.Width() / 2, bitmap.Width() - 4, LegendIsSaturated);
        ASSERT_GE(labels.size(), 2u);
        ASSERT_GE(samples.size(), 1u);
        const double label = (labels[1].first + labels[1].second) / 2.0;
        const double sample = (samples[0].first + samples[0].second) / 2.0;
        EXPECT_NEAR(sample, label, 4) << "motorway label rows " << labels[1].first << "-" << labels[1].second;
    }
}

// A line whose whole width spans under half a metre has no bar, but the rest
// of the legend is drawn: at the view's closest scale a legend 40 pixels wide
// leaves 18 between its margins.
TEST_F(LegendDrawingTest, ScaleBarUnderHalfAMetreIsLeftOut) {
    const std::shared_ptr<Legend> legend = LegendFor(*main, Legend::KScaleTextFlag | Legend::KScaleBarFlag);
    ASSERT_TRUE(legend);
    legend->SetSampleColor(Color(KProbeRed));
    const auto redPixels = [](const Bitmap& bitmap) {
        int32_t count = 0;
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            for (int32_t x = 0; x < bitmap.Width(); ++x)
                count += LegendIsProbeRed(LegendPixel(bitmap, x, y)) ? 1 : 0;
        return count;
    };
    ASSERT_EQ(main->SetScaleDenominator(10000), Result::Success);
    EXPECT_GT(redPixels(LegendDrawn(*legend, 5, "in", Point(500, 10))), 100) << "a bar at 1:10,000";

    ASSERT_EQ(main->SetScaleDenominator(1), Result::Success);
    const int32_t margin = legend->ToPixels(8, "pt");
    const double span = LegendHaversineMetres(
        main->ConvertPointNoError({500, 40}, CoordType::DisplayPixels, CoordType::Degrees),
        main->ConvertPointNoError({500.0 + 40 - 2 * margin, 40}, CoordType::DisplayPixels, CoordType::Degrees));
    ASSERT_LT(span, 0.5) << "the view's closest scale is 1:" << main->ScaleDenominator();
    const Bitmap without = LegendDrawn(*legend, 40, "px", Point(500, 10));
    ASSERT_FALSE(without.Empty());
    EXPECT_FALSE(LegendInkBox(without, 0).empty) << "the scale text";
    EXPECT_EQ(redPixels(without), 0);
}

// A legend over a map of flat terrain written by the map writer, all at the
// given height, with a straight route of 250 m across it.
class LegendFlatTerrainTest : public Testing::FileTest {
protected:
    // The rows of the profile's green in the middle column of its box: the
    // box's top and bottom edges and the profile line where it leaves them.
    std::vector<int32_t> GreenRunsAcrossTheBox(int16_t metres) {
        Testing::Zrm1HeightTile tile;
        tile.box = {0, 0, 16000, 16000};
        tile.grid = Testing::Zrm1HeightGrid(2, 2, std::vector<int16_t>(4, metres));
        const std::string path = Put("flat-" + std::to_string(metres) + ".zrm1",
                                     Testing::WriteZrm1(Testing::BuildZrm1TerrainMap({tile}, {})).bytes);
        FrameworkParam param;
        param.mapFileName = String(path);
        uint32_t code = 1;
        const std::unique_ptr<Framework> terrain = Framework::New(param, code);
        EXPECT_EQ(code, Result::Success);
        if (!terrain)
            return {};
        EXPECT_EQ(terrain->SetResolutionDpi(96), Result::Success);

        // 8000 map units of 1/32 m along y = 8000.
        auto route = std::make_shared<Route>(RouteProfile(), terrain->Map()->MainDataBase()->GetProjection());
        auto segment = std::make_shared<RouteSegment>();
        for (const int32_t x : {0, 8000})
            segment->Path.Points().push_back(Point(x, 8000));
        segment->Distance = 250;
        segment->Time = 25;
        route->Distance = segment->Distance;
        route->Time = segment->Time;
        route->Path = segment->Path;
        route->Segments.push_back(segment);

        const std::shared_ptr<Legend> legend = LegendFor(*terrain, Legend::KHeightProfileFlag);
        if (!legend)
            return {};
        legend->SetSampleColor(Color(KProbeGreen));
        legend->OnRoute(route);
        const Bitmap profile = LegendDrawn(*legend, 100, "mm");
        EXPECT_FALSE(profile.Empty());
        if (profile.Empty())
            return {};
        const TLegendProfileBox box = LegendFindProfileBox(profile);
        const int32_t middle = int32_t(std::lround((box.left + box.right) / 2));
        std::vector<int32_t> runs;
        for (int32_t y = 0; y < profile.Height(); ++y) {
            const bool green = LegendIsProbeGreen(LegendPixel(profile, middle, y));
            if (green && (y == 0 || !LegendIsProbeGreen(LegendPixel(profile, middle, y - 1))))
                runs.push_back(y);
        }
        return runs;
    }
};

// The profile spans one step from 0: ground at 0 m lies on the box's bottom
// edge, ground at 50 m halfway up. Before the range was widened, flat ground
// on a step divided by a range of 0.
TEST_F(LegendFlatTerrainTest, FlatGroundAtSeaLevelSpansOneStepFromZero) {
    const std::vector<int32_t> atZero = GreenRunsAcrossTheBox(0);
    ASSERT_EQ(atZero.size(), 2u) << "top and bottom edge, the profile on the bottom one";
    const std::vector<int32_t> atFifty = GreenRunsAcrossTheBox(50);
    ASSERT_EQ(atFifty.size(), 3u) << "the profile between the edges";
    EXPECT_EQ(atFifty.front(), atZero.front());
    EXPECT_EQ(atFifty.back(), atZero.back());
    EXPECT_NEAR(atFifty[1], (atZero.front() + atZero.back()) / 2.0, 1.0);
}

} // namespace
