/*
 * Turns a bitmap into plain RGBA bytes, compares them pixel by pixel with a PNG file or a second
 * image, and reports the outcome as a text that is empty on success. The ExpectImageNear functions
 * derive the file paths from the caller's source path, hand them to CheckImageNear and turn a
 * non-empty text into a GoogleTest failure at the caller's line. CheckImageNear either clears old
 * failure files, rewrites the golden file when asked to, or writes the images that show the
 * difference. Environment variables, read anew at each check, set the tolerances to zero or ask
 * for the rewrite.
 */
#include "support/GoldenImage.h"

#include "graphics/bitmap/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <png.h>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

namespace {

// Golden images are small drawings; a larger file is a mistake, not a test.
constexpr uint64_t KLargestGoldenPixels = uint64_t(1) << 24;

constexpr uint8_t KDifferRed[4] = {255, 0, 0, 255};
constexpr uint8_t KWithinYellow[4] = {255, 255, 0, 255};

// The actual pixel over white, faded toward white so red and yellow stand out.
void PaleCopy(const uint8_t* actual, uint8_t* out) {
    // The weights add up to 256, so the shift by 8 keeps white at exactly 255.
    const uint32_t luminance = (77u * actual[0] + 150u * actual[1] + 29u * actual[2]) >> 8;
    // Alpha 0 gives white (255) and alpha 255 gives the luminance itself.
    const uint32_t overWhite = 255 - actual[3] * (255 - luminance) / 255;
    // A third of the distance from white is kept, so the result lies in 170 to 255: opaque black
    // becomes 255 - 255 / 3 = 170.
    const auto pale = uint8_t(255 - (255 - overWhite) / 3);
    out[0] = out[1] = out[2] = pale;
    out[3] = 255;
}

// Only the exact value "1" switches on; an unset or empty variable, "0" or "true" leaves the
// switch off.
bool EnvironmentSwitch(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

bool UpdateRequested() { return EnvironmentSwitch("UPDATE_GOLDEN"); }

std::string Describe(const TImageComparison& comparison, const TRgbaImage& actual, const TRgbaImage& golden,
                     int perPixel, double share) {
    std::ostringstream text;
    // CompareImages leaves its counts at zero when the sizes differ, so this return also keeps the
    // share below from dividing by zero.
    if (!comparison.sameSize) {
        text << "size " << actual.width << "x" << actual.height << " differs from the golden " << golden.width << "x"
             << golden.height;
        return text.str();
    }
    text << comparison.differingPixels << " of " << comparison.totalPixels << " pixels differ by more than " << perPixel
         << " (share " << double(comparison.differingPixels) / double(comparison.totalPixels) << ", allowed " << share
         << "); largest channel difference " << comparison.worstChannel;
    return text.str();
}

} // namespace

// An empty bitmap gives a 0 by 0 image without bytes. Otherwise the rows are packed without
// padding, four bytes per pixel, which is the layout that the comparison and the PNG functions
// here rely on.
TRgbaImage ToRgba(const Bitmap& bitmap) {
    TRgbaImage image;
    if (bitmap.Empty())
        return image;
    image.width = bitmap.Width();
    image.height = bitmap.Height();
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    const PixelReadFunction read = bitmap.PixelReader();
    uint8_t* out = image.rgba.data();
    for (int32_t y = 0; y < image.height; y++) {
        for (int32_t x = 0; x < image.width; x++, out += 4) {
            const Color color = read(bitmap, uint32_t(x), uint32_t(y));
            out[0] = uint8_t(color.Red());
            out[1] = uint8_t(color.Green());
            out[2] = uint8_t(color.Blue());
            out[3] = uint8_t(color.Alpha());
        }
    }
    return image;
}

bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Type() != b.Type() || a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    // The stored bytes, not colours read back: two premultiplied pixels that
    // read back alike still differ.
    const size_t rowBytes = (size_t(a.Width()) * a.BitsPerPixel() + 7) / 8;
    // Rows are compared one at a time and only over the bytes that hold pixels, rounded up to
    // whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. Whatever lies between the end
    // of one row and the start of the next plays no part.
    for (int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0)
            return false;
    }
    return true;
}

