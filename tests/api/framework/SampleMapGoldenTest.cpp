// Reference pictures of the sample map as the viewer shows it: drawn through
// the framework with the standard style sheet and the built-in font, labels
// on, at 1024 x 768. The whole map, and 5.1 m and 0.64 m of ground per pixel
// about 11.9690 E, 57.7072 N (the views bench/map_view_frame.cpp times), each
// by day and by night, flat and tilted. They guard what the drawer makes
// while it is made faster, and that a frame shared out among threads is the
// frame one thread draws.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/PerspectiveParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::KMetresPerInch;
using Testing::KSampleViewCentreDegrees;
using Testing::KSampleViewHeight;
using Testing::KSampleViewWidth;

namespace {

// The tolerances of every picture below. A view drawn twice gives the same
// bytes; these leave room only for a faster drawer that rounds the odd blend
// otherwise.
// A channel may be 2 off: one or two rounding steps of a coverage or a blend.
constexpr int KPerPixel = 2;
// 0.02 % of the pixels (157) may be further off: fewer than the smallest label
// with its glow covers (a one-letter name, about 190), so a lost label fails.
constexpr double KShare = 0.0002;

struct TGroundView {
    const char* name;
    // Ground per pixel about the centre; 0 for the framework's start view of the whole map.
    double metresPerPixel;
};

constexpr TGroundView KViews[] = {
    {"WholeMap", 0},
    // District scale: the whole street network, main roads named.
    {"Ground510cm", 5.1},
    // Street scale: wide streets, dense names and one-way arrows.
    {"Ground64cm", 0.64},
};

enum class Light {
    Day,
    Night
};

enum class Tilt {
    Flat,
    // Declination 25 degrees, the least the viewer's slider gives: the most
    // ground in view, the farthest reach of the perspective drawing.
    Tilted
};

using TCase = std::tuple<TGroundView, Light, Tilt>;

std::string CaseName(const testing::TestParamInfo<TCase>& info) {
    const auto& [view, light, tilt] = info.param;
    return std::string(view.name) + (light == Light::Day ? "_Day" : "_Night") +
           (tilt == Tilt::Flat ? "_Flat" : "_Tilted");
}

// The map, engine and style sheet are read once; each picture is drawn by a
// framework of its own over them, so that its view comes from the start view
// in the same steps whatever ran before (a zoom is relative and would carry
// the rounding of earlier views into the next).
class SampleMapGolden : public testing::TestWithParam<TCase> {
protected:
    static void SetUpTestSuite() {
        uint32_t code = Result::Success;
        const std::unique_ptr<Framework> first = Framework::New(Param(), code);
        ASSERT_EQ(code, Result::Success);
        s_engine = first->Engine();
        s_dataSet = first->MapDataSet();
        s_styleSheets = {first->GetStyleSheetData(0)};
    }

    static void TearDownTestSuite() {
        s_styleSheets.clear();
        s_dataSet.reset();
        s_engine.reset();
    }

    static FrameworkParam Param() {
        FrameworkParam param = Testing::SampleMapParam(KSampleViewWidth, KSampleViewHeight);
        return param;
    }

    static void Open(Framework& framework, const TCase& c, uint32_t threads);
    static void Picture(Framework& framework, Bitmap& picture);
    static void Draw(const TCase& c, uint32_t threads, Bitmap& picture);

    static std::shared_ptr<FrameworkEngine> s_engine;
    static std::shared_ptr<FrameworkMapDataSet> s_dataSet;
    static Framework::StyleSheetList s_styleSheets;
};

// The views a redraw and a pan are checked on: a flat one with the most
// objects, and a tilted one with the most labels.
class SampleMapPan : public SampleMapGolden {};

std::shared_ptr<FrameworkEngine> SampleMapGolden::s_engine;
std::shared_ptr<FrameworkMapDataSet> SampleMapGolden::s_dataSet;
Framework::StyleSheetList SampleMapGolden::s_styleSheets;

} // namespace

// Sets the framework up to show the case's view on the threads (0: the hardware's).
void SampleMapGolden::Open(Framework& framework, const TCase& c, uint32_t threads) {
    ASSERT_TRUE(s_dataSet);
    const auto& [view, light, tilt] = c;
    uint32_t code = Result::General;
    framework.Init(code, Param(), s_engine, s_dataSet, &s_styleSheets);
    ASSERT_EQ(code, Result::Success);
    framework.SetDrawThreads(threads);
    if (view.metresPerPixel > 0) {
        ASSERT_EQ(framework.SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees), Result::Success);
        const double metresPerDisplayPixel = KMetresPerInch / framework.ResolutionDpi();
        ASSERT_EQ(framework.SetScaleDenominator(view.metresPerPixel / metresPerDisplayPixel), Result::Success);
    }
    framework.SetNightMode(light == Light::Night);
    if (tilt == Tilt::Tilted) {
        PerspectiveParam perspective;
        perspective.declination = 25;
        ASSERT_EQ(framework.SetPerspectiveParam(perspective), Result::Success);
        ASSERT_EQ(framework.SetPerspective(true), Result::Success);
    }
}

