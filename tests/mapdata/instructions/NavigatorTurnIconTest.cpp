#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/Color.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/VehicleType.h"
#include "support/GoldenImage.h"

#include <memory>
#include <tuple>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

constexpr Color KArrowColor = Color::FromChannels(0x20, 0x60, 0xC0);

NavigatorTurn MakeTurn(double angleDegrees, RoundaboutState roundabout = RoundaboutState::None) {
    NavigatorTurn turn;
    turn.Turn.TurnAngle = angleDegrees;
    turn.Turn.Roundabout = roundabout;
    return turn;
}

Bitmap Draw(const NavigatorTurn& turn, int32_t sizePixels, RouteProfileType profile = RouteProfileType::Car) {
    return turn.DrawIcon(std::make_shared<CEngine>(), RouteProfile(profile), sizePixels, KArrowColor);
}

Color PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    return bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y));
}

// The pixel at a position of the undrawn square, for an arrow that reaches the
// square's right and bottom edges (a turn to the right): trimming only cut
// the left and top margins, which read as transparent.
Color SquarePixel(const Bitmap& bitmap, int32_t sizePixels, int32_t x, int32_t y) {
    const int32_t column = x - (sizePixels - bitmap.Width());
    const int32_t row = y - (sizePixels - bitmap.Height());
    if (column < 0 || row < 0)
        return Color(Color::TransparentBlack);
    return PixelAt(bitmap, column, row);
}

TEST(NavigatorTurnIconTest, TrimmedSizes) {
    // Derived from the geometry: the stem and the tip reach the bottom and top
    // of the square; the head's half width is a sixth of the size, the line
    // width an eighth; the roundabout circle's radius is a fifth of the size.
    struct TCase {
        const char* Name;
        double Angle;
        RoundaboutState Roundabout;
        int32_t Requested;
        int32_t Width;
        int32_t Height;
    };
    const TCase cases[] = {
        {"size 8 draws the smallest icon of 12", 0, RoundaboutState::None, 8, 4, 12},
        {"size 0 draws 12", 0, RoundaboutState::None, 0, 4, 12},
        {"a negative size draws 12", 0, RoundaboutState::None, -5, 4, 12},
        {"size 12 as asked", 0, RoundaboutState::None, 12, 4, 12},
        {"straight on at 48: the head's width", 0, RoundaboutState::None, 48, 16, 48},
        // Left edge at the round join (24 - 3), top at the head (24 - 8).
        {"right at 48", 90, RoundaboutState::None, 48, 27, 32},
        // The circle's outer edge lies 12 + 3.75 pixels from the centre at 30.
        {"roundabout entry to the right at 60", 90, RoundaboutState::Enter, 60, 46, 46},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bitmap icon = Draw(MakeTurn(c.Angle, c.Roundabout), c.Requested);
        EXPECT_EQ(icon.Type(), BitmapType::Color32);
        EXPECT_EQ(icon.Width(), c.Width);
        EXPECT_EQ(icon.Height(), c.Height);
    }
}

TEST(NavigatorTurnIconTest, SharpAnglesAreDrawnAt135Degrees) {
    struct TCase {
        const char* Name;
        double Angle;
        double DrawnAs;
    };
    const TCase cases[] = {
        {"170 to the right", 170, 135},
        {"170 to the left", -170, -135},
        {"a U-turn", 180, 135},
        {"135 itself", 135, 135},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(Testing::SamePixels(Draw(MakeTurn(c.Angle), 48), Draw(MakeTurn(c.DrawnAs), 48)));
    }
    EXPECT_FALSE(Testing::SamePixels(Draw(MakeTurn(134), 48), Draw(MakeTurn(135), 48)));
}

TEST(NavigatorTurnIconTest, StraightOnRunsFromBottomToTop) {
    const int32_t size = 48;
    const Bitmap icon = Draw(MakeTurn(0), size);
    ASSERT_EQ(icon.Height(), size);
    ASSERT_EQ(icon.Width(), 16);
    const int32_t middle = icon.Width() / 2;
    // The stem, 6 pixels wide, fills the two middle columns down to the bottom edge.
    EXPECT_EQ(PixelAt(icon, middle, size - 1).Word(), KArrowColor.Word());
    EXPECT_EQ(PixelAt(icon, middle - 1, size - 1).Word(), KArrowColor.Word());
    // The tip touches the top edge between the two middle columns.
    EXPECT_NE(PixelAt(icon, middle, 0).Alpha(), 0u);
    EXPECT_NE(PixelAt(icon, middle - 1, 0).Alpha(), 0u);
    EXPECT_EQ(PixelAt(icon, 0, 0).Alpha(), 0u);
    // Straight: every row is its own mirror image. The scan converter sums a
    // sloped edge's coverage from the left, so the head's two sides differ by
    // a few levels of antialiasing; a crooked arrow moves whole pixels.
    const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 4; };
    for (int32_t y = 0; y < icon.Height(); ++y) {
        for (int32_t x = 0; x < middle; ++x) {
            const Color left = PixelAt(icon, x, y);
            const Color right = PixelAt(icon, icon.Width() - 1 - x, y);
            EXPECT_TRUE(near(left.Red(), right.Red()) && near(left.Green(), right.Green()) &&
                        near(left.Blue(), right.Blue()) && near(left.Alpha(), right.Alpha()))
                << x << ", " << y << ": " << std::hex << left.Word() << " against " << right.Word();
        }
    }
}