// The pixels are decoded into a local buffer and moved to the image last, so on an error the
// caller's image stays as it was.
std::string ReadPngFile(const std::string& path, TRgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::string("cannot read ") + path + ": " + png.message;
    // Checked after the header is read but before the pixel buffer is allocated, so a huge size in
    // the header costs no memory. The product is taken in 64 bits so that it cannot wrap. The
    // limit of 2^24 pixels is, for example, 4096 by 4096.
    if (uint64_t(png.width) * png.height > KLargestGoldenPixels || png.width > INT32_MAX || png.height > INT32_MAX) {
        // Giving up between the begin and finish calls leaves libpng's read state to be released
        // here; the finish call releases it by itself.
        png_image_free(&png);
        return path + ": " + std::to_string(png.width) + "x" + std::to_string(png.height) +
               " is too large for a golden image";
    }
    // Must be set before the next line, because PNG_IMAGE_SIZE works from the format. It also
    // makes libpng convert grey, palette or 16-bit files to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
        return std::string("cannot decode ") + path + ": " + png.message;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    image.rgba = std::move(pixels);
    return {};
}

std::string WritePngFile(const std::string& path, const TRgbaImage& image) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return "cannot create the folder of " + path + ": " + error.message();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows are tightly packed, so the image must hold
    // width * height * 4 bytes.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr))
        return std::string("cannot write ") + path + ": " + png.message;
    return {};
}

// A pixel is judged by its worst channel, not by the sum: off by 2, 0, 3 and 0 with perPixel 2, it
// counts once, because 3 > 2. When the sizes differ, the function returns before it touches diff,
// and the counts stay zero.
TImageComparison CompareImages(const TRgbaImage& actual, const TRgbaImage& expected, int perPixel, TRgbaImage* diff) {
    TImageComparison comparison;
    comparison.sameSize = actual.width == expected.width && actual.height == expected.height;
    if (!comparison.sameSize)
        return comparison;
    comparison.totalPixels = int64_t(actual.width) * actual.height;
    if (diff) {
        diff->width = actual.width;
        diff->height = actual.height;
        diff->rgba.assign(actual.rgba.size(), 0);
    }
    for (size_t offset = 0; offset < actual.rgba.size(); offset += 4) {
        const uint8_t* a = actual.rgba.data() + offset;
        const uint8_t* e = expected.rgba.data() + offset;
        int worst = 0;
        for (int channel = 0; channel < 4; channel++)
            worst = std::max(worst, std::abs(int(a[channel]) - int(e[channel])));
        // Differences within the tolerance count here too, so the largest one can be reported even
        // when no pixel counts as differing.
        comparison.worstChannel = std::max(comparison.worstChannel, worst);
        if (worst > perPixel)
            comparison.differingPixels++;
        if (!diff)
            continue;
        uint8_t* out = diff->rgba.data() + offset;
        if (worst > perPixel)
            std::copy_n(KDifferRed, 4, out);
        else if (worst > 0)
            std::copy_n(KWithinYellow, 4, out);
        else
            PaleCopy(a, out);
    }
    return comparison;
}