void SampleMapGolden::Picture(Framework& framework, Bitmap& picture) {
    uint32_t code = Result::General;
    const Bitmap* bitmap = framework.GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    picture = bitmap->Clone();
}

// Draws the case's picture with a framework of its own on the threads (0: the hardware's).
void SampleMapGolden::Draw(const TCase& c, uint32_t threads, Bitmap& picture) {
    Framework framework;
    ASSERT_NO_FATAL_FAILURE(Open(framework, c, threads));
    ASSERT_NO_FATAL_FAILURE(Picture(framework, picture));
}

TEST_P(SampleMapGolden, PictureIsNearItsReference) {
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(Draw(GetParam(), 0, picture));
    Testing::ExpectImageNear(picture, "SampleMap_" + CaseName({GetParam(), 0}), KPerPixel, KShare);
}

// Strips drawn on any number of threads make one picture: the single thread's.
TEST_P(SampleMapGolden, PictureIsTheSameOnAnyNumberOfThreads) {
    Bitmap single;
    ASSERT_NO_FATAL_FAILURE(Draw(GetParam(), 1, single));
    for (const uint32_t threads : {2u, 5u, 0u}) {
        SCOPED_TRACE(threads == 0 ? std::string("the hardware's threads") : std::to_string(threads) + " threads");
        Bitmap shared;
        ASSERT_NO_FATAL_FAILURE(Draw(GetParam(), threads, shared));
        ASSERT_EQ(shared.StorageBytes(), single.StorageBytes());
        size_t differing = 0;
        for (size_t i = 0; i < single.StorageBytes(); i += 4)
            differing += std::memcmp(single.Pixels() + i, shared.Pixels() + i, 4) != 0 ? 1u : 0u;
        EXPECT_EQ(differing, 0u) << "pixels differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Views, SampleMapGolden,
                         testing::Combine(testing::ValuesIn(KViews), testing::Values(Light::Day, Light::Night),
                                          testing::Values(Tilt::Flat, Tilt::Tilted)),
                         CaseName);

// A redraw of a still view draws the objects kept from the frame before, and
// a small pan transforms them anew unless it leaves the area read: either way
// the picture is a fresh framework's, byte for byte.
TEST_P(SampleMapPan, RedrawsAndSmallPansDrawWhatAFreshFrameworkDraws) {
    const Point centre(KSampleViewWidth / 2, KSampleViewHeight / 2);
    const Point pans[] = {{-7, 3}, {0, 0}, {11, 5}, {3, -2}, {-4, -6}};
    Framework kept;
    ASSERT_NO_FATAL_FAILURE(Open(kept, GetParam(), 0));
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(Picture(kept, picture));
    uint64_t reads = kept.Map()->StoreReads();
    size_t moves = 0, movesRead = 0;
    for (size_t i = 0; i < std::size(pans); ++i) {
        SCOPED_TRACE("pan " + std::to_string(i));
        ASSERT_EQ(kept.PanDisplay(centre, Point(centre.x + pans[i].x, centre.y + pans[i].y)), Result::Success);
        ASSERT_NO_FATAL_FAILURE(Picture(kept, picture));
        const bool moved = pans[i].x != 0 || pans[i].y != 0;
        const uint64_t frameReads = kept.Map()->StoreReads() - reads;
        EXPECT_LE(frameReads, moved ? 1u : 0u) << "a redraw reads nothing";
        moves += moved ? 1 : 0;
        movesRead += size_t(frameReads);
        reads = kept.Map()->StoreReads();

        Framework fresh;
        ASSERT_NO_FATAL_FAILURE(Open(fresh, GetParam(), 0));
        for (size_t k = 0; k <= i; ++k)
            ASSERT_EQ(fresh.PanDisplay(centre, Point(centre.x + pans[k].x, centre.y + pans[k].y)), Result::Success);
        Bitmap reference;
        ASSERT_NO_FATAL_FAILURE(Picture(fresh, reference));
        EXPECT_TRUE(Testing::SamePixels(picture, reference));
    }
    EXPECT_LT(movesRead, moves) << "most small pans stay within the area read";
}

INSTANTIATE_TEST_SUITE_P(Views, SampleMapPan,
                         testing::Values(TCase{KViews[1], Light::Day, Tilt::Flat},
                                         TCase{KViews[2], Light::Night, Tilt::Tilted}),
                         CaseName);
