// Legends over the sample map: units, settings, default content, the
// navigation state they hear, installation as notices and the height
// profile's range, and a legend notice drawn over a copy of the map.

#include "api/legend/Legend.h"

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/TurnAbbreviation.h"
#include "api/legend/internal/LegendProfileBounds.h"
#include "api/legend/internal/LegendScaleStep.h"
#include "api/view/ViewState.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/notices/ThreadSafeNavigationState.h"
#include "rendering/view/Map.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Opens frameworks on the sample map and checks legends built from them, from unit conversion
// through line lists to finished bitmaps. A test first takes a framework at a chosen dpi from
// LegendTestMainFramework, then legends from LegendTestMake. Both helpers report a bad code but
// still return their pointer, so callers assert on it before use. Legends keep following their
// framework: night mode and view changes made on it show in the next drawing. The height profile
// range and the scale bar steps are plain calculations, tested without a framework.
std::unique_ptr<Framework> LegendTestMainFramework(double dpi) {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    uint32_t code = 1;
    std::unique_ptr<Framework> framework = Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    if (framework) {
        // The pixel sizes expected below rest on this resolution, for example 2.5 in at 96 dpi
        // giving a bitmap 240 pixels wide.
        EXPECT_EQ(framework->SetResolutionDpi(dpi), Result::Success);
    }
    return framework;
}

// The flags choose the default lines; 0 gives a legend without lines, to which a test adds its
// own. A failed creation is reported here, but the pointer is returned all the same, so the caller
// must assert on it.
std::unique_ptr<Legend> LegendTestMake(const Framework& main, int32_t flags) {
    uint32_t code = 1;
    std::unique_ptr<Legend> legend = Legend::Create(main, flags, code);
    EXPECT_EQ(code, Result::Success);
    return legend;
}

} // namespace

TEST(LegendTest, ConvertsUnitsAndLimitsFontSize) {
    struct Case {
        double dpi;
        double value;
        std::string unit;
        int32_t pixels;
    };
    // Units go through inches: 2 pc is 24 pt, so 24 pixels at 72 dpi, and 3 pt at 96 dpi is 3 * 96
    // / 72 = 4. An unknown or empty unit counts as pixels. Halves round away from zero, 2.5 to 3
    // and -2.5 to -3, and a value too large for the integer stops at INT32_MAX instead of
    // overflowing.
    const Case cases[] = {
        {72, 2, "pc", 24},
        {96, 1, "in", 96},
        {96, 5, "px", 5},
        {96, 5, "points", 5},
        {96, 5, "", 5},
        {72, 2.54, "cm", 72},
        {72, 25.4, "mm", 72},
        {96, 3, "pt", 4},
        {72, 2.5, "px", 3},
        {72, -2.5, "px", -3},
        {96, 1e300, "in", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.value) + " " + c.unit);
        // The dpi belongs to the framework, so each case opens its own.
        const std::unique_ptr<Framework> main = LegendTestMainFramework(c.dpi);
        ASSERT_TRUE(main);
        const std::unique_ptr<Legend> legend = LegendTestMake(*main, 0);
        ASSERT_TRUE(legend);
        EXPECT_EQ(legend->ToPixels(c.value, c.unit), c.pixels);
    }

    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    const std::unique_ptr<Legend> legend = LegendTestMake(*main, 0);
    ASSERT_TRUE(legend);
    // At least 10 pixels, at most 72 pt.
    legend->SetFontSize(2, "pt");
    // 2 pt at 96 dpi is about 2.7 pixels and is raised to the lower limit.
    EXPECT_EQ(legend->Font().size, 10);
    legend->SetFontSize(100, "pt");
    // 100 pt would be 133 pixels; the upper limit of 72 pt is 96 pixels at this dpi.
    EXPECT_EQ(legend->Font().size, 96);
    legend->SetFontSize(20, "px");
    EXPECT_EQ(legend->Font().size, 20);
    // Lines take the size set before they are added.
    legend->AddTextLine(String("x"));
    legend->SetFontSize(2, "pt");
    // The legend's own font is back at 10 pixels by now, while the line keeps the 20 it was added
    // with: a line stores its font and does not look it up later.
    EXPECT_EQ(legend->Lines().back().font.size, 20);
}

