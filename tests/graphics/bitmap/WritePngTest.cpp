/*
 * Writes bitmaps as PNG into a memory stream and checks the result from outside the writer:
 * libpng's simplified reader decodes the pixels, and the pngcheck tool, which has to be on the
 * path, judges the file's structure. Bitmaps hold premultiplied alpha, blue, green, red, while PNG
 * holds straight red, green, blue, alpha, so the comparison converts the source pixel by pixel.
 * The remaining tests cover refused bitmaps and streams that throw, where the error has to come
 * back as a result code.
 */
#include "graphics/bitmap/WritePng.h"

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <png.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

struct Decoded {
    // Stays -1 when the data is too short to hold a header, which matches no PNG colour type.
    int colorType = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // straight red, green, blue, alpha
};

// Decodes with libpng's own reader, independent of the writer's code.
Decoded Decode(const std::vector<uint8_t>& bytes) {
    Decoded decoded;
    // The colour type follows the signature (8 bytes), chunk length (4), chunk name (4), width
    // (4), height (4) and bit depth (1), which makes offset 25. It is read from the raw file
    // because the decoder converts everything to RGBA and would hide it.
    if (bytes.size() > 25)
        decoded.colorType = bytes[25]; // IHDR colour type
    png_image image{};
    // libpng requires the structure to be zeroed and the version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << image.message;
        return decoded;
    }
    // The format has to be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on
    // it.
    image.format = PNG_FORMAT_RGBA;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which the pixel offsets in
    // ExpectStraightPixels rely on.
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr))
        ADD_FAILURE() << image.message;
    return decoded;
}

// pngcheck, an outside checker, must find the file sound.
void ExpectPngcheckPasses(const std::vector<uint8_t>& bytes, const std::string& name) {
    // ZC_BINARY_DIR has to be defined by the build. Names must differ between calls, or a later
    // file overwrites an earlier one.
    std::string path = std::string(ZC_BINARY_DIR) + "/" + name + ".png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The single quotes keep a path with spaces in one piece. The tool's output goes to a text
    // file next to the image, which the failure message names.
    std::string command = "pngcheck -v '" + path + "' > '" + path + ".txt' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << "see " << path << ".txt";
}

std::vector<uint8_t> Written(const Bitmap& bitmap, PngPalette palette, uint32_t expectedCode = Result::Success) {
    MemoryOutputStream stream;
    // Starts at a value the tests do not expect, so a writer that forgets to set the code is
    // noticed. The returned code and the one set through the argument must agree.
    uint32_t code = 99;
    EXPECT_EQ(expectedCode, WritePng(bitmap, code, stream, palette));
    EXPECT_EQ(expectedCode, code);
    return stream.Bytes();
}

void SetPixel(Bitmap& bitmap, int32_t x, int32_t y, std::array<uint8_t, 4> alphaBlueGreenRed) {
    std::copy(alphaBlueGreenRed.begin(), alphaBlueGreenRed.end(), bitmap.Row(y) + 4 * x);
}

// The straight value of a premultiplied channel: divided by alpha / 255, truncated.
uint8_t Straight(uint8_t channel, uint8_t alpha) {
    if (alpha == 0)
        return 0;
    if (alpha == 255)
        return channel;
    // For example 64 at alpha 128: 64 / (128 / 255) = 127.5, which is cut to 127.
    return uint8_t(channel / (alpha / 255.0));
}

// Premultiplied pixels: opaque, half, faint, transparent.
Bitmap SampleBitmap() {
    // Three pixels need 12 bytes, and the 16 requested leave 4 of padding, so a writer that steps
    // by width instead of row bytes would skew the second row.
    Bitmap bitmap(BitmapType::Color32, 3, 2, 16);
    SetPixel(bitmap, 0, 0, {255, 10, 20, 30});
    SetPixel(bitmap, 1, 0, {128, 0, 32, 64});
    SetPixel(bitmap, 2, 0, {3, 1, 2, 3});
    SetPixel(bitmap, 0, 1, {0, 0, 0, 0});
    SetPixel(bitmap, 1, 1, {255, 255, 255, 255});
    SetPixel(bitmap, 2, 1, {128, 0, 32, 64});
    return bitmap;
}

void ExpectStraightPixels(const Bitmap& bitmap, const Decoded& decoded) {
    // A wrong size ends this helper before it indexes the decoded pixels with the bitmap's
    // coordinates.
    ASSERT_EQ(uint32_t(bitmap.Width()), decoded.width);
    ASSERT_EQ(uint32_t(bitmap.Height()), decoded.height);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const uint8_t* source = bitmap.Row(y) + 4 * x;
            const uint8_t* png = decoded.rgba.data() + 4 * (size_t(y) * decoded.width + size_t(x));
            uint8_t alpha = source[0];
            EXPECT_EQ(Straight(source[3], alpha), png[0]);
            EXPECT_EQ(Straight(source[2], alpha), png[1]);
            EXPECT_EQ(Straight(source[1], alpha), png[2]);
            EXPECT_EQ(alpha, png[3]);
        }
    }
}

} // namespace

TEST(WritePngTest, RgbaImageHoldsStraightAlpha) {
    Bitmap bitmap = SampleBitmap();
    std::vector<uint8_t> bytes = Written(bitmap, PngPalette::Off);
    ExpectPngcheckPasses(bytes, "rgba");
    Decoded decoded = Decode(bytes);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, decoded.colorType);
    ExpectStraightPixels(bitmap, decoded);
    // Alpha 128 with premultiplied red 64 is red 127.
    EXPECT_EQ(127, decoded.rgba[4]);
}

