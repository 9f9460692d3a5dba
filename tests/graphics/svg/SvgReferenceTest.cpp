// Compares the interpreter's drawings of simple map icons with those of an
// outside renderer: the reference PNGs in data/reference were written by
// rsvg-convert 2.54.7 through tools/make_svg_references.sh, which reproduces
// them; they are regenerated only by that script, never from our output.
//
// Both sides are compared premultiplied: rsvg-convert writes straight RGBA,
// which is premultiplied here (rounded), since our bitmaps hold premultiplied
// pixels and straight channels of nearly transparent pixels would magnify
// rounding noise.
//
// The fixtures keep to what this interpreter is meant to draw as SVG does.
// They leave out what it does differently on purpose: text (laid out by the
// engine's own text runs with its own fonts), font properties inherited from
// a parent (fonts are not inherited here), and gradients used before they are
// defined (they paint black here). They also keep clear of other departures
// the interpreter makes by design: rotate() with one number on a shape turns
// about the shape's centre; bounding-box gradients take lengths in user units
// from the user origin (only percentages scale with the box) and apply
// gradientTransform after the element's transform; rect corners lie on whole
// units; arc radii too small for their end points are not enlarged; x and y of
// a nested svg do not move it; every subpath of a filled path is stroked
// closed; an inch is 72 user units; no fill-rule, preserveAspectRatio or
// clipping of nested viewports; bevel joins are mitred.
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/WritePng.h"
#include "graphics/context/Engine.h"
#include "graphics/svg/SvgXmlHandler.h"
#include "support/TextTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

const std::filesystem::path KData = std::filesystem::path(ZC_SOURCE_DIR) / "tests/graphics/svg/data";

// The tolerances, on the largest premultiplied channel difference of a pixel,
// as measured over the fixtures with rsvg-convert 2.54.7:
//
// - A pixel whose 3 x 3 neighbourhood in the reference varies by at most
//   KFlatNeighbourhood (inside fills and gentle gradients) differs by at most
//   KFlatTolerance. Measured: 2, from the 8-bit blend (a x b + 255) >> 8
//   and the 256-entry gradient tables against exact rounding and interpolation.
constexpr int KFlatNeighbourhood = 8;
constexpr int KFlatTolerance = 4;
// - No pixel differs by more than KLargestDifference. Measured: 101, on the
//   edges of curves: the scan converter flattens cubic curves with chords
//   that leave them by up to 2/3 pixel (its flatness limit of 42 per unit of
//   chord is taken in 1/64 pixel), where the reference's stay within a small
//   fraction of one. Round joins and caps differ in the same way, and
//   gradients are sampled at pixel corners from end points rounded to whole
//   pixels, against pixel centres in the reference (half a pixel of shift).
constexpr int KLargestDifference = 128;
// - The near-semicircle fixture alone: KNearSemicircleDifference. Measured:
//   219. Path points are kept in 1/64 user unit and an arc is solved from its
//   end points as kept; its chord, 9.928 units long under a diameter of 9.958,
//   comes out 9.944 long, which moves the centre by 0.12 unit, 0.73 pixel at
//   the fixture's 6 pixels a unit, along the whole arc. Drawn at 100 times
//   the units the same arc differs by 87 at most.
constexpr int KNearSemicircleDifference = 224;
// - At most KEdgeShare of the pixels differ by more than KEdgeTolerance.
//   Measured: 4.8% (the arcs fixture), all on curved edges and round caps.
constexpr int KEdgeTolerance = 32;
constexpr double KEdgeShare = 0.06;

// An image as premultiplied red, green, blue, alpha bytes.
struct TImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int32_t x, int32_t y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgba.data() + 4 * (size_t(y) * size_t(width) + size_t(x));
    }
};

int ChannelDifference(const uint8_t* a, const uint8_t* b) {
    int d = 0;
    for (int k = 0; k < 4; ++k)
        d = std::max(d, std::abs(int(a[k]) - int(b[k])));
    return d;
}

// The reference as libpng reads it (straight), premultiplied and rounded.
TImage ReadReference(const std::filesystem::path& path) {
    TImage image;
    const std::vector<uint8_t> bytes = TextTest::ReadFileBytes(path.string());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        ADD_FAILURE() << path << ": " << png.message;
        return image;
    }
    png.format = PNG_FORMAT_RGBA;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << png.message;
        return TImage();
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            image.rgba[i + k] = uint8_t((image.rgba[i + k] * image.rgba[i + 3] + 127) / 255);
    return image;
}

// Our bitmap's bytes alpha, blue, green, red (premultiplied) in the reference's order.
TImage FromBitmap(const Bitmap& bitmap) {
    TImage image;
    image.width = bitmap.Width();
    image.height = bitmap.Height();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* p = bitmap.Row(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 4)
            image.rgba.insert(image.rgba.end(), {p[3], p[2], p[1], p[0]});
    }
    return image;
}