// The flags decide which lines a new legend starts with. The test goes through single flags, none
// and several together, and checks that HasScale and HasHeightProfile agree with the lines
// present.
TEST(LegendTest, DefaultContentFollowsStyleFlags) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);

    const std::unique_ptr<Legend> scaleOnly = LegendTestMake(*main, Legend::KScaleTextFlag);
    ASSERT_TRUE(scaleOnly);
    ASSERT_EQ(scaleOnly->Lines().size(), 1u);
    // The line stores the placeholder itself, not a number, so that the scale can be filled in for
    // the view being drawn.
    EXPECT_EQ(scaleOnly->Lines()[0].text.ToUtf8(), "{scale}");
    EXPECT_TRUE(scaleOnly->HasScale());
    scaleOnly->Clear();
    EXPECT_TRUE(scaleOnly->Lines().empty());
    // Clearing must also take back the scale mark; otherwise a legend without lines would still
    // claim to show a scale.
    EXPECT_FALSE(scaleOnly->HasScale());

    const std::unique_ptr<Legend> none = LegendTestMake(*main, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Lines().empty());
    EXPECT_FALSE(none->HasScale());

    // Title with scale, fifteen samples and the scale bar.
    const std::unique_ptr<Legend> full = LegendTestMake(*main, 15);
    ASSERT_TRUE(full);
    const std::vector<LegendLine>& lines = full->Lines();
    ASSERT_EQ(lines.size(), 17u);
    // The title joins the data set's name and the scale placeholder in one line, so the scale text
    // gets no line of its own here.
    EXPECT_EQ(lines[0].text.ToUtf8(), main->MainDataSetName().ToUtf8() + " {scale}");
    EXPECT_EQ(lines[0].font.size, 13); // 10 pt at 96 dpi
    EXPECT_EQ(lines[1].text.ToUtf8(), "motorway");
    EXPECT_EQ(lines[1].layer.ToUtf8(), "road/major");
    EXPECT_EQ(lines[1].objectType, 1);
    // The attribute string begins with a zero byte, so its length of 7 is passed explicitly. Built
    // from the bare literal, the string would end at that byte and be empty.
    EXPECT_EQ(lines[1].attributes.ToUtf8(), std::string("\0ref=M1", 7));
    EXPECT_EQ(lines[1].alignment, 4);
    EXPECT_EQ(lines[15].text.ToUtf8(), "station");
    EXPECT_EQ(lines[15].objectType, 0);
    // Index 16 is the last of the 17 lines: the title at 0, the samples at 1 to 15, then the bar.
    EXPECT_EQ(lines[16].kind, LegendLineKind::ScaleBar);
    EXPECT_EQ(lines[16].alignment, 0);
    EXPECT_TRUE(full->HasScale());
    // The height profile is not among the content that 15 asks for; it needs its own flag, as in
    // the next legend.
    EXPECT_FALSE(full->HasHeightProfile());

    // The turn instruction flag adds no line of its own, so the two flags together give just the
    // height profile line.
    const std::unique_ptr<Legend> turns =
        LegendTestMake(*main, Legend::KTurnInstructionFlag | Legend::KHeightProfileFlag);
    ASSERT_TRUE(turns);
    ASSERT_EQ(turns->Lines().size(), 1u);
    EXPECT_EQ(turns->Lines()[0].kind, LegendLineKind::HeightProfile);
    EXPECT_TRUE(turns->HasHeightProfile());
    EXPECT_FALSE(turns->HasScale());
}