TEST(WritePngTest, QuantizedImageIsIndexedWithExactColours) {
    // Six pixels are far below the 255 colours that Quantize keeps exactly, so the indexed image
    // must match without tolerance, its half-transparent entries included.
    Bitmap bitmap = SampleBitmap();
    std::vector<uint8_t> bytes = Written(bitmap, PngPalette::On);
    ExpectPngcheckPasses(bytes, "quantized");
    Decoded decoded = Decode(bytes);
    EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, decoded.colorType);
    ExpectStraightPixels(bitmap, decoded);
}

TEST(WritePngTest, PaletteBitmapIsAlwaysIndexed) {
    auto palette = Palette::Create({Color(0), Color(0xFF0000FF), Color(0x80204080), Color(0xFFFFFFFF)});
    Bitmap bitmap(BitmapType::Palette8, 4, 2, 0, palette);
    const uint8_t indices[] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (size_t i = 0; i < 8; ++i)
        bitmap.Row(int32_t(i / 4))[i % 4] = indices[i];
    // The pixel comparison reads four bytes per pixel, so the indexed source is first expanded to
    // 32 bits. The order 0 1 2 3, 3 2 1 0 makes swapped rows or columns show.
    Bitmap expanded = bitmap.ExpandPaletteToRgba();
    for (PngPalette option : {PngPalette::On, PngPalette::Off}) {
        SCOPED_TRACE(option == PngPalette::On ? "palette option on" : "palette option off");
        std::vector<uint8_t> bytes = Written(bitmap, option);
        ExpectPngcheckPasses(bytes, option == PngPalette::On ? "indexed-on" : "indexed-off");
        Decoded decoded = Decode(bytes);
        EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, decoded.colorType);
        ExpectStraightPixels(expanded, decoded);
    }
}

TEST(WritePngTest, RefusedBitmaps) {
    struct Case {
        const char* name;
        BitmapType type;
        int32_t width;
        uint32_t code;
        int32_t height = 2;
    };
    // The type and the palette are checked ahead of the size: unsupported types give Unimplemented
    // and an indexed bitmap without a palette gives NoPalette. With no pixels the failure comes
    // from libpng, and then the missing palette is not what gets reported.
    const Case cases[] = {
        {"mono", BitmapType::Mono1, 4, Result::Unimplemented},
        {"8-bit alpha", BitmapType::Alpha8, 4, Result::Unimplemented},
        {"16-bit alpha", BitmapType::Alpha16, 4, Result::Unimplemented},
        {"5-6-5 colour", BitmapType::Color16, 4, Result::Unimplemented},
        {"24-bit colour", BitmapType::Color24, 4, Result::Unimplemented},
        {"palette type without palette", BitmapType::Palette8, 4, Result::NoPalette},
        {"zero width", BitmapType::Color32, 0, Result::PngWriteFailed},
        // A record may give a bitmap without pixels 2^31 - 1 rows; a row table
        // for them took 17 GB before libpng refused the zero width.
        {"no pixels in 2^31 - 1 rows", BitmapType::Color32, 0, Result::PngWriteFailed, INT32_MAX},
        {"palette type without pixels in 2^31 - 1 rows", BitmapType::Palette8, 0, Result::PngWriteFailed, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.type, c.width, c.height);
        for (PngPalette palette : {PngPalette::Off, PngPalette::On}) {
            std::vector<uint8_t> bytes = Written(bitmap, palette, c.code);
            // Refusals made before libpng starts must leave the stream untouched. When libpng
            // itself refuses, bytes may already have been written, so nothing is asked of them.
            if (c.code != Result::PngWriteFailed) {
                EXPECT_TRUE(bytes.empty());
            }
        }
    }
}

TEST(WritePngTest, StreamFailureIsReported) {
    class FailingStream final : public OutputStream {
    public:
        void Write(const void*, size_t) override { throw Result(Result::IoError); }
    } stream;
    Bitmap bitmap = SampleBitmap();
    uint32_t code = 0;
    // The stream's exception must not leave WritePng; its code becomes the return value and also
    // goes into the argument.
    EXPECT_EQ(uint32_t(Result::IoError), WritePng(bitmap, code, stream, PngPalette::Off));
    EXPECT_EQ(uint32_t(Result::IoError), code);
}

TEST(WritePngTest, StreamFailingLaterStopsLibpngAndIsReported) {
    // libpng is left by its error jump from deep inside its chunk writing; the
    // stream's exception must come out unchanged and nothing be written after.
    class FailingStream final : public OutputStream {
    public:
        explicit FailingStream(int failAt) : m_failAt(failAt) {}
        void Write(const void*, size_t) override {
            // Counts calls, not bytes: the first carries the signature and the second belongs to
            // the header chunk.
            if (++writes == m_failAt) {
                // The second call throws an exception that is not a Result, to show that running
                // out of memory is turned into NoMemory and not passed on.
                if (m_failAt == 2)
                    throw std::bad_alloc();
                throw Result(Result::IoError);
            }
            // Calls after the failure are counted instead of thrown on, so the test can tell that
            // libpng really stopped.
            if (writes > m_failAt)
                ++writesAfterFailure;
        }
        int writes = 0;
        int writesAfterFailure = 0;

    private:
        int m_failAt;
    };
    const struct {
        const char* name;
        int failAt;
        uint32_t code;
    } cases[] = {
        {"signature", 1, Result::IoError},
        {"header chunk, out of memory", 2, Result::NoMemory},
        {"a later chunk", 5, Result::IoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingStream stream(c.failAt);
        uint32_t code = 0;
        EXPECT_EQ(WritePng(SampleBitmap(), code, stream, PngPalette::Off), c.code);
        // Equal counts prove that the failing call was reached and was also the last one.
        EXPECT_EQ(stream.writes, c.failAt);
        EXPECT_EQ(stream.writesAfterFailure, 0);
    }
}