// Ours, the reference and the differences side by side, magnified, on a grey
// ground, written to the build folder for a failing fixture.
void WriteComparison(const std::string& name, const TImage& ours, const TImage& reference) {
    constexpr int32_t KZoom = 8;
    const int32_t w = ours.width;
    const int32_t h = ours.height;
    Bitmap sheet(BitmapType::Color32, 3 * w * KZoom, h * KZoom);
    for (int32_t y = 0; y < h * KZoom; ++y) {
        uint8_t* row = sheet.Row(y);
        for (int32_t x = 0; x < 3 * w * KZoom; ++x) {
            const int32_t panel = x / (w * KZoom);
            const int32_t sx = (x % (w * KZoom)) / KZoom;
            const int32_t sy = y / KZoom;
            uint8_t rgb[3];
            if (panel < 2) {
                const uint8_t* p = (panel == 0 ? ours : reference).At(sx, sy);
                for (int k = 0; k < 3; ++k)
                    rgb[k] = uint8_t(p[k] + (255 - p[3]) * 128 / 255);
            } else {
                const int v = std::min(255, 4 * ChannelDifference(ours.At(sx, sy), reference.At(sx, sy)));
                rgb[0] = 255;
                rgb[1] = rgb[2] = uint8_t(255 - v);
            }
            uint8_t* pixel = row + 4 * size_t(x);
            pixel[0] = 255;
            pixel[1] = rgb[2];
            pixel[2] = rgb[1];
            pixel[3] = rgb[0];
        }
    }
    MemoryOutputStream out;
    uint32_t code = 0;
    WritePng(sheet, code, out, PngPalette::Off);
    const std::string path = std::string(ZC_BINARY_DIR) + "/svg-" + name + "-comparison.png";
    FileOutputStream file(path);
    file.Write(out.Bytes().data(), out.Bytes().size());
    ADD_FAILURE() << "ours, the reference and the differences: " << path;
}

TEST(SvgReference, MapIconsMatchAnOutsideRenderer) {
    const struct {
        const char* name;
        int largestDifference;
    } fixtures[] = {
        // rect with rounded corners, circle, ellipse, line, polyline, polygon
        {"shapes", KLargestDifference},
        // a map pin of arcs with a stroked outline and a hole
        {"pin", KLargestDifference},
        // large, small, rotated and relative arcs, round caps
        {"arcs", KLargestDifference},
        // nested group transforms, element transforms, skew, matrix
        {"transforms", KLargestDifference},
        // a centred viewBox and a nested viewport with its own
        {"viewbox", KLargestDifference},
        // linear and radial in user space, linear in box units, reflect, stop opacity
        {"gradients", KLargestDifference},
        // group opacity, fill and stroke opacity, shape opacity with a stroke
        {"opacity", KLargestDifference},
        // caps, round and miter joins, a dash list
        {"strokes", KLargestDifference},
        // a filled path whose first subpath is left open before the next
        // moveto (fixed fault: it was filled on to the right edge)
        {"subpaths", KLargestDifference},
        // an arc a little short of a half circle, whose centre moves far when
        // its ends move a little
        {"semicircle", KNearSemicircleDifference},
    };
    for (const auto& fixture : fixtures) {
        const char* const name = fixture.name;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> svg = TextTest::ReadFileBytes((KData / (std::string(name) + ".svg")).string());
        ASSERT_FALSE(svg.empty());
        MemoryInputStream stream(svg.data(), svg.size());
        CSvgXmlHandler handler(std::make_shared<CEngine>(), 0, 0);
        XmlErrorLocation location;
        const std::unique_ptr<Bitmap> bitmap = handler.RenderSvgToBitmap(stream, nullptr, &location);
        ASSERT_NE(bitmap, nullptr) << "line " << location.lineNumber << ", column " << location.columnNumber;
        const TImage ours = FromBitmap(*bitmap);
        const TImage reference = ReadReference(KData / "reference" / (std::string(name) + ".png"));
        ASSERT_EQ(ours.width, reference.width);
        ASSERT_EQ(ours.height, reference.height);

        int flatWorst = 0;
        int worst = 0;
        size_t beyondEdgeTolerance = 0;
        for (int32_t y = 0; y < ours.height; ++y) {
            for (int32_t x = 0; x < ours.width; ++x) {
                const int d = ChannelDifference(ours.At(x, y), reference.At(x, y));
                worst = std::max(worst, d);
                beyondEdgeTolerance += d > KEdgeTolerance;
                int neighbourhood = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        neighbourhood = std::max(neighbourhood,
                                                 ChannelDifference(reference.At(x, y), reference.At(x + dx, y + dy)));
                if (neighbourhood <= KFlatNeighbourhood)
                    flatWorst = std::max(flatWorst, d);
            }
        }
        const double share = double(beyondEdgeTolerance) / double(ours.width * ours.height);
        EXPECT_LE(flatWorst, KFlatTolerance) << "inside fills and gentle gradients";
        EXPECT_LE(worst, fixture.largestDifference);
        EXPECT_LE(share, KEdgeShare) << "share of pixels differing by more than " << KEdgeTolerance;
        if (flatWorst > KFlatTolerance || worst > fixture.largestDifference || share > KEdgeShare)
            WriteComparison(name, ours, reference);
    }
}

} // namespace