// The change count moves with turns and routes but not with a bare change of state, though the
// state itself is stored. Snapshots are values taken at one moment, so the test takes a new one
// after each report it wants to see.
TEST(LegendTest, NavigationStateCountsRoutesAndTurnsOnly) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    const std::unique_ptr<Legend> legend = LegendTestMake(*main, 0);
    ASSERT_TRUE(legend);
    EXPECT_EQ(legend->NavigationChangeCount(), 0);
    legend->OnNavigationState(NavigationState::Turn);
    EXPECT_EQ(legend->NavigationChangeCount(), 0);
    EXPECT_EQ(legend->NavigationState()->Snapshot().state, NavigationState::Turn);

    NavigatorTurn first;
    first.Distance = 120;
    NavigatorTurn second;
    second.Distance = 300;
    // The second turn and the continuation are optional pointers. The missing continuation appears
    // in the snapshot as a turn with index -1, not as the one from an earlier report.
    legend->OnTurn(first, &second, nullptr, 1500, 90);
    EXPECT_EQ(legend->NavigationChangeCount(), 1);
    ThreadSafeNavigationState::TSnapshot copy = legend->NavigationState()->Snapshot();
    EXPECT_EQ(copy.first.Distance, 120);
    EXPECT_EQ(copy.second.Distance, 300);
    EXPECT_EQ(copy.continuation.Index, -1);
    EXPECT_EQ(copy.distance, 1500);
    EXPECT_EQ(copy.time, 90);
    // A turn raises the change count but not the route count.
    EXPECT_EQ(copy.routeCount, 0);

    // An absent second turn empties the one kept from before.
    legend->OnTurn(first, nullptr, nullptr, 1400, 80);
    EXPECT_EQ(legend->NavigationState()->Snapshot().second.Distance, 0);

    // A null route is still news: it counts as a route and as a change. With the two turns before
    // it the change count reaches 3.
    legend->OnRoute(nullptr);
    copy = legend->NavigationState()->Snapshot();
    EXPECT_EQ(copy.changeCount, 3);
    EXPECT_EQ(copy.routeCount, 1);

    // A notice replacing another hands its state over.
    auto other = std::make_shared<ThreadSafeNavigationState>();
    legend->SetNavigationState(other);
    EXPECT_EQ(legend->NavigationState(), other);
    // The count is read from the state object now held, so it starts again at the new object's 0
    // and the old 3 is gone.
    EXPECT_EQ(legend->NavigationChangeCount(), 0);
}

// Having nothing to draw is not an error: both cases give an empty bitmap together with Success.
// Callers therefore have to look at the bitmap as well as the code.
TEST(LegendTest, DrawsNothingWithoutLinesOrMainFramework) {
    std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    const std::unique_ptr<Legend> empty = LegendTestMake(*main, 0);
    const std::unique_ptr<Legend> legend = LegendTestMake(*main, 15);
    ASSERT_TRUE(empty && legend);
    // Starting from a failure code shows that the call itself writes Success.
    Result result = Result::General;
    EXPECT_TRUE(empty->CreateBitmap(2.5, "in", Point(0, 0), 0, result).Empty());
    EXPECT_EQ(result.Code(), Result::Success);

    // The legend outlives its framework here and must notice that it is gone. It was made with all
    // of the default lines, so an empty bitmap can only come from the missing framework, not from
    // missing lines.
    main.reset();
    // The call above left Success behind, so the failure code is set again before the next one.
    result = Result::General;
    const Bitmap bitmap = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(result.Code(), Result::Success);
}

// Installing hands a legend to the framework, which shows it as a notice and, when the legend
// needs navigation, registers one observer for it. Counts are compared with the value from before,
// since the framework may have observers of its own.
TEST(LegendTest, InstallsAsNoticesAndObservers) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    const size_t observersBefore = main->ObserverCount();

    // A plain legend does not listen to navigation.
    EXPECT_EQ(main->SetLegend(NoticePosition(NoticeAnchor::TopRight, 2.5, "in"), nullptr), Result::Success);
    EXPECT_EQ(main->ObserverCount(), observersBefore);
    // Ownership of the new legend passes to the framework. It replaces the plain one installed
    // above, and its flags are what make the observer count rise by one.
    EXPECT_EQ(main->SetLegend(NoticePosition(NoticeAnchor::TopRight, 2.5, "in"),
                              LegendTestMake(*main, Legend::KTurnInstructionFlag | Legend::KHeightProfileFlag)),
              Result::Success);
    EXPECT_EQ(main->ObserverCount(), observersBefore + 1);

    EXPECT_EQ(main->SetTurnInstructions(NoticePosition(NoticeAnchor::TopLeft, 50, "mm"), nullptr,
                                        TurnAbbreviation::Abbreviated),
              Result::Success);
    int notices = 0;
    std::shared_ptr<ThreadSafeNavigationState> turnState;
    // The state kept is the last one found that is not null; notices without a state do not
    // overwrite it. If no notice has one, the pointer stays null and the assertion below stops the
    // test. The shared pointer keeps the state alive after the loop.
    main->Map()->NoticeManager()->ForEach([&](CNotice& notice) {
        ++notices;
        if (!turnState || notice.NavigationState())
            turnState = notice.NavigationState();
    });
    // Three installations leave two notices, because the second legend took the place of the first
    // while the turn instructions stand beside it.
    EXPECT_EQ(notices, 2);
    ASSERT_TRUE(turnState);

    // Turns the navigator reports reach the installed legends.
    const int32_t before = turnState->ChangeCount();
    main->OnTurn(NavigatorTurn(), nullptr, nullptr, 100, 10);
    EXPECT_GT(turnState->ChangeCount(), before);
}