// An empty text means near, or rewritten on request. A missing or unreadable golden file takes the
// same way as a picture that is not near: it is either replaced or reported, and then there is no
// diff.
std::string CheckImageNear(const Bitmap& actualBitmap, const TGoldenFiles& files, int perPixel, double share,
                           GoldenUpdate update) {
    // A change meant to draw the same picture is checked with no tolerance at all.
    if (EnvironmentSwitch("GOLDEN_EXACT")) {
        perPixel = 0;
        share = 0;
    }
    const TRgbaImage actual = ToRgba(actualBitmap);
    TRgbaImage golden;
    std::string failure = std::filesystem::exists(files.golden) ? ReadPngFile(files.golden, golden)
                                                                : std::string("the golden file is missing");
    TRgbaImage diff;
    if (failure.empty()) {
        // The size test in the condition below has to stand beside the share test: with differing
        // sizes both counts are zero, and 0 <= share * 0 would pass. With 64 pixels and a share of
        // 1/64, one differing pixel is near and two are not.
        const TImageComparison comparison = CompareImages(actual, golden, perPixel, &diff);
        const bool near =
            comparison.sameSize && double(comparison.differingPixels) <= share * double(comparison.totalPixels);
        if (near) {
            // Leftovers of an earlier failing run would mislead whoever looks next.
            std::error_code ignored;
            // The overload with an error code does not throw, and a file that is not there is no
            // error, so a passing check stays passing whatever the removal does.
            std::filesystem::remove(files.actual, ignored);
            std::filesystem::remove(files.diff, ignored);
            return {};
        }
        failure = Describe(comparison, actual, golden, perPixel, share);
        if (!comparison.sameSize)
            diff = {};
    }
    // Reached only when the image is not near, so a golden file within the tolerances keeps its
    // bytes.
    if (update == GoldenUpdate::WhenNotNear) {
        const std::string written = WritePngFile(files.golden, actual);
        // An empty text means that the file was written, and returning it makes the test pass; a
        // write error is returned as the failure.
        if (written.empty())
            std::cout << "[ golden  ] wrote " << files.golden << " (" << failure << "); review it\n";
        return written;
    }
    std::ostringstream message;
    message << "image not near " << files.golden << ": " << failure;
    // A failed write puts its error in place of the path, so the reason for the mismatch is
    // reported either way.
    const std::string actualWritten = WritePngFile(files.actual, actual);
    message << "\n  actual: " << (actualWritten.empty() ? files.actual : actualWritten);
    // The diff has pixels only if a golden file was read and its size agreed.
    if (!diff.rgba.empty()) {
        const std::string diffWritten = WritePngFile(files.diff, diff);
        message << "\n  diff:   " << (diffWritten.empty() ? files.diff : diffWritten);
    }
    message << "\n  UPDATE_GOLDEN=1 rewrites the golden file; review it before committing.";
    return message.str();
}

namespace {

// The golden file beside the calling test file and the failure files in the
// build folder's mirror of it; false (with a failure added) for a name that is
// not a plain file name.
bool GoldenFilesFor(std::string_view name, const char* callerFile, int callerLine, TGoldenFiles& files) {
    namespace fs = std::filesystem;
    // Joining an absolute path would replace the folder in front of it, and ".." could climb out
    // of it. The search is for the two dots anywhere, so "a..b" is refused as well.
    if (name.empty() || fs::path(name).is_absolute() || name.find("..") != std::string_view::npos) {
        ADD_FAILURE_AT(callerFile, callerLine) << "golden image name \"" << name << "\" must be a plain file name";
        return false;
    }
    fs::path testFolder = fs::path(callerFile).parent_path();
    // A relative name is what the compiler was given: one climbing out of
    // the build folder (as a compiler cache with a base folder passes it)
    // starts there, any other at the source folder.
    if (testFolder.is_relative()) {
        // Only the first path element decides: "../tests/graphics" starts at the build folder,
        // "tests/graphics" at the source folder.
        const bool fromBuild = !testFolder.empty() && *testFolder.begin() == "..";
        testFolder = (fs::path(fromBuild ? ZC_BUILD_DIR : ZC_SOURCE_DIR) / testFolder).lexically_normal();
    }
    // The relation is worked out on the path text alone, element by element, which is why a
    // relative folder was normalised above. Under the source folder, tests/graphics/context gives
    // graphics/context. A folder outside tests gives an empty path or one starting with "..", and
    // then its last name alone is used, so the output stays below the output folder.
    fs::path mirrored = testFolder.lexically_relative(fs::path(ZC_SOURCE_DIR) / "tests");
    if (mirrored.empty() || *mirrored.begin() == "..")
        mirrored = testFolder.filename();
    const fs::path output = fs::path(ZC_GOLDEN_OUTPUT_DIR) / mirrored;
    const std::string file(name);
    files = {(testFolder / "golden" / (file + ".png")).string(), (output / (file + ".actual.png")).string(),
             (output / (file + ".diff.png")).string()};
    return true;
}

} // namespace

