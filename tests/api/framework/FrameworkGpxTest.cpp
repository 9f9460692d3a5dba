// Tracks read from a GPX file into the writable map through the framework
// are drawn over the sample map in the standard style sheet's track colour,
// along the Göteborg ways the file was written from.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/xml/Sax.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/CoordType.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/Color.h"
#include "mapdata/exchange/GpxData.h"
#include "mapdata/exchange/ReadGpx.h"
#include "rendering/draw/MapDrawParam.h"
#include "support/FileTestSupport.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::FileText;
using Testing::KMetresPerInch;
using Testing::KSampleViewHeight;
using Testing::KSampleViewWidth;

namespace {

const char* const KTracks = ZC_SOURCE_DIR "/tests/mapdata/exchange/data/ogr-tracks.gpx";
// The fill of "gpx/trk" in the standard style sheet.
const uint32_t KTrackColour = Color::FromChannels(0xE8, 0x59, 0x0C, 0xFF).Word();

uint32_t GpxPixelAt(const Testing::TRgbaImage& image, int32_t x, int32_t y) {
    const size_t offset = 4 * (size_t(y) * size_t(image.width) + size_t(x));
    return Color::FromChannels(image.rgba[offset], image.rgba[offset + 1], image.rgba[offset + 2],
                               image.rgba[offset + 3])
        .Word();
}

// True when a pixel within one pixel of the place has the colour: a point of
// the track lies on its centre line, a pixel's centre within half a pixel.
bool ColourNear(const Testing::TRgbaImage& image, const Point2<double>& display, uint32_t colour) {
    const int32_t cx = int32_t(std::lround(display.x));
    const int32_t cy = int32_t(std::lround(display.y));
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x)
            if (GpxPixelAt(image, x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(FrameworkGpx, LoadedTracksAreDrawnAlongTheirWays) {
    // The points of the file's tracks, in the UTM 32N map units of the sample map.
    GpxData data;
    XmlErrorLocation location;
    ReadGpx(data, *MakeUtmProjection({32, true, 0}), FileText(KTracks), location);
    ASSERT_FALSE(data.tracks.empty());

    FrameworkParam param = Testing::SampleMapParam(KSampleViewWidth, KSampleViewHeight);
    uint32_t code = Result::General;
    const std::unique_ptr<Framework> framework = Framework::New(param, code);
    ASSERT_EQ(code, Result::Success);
    // Names would cover the lines.
    framework->DrawParam()->drawLabels = false;
    const Point& centre = data.tracks[0].points[data.tracks[0].points.size() / 2];
    ASSERT_EQ(framework->SetViewCentre(Point2<double>(centre.x, centre.y), CoordType::MapUnits), Result::Success);
    ASSERT_EQ(framework->SetScaleDenominator(1.0 / (KMetresPerInch / framework->ResolutionDpi())), Result::Success);

    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    const Testing::TRgbaImage before = Testing::ToRgba(*bitmap);
    ASSERT_EQ(framework->ReadGpx(0, String(KTracks)), Result::Success);
    bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    const Testing::TRgbaImage after = Testing::ToRgba(*bitmap);
    Testing::WritePngFile(std::string(ZC_BINARY_DIR) + "/gpx-tracks-drawn.png", after);

    size_t probed = 0, coloured = 0, colouredBefore = 0;
    for (const GpxTrack& track : data.tracks) {
        for (const Point& point : track.points) {
            const Point2<double> display = framework->ConvertPointNoError(
                Point2<double>(point.x, point.y), CoordType::MapUnits, CoordType::DisplayPixels);
            if (display.x < 4 || display.y < 4 || display.x >= KSampleViewWidth - 4 ||
                display.y >= KSampleViewHeight - 4)
                continue;
            ++probed;
            coloured += ColourNear(after, display, KTrackColour);
            colouredBefore += ColourNear(before, display, KTrackColour);
        }
    }
    EXPECT_GE(probed, 20u);
    // Amenity shapes and place names of the standard sheet are drawn over the
    // tracks here and there.
    EXPECT_GE(coloured * 10, probed * 9) << coloured << " of " << probed;
    EXPECT_EQ(colouredBefore, 0u);
}