// The lowest height is rounded down and the highest up to whole steps, and the step grows with the
// span. From 12 to 87 m the step is 100 and the range 0 to 100; from 40 to 1200 m the step is 1000
// and the range 0 to 2000.
TEST(LegendTest, HeightProfileRangeSpansWholeSteps) {
    struct Case {
        double lowest;
        double highest;
        bool metric;
        double lo;
        double hi;
        double step;
    };
    // The span decides, not the top: 100 to 10050 m spans 9950 and keeps the step of 1000, while
    // -20 to 12000 m spans 12020 and takes 10000. Heights always come in metres; without metric
    // they are turned into feet first, so 400 m becomes 1312 ft and the range is 0 to 2000 ft.
    const Case cases[] = {
        {12, 87, true, 0, 100, 100},
        {-3, 950, true, -100, 1000, 100},
        {40, 1200, true, 0, 2000, 1000},
        {100, 10050, true, 0, 11000, 1000},
        {-20, 12000, true, -10000, 20000, 10000},
        {10, 100, false, 0, 500, 250},  // 33 ft to 328 ft
        {0, 400, false, 0, 2000, 1000}, // 1312 ft
        // Flat ground on a multiple of the step still spans one step.
        {0, 0, true, 0, 100, 100},
        {200, 200, true, 200, 300, 100},
        {0, 0.4, false, 0, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + " .. " + std::to_string(c.highest) + (c.metric ? " m" : " ft"));
        const TLegendProfileBounds bounds = LegendProfileBounds(c.lowest, c.highest, c.metric);
        // Exact comparison of doubles works here because the bounds are whole multiples of the
        // step.
        EXPECT_EQ(bounds.lo, c.lo);
        EXPECT_EQ(bounds.hi, c.hi);
        EXPECT_EQ(bounds.step, c.step);
        EXPECT_GT(bounds.hi, bounds.lo);
    }
}