void ExpectImageNear(const Bitmap& actual, std::string_view name, int perPixel, double share, const char* callerFile,
                     int callerLine) {
    TGoldenFiles files;
    if (!GoldenFilesFor(name, callerFile, callerLine, files))
        return;
    // UPDATE_GOLDEN is consulted here alone; direct callers of CheckImageNear state through its
    // argument whether a rewrite is allowed.
    const std::string failure = CheckImageNear(actual, files, perPixel, share,
                                               UpdateRequested() ? GoldenUpdate::WhenNotNear : GoldenUpdate::Never);
    if (!failure.empty())
        ADD_FAILURE_AT(callerFile, callerLine) << failure;
}

// The comparison is handed out whether or not the images are near. GOLDEN_EXACT has no effect
// here: the caller's tolerances hold as given.
bool ImagesNear(const TRgbaImage& actual, const TRgbaImage& reference, int perPixel, double share,
                TImageComparison* comparison) {
    const TImageComparison result = CompareImages(actual, reference, perPixel);
    if (comparison)
        *comparison = result;
    return result.sameSize && double(result.differingPixels) <= share * double(result.totalPixels);
}

// files.golden is an output here: it receives the reference on failure and is deleted on success.
// It must therefore never name a committed golden file.
std::string CheckImageNear(const TRgbaImage& actual, const TRgbaImage& reference, const TGoldenFiles& files,
                           int perPixel, double share) {
    if (EnvironmentSwitch("GOLDEN_EXACT")) {
        perPixel = 0;
        share = 0;
    }
    TRgbaImage diff;
    const TImageComparison comparison = CompareImages(actual, reference, perPixel, &diff);
    if (comparison.sameSize && double(comparison.differingPixels) <= share * double(comparison.totalPixels)) {
        std::error_code ignored;
        std::filesystem::remove(files.actual, ignored);
        std::filesystem::remove(files.diff, ignored);
        std::filesystem::remove(files.golden, ignored);
        return {};
    }
    std::ostringstream message;
    message << "image not near its reference: " << Describe(comparison, actual, reference, perPixel, share);
    const std::string actualWritten = WritePngFile(files.actual, actual);
    message << "\n  actual:    " << (actualWritten.empty() ? files.actual : actualWritten);
    const std::string referenceWritten = WritePngFile(files.golden, reference);
    message << "\n  reference: " << (referenceWritten.empty() ? files.golden : referenceWritten);
    if (comparison.sameSize && !diff.rgba.empty()) {
        const std::string diffWritten = WritePngFile(files.diff, diff);
        message << "\n  diff:      " << (diffWritten.empty() ? files.diff : diffWritten);
    }
    return message.str();
}

void ExpectImageNear(const TRgbaImage& actual, const TRgbaImage& reference, std::string_view name, int perPixel,
                     double share, const char* callerFile, int callerLine) {
    TGoldenFiles files;
    if (!GoldenFilesFor(name, callerFile, callerLine, files))
        return;
    // The reference is made by the test, so it goes beside the failure files, never into the source tree.
    files.golden =
        (std::filesystem::path(files.actual).parent_path() / (std::string(name) + ".reference.png")).string();
    // The new files.golden must be in place before this call, since the check deletes or
    // overwrites that path and GoldenFilesFor had pointed it into the test's source folder.
    const std::string failure = CheckImageNear(actual, reference, files, perPixel, share);
    if (!failure.empty())
        ADD_FAILURE_AT(callerFile, callerLine) << failure;
}

// A row a b c d becomes a a b c: the copy keeps its first pixel, and the last one drops out. An
// image one pixel wide comes back unchanged.
TRgbaImage ShiftedRightByOnePixel(const TRgbaImage& image) {
    TRgbaImage shifted = image;
    const size_t rowBytes = size_t(image.width) * 4;
    for (int32_t row = 0; row < image.height && image.width > 1; row++) {
        uint8_t* out = shifted.rgba.data() + size_t(row) * rowBytes;
        const uint8_t* in = image.rgba.data() + size_t(row) * rowBytes;
        // Reads from the original, not from the copy, so the source and target ranges do not
        // overlap.
        std::copy_n(in, rowBytes - 4, out + 4);
    }
    return shifted;
}

} // namespace ZandrivelCore::Testing
