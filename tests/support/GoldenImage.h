#pragma once

// Golden images: a drawing test compares its bitmap with a reviewed PNG file.
//
//   #include "support/GoldenImage.h"
//   ExpectImageNear(bitmap, "RoundCapHalo", 2, 0.001);
//
// compares with golden/RoundCapHalo.png in the folder of the calling test file
// (tests/graphics/context/golden/RoundCapHalo.png for a test in
// tests/graphics/context/). Two tolerances, stated where the test calls it:
// a pixel differs when one of its red, green, blue or alpha values is off by
// more than perPixel; the test fails when more than the share (0 to 1) of all
// pixels differ, or when the sizes differ. State in a comment why the
// tolerances are what they are; antialiasing that shifts by a rounding
// step is the usual reason for perPixel above 0.
//
// On failure the actual image and a diff image go to golden-output/ in the
// build folder, mirroring the test folders; the failure message names both.
// The diff shows differing pixels red, pixels off within perPixel yellow and
// the rest as a pale copy of the actual image.
//
// A golden file is written only when the test runs with UPDATE_GOLDEN=1 and
// the file is missing or the image is no longer near it:
//   UPDATE_GOLDEN=1 ctest --test-dir build/test -R RoundCapHalo
// Review the new file (and its diff against the old one) before committing it.
// With GOLDEN_EXACT=1 every comparison allows no difference at all, for a
// change that must draw the same pictures byte for byte.
//
// Pixels are compared as the bitmap's PixelReader gives them: mask types read
// as black with coverage in alpha, 32-bit colour with its channels as stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore {
class Bitmap;
}

namespace ZandrivelCore::Testing {

// Red, green, blue, alpha bytes per pixel, rows top to bottom.
struct TRgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// How a comparison came out.
struct TImageComparison {
    bool sameSize = false;
    int64_t totalPixels = 0;
    // Pixels with a channel off by more than perPixel.
    int64_t differingPixels = 0;
    // Largest difference of one channel over all pixels.
    int worstChannel = 0;
};

// Whether a golden file may be rewritten from the actual image.
enum class GoldenUpdate {
    Never,
    WhenNotNear
};

// The three files of one comparison.
struct TGoldenFiles {
    std::string golden;
    std::string actual;
    std::string diff;
};

// The bitmap's pixels as its PixelReader gives them.
TRgbaImage ToRgba(const Bitmap& bitmap);

// Whether the two bitmaps have the same kind, size and pixel bytes.
bool SamePixels(const Bitmap& a, const Bitmap& b);

// Reads a PNG file of any kind into 8-bit RGBA; an empty error on success.
std::string ReadPngFile(const std::string& path, TRgbaImage& image);

// Writes 8-bit RGBA as a PNG file, creating its folder; an empty error on success.
std::string WritePngFile(const std::string& path, const TRgbaImage& image);

// Counts the differing pixels; fills diff (same size as actual) when given and the sizes agree.
TImageComparison CompareImages(const TRgbaImage& actual, const TRgbaImage& expected, int perPixel,
                               TRgbaImage* diff = nullptr);

// The whole check on explicit paths: an empty text when the actual image is near
// the golden file (or the file was rewritten under GoldenUpdate::WhenNotNear),
// otherwise the failure message, with the actual and diff files written.
std::string CheckImageNear(const Bitmap& actual, const TGoldenFiles& files, int perPixel, double share,
                           GoldenUpdate update);

// Adds a GoogleTest failure at the caller's line unless the bitmap is near
// golden/<name>.png beside the calling test file (see the top of this file).
void ExpectImageNear(const Bitmap& actual, std::string_view name, int perPixel, double share,
                     const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE());

// Image against image: for a picture that another drawing path makes of the
// same scene (the GPU's frame against the bitmap path's). The same two
// tolerances as against golden files; on failure the actual image, the
// reference and the diff go to golden-output/ as <name>.actual.png,
// <name>.reference.png and <name>.diff.png. Nothing is ever rewritten.
void ExpectImageNear(const TRgbaImage& actual, const TRgbaImage& reference, std::string_view name, int perPixel,
                     double share, const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE());

// The check of ExpectImageNear without files: whether the sizes agree and at
// most the share of pixels differ by more than perPixel.
bool ImagesNear(const TRgbaImage& actual, const TRgbaImage& reference, int perPixel, double share,
                TImageComparison* comparison = nullptr);

// ExpectImageNear's image-against-image check on explicit paths (files.golden
// receives the reference); an empty text when near, else the failure message.
std::string CheckImageNear(const TRgbaImage& actual, const TRgbaImage& reference, const TGoldenFiles& files,
                           int perPixel, double share);

// The image moved right by one pixel, its first column repeated: what a
// comparison must tell from the original for its tolerance to mean anything.
TRgbaImage ShiftedRightByOnePixel(const TRgbaImage& image);

} // namespace ZandrivelCore::Testing