TEST(NavigatorTurnIconTest, CircleOnlyForOneWayVehiclesEnteringRoundabouts) {
    ASSERT_EQ(RouteProfile(RouteProfileType::Walk).Vehicle.AccessFlags & VehicleType::KObeysOneWay, 0u);
    ASSERT_NE(RouteProfile(RouteProfileType::Car).Vehicle.AccessFlags & VehicleType::KObeysOneWay, 0u);
    struct TCase {
        const char* Name;
        RoundaboutState Roundabout;
        RouteProfileType Profile;
        bool Circle;
    };
    const TCase cases[] = {
        {"a car entering", RoundaboutState::Enter, RouteProfileType::Car, true},
        {"a pedestrian entering", RoundaboutState::Enter, RouteProfileType::Walk, false},
        {"a car going round", RoundaboutState::Continue, RouteProfileType::Car, false},
        {"a car leaving", RoundaboutState::Exit, RouteProfileType::Car, false},
        {"a car at a plain junction", RoundaboutState::None, RouteProfileType::Car, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bitmap icon = Draw(MakeTurn(90, c.Roundabout), 60, c.Profile);
        const Bitmap plain = Draw(MakeTurn(90), 60, c.Profile);
        EXPECT_EQ(Testing::SamePixels(icon, plain), !c.Circle);
    }
}

TEST(NavigatorTurnIconTest, RoundaboutEntryProbes) {
    // Size 60, a right turn: centre (30, 30), circle radius 12 and line width
    // 7.5, so the ring covers 8.25 to 15.75 pixels from the centre; the arm
    // runs from the ring to x = 50, the head from x = 49 to the tip at x = 60.
    const int32_t size = 60;
    const Bitmap car = Draw(MakeTurn(90, RoundaboutState::Enter), size);
    const Bitmap walk = Draw(MakeTurn(90, RoundaboutState::Enter), size, RouteProfileType::Walk);
    struct TCase {
        const char* Name;
        int32_t X;
        int32_t Y;
        // Full colour, partly covered or empty.
        enum {
            Full,
            Partial,
            Empty
        } Car, Walk;
    };
    const TCase cases[] = {
        {"stem at the bottom edge", 30, 59, TCase::Full, TCase::Full},
        {"stem below the circle", 30, 50, TCase::Full, TCase::Full},
        {"inside the circle, on the stem's line", 30, 35, TCase::Empty, TCase::Full},
        {"centre", 30, 30, TCase::Empty, TCase::Full},
        {"circle top", 30, 18, TCase::Full, TCase::Empty},
        {"circle left", 18, 30, TCase::Full, TCase::Empty},
        {"arm", 46, 30, TCase::Full, TCase::Full},
        {"head beside the arm", 50, 22, TCase::Full, TCase::Full},
        {"tip at the right edge", 59, 30, TCase::Partial, TCase::Partial},
        {"beside the tip", 59, 33, TCase::Empty, TCase::Empty},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& [name, icon, expected] :
             {std::tuple{"car", &car, c.Car}, std::tuple{"pedestrian", &walk, c.Walk}}) {
            SCOPED_TRACE(name);
            const Color pixel = SquarePixel(*icon, size, c.X, c.Y);
            switch (expected) {
                case TCase::Full:
                    EXPECT_EQ(pixel.Word(), KArrowColor.Word());
                    break;
                case TCase::Partial:
                    EXPECT_GT(pixel.Alpha(), 0u);
                    EXPECT_LT(pixel.Alpha(), 255u);
                    break;
                case TCase::Empty:
                    EXPECT_EQ(pixel.Alpha(), 0u);
                    break;
            }
        }
    }
}

TEST(NavigatorTurnIconTest, GoldenArrows) {
    // Reviewed drawings. Edge pixels may move by a rounding step of coverage
    // when the stroker's flattening changes; a moved or missing part would
    // change whole pixels, far more than 1 %.
    struct TCase {
        const char* Name;
        double Angle;
        RoundaboutState Roundabout;
    };
    const TCase cases[] = {
        {"TurnArrowLeft", -90, RoundaboutState::None},
        {"TurnArrowBearRight", 45, RoundaboutState::None},
        {"TurnArrowRight", 90, RoundaboutState::None},
        {"TurnArrowUTurn", 180, RoundaboutState::None},
        {"TurnArrowRoundaboutExit", 60, RoundaboutState::Enter},
        {"TurnArrowRoundaboutLeftExit", -100, RoundaboutState::Enter},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Testing::ExpectImageNear(Draw(MakeTurn(c.Angle, c.Roundabout), 48), c.Name, 8, 0.01);
    }
}

} // namespace
} // namespace ZandrivelCore