// A scale bar is a unit length repeated count times, with Label giving the text at each mark. The
// unit is a power of ten that fits the span, in metres, or in yards or thousandths of a mile when
// not metric.
TEST(LegendTest, ScaleBarStepsFollowTheSpan) {
    struct Case {
        double metres;
        bool metric;
        int64_t unit;
        int64_t count;
        std::string unitText;
        std::vector<std::string> evenLabels;
    };
    const double mile = 1609.344;
    // 730 m holds seven hundreds but the bar takes 6, and 0.3 mile, which is 528 yards, holds five
    // but takes 4: from five on, the count is made even. For kilometres and miles the label
    // divides by 1000, so unit 1000 at mark 3 reads 3. A span of 0.8 m is rounded to 1 before the
    // unit is chosen.
    const Case cases[] = {
        {1234, true, 1000, 1, "km", {"0", "1"}},
        {730, true, 100, 6, "m", {"0", "200", "400", "600"}},
        {0.3 * mile, false, 100, 4, " yd", {"0", "100", "200", "300", "400"}},
        {3 * mile, false, 1000, 3, " mi", {"0", "1", "2", "3"}},
        // Below a mile the bar counts yards.
        {0.6 * mile, false, 1000, 1, " yd", {"0", "1000"}},
        {0.8, true, 1, 1, "m", {"0", "1"}},
        {25000000, true, 10000000, 2, "km", {"0", "10000", "20000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.metres) + (c.metric ? " metric" : " imperial"));
        const TLegendScaleStep step = LegendScaleStep(c.metres, c.metric);
        EXPECT_EQ(step.unit, c.unit);
        EXPECT_EQ(step.count, c.count);
        EXPECT_EQ(step.unitText, c.unitText);
        std::vector<std::string> labels;
        // From five marks on, only every second one is checked. A count of 6 gives marks 0, 2, 4
        // and 6, and with unit 100 the labels 0, 200, 400 and 600, so the last label falls on the
        // end of the bar.
        for (int64_t i = 0; i <= step.count; i += step.count >= 5 ? 2 : 1)
            labels.push_back(step.Label(i));
        EXPECT_EQ(labels, c.evenLabels);
    }
    // Spans that round to nothing or cannot be measured give no bar.
    for (const double metres : {0.4, 0.0, -5.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(metres);
        // A unit below 1 is the sign for no bar, and callers have to test it before using count or
        // Label. In yards 0.4 m is about 0.44, which also rounds to nothing.
        EXPECT_LT(LegendScaleStep(metres, true).unit, 1);
        EXPECT_LT(LegendScaleStep(metres, false).unit, 1);
    }
}

TEST(LegendTest, UndrawnSamplesTakeNoSpace) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    // The style sheet knows a single layer, so a sample of any other layer has nothing to be drawn
    // with.
    const std::string style = "<ZandrivelStyleSheet><layer name='road/major'><line width='6' fill='red'/></layer>"
                              "</ZandrivelStyleSheet>";
    const std::unique_ptr<Legend> legend = LegendTestMake(*main, 0);
    ASSERT_TRUE(legend);
    ASSERT_EQ(legend->SetStyleSheetText(style), Result::Success);
    // The fixed minimum makes the height of one more line predictable: the last check expects
    // exactly these 20 pixels.
    legend->SetMinLineHeight(20, "px");
    legend->AddTextLine(String("Key"));
    legend->AddMapObjectLine(1, String("road/major"), 2048, String(), String("road"));
    Result result = Result::General;
    const Bitmap shown = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    ASSERT_FALSE(shown.Empty());
    // The width comes from the requested 2.5 in at 96 dpi, not from the lines.
    EXPECT_EQ(shown.Width(), 240);
    // The rounded frame is filled with the background colour.
    EXPECT_EQ(shown.PixelReader()(shown, 2, uint32_t(shown.Height() / 2)).Word(), 0xFFFFFFFFu);

    // The line is added to the same legend and stays in it; only the drawing leaves it out, and
    // its text with it.
    legend->AddMapObjectLine(1, String("no/such/layer"), 2048, String(), String("nothing"));
    const Bitmap same = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    EXPECT_EQ(same.Height(), shown.Height());

    legend->AddMapObjectLine(1, String("road/major"), 2048, String(), String("second road"));
    const Bitmap taller = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    // The legend now also holds the undrawn line between the two roads. Growth by one line height
    // shows that it still takes no room.
    EXPECT_EQ(taller.Height(), shown.Height() + 20);
}

TEST(LegendTest, DrawsDefaultLegendOfSampleMap) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    // The four values share their two lowest bits and run through the combinations of the next
    // two, so optional content is drawn alone, together and not at all.
    for (const int32_t flags : {3, 7, 11, 15}) {
        SCOPED_TRACE(flags);
        const std::unique_ptr<Legend> legend = LegendTestMake(*main, flags);
        ASSERT_TRUE(legend);
        Result result = Result::General;
        const Bitmap bitmap = legend->CreateBitmap(2.5, "in", Point(500, 10), 0, result);
        EXPECT_EQ(result.Code(), Result::Success);
        EXPECT_EQ(bitmap.Width(), 240);
        // The height depends on the lines and fonts, so only an empty result is ruled out.
        EXPECT_GT(bitmap.Height(), 0);
    }
}

// Night mode is set on the framework, and the legend picks it up when it draws. The blend must
// touch only that drawing: if it were written back into the legend's colours, each night drawing
// would blend further and the day colours would not return.
TEST(LegendTest, NightBlendLastsForOneDrawing) {
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    ASSERT_TRUE(main);
    const std::unique_ptr<Legend> legend = LegendTestMake(*main, Legend::KScaleTextFlag);
    ASSERT_TRUE(legend);
    legend->SetBackgroundColor(0xFFFFFFFF);
    // With both border sizes at zero, the corner pixel shows the plain background and can be used
    // to compare drawings.
    legend->SetBorder(0xFF00FF00, 0, 0, "px");
    Result result = Result::General;
    const Bitmap day = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    ASSERT_FALSE(day.Empty());
    const uint32_t dayCorner = day.PixelReader()(day, 0, 0).Word();
    EXPECT_EQ(dayCorner, 0xFFFFFFFFu);

    main->SetNightMode(true);
    const Bitmap night = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    EXPECT_NE(night.PixelReader()(night, 0, 0).Word(), dayCorner);
    // The stored colours are read straight after the night drawing, while night mode is still on.
    EXPECT_EQ(legend->BackgroundColor().Word(), 0xFFFFFFFFu);
    EXPECT_EQ(legend->BorderColor().Word(), 0xFF00FF00u);

    main->SetNightMode(false);
    const Bitmap again = legend->CreateBitmap(2.5, "in", Point(0, 0), 0, result);
    ASSERT_EQ(result.Code(), Result::Success);
    EXPECT_EQ(again.PixelReader()(again, 0, 0).Word(), dayCorner);
}

// A copy of the framework shares the main map's notices and draws them on its
// own thread (the GPU renderer's label framework): the legend notice it draws
// shows the copy's scale and scale bar, as a framework at the copy's view
// draws them, and the main map's notice stays as it was.
TEST(LegendTest, NoticeOverACopyFollowsTheCopysView) {
    // The reference is opened separately and shares nothing with the other two, so its drawing
    // shows what a legend at the copy's view should look like.
    const std::unique_ptr<Framework> main = LegendTestMainFramework(96);
    const std::unique_ptr<Framework> reference = LegendTestMainFramework(96);
    ASSERT_TRUE(main && reference);
    uint32_t code = Result::General;
    // The copy is made before views and legends are set. It therefore gets its own view below, and
    // can show the legend only through the notices it shares with the main framework.
    const std::unique_ptr<Framework> copy = main->Copy(code, CloneMode::Share, FontCopy::With);
    ASSERT_TRUE(copy) << code;
    ViewState view;
    view.widthPixels = 320;
    view.heightPixels = 240;
    view.centreLongitude = 11.97;
    view.centreLatitude = 57.705;
    view.scaleDenominator = 5000;
    ASSERT_EQ(main->SetViewState(view), Result::Success);
    // Main stays at 1:5000 while copy and reference go to 1:50000, with the same centre and size,
    // so the scale is the only difference between the views.
    view.scaleDenominator = 50000;
    ASSERT_EQ(copy->SetViewState(view), Result::Success);
    ASSERT_EQ(reference->SetViewState(view), Result::Success);
    const NoticePosition position(NoticeAnchor::BottomRight, 2, "in");
    // Only main and reference get a legend. A null legend asks for the default one, which shows
    // the scale.
    ASSERT_EQ(main->SetLegend(position, nullptr), Result::Success);
    ASSERT_EQ(reference->SetLegend(position, nullptr), Result::Success);

    // Flattens a notice image into its pixel words, row by row, so that two images can be compared
    // at once. A missing bitmap gives an empty list.
    const auto words = [](const TNoticeImage& image) {
        std::vector<uint32_t> all;
        if (!image.bitmap)
            return all;
        const Bitmap& bitmap = *image.bitmap;
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            for (int32_t x = 0; x < bitmap.Width(); ++x)
                all.push_back(bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y)).Word());
        return all;
    };
    // Main is drawn before the copy and again at the end, so that a trace left in the shared
    // notice by the copy's drawing would show.
    const TNoticeImage onMain = main->DrawNoticesToBitmap();
    const TNoticeImage onCopy = copy->DrawNoticesToBitmap();
    const TNoticeImage expected = reference->DrawNoticesToBitmap();
    // Two missing bitmaps would compare as equal, so all three must exist before the comparisons
    // mean anything.
    ASSERT_TRUE(onMain.bitmap && onCopy.bitmap && expected.bitmap);
    EXPECT_EQ(onCopy.position, expected.position);
    EXPECT_EQ(onCopy.bitmap->Width(), expected.bitmap->Width());
    EXPECT_EQ(onCopy.bitmap->Height(), expected.bitmap->Height());
    EXPECT_TRUE(words(onCopy) == words(expected)) << "the copy's notice shows the copy's scale";
    EXPECT_FALSE(words(onCopy) == words(onMain)) << "a scale ten times larger shows otherwise";
    EXPECT_TRUE(words(main->DrawNoticesToBitmap()) == words(onMain)) << "the main map's notice after the copy's";
}
